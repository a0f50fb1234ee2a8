#include "test_support.h"

#include <platform/log.h>

#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

#include <time.h>

namespace testing_support {

QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

QList<SampleText> sampleTexts()
{
    const QString high(QChar(0xD83C));
    const QString low(QChar(0xDFC8));
    const QString football = high + low; // U+1F3C8, a well-formed pair
    const QString a = QStringLiteral("Trips right");
    return {
        {"a high surrogate alone", high, false},
        {"a low surrogate alone", low, false},
        {"a high surrogate at the start", high + a, false},
        {"a low surrogate at the start", low + a, false},
        {"a high surrogate at the end", a + high, false},
        {"a low surrogate at the end", a + low, false},
        {"a high surrogate between emoji", football + high + football, false},
        {"a low surrogate between emoji", football + low + football, false},
        {"a pair the wrong way round", low + high, false},
        {"plain text", a, true},
        {"emoji", football + a + football, true},
        {"a leading byte-order mark", QString(QChar(0xFEFF)) + a, true},
    };
}

::testing::AssertionResult sameUnits(const QString& actual, const QString& expected)
{
    if (actual.size() == expected.size() && std::equal(actual.cbegin(), actual.cend(), expected.cbegin())) {
        return ::testing::AssertionSuccess();
    }
    const auto units = [](const QString& text) {
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2).toHex().toStdString();
    };
    return ::testing::AssertionFailure() << "got UTF-16 " << units(actual) << ", expected " << units(expected);
}

namespace {

// Counts the events delivered to the objects of the main thread while it is installed.
class EventCounter : public QObject {
public:
    EventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~EventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int take() { return std::exchange(m_count, 0); }

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

// Milliseconds of processor time the calling thread has used so far.
qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Runs the event loop until it is idle (see runUntilIdle); false when it was still busy after
// timeoutMs. "Busy" is measured in the main thread's processor time, not on the clock: on a machine
// crowded with other work (a checking build beside other builds) a few events can take seconds of
// wall time while the thread waits for a processor, and that is no loop that keeps posting. The
// clock still ends a wait that lasts many times longer.
bool drainEvents(int timeoutMs)
{
    EventCounter counter;
    const qint64 cpuStart = threadCpuMs();
    QDeadlineTimer ceiling(std::max(60'000, 10 * timeoutMs));
    // Two quiet passes in a row: one pass may only have made the next event ready.
    int quietPasses = 0;
    while (quietPasses < 2) {
        if (threadCpuMs() - cpuStart > timeoutMs || ceiling.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        quietPasses = counter.take() == 0 ? quietPasses + 1 : 0;
    }
    return true;
}

} // namespace

bool waitUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!predicate()) {
        if (deadline.hasExpired()) {
            return predicate();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void runUntilIdle(int timeoutMs, std::source_location where)
{
    if (!drainEvents(timeoutMs)) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "The event loop was still busy after " << timeoutMs << " ms";
    }
}

void settleBeforeExit(int timeoutMs)
{
    drainEvents(timeoutMs);
}

namespace detail {

QCoro::Task<void> recordEnd(QCoro::Task<void> task, std::shared_ptr<TaskRun> run)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        run->failure = error.what();
    } catch (...) {
        run->failure = "an exception that is no std::exception";
    }
    run->done = true;
}

bool finish(const TaskRun& run, int timeoutMs, std::source_location where)
{
    waitUntil([&run] { return run.done; }, timeoutMs);
    const int line = static_cast<int>(where.line());
    if (!run.done) {
        ADD_FAILURE_AT(where.file_name(), line) << "The task did not finish within its time-out of " << timeoutMs << " ms";
        return false;
    }
    if (run.failure) {
        ADD_FAILURE_AT(where.file_name(), line) << "The task failed: " << *run.failure;
        return false;
    }
    return true;
}

} // namespace detail

bool runTask(QCoro::Task<void> task, int timeoutMs, std::source_location where)
{
    auto run = std::make_shared<detail::TaskRun>();
    auto running = detail::recordEnd(std::move(task), run);
    return detail::finish(*run, timeoutMs, where);
}

QCoro::Task<QString> failureOf(QCoro::Task<void> task)
{
    QString failure;
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    co_return failure;
}

LogCapture::LogCapture()
{
    platform::setLogSink([this](const QString& line) { m_lines.append(line); });
}

LogCapture::~LogCapture()
{
    platform::setLogSink({});
}

bool LogCapture::contains(const QString& text) const
{
    for (const QString& line : m_lines) {
        if (line.contains(text)) {
            return true;
        }
    }
    return false;
}

} // namespace testing_support
