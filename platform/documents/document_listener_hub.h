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

// The live listeners of one document database, kept on its worker thread. It remembers what it
// delivered to each listener (a fingerprint, and a query listener's last result) and after changes
// refreshes only the listeners the changed documents can affect (including documents the access
// rules read for them), answering a delivery only where the result differs.
//
// A result is either every document the target names or a refusal, so listeners of one target
// share its read, whoever listens: each refresh reads a target once, past the access rules, and
// then judges that read for each listener. A query listener's read is brought up to date from the
// last result (DocumentEngine::refreshQuery: only the changed documents read and placed) and only
// the documents that came into it are judged for each listener, with the rules' reads the listener
// kept from its last judgement (each forgotten once it changes), so that a change costs one read
// of the changed documents and no read for the rules. A change of a document the rules read for a
// listener, or new rules, judge that listener's whole result again; new rules, many changes, or a
// full limit that documents never among the results may have to fill read the target whole (still
// once for all its listeners). Every read of one refresh comes from one read of the storage
// (DocumentEngine::SharedRead), which loads each document once. A listener whose read or judgement
// fails gets the error once and is dropped.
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
        // Equal for listeners of one target, whoever listens, and its qHash.
        QString targetKey;
        size_t targetPrint = 0;
        size_t signature = 0;
        // The documents the access rules read for the listener's last result, and of those the
        // values they read, as long as unchanged since (never more than ruleReads).
        QSet<QString> ruleReads;
        DocumentEngine::RuleReadCache ruleValues;
        quint64 rulesGeneration = 0;
        // Its last result (a document listener's one snapshot); of a query listener, its query's
        // plan and the prints of its last result's paths.
        QList<DocumentSnapshot> documents;
        std::shared_ptr<const QueryPlanner::Plan> plan;
        QList<size_t> pathPrints;
    };

    // One read of a target, past the access rules, for every listener of it.
    struct TargetRead {
        QList<DocumentSnapshot> documents;
        std::optional<BackendError> error;
        // fingerprint(documents)
        size_t signature = 0;
        quint64 rulesGeneration = 0;
        std::shared_ptr<const QueryPlanner::Plan> plan;
        QList<size_t> pathPrints;
        // Brought up to date from the listeners' last result: the places in `documents` of the
        // documents that came into it. Nothing when read whole.
        std::optional<QList<qsizetype>> entered;
    };

    class ChangedPaths;

    // The listener's target read now; with `changes` and `bringUpToDate`, brought up to date from
    // the listener's last result.
    TargetRead read(DocumentEngine::SharedRead& shared, Listener& listener, const DocumentEngine::Changes* changes,
                    bool bringUpToDate);
    // Judges `read` for the listener (the documents that came into it, or with `whole` all of
    // them) and keeps what the rules read; the error the listener gets, if any.
    std::optional<BackendError> judge(DocumentEngine::SharedRead& shared, Listener& listener, const TargetRead& read,
                                      bool whole);
    // Keeps a read as the listener's last result.
    void remember(Listener& listener, const TargetRead& read);
    static bool isAffected(const Listener& listener, const DocumentEngine::Changes& changes,
                           const ChangedPaths& changed, bool rulesReadAChange);

    DocumentEngine& m_engine;
    QHash<quint64, Listener> m_listeners;
};

} // namespace platform
