#pragma once

#include <app/utils/timer_source.h>

#include <QTimer>

// The real timer: a single-shot QTimer on the event loop.
class QtTimerSource final : public TimerSource {
public:
    QtTimerSource();

    void start(int delayMs, std::function<void()> onTimeout) override;
    void stop() override;
    bool isActive() const override { return m_timer.isActive(); }
    int delayMs() const override { return m_timer.isActive() ? m_timer.interval() : 0; }

private:
    QTimer m_timer;
    std::function<void()> m_onTimeout;
};
