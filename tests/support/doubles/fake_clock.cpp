/*
 * Keeps a wall time and a monotonic count that advanceMs() moves together, while setNow() changes
 * only the wall time.
 */
#include "fake_clock.h"

#include <utility>

namespace platform {

FakeClock::FakeClock(QDateTime start) : m_now(std::move(start)) {}

void FakeClock::advanceMs(qint64 ms)
{
    m_now = m_now.addMSecs(ms);
    m_monotonicMs += ms;
}

} // namespace platform
