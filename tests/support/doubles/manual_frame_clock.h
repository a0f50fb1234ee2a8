#pragma once

#include <app/utils/frame_clock.h>

// A frame clock that moves only when a test moves it: each advance is one frame.
class ManualFrameClock final : public FrameClock {
public:
    qint64 nowMs() const override { return m_nowMs; }
    void start(std::function<void()> onFrame) override { m_onFrame = std::move(onFrame); }
    void stop() override { m_onFrame = nullptr; }
    bool isRunning() const override { return static_cast<bool>(m_onFrame); }

    // Moves time on by `ms` and, while running, shows one frame.
    void advanceMs(qint64 ms);

private:
    qint64 m_nowMs = 0;
    std::function<void()> m_onFrame;
};
