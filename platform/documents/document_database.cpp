#include "document_database.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtGlobal>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// What a worker job answers: a value or the failure it threw.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<BackendError> error;
};

// A promise that is always kept: if the job that should answer it is dropped (the database
// closed), the awaiting coroutine gets "unavailable" instead of waiting for ever.
template <typename T>
class KeptPromise {
public:
    KeptPromise() { m_promise.start(); }
    ~KeptPromise()
    {
        if (!m_finished) {
            Outcome<T> outcome;
            outcome.error = BackendError(u"unavailable"_s, u"The document database was closed"_s);
            finish(std::move(outcome));
        }
    }
    KeptPromise(const KeptPromise&) = delete;
    KeptPromise& operator=(const KeptPromise&) = delete;

    QFuture<Outcome<T>> future() { return m_promise.future(); }

    void finish(Outcome<T> outcome)
    {
        m_finished = true;
        m_promise.addResult(std::move(outcome));
        m_promise.finish();
    }

private:
    QPromise<Outcome<T>> m_promise;
    bool m_finished = false;
};

template <typename T>
T unwrap(Outcome<T> outcome)
{
    if (outcome.error) {
        throw *outcome.error;
    }
    return std::move(*outcome.value);
}

} // namespace

// Lives on the worker thread and owns everything that touches SQLite.
class WorkerContext : public QObject {
public:
    WorkerContext(std::unique_ptr<DocumentEngine> engine, DocumentDatabase* owner)
        : m_engine(std::move(engine)), m_hub(*m_engine), m_owner(owner)
    {
    }

    DocumentEngine& engine() { return *m_engine; }
    DocumentListenerHub& hub() { return m_hub; }

    void startPolling(int intervalMs)
    {
        auto* timer = new QTimer(this);
        timer->setInterval(intervalMs);
        connect(timer, &QTimer::timeout, this, [this] {
            try {
                if (m_engine->externalDataChanged() && !m_hub.isEmpty()) {
                    publish(m_hub.refresh(m_engine->takeChanges()));
                }
            } catch (const std::exception& e) {
                qWarning("[DocumentDatabase] Checking for outside changes failed: %s", e.what());
            }
        });
        timer->start();
    }

    // After a commit of this connection: re-run the listeners the changes affect.
    void refreshAfterCommit()
    {
        if (m_hub.isEmpty()) {
            return; // The change log is read from where it stands when a listener comes.
        }
        try {
            publish(m_hub.refresh(m_engine->takeChanges()));
        } catch (const std::exception& e) {
            qWarning("[DocumentDatabase] Refreshing listeners failed: %s", e.what());
        }
    }

    void publish(const QList<DocumentListenerHub::Delivery>& deliveries);

private:
    std::unique_ptr<DocumentEngine> m_engine;
    DocumentListenerHub m_hub;
    DocumentDatabase* m_owner;
    quint64 m_nextSequence = 1;
};

struct DocumentDatabase::Private {
    struct Listener {
        QPointer<QObject> context;
        bool hasContext = false;
        DocumentsCallback onDocuments;
        ErrorCallback onError;
        quint64 lastSequence = 0;
    };

    using Job = std::function<void(WorkerContext& worker)>;

    std::unique_ptr<QThread> thread;
    WorkerContext* worker = nullptr;
    bool reachable = true;
    QList<Job> held;
    QHash<quint64, Listener> listeners;
    // Handed to each commit's job with the commit, so the worker never reads this member.
    std::shared_ptr<const DocumentTriggers> triggers;
    QHash<quint64, DocumentListenerHub::Delivery> heldDeliveries;
    quint64 nextListenerId = 1;

    void post(Job job)
    {
        if (!reachable) {
            held.append(std::move(job));
            return;
        }
        WorkerContext* target = worker;
        QMetaObject::invokeMethod(
            target, [target, job = std::move(job)] { job(*target); }, Qt::QueuedConnection);
    }

    template <typename T, typename Fn>
    QFuture<Outcome<T>> submit(Fn fn)
    {
        auto promise = std::make_shared<KeptPromise<T>>();
        QFuture<Outcome<T>> future = promise->future();
        post([promise, fn = std::move(fn)](WorkerContext& worker) {
            Outcome<T> outcome;
            try {
                outcome.value = fn(worker);
            } catch (const BackendError& error) {
                outcome.error = error;
            } catch (const std::exception& error) {
                outcome.error = BackendError(u"internal"_s, QString::fromUtf8(error.what()));
            }
            promise->finish(std::move(outcome));
        });
        return future;
    }
};

void WorkerContext::publish(const QList<DocumentListenerHub::Delivery>& deliveries)
{
    if (deliveries.isEmpty()) {
        return;
    }
    QList<DocumentListenerHub::Delivery> ordered = deliveries;
    for (DocumentListenerHub::Delivery& delivery : ordered) {
        delivery.sequence = m_nextSequence++;
    }
    DocumentDatabase* owner = m_owner;
    // Posted to the database's own thread; dropped by Qt if the database is gone by then.
    QMetaObject::invokeMethod(
        owner, [owner, ordered] { owner->deliver(ordered); }, Qt::QueuedConnection);
}

std::shared_ptr<DocumentDatabase> DocumentDatabase::open(const QString& filePath, QString* error)
{
    return open(filePath, error, Options());
}

std::shared_ptr<DocumentDatabase> DocumentDatabase::open(const QString& filePath, QString* error, Options options)
{
    if (filePath != u":memory:"_s) {
        QDir().mkpath(QFileInfo(filePath).absolutePath());
    }
    std::unique_ptr<DocumentEngine> engine = DocumentEngine::open(filePath, error, options.clock);
    if (!engine) {
        return nullptr;
    }
    engine->setRules(DocumentRules::ownUserDocuments());
    return std::shared_ptr<DocumentDatabase>(new DocumentDatabase(std::move(engine), options));
}

DocumentDatabase::DocumentDatabase(std::unique_ptr<DocumentEngine> engine, Options options)
    : d(std::make_unique<Private>())
{
    d->thread = std::make_unique<QThread>();
    d->thread->setObjectName(u"document-database"_s);
    d->worker = new WorkerContext(std::move(engine), this);
    d->worker->moveToThread(d->thread.get());
    // The worker (and with it the SQLite connection) is destroyed on its own thread.
    connect(d->thread.get(), &QThread::finished, d->worker, &QObject::deleteLater);
    d->thread->start();
    const int interval = std::max(10, options.pollIntervalMs);
    WorkerContext* worker = d->worker;
    QMetaObject::invokeMethod(
        worker, [worker, interval] { worker->startPolling(interval); }, Qt::QueuedConnection);
}

DocumentDatabase::~DocumentDatabase()
{
    // Held calls are answered "unavailable" as their jobs are dropped.
    d->held.clear();
    d->listeners.clear();
    d->thread->quit();
    d->thread->wait();
}

void DocumentDatabase::setRules(std::shared_ptr<const DocumentRules> rules)
{
    // The engine guards its rules with a mutex: a call already running keeps the rules it
    // started with, every later call sees the new ones.
    d->worker->engine().setRules(std::move(rules));
    // Listeners are judged again under the new rules.
    d->post([](WorkerContext& worker) {
        DocumentEngine::Changes everything;
        everything.everything = true;
        worker.publish(worker.hub().refresh(everything));
    });
}

void DocumentDatabase::setTriggers(std::shared_ptr<const DocumentTriggers> triggers)
{
    d->triggers = std::move(triggers);
}

void DocumentDatabase::setReachable(bool reachable)
{
    if (d->reachable == reachable) {
        return;
    }
    d->reachable = reachable;
    if (!reachable) {
        return;
    }
    const QList<Private::Job> held = std::exchange(d->held, {});
    for (const Private::Job& job : held) {
        d->post(job);
    }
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

QCoro::Task<DocumentSnapshot> DocumentDatabase::get(QString documentPath, Access access)
{
    QFuture<Outcome<DocumentSnapshot>> future = d->submit<DocumentSnapshot>(
        [documentPath, access](WorkerContext& worker) { return worker.engine().get(documentPath, access); });
    co_return unwrap(co_await future);
}

QCoro::Task<QList<DocumentSnapshot>> DocumentDatabase::runQuery(QueryDefinition query, Access access)
{
    QFuture<Outcome<QList<DocumentSnapshot>>> future = d->submit<QList<DocumentSnapshot>>(
        [query, access](WorkerContext& worker) { return worker.engine().runQuery(query, access); });
    co_return unwrap(co_await future);
}

QCoro::Task<Timestamp> DocumentDatabase::commit(QList<DocumentWrite> writes, Access access)
{
    auto job = [writes, access, triggers = d->triggers](WorkerContext& worker) {
        const DocumentEngine::CommitResult result =
            DocumentTriggers::commit(triggers.get(), worker.engine(), writes, access);
        if (result.changedDocuments > 0) {
            worker.refreshAfterCommit();
        }
        return result.commitTime;
    };
    QFuture<Outcome<Timestamp>> future = d->submit<Timestamp>(std::move(job));
    co_return unwrap(co_await future);
}

quint64 DocumentDatabase::addListener(DocumentListenerHub::Target target, Access access, QObject* context,
                                      DocumentsCallback onDocuments, ErrorCallback onError)
{
    const quint64 id = d->nextListenerId++;
    d->listeners.insert(id, Private::Listener{context, context != nullptr, std::move(onDocuments), std::move(onError)});
    d->post([id, target = std::move(target), access](WorkerContext& worker) {
        if (worker.hub().isEmpty()) {
            // Changes made while nobody listened concern no one: skip them.
            try {
                worker.engine().takeChanges();
            } catch (const std::exception& e) {
                qWarning("[DocumentDatabase] Reading the change log failed: %s", e.what());
            }
        }
        worker.publish({worker.hub().add(id, target, access)});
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
    d->post([id](WorkerContext& worker) { worker.hub().remove(id); });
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
