// The shared test support reports what goes wrong as failures of the running test: a task that
// throws or hangs, a soft assertion nobody announced, an announced one that never came; and it
// runs the event loop until idle without waiting for timers that are not due.

#include <app/utils/soft_assert.h>

#include <tests/support/expect_soft_assert.h>
#include <tests/support/test_support.h>

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using testing_support::ExpectSoftAssert;
using testing_support::runTask;
using testing_support::runUntilIdle;

namespace {

// The failures the code in `run` reports, kept from the running test.
template <typename Run>
std::vector<::testing::TestPartResult> failuresOf(Run run)
{
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        run();
    }
    std::vector<::testing::TestPartResult> failures;
    for (int i = 0; i < results.size(); ++i) {
        failures.push_back(results.GetTestPartResult(i));
    }
    return failures;
}

// The failure's text without GoogleTest's "Failed" line.
std::string textOf(const ::testing::TestPartResult& failure)
{
    const std::string message = failure.message();
    const std::string prefix = "Failed\n";
    return message.starts_with(prefix) ? message.substr(prefix.size()) : message;
}

QCoro::Task<int> failing()
{
    throw std::runtime_error("the backend said no");
    co_return 0;
}

// Finishes when the object's name changes.
QCoro::Task<int> untilRenamed(QObject* object)
{
    co_await qCoro(object, &QObject::objectNameChanged);
    co_return 1;
}

TEST(TestSupport, ATaskThatThrowsFailsTheTestAtOnceWithItsMessage)
{
    std::optional<int> answer = 0;
    const int line = __LINE__ + 1;
    const auto failures = failuresOf([&] { answer = runTask(failing()); });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(textOf(failures[0]), "The task failed: the backend said no");
    // Reported where the test ran the task.
    EXPECT_EQ(failures[0].line_number(), line);
    EXPECT_STREQ(failures[0].file_name(), __FILE__);
    EXPECT_FALSE(answer.has_value());
}

TEST(TestSupport, ATaskThatDoesNotFinishFailsTheTestNamingTheTimeOut)
{
    QObject object;
    std::optional<int> answer = 0;
    const auto failures = failuresOf([&] { answer = runTask(untilRenamed(&object), 30); });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(textOf(failures[0]), "The task did not finish within its time-out of 30 ms");
    EXPECT_FALSE(answer.has_value());
    // Lets the abandoned task end: its resumption is queued on the object, so the loop runs while
    // the object still exists.
    object.setObjectName(u"done"_s);
    testing_support::runUntilIdle();
}

TEST(TestSupport, RunUntilIdleDoesWhatIsDueAndLeavesLaterTimers)
{
    QObject context;
    int steps = 0;
    // A queued call that queues the next one, a zero timer and a deferred delete.
    QMetaObject::invokeMethod(
        &context,
        [&] {
            ++steps;
            QMetaObject::invokeMethod(&context, [&] { ++steps; }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    QTimer::singleShot(0, &context, [&] { ++steps; });
    QPointer<QObject> doomed = new QObject();
    doomed->deleteLater();
    bool late = false;
    QTimer::singleShot(3600 * 1000, &context, [&] { late = true; });

    runUntilIdle();
    EXPECT_EQ(steps, 3);
    EXPECT_TRUE(doomed.isNull());
    EXPECT_FALSE(late);
}

TEST(TestSupport, RunUntilIdleFailsALoopThatKeepsWorkingNotOneThatWaits)
{
    {
        // A queued call that queues itself again, for ever.
        QObject context;
        std::function<void()> again = [&] { QMetaObject::invokeMethod(&context, again, Qt::QueuedConnection); };
        again();
        const auto failures = failuresOf([] { runUntilIdle(100); });
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(textOf(failures[0]), "The event loop was still busy after 100 ms");
    }
    // One event whose thread waits longer than the time-out (off the processor, as on a crowded
    // machine) is no busy loop.
    QObject context;
    bool done = false;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            QThread::msleep(300);
            done = true;
        },
        Qt::QueuedConnection);
    EXPECT_TRUE(failuresOf([] { runUntilIdle(100); }).empty());
    EXPECT_TRUE(done);
}

TEST(TestSupport, AnnouncedSoftAssertionsAreCountedOthersFailTheTest)
{
    {
        ExpectSoftAssert expected("the widget has no window");
        EXPECT_FALSE(GW_SOFT_ASSERT(1 + 1 == 3, "the widget has no window"));
        EXPECT_EQ(expected.count(), 1);
    }
    const auto unannounced = failuresOf([] { GW_SOFT_ASSERT(false, "nobody expects this"); });
    ASSERT_EQ(unannounced.size(), 1u);
    EXPECT_EQ(textOf(unannounced[0]), "Soft assertion failed: false: nobody expects this");
    EXPECT_EQ(unannounced[0].line_number(), __LINE__ - 3) << "at the assertion";

    const auto neverHit = failuresOf([] { const ExpectSoftAssert expected("a stale registry"); });
    ASSERT_EQ(neverHit.size(), 1u);
    EXPECT_NE(textOf(neverHit[0]).find("Expected a soft assertion about \"a stale registry\"; none was hit"), std::string::npos)
        << textOf(neverHit[0]);
}

} // namespace
