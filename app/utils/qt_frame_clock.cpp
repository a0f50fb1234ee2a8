#include "qt_frame_clock.h"

QtFrameClock::QtFrameClock()
{
    m_elapsed.start();
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kFrameIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        // The call may stop or restart the clock; it runs on a copy.
        const std::function<void()> onFrame = m_onFrame;
        if (onFrame) {
            onFrame();
        }
    });
}

void QtFrameClock::start(std::function<void()> onFrame)
{
    m_onFrame = std::move(onFrame);
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void QtFrameClock::stop()
{
    m_timer.stop();
    m_onFrame = nullptr;
}
