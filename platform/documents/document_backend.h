#pragma once

#include "document_engine.h"
#include "document_listener_hub.h"
#include "document_snapshot.h"
#include "document_write.h"
#include "query_definition.h"

#include <platform/backend_error.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

namespace platform {

// What DocumentStore and its references, queries, batches, transactions and listeners need of a
// document database: reads, queries, commits and live listeners, each judged by the access the
// call carries. The embedded DocumentDatabase implements it on SQLite in the data folder; a team
// server's client implements it over the network.
//
// Contract for every implementation:
// - Coroutines answer on the event loop of the thread that made the backend and fail with
//   BackendError carrying the hosted service's codes ("permission-denied", "not-found",
//   "unavailable", ...). Calls run in the order they were made.
// - While the backend cannot be reached, calls wait (callers' time-outs fire) and go in order when
//   it is back; listeners receive nothing meanwhile and then their latest result.
// - Listener callbacks arrive through the event loop, never inside the call that added the
//   listener or the commit that changed its result, and never once `context` is gone or the
//   listener was removed. After an error the listener has ended.
// - A backend that cannot grant the backend's own rights (a client of a team server) fails every
//   call whose access is privileged with "permission-denied".
// - After close() every call answers "unavailable" and listeners receive nothing more.
class DocumentBackend : public QObject {
public:
    using Access = DocumentEngine::Access;
    using Target = DocumentListenerHub::Target;
    using DocumentsCallback = std::function<void(const QList<DocumentSnapshot>& documents)>;
    using ErrorCallback = std::function<void(const BackendError& error)>;

    ~DocumentBackend() override = default;

    // One document (a snapshot whether it exists or not).
    virtual QCoro::Task<DocumentSnapshot> get(QString documentPath, Access access) = 0;
    // Several documents in one call, one consistent state, in the order asked; one refusal fails
    // them all.
    virtual QCoro::Task<QList<DocumentSnapshot>> getAll(QStringList documentPaths, Access access) = 0;
    virtual QCoro::Task<QList<DocumentSnapshot>> runQuery(QueryDefinition query, Access access) = 0;
    // Applies every write or none; answers the commit time. With a `receipt` (8 to 128 letters,
    // digits, "-" or "_" for a remote backend, which sends it as the commit's client id; a
    // document path for the embedded one) the commit is applied at most once: sent again, it
    // answers the first one's time. A remote backend gives every commit a receipt of its own when
    // none is given, so that a commit resent after a lost answer lands once.
    virtual QCoro::Task<Timestamp> commit(QList<DocumentWrite> writes, Access access, QString receipt = {}) = 0;

    // Results answered by this backend, handed back when their holder is done with them (the
    // embedded database frees them on its own thread). Any thread may call it.
    virtual void releaseDocuments(QList<DocumentSnapshot> documents) { Q_UNUSED(documents); }
    // A commit is being prepared (the embedded database wakes its thread ahead of it).
    virtual void expectCommit() {}

    // Starts a listener on a document (`onDocuments` gets one snapshot, existing or not) or a
    // query (its results); answers the listener's id, never 0.
    virtual quint64 addListener(Target target, Access access, QObject* context, DocumentsCallback onDocuments,
                                ErrorCallback onError) = 0;
    // A listener that fails with `error` (delivered through the event loop, like any other).
    virtual quint64 addFailedListener(BackendError error, QObject* context, ErrorCallback onError) = 0;
    virtual void removeListener(quint64 id) = 0;
    // True until the listener was removed, failed or the backend closed.
    virtual bool hasListener(quint64 id) const = 0;

    // Whether calls reach the database now (false while a remote server cannot be reached).
    virtual bool isReachable() const = 0;

    // Closes the backend for good (see the contract above); closing again does nothing.
    virtual void close() = 0;

protected:
    DocumentBackend() = default;
};

} // namespace platform
