#include "qt_timer_source.h"

QtTimerSource::QtTimerSource()
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        // The callback may start the timer again; take it out first.
        auto callback = std::move(m_onTimeout);
        m_onTimeout = nullptr;
        if (callback) {
            callback();
        }
    });
}

void QtTimerSource::start(int delayMs, std::function<void()> onTimeout)
{
    m_onTimeout = std::move(onTimeout);
    m_timer.start(qMax(0, delayMs));
}

void QtTimerSource::stop()
{
    m_timer.stop();
    m_onTimeout = nullptr;
}
