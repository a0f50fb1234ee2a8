#include "manual_frame_clock.h"

void ManualFrameClock::advanceMs(qint64 ms)
{
    m_nowMs += ms < 0 ? 0 : ms;
    if (m_onFrame) {
        // The frame may stop the clock; it runs on a copy.
        const std::function<void()> onFrame = m_onFrame;
        onFrame();
    }
}
