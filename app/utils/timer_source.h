#pragma once

#include <functional>

// A one-shot timer behind an interface, so that views with timed behaviour (transient messages)
// can be driven exactly by tests. Starting it again replaces the pending call.
class TimerSource {
public:
    virtual ~TimerSource() = default;

    virtual void start(int delayMs, std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // The delay of the pending call; 0 when none is pending.
    virtual int delayMs() const = 0;
};
