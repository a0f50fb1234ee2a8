#pragma once

#include <platform/worker_answer.h>

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

// Threads for heavy work that touches no store (password hashing): `run` hands the work to one
// of them and answers its result, or rethrows its exception, on the event loop of the thread
// that made the pool, the way SqliteWorker answers its jobs. Destroying the pool waits for the
// work already started; its answers still arrive.
//
// `work` must not touch objects of the calling thread: give it copies. Inside a coroutine, name
// the lambda before the co_await and pass it with std::move (GCC 12 destroys a lambda temporary
// written inside a co_await expression twice).
class WorkerPool {
public:
    WorkerPool(const QString& name, int maxThreadCount) : m_relay(new QObject())
    {
        m_pool.setObjectName(name);
        m_pool.setMaxThreadCount(maxThreadCount);
    }
    ~WorkerPool()
    {
        m_pool.waitForDone();
        m_relay->deleteLater();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    template <typename Work>
    QCoro::Task<std::invoke_result_t<Work&>> run(Work work)
    {
        using Result = std::invoke_result_t<Work&>;
        using Answer = WorkerAnswer<Result>;
        auto answer = std::make_shared<Answer>();
        auto sender = std::make_shared<typename Answer::Sender>(answer, m_relay, QStringLiteral("The worker pool is closed"));
        return Answer::await(std::move(answer), [pool = &m_pool, work = std::move(work), sender = std::move(sender)]() mutable {
            pool->start([work = std::move(work), sender = std::move(sender)]() mutable { sender->fulfil(work); });
        });
    }

private:
    QThreadPool m_pool;
    QObject* m_relay;
};

} // namespace platform
