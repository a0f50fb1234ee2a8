#pragma once

#include <platform/one_shot_timer.h>

#include <memory>
#include <vector>

// The backend's one-shot timers for tests: every timer made by factory() moves only when the test
// advances time, and then runs its call synchronously once its delay is reached.
class ManualOneShotTimers {
public:
    ManualOneShotTimers();
    platform::OneShotTimerFactory factory();
    // Moves every timer on by `ms`, running the calls that fall due (also ones started by a call).
    void advanceMs(int ms);
    // How many timers are pending.
    int activeCount() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
