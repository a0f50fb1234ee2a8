#pragma once

#include <QtGlobal>

#include <functional>

// The beat of an animation: a monotonic time and a call at every frame while running, behind an
// interface so that tests move animations exactly, frame by frame, without waiting.
class FrameClock {
public:
    virtual ~FrameClock() = default;

    // Milliseconds of a clock that never goes backwards; its origin is arbitrary.
    virtual qint64 nowMs() const = 0;
    // Calls onFrame at every frame until stop(); starting again replaces the call.
    virtual void start(std::function<void()> onFrame) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};
