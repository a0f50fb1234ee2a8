#pragma once

#include "document_backend.h"
#include "document_engine.h"
#include "document_listener_hub.h"
#include "document_rules.h"
#include "document_triggers.h"
#include "document_snapshot.h"
#include "document_write.h"
#include "query_definition.h"

#include <platform/backend_error.h>

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace platform {

class Clock;
class DocumentStorage;

// The embedded cloud document database: one SQLite file served by a SqliteWorker of its own
// ("document-database"), which opens the file, runs the calls and keeps the live listeners.
// Every operation is a coroutine whose answer comes back on the event loop of the thread that
// made the database (the UI thread); the UI never waits on SQLite. Calls run one after another
// in the order they were made. Failures throw BackendError with the hosted service's codes.
//
// Listeners get an initial result and then a whole new result after each commit that changes
// it, always through the event loop (never inside the call that wrote). A commit answers its caller
// only after the listeners it changed have received their new results. Commits made by another
// DocumentDatabase on the same file (another process, or a second "device" in a test) are
// noticed by polling the file's change counter and reach listeners within the poll interval; on
// a storage that wakes the database (PostgreSQL), as soon as they are committed.
//
// Access rules are checked here, in the backend, against the caller each call carries; they
// start as DocumentRules::ownUserDocuments() and can be replaced with setRules.
//
// Applications talk to it through DocumentStore (as their DocumentBackend); tests and the team
// server use it directly.
class DocumentDatabase : public DocumentBackend {
public:
    // A listener's result with the commit it accounts for.
    struct ListenerUpdate {
        QList<DocumentSnapshot> documents;
        // Every change through this commit is in `documents` (later ones may be too); 0 when not
        // known (after new rules).
        qint64 through = 0;
        // The first update of a listener that resumed (see addResumableListener), when no change
        // after the commit it resumed from can affect its result: its holder has it already.
        bool unchangedSinceResume = false;
    };
    using UpdateCallback = std::function<void(const ListenerUpdate& update)>;

    struct Options {
        // Source of commit times; the system clock when null. Read on the worker thread until
        // the database is closed, so it must outlive close() (not every handle).
        const Clock* clock = nullptr;
        // How often the file is checked for commits of other connections. A storage that tells
        // of them (DocumentStorage::wakeOnExternalChanges, PostgreSQL's LISTEN) is not polled:
        // its commits wake the database's thread at once.
        int pollIntervalMs = 100;
        // Opens the storage on the database's thread instead of the file (the file path then only
        // names the database in messages): another storage, such as PostgreSQL on the team server.
        std::function<std::unique_ptr<DocumentStorage>(QString* error)> openStorage;
    };

    // Where the application keeps its documents: a file in the application's data directory.
    static QString defaultFilePath();
    // Opens (creating it and its folder when needed) the database file. Nothing, with a
    // message, when the file cannot be used; a damaged file is left as it is.
    static std::shared_ptr<DocumentDatabase> open(const QString& filePath, QString* error);
    static std::shared_ptr<DocumentDatabase> open(const QString& filePath, QString* error, Options options);
    // open() in two steps, so that a caller can do other work (open other stores) while the
    // worker opens the file: startOpening() returns at once, and waitUntilOpen() waits for the
    // opening and answers empty text when the database is open, else why it is not (then the
    // database answers every call "unavailable").
    static std::shared_ptr<DocumentDatabase> startOpening(const QString& filePath, Options options);
    QString waitUntilOpen();
    // Closes the database (see close()).
    ~DocumentDatabase() override;

    // Closes the database for good; its owner calls this when the backend goes, since handles to
    // the database (stores, references, calls in flight) may outlive their owner. Calls already
    // made still run and answer; then the file is closed and the worker thread has ended before
    // this returns, so nothing given to the database (the clock, the rules, the triggers) is used
    // any more. Later calls, calls held while unreachable and listeners added later answer
    // "unavailable"; live listeners receive nothing more. Closing again does nothing.
    void close() override;
    bool isClosed() const;

    // Replaces the access rules for every later call (nullptr refuses every unprivileged call);
    // live listeners are judged again under them.
    void setRules(std::shared_ptr<const DocumentRules> rules);
    // The same, with the rules made by `make` on the database's thread, so that the caller's
    // thread does not spend the time; calls made after this one wait for them.
    void setRulesMadeBy(std::function<std::shared_ptr<const DocumentRules>()> make);

    // Replaces what the backend does after commits (nullptr: nothing) for every later commit.
    void setTriggers(std::shared_ptr<const DocumentTriggers> triggers);

    // Runs `job` on the database's thread with the backend's own rights, after every call made
    // before this one and before every call made after it (as a trigger runs: its commits fire no
    // triggers). For work the backend does on its own, such as bringing what it keeps for stored
    // data up to date at start. A failure is logged.
    void runAsBackend(std::function<void(DocumentEngine& engine)> job);

    // For tests: while unreachable, calls are held and never complete (so callers' time-outs
    // fire) and listeners receive nothing; when reachable again the held calls run in order and
    // each listener receives its latest result. Calls held when the database closes answer
    // "unavailable".
    void setReachable(bool reachable);
    bool isReachable() const override;
    // For tests: true once, while unreachable, every call made before setReachable(false) has run
    // on the database's thread and it holds the rest. From then until it is reachable again
    // nothing more reaches the file or the listeners (not even the check for other connections'
    // commits), so a test that waits for this can check at once that nothing happened.
    bool isHolding() const;

    QCoro::Task<DocumentSnapshot> get(QString documentPath, Access access) override;
    // Several documents in one call, read together (see DocumentEngine::getAll).
    QCoro::Task<QList<DocumentSnapshot>> getAll(QStringList documentPaths, Access access) override;
    QCoro::Task<QList<DocumentSnapshot>> runQuery(QueryDefinition query, Access access) override;
    // Frees results this database answered on its own thread, where they were made, so that the
    // memory goes straight back to where the next results are made, and the calling thread does
    // not spend the time; here when the database is closed. Any thread may call it.
    void releaseDocuments(QList<DocumentSnapshot> documents) override;
    // A commit is being prepared: the database's thread wakes now rather than when the commit
    // arrives (see WorkerThread::expectJob).
    void expectCommit() override;
    // Applies every write or none; answers the commit time. With a `receiptPath` the commit is
    // applied at most once (DocumentEngine::commit): sent again, it answers the first one's time.
    QCoro::Task<Timestamp> commit(QList<DocumentWrite> writes, Access access, QString receiptPath = {}) override;

    // Starts a listener. `onDocuments` receives the document (one snapshot, existing or not) or
    // the query's results; `onError` receives a failure, after which the listener has ended.
    // Nothing is delivered once `context` is destroyed or the listener is removed.
    quint64 addListener(DocumentListenerHub::Target target, Access access, QObject* context, DocumentsCallback onDocuments,
                        ErrorCallback onError) override;
    // The same for a holder that keeps results across connections: each update tells the commit
    // it accounts for, and with `resumeAfter` (a commit an earlier update of the same target told)
    // the first update says whether a change after that commit may have affected the result (the
    // access rules' reads included; every change when the change log no longer reaches back).
    quint64 addResumableListener(DocumentListenerHub::Target target, Access access, std::optional<qint64> resumeAfter,
                                 QObject* context, UpdateCallback onUpdate, ErrorCallback onError);
    // A listener that fails with `error` (delivered through the event loop, like any other).
    quint64 addFailedListener(BackendError error, QObject* context, ErrorCallback onError) override;
    void removeListener(quint64 id) override;
    bool hasListener(quint64 id) const override;
    qsizetype listenerCount() const;

    struct Private;

private:
    friend class DocumentConnection;

    DocumentDatabase(const QString& filePath, Options options);
    void deliver(const QList<DocumentListenerHub::Delivery>& deliveries);

    std::unique_ptr<Private> d;
};

} // namespace platform
