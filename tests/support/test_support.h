#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace testing_support {

// Runs the event loop until the predicate holds or the time-out passes; answers the predicate.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);

// Runs the event loop for the given time (for checks that something does NOT happen).
void processEventsFor(int ms);

// Runs a task to completion on the event loop; answers nothing when it did not finish in time.
template <typename T>
std::optional<T> runTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    struct State {
        std::optional<T> result;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<State> out) -> QCoro::Task<void> {
        out->result = co_await std::move(inner);
        out->done = true;
    }(std::move(task), state);
    waitUntil([&state] { return state->done; }, timeoutMs);
    return state->result;
}

inline bool runTask(QCoro::Task<void> task, int timeoutMs = 10000)
{
    auto done = std::make_shared<bool>(false);
    auto wrapper = [](QCoro::Task<void> inner, std::shared_ptr<bool> finished) -> QCoro::Task<void> {
        co_await std::move(inner);
        *finished = true;
    }(std::move(task), done);
    waitUntil([&done] { return *done; }, timeoutMs);
    return *done;
}

// The failure of a task as its exception's what(), empty when it succeeded.
QCoro::Task<QString> failureOf(QCoro::Task<void> task);

// Collects the application's log lines while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const QStringList& lines() const { return m_lines; }
    bool contains(const QString& text) const;

private:
    QStringList m_lines;
};

} // namespace testing_support
