#pragma once

#include <app/utils/timer_source.h>

#include <platform/backend_error.h>

#include <QObject>
#include <QString>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// Makes the timers that bound cloud calls; one timer per call. Tests hand in timers they move.
using TimerFactory = std::function<std::unique_ptr<TimerSource>()>;

// Real timers on the event loop.
TimerFactory qtTimerFactory();

// The failure of a cloud call that did not answer in time (code "deadline-exceeded").
platform::BackendError timeoutError(int timeoutMs);

namespace cloud_timeout_detail {

// Wakes the waiting side of withTimeout.
class Settle final : public QObject {
    Q_OBJECT
signals:
    void settled();
};

template <typename T>
struct Race {
    Settle signal;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    bool timedOut = false;
};

template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<Race<T>> race)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            T value = co_await std::move(task);
            race->value.emplace(std::move(value));
        }
    } catch (...) {
        race->error = std::current_exception();
    }
    race->done = true;
    if (!race->timedOut) {
        emit race->signal.settled();
    }
}

void postTimeout(std::weak_ptr<void> race, Settle* signal, bool* timedOut, const bool* done);

} // namespace cloud_timeout_detail

// Answers what `task` answers, or fails with timeoutError() when it has not answered within
// `timeoutMs`. A call that times out is not cancelled: it may still complete later, and its answer
// is dropped.
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, int timeoutMs, TimerFactory timers)
{
    using cloud_timeout_detail::Race;
    auto race = std::make_shared<Race<T>>();
    std::unique_ptr<TimerSource> timer = timers ? timers() : qtTimerFactory()();
    std::function<void()> onTimeout = [weak = std::weak_ptr<Race<T>>(race)] {
        if (auto alive = weak.lock()) {
            cloud_timeout_detail::postTimeout(alive, &alive->signal, &alive->timedOut, &alive->done);
        }
    };
    timer->start(timeoutMs, std::move(onTimeout));
    // Starts at once; it keeps the race alive until the call answers.
    cloud_timeout_detail::runInto(std::move(task), race);
    if (!race->done && !race->timedOut) {
        co_await qCoro(&race->signal, &cloud_timeout_detail::Settle::settled);
    }
    timer->stop();
    if (!race->done) {
        throw timeoutError(timeoutMs);
    }
    if (race->error) {
        std::rethrow_exception(race->error);
    }
    if constexpr (!std::is_void_v<T>) {
        T value = std::move(*race->value);
        co_return value;
    }
}
