#pragma once

#include "document_engine.h"
#include "document_snapshot.h"
#include "query_definition.h"
#include "query_planner.h"

#include <platform/backend_error.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

// The live listeners of one document database, kept on its worker thread. It runs each
// listener's read, remembers a fingerprint of what it delivered last, and after changes re-runs
// only the reads the changed documents can affect (including documents the access rules read),
// answering a delivery only where the result differs. A query listener keeps its last result and,
// after a commit of a few documents, is brought up to date from it (DocumentEngine::refreshQuery:
// only the changed documents read, judged and placed) instead of running its query again; a change
// the access rules read, new rules or many changes run it whole, and so does a full limit that
// documents never among its results may have to fill. Identical
// listeners of one caller share one read per refresh. A listener whose read fails gets the error
// once and is dropped.
class DocumentListenerHub {
public:
    struct Target {
        // A document listener names the document; a query listener gives the query.
        QString documentPath;
        std::optional<QueryDefinition> query;
    };

    struct Delivery {
        quint64 id = 0;
        QList<DocumentSnapshot> documents;
        std::optional<BackendError> error;
        // Order of publication on the worker (0: unordered). A listener never receives a result
        // older than one it already has, however the queued deliveries interleave.
        quint64 sequence = 0;
        // A commit the result accounts for: it holds every change through that commit (it may
        // hold later ones too); 0 when not known.
        qint64 through = 0;
        // Of a listener that resumed: no change since the commit it resumed after can affect its
        // result, so its holder has it already.
        bool unchangedSinceResume = false;
    };

    // More changed documents than this in one refresh run a query listener's query whole.
    static constexpr qsizetype kMaxChangesBroughtUpToDate = 64;

    explicit DocumentListenerHub(DocumentEngine& engine) : m_engine(engine) {}

    // Registers a listener and answers its first delivery (always delivered).
    Delivery add(quint64 id, Target target, DocumentEngine::Access access);
    void remove(quint64 id);
    bool isEmpty() const { return m_listeners.isEmpty(); }
    qsizetype size() const { return m_listeners.size(); }

    // Re-runs the listeners that the changes may affect.
    QList<Delivery> refresh(const DocumentEngine::Changes& changes);
    // Whether `changes` may affect the listener's result (as refresh judges it: a changed
    // document it names or may hold, or one the access rules read for it); true for one not here.
    bool mayBeAffected(quint64 id, const DocumentEngine::Changes& changes) const;

private:
    struct Listener {
        Target target;
        DocumentEngine::Access access;
        QString groupKey;
        size_t groupPrint = 0; // qHash of groupKey
        size_t signature = 0;
        QSet<QString> ruleReads;
        // The last result of a query listener, and the rules it was judged under.
        QList<DocumentSnapshot> documents;
        quint64 rulesGeneration = 0;
        // Of a query listener brought up to date: its query's plan (made at its first refresh)
        // and the prints of its last result's paths (empty when not known).
        std::shared_ptr<const QueryPlanner::Plan> plan;
        QList<size_t> pathPrints;
        // The list check of its last result when that was brought up to date (else null): it
        // stands again while none of the documents it read changes, since any such change runs
        // the query whole.
        std::shared_ptr<const DocumentEngine::ListDecision> listDecision;
    };

    struct Result {
        QList<DocumentSnapshot> documents;
        std::optional<BackendError> error;
        size_t signature = 0;
        QSet<QString> ruleReads;
        quint64 rulesGeneration = 0;
        QList<size_t> pathPrints;
        std::shared_ptr<const DocumentEngine::ListDecision> listDecision;
    };

    class ChangedPaths;

    // The listener's read now; with `changes`, brought up to date from its last result when
    // `bringUpToDate` (canBringUpToDate, which asks for the rules it was judged under).
    Result evaluate(Listener& listener, const DocumentEngine::Changes* changes = nullptr, bool bringUpToDate = false);
    // `rulesReadAChange`: the rules read one of the changed documents for the listener's last result.
    bool canBringUpToDate(const Listener& listener, const DocumentEngine::Changes& changes, bool rulesReadAChange) const;
    // Keeps a result as the listener's last one.
    void remember(Listener& listener, const Result& result);
    static bool isAffected(const Listener& listener, const DocumentEngine::Changes& changes,
                           const ChangedPaths& changed, bool rulesReadAChange);

    DocumentEngine& m_engine;
    QHash<quint64, Listener> m_listeners;
};

} // namespace platform
