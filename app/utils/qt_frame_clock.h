#pragma once

#include <app/utils/frame_clock.h>

#include <QElapsedTimer>
#include <QTimer>

// The real beat: a precise timer on the event loop, one frame every 16 ms.
class QtFrameClock final : public FrameClock {
public:
    static constexpr int kFrameIntervalMs = 16;

    QtFrameClock();

    qint64 nowMs() const override { return m_elapsed.elapsed(); }
    void start(std::function<void()> onFrame) override;
    void stop() override;
    bool isRunning() const override { return m_timer.isActive(); }

private:
    QElapsedTimer m_elapsed;
    QTimer m_timer;
    std::function<void()> m_onFrame;
};
