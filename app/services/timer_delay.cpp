/*
 * Turns one timer callback into an awaitable delay: the callback queues an event-loop call that
 * emits the signal the coroutine waits on.
 */
#include "timer_delay.h"

#include <QMetaObject>

#include <memory>

QCoro::Task<void> delayFor(int delayMs, TimerFactory timers)
{
    auto signal = std::make_shared<cloud_timeout_detail::Settle>();
    auto fired = std::make_shared<bool>(false);
    std::unique_ptr<TimerSource> timer = timers ? timers() : qtTimerFactory()();
    // Holds the signal weakly, so a timeout that arrives after the coroutine's frame is gone does
    // nothing.
    std::function<void()> onTimeout = [weak = std::weak_ptr<cloud_timeout_detail::Settle>(signal), fired] {
        if (auto alive = weak.lock()) {
            QMetaObject::invokeMethod(
                alive.get(),
                [raw = alive.get(), fired] {
                    *fired = true;
                    emit raw->settled();
                },
                Qt::QueuedConnection);
        }
    };
    timer->start(delayMs, std::move(onTimeout));
    if (!*fired) {
        co_await qCoro(signal.get(), &cloud_timeout_detail::Settle::settled);
    }
    timer->stop();
}
