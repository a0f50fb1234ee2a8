// The sign-in screen without widgets: its fields and their messages, each kind of sign-in through
// its command (success and failure), the busy state of the commands, its links, the error
// banner's command and the guard shared by the sign-in screens' flows.

#include <app/controllers/auth/login_controller.h>

#include <tests/app/controllers/auth/auth_controller_fixture.h>

#include <QAction>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// The controller is built on the base harness's provider and handed to follow(), so the counts and
// lists the tests read (busyStarts, destinations, messages) reflect its signals. It is held by
// pointer so that a test can destroy it in the middle of an operation. As a member of the derived
// class it also goes before the provider it points to.
class LoginHarness : public AuthHarness {
public:
    LoginHarness() : controller(std::make_unique<LoginController>(&provider)) { follow(controller.get()); }

    // Sets the text exactly as given, spaces included, and runs no validation. Messages change
    // only when a command validates the form.
    void enter(const QString& email, const QString& password)
    {
        controller->setFieldText(AuthField::email, email);
        controller->setFieldText(AuthField::password, password);
    }

    std::unique_ptr<LoginController> controller;
};

} // namespace

TEST(LoginController, ValidationShowsEveryMessageFocusesTheFirstFailureAndSendsNothing)
{
    LoginHarness h;
    // One controller goes through all the rows, so an empty expected message also proves that the
    // previous row's message was cleared. In the second row the e-mail "coach" fails on its form,
    // while the one-letter password "x" passes: signing in asks only that a password is there, not
    // that it has a certain length.
    const struct {
        QString email;
        QString password;
        QString emailMessage;
        QString passwordMessage;
        AuthField focus;
    } cases[] = {
        {QString(), QString(), u"Please enter your email"_s, u"Please enter your password"_s, AuthField::email},
        {u"coach"_s, u"x"_s, u"Please enter a valid email"_s, QString(), AuthField::email},
        {u"coach@example.com"_s, QString(), QString(), u"Please enter your password"_s, AuthField::password},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email.toStdString() + " / " + c.password.toStdString());
        QList<AuthField> focused;
        // The lambda writes to a list that lives for one pass of the loop, so the connection has
        // to be cut before the pass ends. Otherwise the next row would write into a destroyed
        // list.
        const QMetaObject::Connection watch = QObject::connect(
            h.controller.get(), &AuthFormController::focusRequested, [&](AuthField field) { focused.append(field); });
        h.enter(c.email, c.password);
        AuthHarness::trigger(*h.controller, u"signIn"_s);
        runUntilIdle();
        QObject::disconnect(watch);
        EXPECT_EQ(h.controller->fieldError(AuthField::email), c.emailMessage);
        EXPECT_EQ(h.controller->fieldError(AuthField::password), c.passwordMessage);
        // The whole list is compared: with two failing fields, as in the first row, there must
        // still be a single focus request, for the upper one.
        EXPECT_EQ(focused, QList<AuthField>{c.focus});
        // The count runs on over the rows, so zero here means that no row so far has started an
        // operation.
        EXPECT_EQ(h.busyStarts, 0);
        EXPECT_TRUE(h.destinations.isEmpty());
    }
    // A message stays while the field changes, until the next validation.
    h.enter(u"coach@example.com"_s, u"secret1"_s);
    // The last row left the password message standing. A valid password has been entered since,
    // but no command has been triggered, so the message is still there.
    EXPECT_EQ(h.controller->fieldError(AuthField::email), QString());
    EXPECT_EQ(h.controller->fieldError(AuthField::password), u"Please enter your password"_s);
}

TEST(LoginController, EachKindOfSignInOpensTheStartScreenOnlyWhenItSucceeds)
{
    struct Case {
        const char* name;
        QString command;
        bool succeeds;
        // What the banner should hold. No value means no banner text, which a failure can also end
        // with, as the cancelled Apple and offline guest rows show.
        std::optional<QString> error;
        AuthStatus status;
        std::function<void(LoginHarness&)> prepare;
    };
    const Case cases[] = {
        {"e-mail", u"signIn"_s, true, std::nullopt, AuthStatus::authenticated,
         [](LoginHarness& h) {
             // The account is registered without the spaces typed around the address below, so
             // this row succeeds only if the controller trims the e-mail before sending it.
             h.accountExists();
             h.enter(u"  coach@example.com "_s, u"secret1"_s);
         }},
        {"e-mail, wrong password", u"signIn"_s, false, u"Incorrect password."_s, AuthStatus::unauthenticated,
         [](LoginHarness& h) {
             h.accountExists();
             h.enter(u"coach@example.com"_s, u"not-it"_s);
         }},
        {"Google", u"signInWithGoogle"_s, true, std::nullopt, AuthStatus::authenticated,
         [](LoginHarness& h) { h.scriptProviderAccounts(); }},
        {"Google, unreachable", u"signInWithGoogle"_s, false, u"The network is unreachable"_s,
         AuthStatus::unauthenticated,
         [](LoginHarness& h) {
             // The scripted failure's message is expected word for word in the banner, unlike the
             // wrong password, which gets a text of the app's own.
             h.script->failure = platform::BackendError(u"network-request-failed"_s, u"The network is unreachable"_s);
         }},
        {"Apple", u"signInWithApple"_s, true, std::nullopt, AuthStatus::authenticated,
         [](LoginHarness& h) { h.scriptProviderAccounts(); }},
        // A cancelled or failed Apple sign-in says nothing.
        {"Apple, cancelled", u"signInWithApple"_s, false, std::nullopt, AuthStatus::unauthenticated,
         [](LoginHarness&) {}},
        {"guest", u"continueAsGuest"_s, true, std::nullopt, AuthStatus::authenticatedAnonymously, [](LoginHarness&) {}},
        {"guest, offline", u"continueAsGuest"_s, false, std::nullopt, AuthStatus::unauthenticated,
         [](LoginHarness& h) { h.cloud.auth().setNetworkReachable(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each row keeps the signed-in user, the banner text and the counts of
        // one row out of the next.
        LoginHarness h;
        c.prepare(h);
        h.runOperation(*h.controller, c.command);
        EXPECT_EQ(h.busyStarts, 1);
        // Comparing the full list catches a destination asked for twice as well as one asked for
        // after a failure.
        EXPECT_EQ(h.destinations,
                  c.succeeds ? QList<AuthDestination>{AuthDestination::signedIn} : QList<AuthDestination>{});
        EXPECT_EQ(h.controller->errorMessage(), c.error);
        EXPECT_FALSE(h.controller->isBusy());
        // The status is waited for rather than read once, as it may settle a little after the
        // operation itself has ended.
        EXPECT_TRUE(waitUntil([&] { return h.provider.status() == c.status; }));
        // The provider's failures are its banner's; nothing else is shown.
        EXPECT_TRUE(h.messages.isEmpty()) << h.messages.join(u'\n').toStdString();
    }
}

TEST(LoginController, WhileBusyTheSignInCommandsAreDisabledAndTheLinksAreNot)
{
    LoginHarness h;
    h.accountExists();
    h.enter(u"coach@example.com"_s, u"secret1"_s);
    const QStringList busyCommands = {u"signIn"_s, u"signInWithGoogle"_s, u"signInWithApple"_s, u"continueAsGuest"_s};
    const QStringList links = {u"forgotPassword"_s, u"signUp"_s, u"dismissError"_s};
    // Reads the states in the order of the names, so the expected lists below match the commands
    // by position.
    const auto enabled = [&](const QStringList& names) {
        QList<bool> states;
        for (const QString& name : names) {
            states.append(h.controller->command(name)->isEnabled());
        }
        return states;
    };
    // Where the screen notes the focus the commands are still enabled; by the state change they
    // are not.
    std::optional<QList<bool>> atBusyChanging;
    std::optional<QList<bool>> atStateChanged;
    QObject::connect(h.controller.get(), &AuthFormController::busyChanging, &h.listener, [&](bool busy) {
        // The signal also reports the end of the busy state. Only its start is of interest, and
        // the end must not overwrite what was noted then.
        if (busy) {
            atBusyChanging = enabled(busyCommands);
        }
    });
    QObject::connect(h.controller.get(), &AuthFormController::stateChanged, &h.listener, [&] {
        // Keeps the first state change of the busy time. Later ones could come when the commands
        // are already on their way back to enabled.
        if (h.controller->isBusy() && !atStateChanged) {
            atStateChanged = enabled(busyCommands + links);
        }
    });

    AuthHarness::trigger(*h.controller, u"signIn"_s);
    // Presses while busy (a second click, Enter in a field) start nothing.
    h.controller->command(u"signIn"_s)->trigger();
    h.controller->command(u"continueAsGuest"_s)->trigger();
    ASSERT_TRUE(waitUntil([&] { return h.busyEnds == 1; }, 10000));
    // The busy state has ended once by now. Running until idle gives an operation wrongly started
    // by the extra presses time to show up in busyStarts.
    runUntilIdle();

    EXPECT_EQ(atBusyChanging, QList<bool>({true, true, true, true}));
    // The four sign-in commands come first and are off; the three links after them stay on.
    EXPECT_EQ(atStateChanged, QList<bool>({false, false, false, false, true, true, true}));
    EXPECT_EQ(h.busyStarts, 1);
    EXPECT_EQ(enabled(busyCommands + links), QList<bool>({true, true, true, true, true, true, true}));
    EXPECT_EQ(h.destinations, QList<AuthDestination>{AuthDestination::signedIn});
    EXPECT_EQ(h.provider.status(), AuthStatus::authenticated);
}

TEST(LoginController, LinksAskForTheirScreens)
{
    LoginHarness h;
    // Each entry gives the command's name, the text it must show and the destination it must ask
    // for.
    h.expectLinks(*h.controller,
                  {
                      {u"forgotPassword"_s, u"Forgot Password?"_s, AuthDestination::passwordReset},
                      {u"signUp"_s, u"Sign Up"_s, AuthDestination::signUp},
                  });
    EXPECT_EQ(h.busyStarts, 0);
}

TEST(LoginController, TheBannersCrossClearsTheProvidersText)
{
    LoginHarness h;
    h.accountExists();
    h.enter(u"coach@example.com"_s, u"not-it"_s);
    h.runOperation(*h.controller, u"signIn"_s);
    // Without this text in the banner the rest of the test would pass without clearing anything,
    // so the test stops here if it is missing.
    ASSERT_EQ(h.controller->errorMessage(), u"Incorrect password."_s);
    int stateChanges = 0;
    // Connected only after the failed sign-in, so the state changes of that attempt are not
    // counted.
    QObject::connect(h.controller.get(), &AuthFormController::stateChanged, &h.listener, [&] { ++stateChanges; });
    AuthHarness::trigger(*h.controller, u"dismissError"_s);
    EXPECT_EQ(h.controller->errorMessage(), std::nullopt);
    // The text belongs to the provider. Clearing just the controller's view of it would let it
    // come back with the next update.
    EXPECT_EQ(h.provider.errorMessage(), std::nullopt);
    EXPECT_GE(stateChanges, 1);
}

TEST(LoginController, AControllerGoneDuringTheSignInAsksForNothing)
{
    LoginHarness h;
    h.accountExists();
    h.enter(u"coach@example.com"_s, u"secret1"_s);
    // The method is called directly, not through its command, because the test needs the task to
    // wait for. A QCoro task runs at once up to its first suspension, so the provider is already
    // loading on the next line.
    QCoro::Task<void> signingIn = h.controller->signInWithEmail();
    ASSERT_TRUE(h.provider.isLoading());
    // The coroutine is suspended at this point. What remains of it runs after the controller is
    // gone and must not ask for a screen or show a message.
    h.controller.reset();
    EXPECT_TRUE(runTask(std::move(signingIn)));
    EXPECT_TRUE(h.destinations.isEmpty());
    EXPECT_TRUE(h.messages.isEmpty());
    // The account is signed in all the same.
    EXPECT_TRUE(waitUntil([&] { return h.provider.status() == AuthStatus::authenticated; }));
}

TEST(LoginController, WithoutAProviderTheCommandsDoNothing)
{
    // No provider is given and no way to locate one. The fields are still filled in validly, so it
    // is the missing provider that stops the sign-in and not a validation message.
    LoginController orphan(nullptr);
    orphan.setFieldText(AuthField::email, u"coach@example.com"_s);
    orphan.setFieldText(AuthField::password, u"secret1"_s);
    QStringList messages;
    QObject::connect(&orphan, &ScreenController::messageRequested,
                     [&](const ScreenMessage& message) { messages.append(message.text); });
    for (const QString& name :
         {u"signIn"_s, u"signInWithGoogle"_s, u"signInWithApple"_s, u"continueAsGuest"_s, u"dismissError"_s}) {
        AuthHarness::trigger(orphan, name);
    }
    runUntilIdle();
    EXPECT_FALSE(orphan.isBusy());
    EXPECT_EQ(orphan.errorMessage(), std::nullopt);
    EXPECT_TRUE(messages.isEmpty());
}

// A screen built before it joins a window finds the window's provider when a command first needs
// it, and follows it from then on.
TEST(LoginController, AProviderLocatedWhenFirstNeededIsFollowedFromThen)
{
    // The plain harness is used because LoginHarness would build a controller that has its
    // provider from the start.
    AuthHarness h;
    h.accountExists();
    LoginController late(nullptr);
    h.follow(&late);
    int lookups = 0;
    bool windowJoined = false;
    late.locateAuthWith([&]() -> AuthProvider* {
        ++lookups;
        // Returning null stands for a screen that is not in a window yet. The controller must look
        // again at a later command and not remember the failure.
        return windowJoined ? &h.provider : nullptr;
    });
    late.setFieldText(AuthField::email, u"coach@example.com"_s);
    late.setFieldText(AuthField::password, u"secret1"_s);
    AuthHarness::trigger(late, u"signIn"_s);
    runUntilIdle();
    EXPECT_EQ(h.busyStarts, 0);
    EXPECT_TRUE(h.destinations.isEmpty());

    windowJoined = true;
    // How many lookups the failed attempt made is left open. From here on exactly one more is
    // allowed: if it made one, the total must be two, since a provider once found is kept.
    const int lookupsBefore = lookups;
    h.runOperation(late, u"signIn"_s);
    EXPECT_EQ(lookups, lookupsBefore + 1);
    // Counted by the harness from the late provider's operation, which shows that the controller
    // reacts to the provider's changes although it was built without it.
    EXPECT_EQ(h.busyStarts, 1);
    EXPECT_EQ(h.destinations, QList<AuthDestination>{AuthDestination::signedIn});
    EXPECT_EQ(late.auth(), &h.provider);
}
