#pragma once

#include <app/utils/timer_source.h>

#include <platform/backend_error.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

// Waits for a task at most a given time. When the time runs out first the wait fails with
// platform::BackendError "deadline-exceeded"; the task itself goes on and its outcome is dropped.
// The time is kept by a TimerSource, so tests move it on exactly.
//
//     const DocumentSnapshot snapshot = co_await withDeadline(doc.get(), makeTimer(), 5000);
namespace deadline_detail {

template <typename T>
struct Race {
    std::optional<T> value;
    std::exception_ptr error;
    bool settled = false;
    std::coroutine_handle<> waiter;

    // Ends the race once; the waiter resumes on a later turn of the event loop, never inside the
    // call that ended it.
    void settle()
    {
        if (settled) {
            return;
        }
        settled = true;
        if (waiter) {
            const std::coroutine_handle<> handle = std::exchange(waiter, {});
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
        }
    }

    struct Awaiter {
        std::shared_ptr<Race> race;
        bool await_ready() const noexcept { return race->settled; }
        void await_suspend(std::coroutine_handle<> handle) { race->waiter = handle; }
        void await_resume() const noexcept {}
    };
};

template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<Race<T>> race)
{
    try {
        T value = co_await std::move(task);
        if (!race->settled) {
            race->value = std::move(value);
        }
    } catch (...) {
        if (!race->settled) {
            race->error = std::current_exception();
        }
    }
    race->settle();
}

} // namespace deadline_detail

template <typename T>
QCoro::Task<T> withDeadline(QCoro::Task<T> task, std::unique_ptr<TimerSource> timer, int timeoutMs)
{
    auto race = std::make_shared<deadline_detail::Race<T>>();
    // Runs detached: it keeps itself alive until the task ends, also after a time-out.
    QCoro::Task<void> runner = deadline_detail::runInto<T>(std::move(task), race);
    if (!race->settled) {
        auto onTimeout = [race] { race->settle(); };
        timer->start(timeoutMs, std::move(onTimeout));
        // Named, not a temporary inside the co_await: this compiler destroys such temporaries twice.
        typename deadline_detail::Race<T>::Awaiter awaiter{race};
        co_await awaiter;
        timer->stop();
    }
    if (race->error) {
        std::rethrow_exception(race->error);
    }
    if (!race->value) {
        throw platform::BackendError(QStringLiteral("deadline-exceeded"),
                                     QStringLiteral("No answer within %1 ms").arg(timeoutMs));
    }
    T value = std::move(*race->value);
    co_return value;
}
