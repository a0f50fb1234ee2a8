/*
 * Runs timer callbacks from a hand-set clock. Every timer made by the factory reads the time from
 * one shared State, which in turn lists the timers by plain pointer, so the caller stays their
 * owner. An advance repeatedly picks the earliest due timer, sets the clock to its due time and
 * runs its call, until nothing is due by the end time.
 */
#include "manual_one_shot_timers.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace {

class ManualTimer final : public platform::OneShotTimer {
public:
    explicit ManualTimer(std::function<qint64()> now)
        : m_now(std::move(now))
    {
    }
    ~ManualTimer() override { *m_alive = false; }

    void start(int delayMs, std::function<void()> onTimeout) override
    {
        m_call = std::move(onTimeout);
        m_dueMs = m_now() + std::max(0, delayMs);
    }
    void stop() override { m_call = nullptr; }
    bool isActive() const override { return static_cast<bool>(m_call); }

    qint64 dueMs() const { return m_dueMs; }
    std::function<void()> take() { return std::exchange(m_call, {}); }
    const std::shared_ptr<bool>& alive() const { return m_alive; }

private:
    std::function<qint64()> m_now;
    std::function<void()> m_call;
    qint64 m_dueMs = 0;
    // Shared with the State's list, so that the list can tell a destroyed timer without touching
    // its pointer.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace

struct ManualOneShotTimers::State {
    struct Tracked {
        ManualTimer* timer;
        std::shared_ptr<bool> alive;
    };
    qint64 nowMs = 0;
    std::vector<Tracked> timers;

    void forgetDestroyed()
    {
        std::erase_if(timers, [](const Tracked& t) { return !*t.alive; });
    }

    // The pending timer due first at or before `limitMs`, or null.
    ManualTimer* nextDue(qint64 limitMs)
    {
        forgetDestroyed();
        ManualTimer* next = nullptr;
        for (const Tracked& t : timers) {
            // The strict comparison lets the timer made first win when two are due at the same
            // time.
            if (t.timer->isActive() && t.timer->dueMs() <= limitMs && (next == nullptr || t.timer->dueMs() < next->dueMs())) {
                next = t.timer;
            }
        }
        return next;
    }
};

ManualOneShotTimers::ManualOneShotTimers()
    : m_state(std::make_shared<State>())
{
}

platform::OneShotTimerFactory ManualOneShotTimers::factory()
{
    std::shared_ptr<State> state = m_state;
    return [state]() -> std::unique_ptr<platform::OneShotTimer> {
        auto timer = std::make_unique<ManualTimer>([state] { return state->nowMs; });
        state->timers.push_back(State::Tracked{timer.get(), timer->alive()});
        return timer;
    };
}

void ManualOneShotTimers::advanceMs(int ms)
{
    const qint64 end = m_state->nowMs + std::max(0, ms);
    while (ManualTimer* due = m_state->nextDue(end)) {
        // During a call the clock shows its due time, so new delays count from there: in an
        // advance of 100 from 0, a call at 30 that starts a delay of 50 is followed by one at 80.
        m_state->nowMs = due->dueMs();
        // The call is taken out first, so it may restart or destroy its own timer.
        if (std::function<void()> call = due->take()) {
            call();
        }
    }
    m_state->nowMs = end;
}

int ManualOneShotTimers::activeCount() const
{
    m_state->forgetDestroyed();
    return static_cast<int>(std::count_if(m_state->timers.begin(), m_state->timers.end(),
                                          [](const State::Tracked& t) { return t.timer->isActive(); }));
}
