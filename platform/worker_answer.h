#pragma once

#include <platform/backend_error.h>

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

// How work done on another thread answers the coroutine that waits for it: the worker fills a
// WorkerAnswer and resumes the waiting coroutine through the event loop of the thread that owns
// `relay`, never inside the call that started the work and never on the worker. Every answer is
// given exactly once: the work's value, the exception it threw, or, when the work is dropped
// without running (its worker closed), "unavailable".
//
// SqliteWorker and WorkerPool are built on it; nothing else needs to use it directly.
template <typename T>
class WorkerAnswer {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    // The sending half, held by the work alone. Answers "unavailable" with `droppedMessage` when
    // it is destroyed unanswered.
    class Sender {
    public:
        Sender(std::shared_ptr<WorkerAnswer> answer, QObject* relay, QString droppedMessage)
            : m_answer(std::move(answer)), m_relay(relay), m_droppedMessage(std::move(droppedMessage))
        {
        }
        ~Sender()
        {
            if (!m_sent) {
                m_answer->m_error = std::make_exception_ptr(BackendError(QStringLiteral("unavailable"), m_droppedMessage));
                send();
            }
        }
        Sender(const Sender&) = delete;
        Sender& operator=(const Sender&) = delete;

        // Runs `work` and answers what it gives or throws.
        template <typename Work>
        void fulfil(Work&& work)
        {
            try {
                if constexpr (std::is_void_v<T>) {
                    std::forward<Work>(work)();
                    m_answer->m_value.emplace();
                } else {
                    m_answer->m_value.emplace(std::forward<Work>(work)());
                }
            } catch (...) {
                m_answer->m_error = std::current_exception();
            }
            send();
        }

    private:
        void send()
        {
            m_sent = true;
            QMetaObject::invokeMethod(
                m_relay,
                [answer = m_answer] {
                    if (answer->m_waiter) {
                        answer->m_waiter.resume();
                    }
                },
                Qt::QueuedConnection);
        }

        std::shared_ptr<WorkerAnswer> m_answer;
        QObject* m_relay;
        QString m_droppedMessage;
        bool m_sent = false;
    };

    // Waits for the answer; `start` hands the work (holding the Sender of `answer`) to its worker
    // once the waiting coroutine has suspended.
    //
    // `start` is kept in the answer, not in a coroutine's frame: GCC 12 may keep a copy of a
    // coroutine's parameters (or of a lambda temporary written in a coroutine) alive until the
    // coroutine ends, and a copy of the work would keep its Sender from ever answering a job
    // that is dropped.
    static QCoro::Task<T> await(std::shared_ptr<WorkerAnswer> answer, std::function<void()> start)
    {
        answer->m_start = std::move(start);
        return awaitStarted(std::move(answer));
    }

private:
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<WorkerAnswer> answer) : m_answer(std::move(answer)) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            m_answer->m_waiter = waiter;
            std::function<void()> start = std::exchange(m_answer->m_start, {});
            start();
        }
        T await_resume()
        {
            if (m_answer->m_error) {
                std::rethrow_exception(m_answer->m_error);
            }
            if constexpr (!std::is_void_v<T>) {
                return std::move(*m_answer->m_value);
            }
        }

    private:
        std::shared_ptr<WorkerAnswer> m_answer;
    };

    static QCoro::Task<T> awaitStarted(std::shared_ptr<WorkerAnswer> answer)
    {
        Awaiter awaiter(std::move(answer));
        if constexpr (std::is_void_v<T>) {
            co_await awaiter;
        } else {
            co_return co_await awaiter;
        }
    }

    std::optional<Value> m_value;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
    std::function<void()> m_start;
};

} // namespace platform
