#pragma once

#include "field_index.h"
#include "query_planner.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace platform {

// Where the document engine keeps its documents: rows of encoded documents (the document codec's
// bytes are the truth), what serves queries beside them, and the change log. The engine holds the
// logic (writes, access rules, exact filters, order and limit) and calls its storage on one thread
// at a time; a storage throws BackendError with the hosted service's codes.
//
// Reads happen between beginRead and endRead, which see one state of the stored documents. A
// commit happens between beginCommit and finishCommit (or abandonCommit, which undoes all of it):
// beginCommit takes the write lock and answers the commit before it, so that commits of every
// connection are numbered one after another; reads inside a commit see every commit before it.
class DocumentStorage {
public:
    struct StoredRow {
        // The storage's own number of the row (0 when it has none).
        qint64 id = 0;
        QByteArray blob;
        qint64 createMicros = 0;
        qint64 updateMicros = 0;
        qint64 version = 0;
    };

    // A row a query's read brought: the views hold until the next row.
    struct RowView {
        QByteArrayView pathUtf8;
        QByteArrayView data;
        qint64 createMicros = 0;
        qint64 updateMicros = 0;
        qint64 version = 0;
    };
    using RowVisitor = std::function<void(const RowView& row)>;

    struct LastCommit {
        qint64 sequence = 0;
        qint64 micros = 0;
    };

    // A document a commit stores, with what was stored before (nothing: it is new; `originalFields`
    // empty with an original: its stored fields could not be read).
    struct Stored {
        const QString& path;
        const std::optional<StoredRow>& original;
        const std::optional<QVariantMap>& originalFields;
        const QVariantMap& fields;
        const QByteArray& blob;
        // FieldIndex::entriesOf(fields)
        const QList<FieldIndex::Entry>& entries;
    };

    virtual ~DocumentStorage() = default;

    virtual void beginRead() = 0;
    virtual void endRead() = 0;

    // The stored row of a document, or nothing.
    virtual std::optional<StoredRow> loadRow(const QString& path) = 0;

    // Of a plan's equality filters that its index answers equally well (plan.equalityFilters),
    // makes the plan read by the one this storage answers best (QueryPlanner::readByIndex); a
    // storage whose read uses them all at once leaves the plan as it is.
    virtual void chooseAmongEqualities(QueryPlanner::Plan& plan) = 0;
    // Runs the plan's read, handing each row to `visit` (a row may come more than once only when
    // plan.mayRepeat). The read may bring documents that do not match: the engine applies every
    // filter exactly.
    virtual void readCandidates(const QueryPlanner::Plan& plan, const RowVisitor& visit) = 0;

    virtual LastCommit beginCommit() = 0;
    // Stores a new or changed document as version `sequence`, changed at `commitMicros`.
    virtual void writeDocument(const Stored& document, qint64 commitMicros, qint64 sequence) = 0;
    virtual void deleteDocument(const QString& path, const StoredRow& original,
                                const std::optional<QVariantMap>& originalFields) = 0;
    // Adds a changed path to the change log, with the commit's number and time.
    virtual void recordChange(qint64 sequence, qint64 commitMicros, const QString& path) = 0;
    // Makes the commit numbered `sequence` durable; one that changed nothing leaves no trace.
    virtual void finishCommit(qint64 sequence, qint64 commitMicros, bool changed) = 0;
    virtual void abandonCommit() noexcept = 0;

    // Within a read or a commit: the last commit, and (within a read) the paths changed after
    // commit `sequence`, with whether the log still reaches back that far.
    virtual LastCommit lastCommit() = 0;
    struct ChangedPaths {
        QSet<QString> paths;
        bool complete = true;
    };
    virtual ChangedPaths changesSince(qint64 sequence) = 0;

    // True when another connection committed since the last call, or may have.
    virtual bool externalDataChanged() = 0;

    // Asks the storage to call `wake` (from a thread of its own, at any time until the storage is
    // destroyed) as soon as another connection may have committed, so that its owner calls
    // externalDataChanged then rather than polling. False when it cannot tell: the owner polls.
    virtual bool wakeOnExternalChanges(std::function<void()> wake)
    {
        Q_UNUSED(wake);
        return false;
    }
};

} // namespace platform
