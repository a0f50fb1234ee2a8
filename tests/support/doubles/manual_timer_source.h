#pragma once

#include <app/utils/timer_source.h>

// A timer that moves only when a test advances it: the pending call runs, synchronously, once the
// advanced time reaches its delay.
class ManualTimerSource final : public TimerSource {
public:
    void start(int delayMs, std::function<void()> onTimeout) override;
    void stop() override;
    bool isActive() const override { return static_cast<bool>(m_onTimeout); }
    int delayMs() const override { return isActive() ? m_delayMs : 0; }

    // Moves time on; runs every call that falls due, in order, including ones started by a call.
    void advanceMs(int ms);
    // Time passed since the pending call was started.
    int elapsedMs() const { return m_elapsedMs; }

private:
    std::function<void()> m_onTimeout;
    int m_delayMs = 0;
    int m_elapsedMs = 0;
};
