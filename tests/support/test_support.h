#pragma once

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>

namespace testing_support {

// The build's folder of programs and libraries (Gridwright, libApp.so, the media plug-ins), which
// holds the test programs too.
QString binDir();

// Runs the event loop until the predicate holds or the time-out passes; answers the predicate.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);

// Runs the event loop until it is idle: no posted event left (queued calls, resumed coroutines,
// repaints), no timer due, deferred deletes done. Timers due later are not waited for (a test moves
// those with an injected timer source), nor is work on other threads. A loop still busy after
// timeoutMs of the main thread's processor time (something keeps posting) fails the test; time the
// thread spends waiting for a processor on a crowded machine does not count.
void runUntilIdle(int timeoutMs = 5000, std::source_location where = std::source_location::current());

// After the last test: lets the work still waiting on the event loop resume before the application
// goes, as a running program would on its next turns (a navigator that went with the last test's
// window completes its routes' waiters on a later turn, for one), until the loop is idle or
// timeoutMs passed. Work that still waits after that never resumes, and the leak check of a
// checking build finds its frames.
void settleBeforeExit(int timeoutMs = 5000);

// A typed shared_ptr to an object the test itself keeps (a fixture's member), for a dependency
// taken as a shared_ptr: it shares no ownership, so the object lives as long as the test says.
template <typename T>
std::shared_ptr<T> unowned(T& object)
{
    return std::shared_ptr<T>(std::shared_ptr<void>(), &object);
}

namespace detail {

// How a task run by runTask went.
struct TaskRun {
    bool done = false;
    std::optional<std::string> failure;
};

QCoro::Task<void> recordEnd(QCoro::Task<void> task, std::shared_ptr<TaskRun> run);
// Runs the event loop until the task is done or the time-out passes; a failure or a time-out
// fails the test at `where`. Answers whether the task succeeded.
bool finish(const TaskRun& run, int timeoutMs, std::source_location where);

} // namespace detail

// Runs a task to completion on the event loop and answers its value. A task that throws fails
// the running test at once with the exception's message; one still running after timeoutMs fails
// it naming the time-out. Either way the answer is nothing.
template <typename T>
std::optional<T> runTask(QCoro::Task<T> task, int timeoutMs = 10000,
                         std::source_location where = std::source_location::current())
{
    auto result = std::make_shared<std::optional<T>>();
    auto keep = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<void> {
        *out = co_await std::move(inner);
    }(std::move(task), result);
    auto run = std::make_shared<detail::TaskRun>();
    auto running = detail::recordEnd(std::move(keep), run);
    if (!detail::finish(*run, timeoutMs, where)) {
        return std::nullopt;
    }
    return std::move(*result);
}

// The same for a task that answers nothing: true when it finished without an exception.
bool runTask(QCoro::Task<void> task, int timeoutMs = 10000, std::source_location where = std::source_location::current());

// The failure of a task as its exception's what(), empty when it succeeded.
QCoro::Task<QString> failureOf(QCoro::Task<void> task);

// Texts for the rule that every writer keeps a text exactly or refuses it: texts that are not
// well-formed UTF-16 (a lone high or low surrogate alone, at the start, at the end, between emoji)
// and well-formed ones beside them (surrogate pairs included).
struct SampleText {
    const char* name;
    QString text;
    bool wellFormed;
};
QList<SampleText> sampleTexts();
// The same text, code unit for code unit (QString's == compares code units too; this says which
// when they differ, as UTF-16 that a lone surrogate survives).
::testing::AssertionResult sameUnits(const QString& actual, const QString& expected);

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
