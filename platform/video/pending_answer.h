#pragma once

#include <QTimer>

#include <coroutine>
#include <memory>
#include <optional>

namespace platform {

// A yes/no answer that one coroutine awaits and its producer gives later. The waiting coroutine
// resumes on a later turn of the event loop, never inside give(), so a producer may answer from
// anywhere, its destructor included; the waiter's frame keeps the answer alive, so the producer
// may be gone by then. Only the first answer counts.
class PendingAnswer : public std::enable_shared_from_this<PendingAnswer> {
public:
    static std::shared_ptr<PendingAnswer> make() { return std::shared_ptr<PendingAnswer>(new PendingAnswer()); }

    bool isGiven() const { return m_value.has_value(); }

    void give(bool value)
    {
        if (m_value) {
            return;
        }
        m_value = value;
        resumeLater();
    }

    // co_await PendingAnswer::wait(answer) -> bool
    struct Awaiter {
        std::shared_ptr<PendingAnswer> answer;
        bool await_ready() const noexcept { return answer->m_value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle)
        {
            answer->m_waiter = handle;
        }
        bool await_resume() const noexcept { return answer->m_value.value_or(false); }
    };
    static Awaiter wait(std::shared_ptr<PendingAnswer> answer) { return Awaiter{std::move(answer)}; }

private:
    PendingAnswer() = default;

    void resumeLater()
    {
        if (!m_waiter) {
            return;
        }
        QTimer::singleShot(0, [self = shared_from_this()] {
            const std::coroutine_handle<> waiter = std::exchange(self->m_waiter, {});
            if (waiter) {
                waiter.resume();
            }
        });
    }

    std::optional<bool> m_value;
    std::coroutine_handle<> m_waiter;
};

} // namespace platform
