#pragma once

#include <functional>
#include <memory>

namespace platform {

// A one-shot timer behind an interface, so that the backend's timed work (coalescing writes) can
// be driven exactly by tests. Starting it again replaces the pending call; destroying it cancels
// the call. Used on the thread that made it.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    virtual void start(int delayMs, std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Makes the timers a component needs, one per pending piece of work.
using OneShotTimerFactory = std::function<std::unique_ptr<OneShotTimer>()>;

// Timers on Qt's event loop of the calling thread.
std::unique_ptr<OneShotTimer> makeQtOneShotTimer();

} // namespace platform
