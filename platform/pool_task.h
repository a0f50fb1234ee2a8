#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <type_traits>

namespace platform {

namespace detail {

template <typename Result>
QCoro::Task<Result> awaitPoolFuture(QFuture<Result> future)
{
    if constexpr (std::is_void_v<Result>) {
        co_await future;
    } else {
        Result result = co_await future;
        co_return result;
    }
}

} // namespace detail

// Runs `work` on a thread of `pool` and answers its result (or rethrows its exception) on the
// thread that awaits the task, through the event loop. Backend services use it for heavy work
// (password hashing, file writes) so the UI thread never waits. `work` must not touch objects that
// live on the awaiting thread: give it copies.
//
// GCC 12 destroys a lambda temporary twice when it sits in the same full-expression as a
// co_await: inside a coroutine, name the lambda first and pass it with std::move.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> runOnPool(QThreadPool& pool, Work work)
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, job = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                job();
            } else {
                promise->addResult(job());
            }
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return detail::awaitPoolFuture(future);
}

} // namespace platform
