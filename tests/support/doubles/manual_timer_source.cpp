/*
 * Counts elapsed time towards one pending call; start replaces that call and begins the count
 * again.
 */
#include "manual_timer_source.h"

void ManualTimerSource::start(int delayMs, std::function<void()> onTimeout)
{
    m_onTimeout = std::move(onTimeout);
    m_delayMs = delayMs < 0 ? 0 : delayMs;
    m_elapsedMs = 0;
}

void ManualTimerSource::stop()
{
    m_onTimeout = nullptr;
    m_delayMs = 0;
    m_elapsedMs = 0;
}

void ManualTimerSource::advanceMs(int ms)
{
    int remaining = ms < 0 ? 0 : ms;
    while (m_onTimeout) {
        const int due = m_delayMs - m_elapsedMs;
        if (remaining < due) {
            m_elapsedMs += remaining;
            return;
        }
        // Time left over goes to a call started by the callback: 50 advanced over a delay of 30
        // leaves 20.
        remaining -= due;
        auto callback = std::move(m_onTimeout);
        m_onTimeout = nullptr;
        m_elapsedMs = 0;
        callback();
    }
}
