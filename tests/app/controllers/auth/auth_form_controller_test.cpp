// The guard every sign-in screen's flow waits behind: it answers whether the operation succeeded
// and the screen still exists, and a failure that escapes the operation is logged and shown.

#include <app/controllers/auth/auth_form_controller.h>
#include <app/providers/auth_provider.h>

#include <tests/support/test_support.h>

#include <QObject>
#include <QStringList>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;
using testing_support::runTask;

namespace {

// The shared part alone, with its guard reachable.
class AuthProbeController : public AuthFormController {
public:
    AuthProbeController() : AuthFormController(nullptr, u"ProbeScreen"_s, u"Couldn't probe: "_s, nullptr) {}
    using AuthFormController::succeeded;
};

// Answers `answer` once the emitter's name changes.
QCoro::Task<bool> answerOnRename(QObject* emitter, bool answer)
{
    co_await qCoro(emitter, &QObject::objectNameChanged);
    co_return answer;
}

QCoro::Task<bool> failingAuthOperation()
{
    throw std::runtime_error("disk full");
    co_return true;
}

} // namespace

TEST(AuthFormController, SucceededOnlyWhenTheOperationDidAndTheScreenIsStillThere)
{
    const struct {
        bool answer;
        bool controllerStays;
        bool expected;
    } cases[] = {
        {true, true, true},
        {false, true, false},
        {true, false, false},
        {false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.answer) + " " + std::to_string(c.controllerStays));
        auto probe = std::make_unique<AuthProbeController>();
        QObject emitter;
        QCoro::Task<bool> waiting = probe->succeeded(answerOnRename(&emitter, c.answer));
        if (!c.controllerStays) {
            probe.reset();
        }
        emitter.setObjectName(u"answered"_s);
        EXPECT_EQ(runTask(std::move(waiting)), c.expected);
    }
}

TEST(AuthFormController, AFailureThatEscapesTheOperationIsLoggedAndShown)
{
    AuthProbeController probe;
    QStringList shown;
    QObject::connect(&probe, &ScreenController::messageRequested,
                     [&](const ScreenMessage& message) { shown.append(message.text); });
    testing_support::LogCapture log;
    EXPECT_EQ(runTask(probe.succeeded(failingAuthOperation())), false);
    EXPECT_EQ(log.lines(), QStringList{u"[ProbeScreen] Operation failed: disk full"_s});
    EXPECT_EQ(shown, QStringList{u"Couldn't probe: disk full"_s});
}
