#pragma once

#include <QVariant>

#include <coroutine>
#include <memory>

// The result of one route: completed once, when the route leaves the navigator, with the value it
// was popped with (an invalid QVariant when it was removed without one). A coroutine awaiting it
// resumes on a later turn of the event loop, never inside the navigator's own call.
class RouteCompletion {
public:
    void complete(const QVariant& value);
    bool isDone() const { return m_done; }
    const QVariant& value() const { return m_value; }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<RouteCompletion> completion) : m_completion(std::move(completion)) {}
        bool await_ready() const noexcept { return m_completion->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) { m_completion->m_waiter = waiter; }
        QVariant await_resume() const { return m_completion->m_value; }

    private:
        std::shared_ptr<RouteCompletion> m_completion;
    };

private:
    bool m_done = false;
    QVariant m_value;
    std::coroutine_handle<> m_waiter;
};
