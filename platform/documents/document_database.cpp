#include "document_database.h"

#include "document_storage.h"

#include <platform/log.h>
#include <platform/sqlite/sqlite_worker.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QStandardPaths>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <exception>

using namespace Qt::StringLiterals;

namespace platform {

// The document database's side on its worker thread: the engine (and with it the SQLite
// connection) and the live listeners it serves. Deliveries go to the database's own thread.
class DocumentConnection {
public:
    DocumentConnection(std::unique_ptr<DocumentEngine> engine, DocumentDatabase* owner)
        : m_engine(std::move(engine)), m_hub(*m_engine), m_owner(owner)
    {
    }

    DocumentEngine& engine() { return *m_engine; }
    DocumentListenerHub& hub() { return m_hub; }

    // Notices commits of other connections and re-runs the listeners they affect.
    void poll()
    {
        try {
            if (m_engine->externalDataChanged() && !m_hub.isEmpty()) {
                publish(refreshed());
            }
        } catch (const std::exception& e) {
            qWarning("[DocumentDatabase] Checking for outside changes failed: %s", e.what());
        }
    }

    // After a commit of this connection: re-run the listeners the changes affect.
    void refreshAfterCommit() { post(refreshedAfterCommit()); }

    // The same, answering the deliveries (numbered, in order) instead of posting them, for the
    // commit's answer to carry.
    QList<DocumentListenerHub::Delivery> refreshedAfterCommit()
    {
        if (m_hub.isEmpty()) {
            return {}; // The change log is read from where it stands when a listener comes.
        }
        try {
            return numbered(refreshed());
        } catch (const std::exception& e) {
            qWarning("[DocumentDatabase] Refreshing listeners failed: %s", e.what());
        }
        return {};
    }

    // The listeners' deliveries for the changes since the last refresh, read in the same read of
    // the storage as the changes (which then name every commit the read sees).
    QList<DocumentListenerHub::Delivery> refreshed()
    {
        DocumentEngine::SharedRead shared(*m_engine);
        return m_hub.refresh(m_engine->takeChanges());
    }

    // Numbers the deliveries and posts them to the database's own thread.
    void publish(const QList<DocumentListenerHub::Delivery>& deliveries) { post(numbered(deliveries)); }
    // Posts deliveries numbered already.
    void post(const QList<DocumentListenerHub::Delivery>& ordered);

    // Gives each delivery the next number of publication.
    QList<DocumentListenerHub::Delivery> numbered(QList<DocumentListenerHub::Delivery> deliveries)
    {
        for (DocumentListenerHub::Delivery& delivery : deliveries) {
            delivery.sequence = m_nextSequence++;
        }
        return deliveries;
    }

private:
    std::unique_ptr<DocumentEngine> m_engine;
    DocumentListenerHub m_hub;
    DocumentDatabase* m_owner;
    quint64 m_nextSequence = 1;
};

namespace {

// How many given-back documents the worker frees at a time between calls: a call made meanwhile
// waits for one such piece at most (some microseconds).
constexpr qsizetype kReleasedDocumentsPerPiece = 32;

// A failure that is not the backend's own reaches the caller as "internal".
template <typename Job>
auto asBackendJob(Job job)
{
    return [job = std::move(job)](DocumentConnection& connection) {
        try {
            return job(connection);
        } catch (const BackendError&) {
            throw;
        } catch (const std::exception& error) {
            throw BackendError(u"internal"_s, QString::fromUtf8(error.what()));
        }
    };
}

} // namespace

// Wakes the worker for outside commits when the storage can tell of them, instead of polling:
// called from the storage's thread; coalesces the wakes that come while a check waits to run.
struct ExternalChangeWake : std::enable_shared_from_this<ExternalChangeWake> {
    std::atomic<SqliteWorker<DocumentConnection>*> worker = nullptr;
    std::atomic<bool> storageWakes = false;
    std::atomic<bool> checkPending = false;

    void wake()
    {
        SqliteWorker<DocumentConnection>* target = worker.load();
        if (target == nullptr) {
            return; // still opening: the periodic job looks once the worker is known
        }
        if (!checkPending.exchange(true)) {
            target->post([self = shared_from_this()](DocumentConnection& connection) {
                self->checkPending.store(false);
                connection.poll();
            });
        }
    }

    // On the worker, from its periodic job.
    void stopPolling()
    {
        if (SqliteWorker<DocumentConnection>* target = worker.load()) {
            target->stopPeriodicJob();
            // A wake that came before the worker was known.
            wake();
        }
    }
};

struct DocumentDatabase::Private {
    struct Listener {
        QPointer<QObject> context;
        bool hasContext = false;
        DocumentsCallback onDocuments;
        ErrorCallback onError;
        UpdateCallback onUpdate;
        quint64 lastSequence = 0;
    };

    explicit Private(SqliteWorker<DocumentConnection>::Opener open) : worker(u"document-database"_s, std::move(open)) {}

    SqliteWorker<DocumentConnection> worker;
    bool reachable = true;
    QHash<quint64, Listener> listeners;
    // Handed to each commit's job with the commit, so the worker never reads this member.
    std::shared_ptr<const DocumentTriggers> triggers;
    QHash<quint64, DocumentListenerHub::Delivery> heldDeliveries;
    quint64 nextListenerId = 1;
};

void DocumentConnection::post(const QList<DocumentListenerHub::Delivery>& ordered)
{
    if (ordered.isEmpty()) {
        return;
    }
    DocumentDatabase* owner = m_owner;
    // Posted to the database's own thread, which outlives the worker.
    QMetaObject::invokeMethod(
        owner, [owner, ordered] { owner->deliver(ordered); }, Qt::QueuedConnection);
}

std::shared_ptr<DocumentDatabase> DocumentDatabase::open(const QString& filePath, QString* error)
{
    return open(filePath, error, Options());
}

std::shared_ptr<DocumentDatabase> DocumentDatabase::open(const QString& filePath, QString* error, Options options)
{
    std::shared_ptr<DocumentDatabase> database = startOpening(filePath, options);
    if (const QString failure = database->waitUntilOpen(); !failure.isEmpty()) {
        if (error != nullptr) {
            *error = failure;
        }
        return nullptr;
    }
    return database;
}

std::shared_ptr<DocumentDatabase> DocumentDatabase::startOpening(const QString& filePath, Options options)
{
    if (!options.openStorage && filePath != u":memory:"_s) {
        QDir().mkpath(QFileInfo(filePath).absolutePath());
    }
    return std::shared_ptr<DocumentDatabase>(new DocumentDatabase(filePath, options));
}

QString DocumentDatabase::waitUntilOpen()
{
    return d->worker.waitUntilOpen();
}

DocumentDatabase::DocumentDatabase(const QString& filePath, Options options)
{
    auto wake = std::make_shared<ExternalChangeWake>();
    // The engine opens on the worker: retrying a file that another process is creating, or
    // waiting for its lock, never holds up this thread beyond start-up.
    d = std::make_unique<Private>([this, filePath, clock = options.clock, openStorage = options.openStorage,
                                   wake](QString* error) {
        std::unique_ptr<DocumentEngine> engine;
        if (openStorage) {
            std::unique_ptr<DocumentStorage> storage = openStorage(error);
            if (storage && storage->wakeOnExternalChanges([wake] { wake->wake(); })) {
                wake->storageWakes.store(true);
            }
            engine = storage ? DocumentEngine::open(std::move(storage), error, clock) : nullptr;
        } else {
            engine = DocumentEngine::open(filePath, error, clock);
        }
        if (!engine) {
            return std::unique_ptr<DocumentConnection>();
        }
        engine->setRules(DocumentRules::ownUserDocuments());
        return std::make_unique<DocumentConnection>(std::move(engine), this);
    });
    wake->worker.store(&d->worker);
    d->worker.setPeriodicJob(std::max(10, options.pollIntervalMs), [wake](DocumentConnection& connection) {
        if (wake->storageWakes.load()) {
            wake->stopPolling(); // woken at each outside commit instead
            return;
        }
        connection.poll();
    });
    d->worker.setIdleJob(
        [](DocumentConnection& connection) { return connection.engine().freeReleased(kReleasedDocumentsPerPiece); });
}

DocumentDatabase::~DocumentDatabase()
{
    close();
}

void DocumentDatabase::close()
{
    // Calls already made still run; calls held while unreachable are answered "unavailable".
    d->listeners.clear();
    d->heldDeliveries.clear();
    d->worker.close();
}

bool DocumentDatabase::isClosed() const
{
    return d->worker.isClosed();
}

void DocumentDatabase::setRules(std::shared_ptr<const DocumentRules> rules)
{
    setRulesMadeBy([rules = std::move(rules)] { return rules; });
}

void DocumentDatabase::setRulesMadeBy(std::function<std::shared_ptr<const DocumentRules>()> make)
{
    // Every call made after this one is judged under the new rules, and so are the listeners.
    d->worker.post([make = std::move(make)](DocumentConnection& connection) {
        connection.engine().setRules(make());
        DocumentEngine::Changes everything;
        everything.everything = true;
        connection.publish(connection.hub().refresh(everything));
    });
}

void DocumentDatabase::setTriggers(std::shared_ptr<const DocumentTriggers> triggers)
{
    d->triggers = std::move(triggers);
}

void DocumentDatabase::runAsBackend(std::function<void(DocumentEngine& engine)> job)
{
    d->worker.post([job = std::move(job)](DocumentConnection& connection) {
        try {
            job(connection.engine());
        } catch (const std::exception& error) {
            platform::logLine(u"[DocumentDatabase] A backend job failed: "_s + QString::fromUtf8(error.what()));
        }
        connection.refreshAfterCommit();
    });
}

void DocumentDatabase::setReachable(bool reachable)
{
    if (d->reachable == reachable) {
        return;
    }
    d->reachable = reachable;
    if (!reachable) {
        d->worker.pause();
        return;
    }
    d->worker.resume();
    const QList<DocumentListenerHub::Delivery> deliveries = std::exchange(d->heldDeliveries, {}).values();
    if (!deliveries.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, deliveries] { deliver(deliveries); }, Qt::QueuedConnection);
    }
}

QString DocumentDatabase::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/cloud_documents.sqlite"_s;
}

bool DocumentDatabase::isReachable() const
{
    return d->reachable;
}

bool DocumentDatabase::isHolding() const
{
    return !d->reachable && d->worker.isHolding();
}

QCoro::Task<DocumentSnapshot> DocumentDatabase::get(QString documentPath, Access access)
{
    // The worker's own task is the answer: no coroutine of this layer in between.
    auto job = asBackendJob(
        [documentPath, access](DocumentConnection& connection) { return connection.engine().get(documentPath, access); });
    return d->worker.run(std::move(job));
}

QCoro::Task<QList<DocumentSnapshot>> DocumentDatabase::getAll(QStringList documentPaths, Access access)
{
    auto job = asBackendJob([documentPaths, access](DocumentConnection& connection) {
        return connection.engine().getAll(documentPaths, access);
    });
    return d->worker.run(std::move(job));
}

QCoro::Task<QList<DocumentSnapshot>> DocumentDatabase::runQuery(QueryDefinition query, Access access)
{
    auto job = asBackendJob(
        [query, access](DocumentConnection& connection) { return connection.engine().runQuery(query, access); });
    return d->worker.run(std::move(job));
}

void DocumentDatabase::releaseDocuments(QList<DocumentSnapshot> documents)
{
    // The job, and with it the documents, ends on the worker; a job refused once the database
    // is closing ends here. The worker frees them between calls (its idle job), so that a call
    // made meanwhile is answered first.
    d->worker.post([documents = std::move(documents)](DocumentConnection& connection) mutable {
        connection.engine().holdReleased(std::move(documents));
    });
}

void DocumentDatabase::expectCommit()
{
    d->worker.expectJob();
}

QCoro::Task<Timestamp> DocumentDatabase::commit(QList<DocumentWrite> writes, Access access, QString receiptPath)
{
    // The listeners' new results come back with the answer and reach the listeners before the
    // caller resumes: one hand-off to this thread instead of two, and a caller that awaited its
    // commit finds every listener it affects already up to date. Deliveries posted by the worker
    // before or after this answer stay in order, since both travel through the same event queue
    // and every delivery carries its number of publication.
    struct Answer {
        Timestamp commitTime;
        QList<DocumentListenerHub::Delivery> deliveries;
    };
    auto job = asBackendJob([writes, access, receiptPath, triggers = d->triggers](DocumentConnection& connection) {
        const DocumentEngine::CommitResult result =
            DocumentTriggers::commit(triggers.get(), connection.engine(), writes, access, receiptPath);
        Answer answer{result.commitTime, {}};
        if (result.changedDocuments > 0) {
            answer.deliveries = connection.refreshedAfterCommit();
        }
        return answer;
    });
    QPointer<DocumentDatabase> self(this);
    const Answer answer = co_await d->worker.run(std::move(job));
    if (self && !answer.deliveries.isEmpty()) {
        deliver(answer.deliveries);
    }
    co_return answer.commitTime;
}

quint64 DocumentDatabase::addListener(DocumentListenerHub::Target target, Access access, QObject* context,
                                      DocumentsCallback onDocuments, ErrorCallback onError)
{
    if (isClosed()) {
        return addFailedListener(BackendError(u"unavailable"_s, u"The document database is closed"_s), context,
                                 std::move(onError));
    }
    const quint64 id = d->nextListenerId++;
    d->listeners.insert(id, Private::Listener{context, context != nullptr, std::move(onDocuments), std::move(onError)});
    d->worker.post([id, target = std::move(target), access](DocumentConnection& connection) {
        if (connection.hub().isEmpty()) {
            // Changes made while nobody listened concern no one: skip them.
            try {
                connection.engine().takeChanges();
            } catch (const std::exception& e) {
                qWarning("[DocumentDatabase] Reading the change log failed: %s", e.what());
            }
        }
        connection.publish({connection.hub().add(id, target, access)});
    });
    return id;
}

quint64 DocumentDatabase::addResumableListener(DocumentListenerHub::Target target, Access access,
                                               std::optional<qint64> resumeAfter, QObject* context,
                                               UpdateCallback onUpdate, ErrorCallback onError)
{
    if (isClosed()) {
        return addFailedListener(BackendError(u"unavailable"_s, u"The document database is closed"_s), context,
                                 std::move(onError));
    }
    const quint64 id = d->nextListenerId++;
    d->listeners.insert(id, Private::Listener{context, context != nullptr, {}, std::move(onError), std::move(onUpdate)});
    d->worker.post([id, target = std::move(target), access, resumeAfter](DocumentConnection& connection) {
        DocumentEngine& engine = connection.engine();
        if (connection.hub().isEmpty()) {
            try {
                engine.takeChanges();
            } catch (const std::exception& e) {
                qWarning("[DocumentDatabase] Reading the change log failed: %s", e.what());
            }
        }
        // Every commit takeChanges has accounted for is in the read that follows; those after it
        // reach the listener with the next refresh.
        const qint64 seen = engine.seenSequence();
        DocumentListenerHub::Delivery first = connection.hub().add(id, target, access);
        first.through = seen;
        if (resumeAfter && !first.error) {
            try {
                const DocumentEngine::Changes since = engine.changesSince(*resumeAfter);
                if (!connection.hub().mayBeAffected(id, since)) {
                    // Unchanged through the log's last commit, which the result then accounts for.
                    first.unchangedSinceResume = true;
                    first.through = qMax(seen, since.through);
                } else {
                    first.through = qMax(seen, qMin(*resumeAfter, since.through));
                }
            } catch (const std::exception& e) {
                qWarning("[DocumentDatabase] Reading the change log failed: %s", e.what());
            }
        }
        connection.publish({first});
    });
    return id;
}

quint64 DocumentDatabase::addFailedListener(BackendError error, QObject* context, ErrorCallback onError)
{
    const quint64 id = d->nextListenerId++;
    d->listeners.insert(id, Private::Listener{context, context != nullptr, {}, std::move(onError)});
    const QList<DocumentListenerHub::Delivery> deliveries{DocumentListenerHub::Delivery{id, {}, std::move(error)}};
    QMetaObject::invokeMethod(
        this, [this, deliveries] { deliver(deliveries); }, Qt::QueuedConnection);
    return id;
}

void DocumentDatabase::removeListener(quint64 id)
{
    if (d->listeners.remove(id) == 0) {
        return;
    }
    d->heldDeliveries.remove(id);
    d->worker.post([id](DocumentConnection& connection) { connection.hub().remove(id); });
}

bool DocumentDatabase::hasListener(quint64 id) const
{
    return d->listeners.contains(id);
}

qsizetype DocumentDatabase::listenerCount() const
{
    return d->listeners.size();
}

void DocumentDatabase::deliver(const QList<DocumentListenerHub::Delivery>& deliveries)
{
    QPointer<DocumentDatabase> self(this);
    for (const DocumentListenerHub::Delivery& delivery : deliveries) {
        if (!self) {
            return;
        }
        if (!d->listeners.contains(delivery.id)) {
            continue;
        }
        Private::Listener& entry = d->listeners[delivery.id];
        if (delivery.sequence != 0 && delivery.sequence <= entry.lastSequence) {
            continue; // superseded by a newer result already delivered
        }
        if (!d->reachable) {
            const auto held = d->heldDeliveries.constFind(delivery.id);
            if (held == d->heldDeliveries.cend() || held->sequence == 0 || held->sequence < delivery.sequence) {
                d->heldDeliveries.insert(delivery.id, delivery);
            }
            continue;
        }
        if (delivery.sequence != 0) {
            entry.lastSequence = delivery.sequence;
        }
        // Copy the callbacks: a callback may remove its own listener.
        const Private::Listener listener = entry;
        if (listener.hasContext && !listener.context) {
            removeListener(delivery.id);
            continue;
        }
        if (delivery.error) {
            // The backend has already dropped a listener that failed.
            d->listeners.remove(delivery.id);
        }
        try {
            if (delivery.error) {
                if (listener.onError) {
                    listener.onError(*delivery.error);
                }
            } else if (listener.onUpdate) {
                listener.onUpdate(ListenerUpdate{delivery.documents, delivery.through, delivery.unchangedSinceResume});
            } else if (listener.onDocuments) {
                listener.onDocuments(delivery.documents);
            }
        } catch (const std::exception& e) {
            qWarning("[DocumentDatabase] A snapshot listener threw: %s", e.what());
        } catch (...) {
            qWarning("[DocumentDatabase] A snapshot listener threw");
        }
    }
}

} // namespace platform
