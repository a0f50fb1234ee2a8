/*
 * Reads wall time from the system clock and monotonic time from a timer, behind one instance
 * shared by the whole process.
 */
#include "clock.h"

#include <QElapsedTimer>

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { m_timer.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    qint64 monotonicMs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

} // namespace

Clock& Clock::system()
{
    // Built on the first call, from which monotonicMs() counts.
    static SystemClock clock;
    return clock;
}

} // namespace platform
