#pragma once

#include <platform/backend_error.h>
#include <platform/sqlite/worker_thread.h>
#include <platform/worker_answer.h>

#include <QObject>
#include <QSemaphore>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

// The one way the stores reach SQLite: a named thread of its own that owns one connection
// object (`Connection`: the SQLite connection and whatever the store keeps beside it, such as
// prepared statements), opens it, works on it and closes it, so that the thread that uses the
// store never waits on disk.
//
// Jobs are posted as awaitable tasks and run one at a time in the order they were posted; each
// answers its value, or rethrows the exception it threw, on the event loop of the thread that made
// the worker (never inside the call that posted it). Once closed, or when the connection could not
// be opened, a job answers BackendError "unavailable". Destroying the worker closes it: the jobs
// already posted still run (so nothing written is lost) and still answer, even after the worker
// is gone.
//
//     SqliteWorker<AccountStore> worker(u"auth-store"_s, [path](QString* error) { return AccountStore::open(path, error); });
//     auto job = [uid](AccountStore& store) { return store.loadUser(uid); };
//     std::optional<StoredAuthUser> user = co_await worker.run(std::move(job));
//
// A job gets copies of what it needs and must not touch objects of the posting thread. Inside a
// coroutine, name the job before the co_await and pass it with std::move (GCC 12 destroys a lambda
// temporary written inside a co_await expression twice).
template <typename Connection>
class SqliteWorker {
public:
    using Opener = std::function<std::unique_ptr<Connection>(QString* error)>;
    using Job = std::function<void(Connection& connection)>;

    // Starts the thread `threadName`; its first job opens the connection with `open`.
    SqliteWorker(const QString& threadName, Opener open)
        : m_shared(std::make_unique<Shared>()), m_relay(new QObject()),
          m_closedMessage(QStringLiteral("The store served by \"%1\" is closed").arg(threadName)),
          m_thread(std::make_unique<WorkerThread>(threadName))
    {
        m_thread->post([shared = m_shared.get(), open = std::move(open)] {
            try {
                shared->connection = open(&shared->openError);
            } catch (const std::exception& error) {
                shared->openError = QString::fromUtf8(error.what());
            }
            if (!shared->connection && shared->openError.isEmpty()) {
                shared->openError = QStringLiteral("The store could not be opened");
            }
            shared->opened.release();
        });
    }

    ~SqliteWorker()
    {
        close();
        // Answers still queued for the relay arrive before it goes.
        m_relay.release()->deleteLater();
    }

    SqliteWorker(const SqliteWorker&) = delete;
    SqliteWorker& operator=(const SqliteWorker&) = delete;

    // Waits until the opening has run; empty when the connection is open, else why it is not.
    // For start-up (a store's factory reporting a file it cannot use): the calling thread waits.
    QString waitUntilOpen()
    {
        m_shared->opened.acquire();
        m_shared->opened.release();
        return m_shared->openError;
    }

    // Runs `job(connection)` on the worker; see the class comment.
    template <typename JobFn>
    QCoro::Task<std::invoke_result_t<JobFn&, Connection&>> run(JobFn job)
    {
        using Result = std::invoke_result_t<JobFn&, Connection&>;
        using Answer = WorkerAnswer<Result>;
        auto answer = std::make_shared<Answer>();
        auto sender = std::make_shared<typename Answer::Sender>(answer, m_relay.get(), m_closedMessage);
        // The sender lives in the job alone: a job dropped unrun answers "unavailable" as it goes.
        WorkerThread::Job work = [shared = m_shared.get(), job = std::move(job), sender = std::move(sender)]() mutable {
            sender->fulfil([&]() -> Result { return job(shared->openConnection()); });
        };
        return Answer::await(std::move(answer), [thread = m_thread.get(), work = std::move(work)]() mutable {
            thread->post(std::move(work));
        });
    }

    // Runs `job(connection)` on the worker with no answer; dropped once closed or when the
    // connection is not open.
    void post(Job job)
    {
        m_thread->post([shared = m_shared.get(), job = std::move(job)] {
            if (shared->connection) {
                job(*shared->connection);
            }
        });
    }

    // Runs `job(connection)` about every `intervalMs` while no other job waits, until closed.
    void setPeriodicJob(int intervalMs, Job job)
    {
        m_thread->setPeriodicJob(intervalMs, [shared = m_shared.get(), job = std::move(job)] {
            if (shared->connection) {
                job(*shared->connection);
            }
        });
    }

    // Ends the periodic job (also from inside it).
    void stopPeriodicJob() { m_thread->setPeriodicJob(0, {}); }

    // Sets the work done in pieces between jobs (see WorkerThread::setIdleJob): `piece` answers
    // whether more remains. Not called when the connection is not open.
    void setIdleJob(std::function<bool(Connection& connection)> piece)
    {
        m_thread->setIdleJob([shared = m_shared.get(), piece = std::move(piece)] {
            return shared->connection ? piece(*shared->connection) : false;
        });
    }

    // A job is about to come (see WorkerThread::expectJob).
    void expectJob() { m_thread->expectJob(); }

    // Jobs posted after pause() wait, in order, until resume(); closing drops them (they answer
    // "unavailable").
    void pause() { m_thread->pause(); }
    void resume() { m_thread->resume(); }
    // True once every job posted before pause() has run and the worker holds the rest.
    bool isHolding() const { return m_thread->isHolding(); }

    // Refuses later jobs, runs the ones posted, closes the connection on the worker and ends
    // the thread. The calling thread waits for the jobs already posted.
    void close()
    {
        m_thread->close([shared = m_shared.get()] { shared->connection.reset(); });
    }
    bool isClosed() const { return m_thread->isClosing(); }

private:
    // Touched by the worker thread only, apart from the semaphore.
    struct Shared {
        std::unique_ptr<Connection> connection;
        QString openError;
        QSemaphore opened;

        Connection& openConnection()
        {
            if (!connection) {
                throw BackendError(QStringLiteral("unavailable"), openError);
            }
            return *connection;
        }
    };

    struct RelayDeleter {
        void operator()(QObject* relay) const { delete relay; }
    };

    std::unique_ptr<Shared> m_shared;
    // Lives on the thread that made the worker; answers are resumed through its event loop.
    std::unique_ptr<QObject, RelayDeleter> m_relay;
    QString m_closedMessage;
    std::unique_ptr<WorkerThread> m_thread;
};

} // namespace platform
