// A task nobody awaits: its failure is logged and shown while its screen exists, and never lost.

#include <app/controllers/detached_task.h>
#include <app/controllers/screen_controller.h>

#include <platform/log.h>

#include <tests/support/test_support.h>

#include <QFuture>
#include <QPromise>
#include <QSignalSpy>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Waits at the gate before it throws, so a test can check or change things between detaching the
// task and its failure. Both parameters are taken by value because the coroutine frame must own
// them: the caller's temporaries are gone by the time it resumes.
QCoro::Task<void> failsAfter(std::shared_ptr<QPromise<void>> gate, std::string error)
{
    QFuture<void> opened = gate->future();
    co_await opened;
    throw std::runtime_error(error);
}

// Collects log lines for as long as it lives. The sink captures this, so the destructor puts an
// empty sink in place before lines is destroyed.
class LogWatch {
public:
    LogWatch()
    {
        platform::setLogSink([this](const QString& line) { lines.append(line); });
    }
    ~LogWatch() { platform::setLogSink({}); }
    QStringList lines;
};

} // namespace

TEST(DetachedTaskTest, AFailureIsLoggedAndShownWhileTheContextLives)
{
    const struct {
        const char* name;
        bool contextGone;
        QStringList shown;
    } cases[] = {
        {"context alive", false, {u"Couldn't delete: disk full"_s}},
        {"context gone", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogWatch log;
        auto context = std::make_unique<QObject>();
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        QStringList shown;
        detachTask(failsAfter(gate, "disk full"), context.get(), u"Couldn't delete: "_s,
                   [&shown](const QString& message) { shown.append(message); });
        // The task is still suspended at the gate here, so its context dies before the failure
        // happens. The shown list outlives both, so a message delivered anyway would be caught by
        // the comparison below.
        if (c.contextGone) {
            context.reset();
        }
        gate->finish();
        testing_support::runUntilIdle();
        EXPECT_EQ(shown, c.shown);
        // The log has it either way.
        EXPECT_TRUE(log.lines.contains(u"Couldn't delete: disk full"_s)) << log.lines.join(u'\n').toStdString();
    }
}

TEST(DetachedTaskTest, AControllerShowsTheFailureOfItsDetachedFlow)
{
    ScreenController controller;
    QSignalSpy messages(&controller, &ScreenController::messageRequested);
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    controller.detach(failsAfter(gate, "no space"), u"Couldn't save: "_s);
    EXPECT_EQ(messages.count(), 0);
    gate->finish();
    testing_support::runUntilIdle();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).value<ScreenMessage>().text, u"Couldn't save: no space"_s);
}

TEST(DetachedTaskTest, ASuccessShowsNothing)
{
    ScreenController controller;
    QSignalSpy messages(&controller, &ScreenController::messageRequested);
    // The task yields an int, so detach has to take tasks with a result too. With nothing to
    // await, it has already finished when detach receives it, because QCoro tasks start eagerly.
    controller.detach([]() -> QCoro::Task<int> { co_return 3; }(), u"Couldn't save: "_s);
    testing_support::runUntilIdle();
    EXPECT_EQ(messages.count(), 0);
}
