// The password-reset screen without widgets: the address's messages, sending (success and
// failure), the confirmation's text, "Try again" and the two ways back to the sign-in screen.

#include <app/controllers/auth/forgot_password_controller.h>

#include <tests/app/controllers/auth/auth_controller_fixture.h>

#include <QAction>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using testing_support::runUntilIdle;

namespace {

// Adds the reset screen's controller to the shared backend and provider. Counters and the outbox
// belong to one harness, so a test that expects exact totals builds a new harness for each case.
class ResetHarness : public AuthHarness {
public:
    // The base constructor has already waited for the provider to leave its uninitialized status,
    // so the controller starts on a settled one.
    ResetHarness() : controller(std::make_unique<ForgotPasswordController>(&provider)) { follow(controller.get()); }

    qsizetype mailsSent()
    {
        return QDir(cloud.auth().outboxDirectory()).entryList(QDir::Files).size();
    }

    // Being a member of the derived class, it is destroyed before the base's provider, which it
    // was given as a raw pointer.
    std::unique_ptr<ForgotPasswordController> controller;
};

} // namespace

TEST(ForgotPasswordController, AnAddressThatFailsItsRuleSendsNothing)
{
    ResetHarness h;
    const struct {
        QString email;
        QString message;
    } cases[] = {
        {QString(), u"Please enter your email"_s},
        {u"coach"_s, u"Please enter a valid email"_s},
        {u"  "_s, u"Please enter a valid email"_s},
    };
    // All three cases share one harness, so the zero checks after the loop cover every attempt.
    // Two spaces get the "valid email" message, not the "enter" one: only a truly empty field
    // counts as missing.
    for (const auto& c : cases) {
        h.controller->setFieldText(AuthField::email, c.email);
        AuthHarness::trigger(*h.controller, u"sendResetLink"_s);
        // runOperation would not work here: it waits for a busy turn to end, and a refused address
        // starts none.
        runUntilIdle();
        EXPECT_EQ(h.controller->fieldError(AuthField::email), c.message) << c.email.toStdString();
    }
    EXPECT_EQ(h.busyStarts, 0);
    EXPECT_FALSE(h.controller->emailSent());
    EXPECT_EQ(h.mailsSent(), 0);
}

TEST(ForgotPasswordController, SendingShowsTheConfirmationOnlyWhenTheMailWentOut)
{
    const struct {
        const char* name;
        bool reachable;
        bool sent;
        std::optional<QString> error;
    } cases[] = {
        {"reachable", true, true, std::nullopt},
        {"unreachable", false, false, u"An error occurred. Please try again."_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetHarness h;
        h.accountExists();
        // The account is created first, while the network is still reachable, so only the reset
        // request meets the outage.
        h.cloud.auth().setNetworkReachable(c.reachable);
        h.controller->setFieldText(AuthField::email, u" coach@example.com"_s);
        h.runOperation(*h.controller, u"sendResetLink"_s);
        EXPECT_EQ(h.controller->emailSent(), c.sent);
        EXPECT_EQ(h.controller->errorMessage(), c.error);
        EXPECT_EQ(h.mailsSent(), c.sent ? 1 : 0);
        EXPECT_TRUE(h.destinations.isEmpty());
        // A failure appears in errorMessage alone, not also as a screen message.
        EXPECT_TRUE(h.messages.isEmpty());
    }
}

TEST(ForgotPasswordController, TryAgainKeepsTheAddressAndSendsAnotherMail)
{
    ResetHarness h;
    h.accountExists();
    h.controller->setFieldText(AuthField::email, u" coach@example.com"_s);
    h.runOperation(*h.controller, u"sendResetLink"_s);
    ASSERT_TRUE(h.controller->emailSent());
    EXPECT_EQ(h.controller->sentToText(), u"We sent a password reset link to\ncoach@example.com"_s);

    // Connected after the first send, so the count holds only what "tryAgain" causes.
    int stateChanges = 0;
    QObject::connect(h.controller.get(), &AuthFormController::stateChanged, &h.listener, [&] { ++stateChanges; });
    AuthHarness::trigger(*h.controller, u"tryAgain"_s);
    EXPECT_FALSE(h.controller->emailSent());
    EXPECT_EQ(stateChanges, 1);
    // The field keeps its leading space, although the confirmation showed the address trimmed.
    EXPECT_EQ(h.controller->fieldText(AuthField::email), u" coach@example.com"_s);

    h.runOperation(*h.controller, u"sendResetLink"_s);
    EXPECT_TRUE(h.controller->emailSent());
    // The outbox keeps the first mail, so the second send makes two.
    EXPECT_EQ(h.mailsSent(), 2);
}

TEST(ForgotPasswordController, TheWaysBackToTheSignInScreen)
{
    ResetHarness h;
    h.expectLinks(*h.controller,
                  {
                      {u"leave"_s, u"Login"_s, AuthDestination::back},
                      {u"backToLogin"_s, u"Back to Login"_s, AuthDestination::signIn},
                  });
}
