#include "cloud_timeout.h"

#include <app/utils/qt_timer_source.h>

#include <QMetaObject>

using namespace Qt::StringLiterals;

TimerFactory qtTimerFactory()
{
    return [] { return std::make_unique<QtTimerSource>(); };
}

platform::BackendError timeoutError(int timeoutMs)
{
    const QString seconds = QString::number(timeoutMs / 1000.0, 'g', 3);
    return platform::BackendError(u"deadline-exceeded"_s,
                                  u"The cloud database did not answer within %1 seconds."_s.arg(seconds));
}

namespace cloud_timeout_detail {

void postTimeout(std::weak_ptr<void> race, Settle* signal, bool* timedOut, const bool* done)
{
    // The waiting side resumes from the event loop, never inside the timer's own callback, so
    // that it may destroy the timer.
    QMetaObject::invokeMethod(
        signal,
        [race = std::move(race), signal, timedOut, done] {
            if (race.expired() || *done || *timedOut) {
                return;
            }
            *timedOut = true;
            emit signal->settled();
        },
        Qt::QueuedConnection);
}

} // namespace cloud_timeout_detail
