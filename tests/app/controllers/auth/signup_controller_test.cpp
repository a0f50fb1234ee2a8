// The sign-up screen without widgets: its fields, the age gate, each kind of sign-up through its
// command (success and failure) with what follows a success (the age-gate record, the join-team
// screen for a valid code, the start screen), and a screen closed on the way.

#include <app/controllers/auth/signup_controller.h>
#include <app/controllers/auth/signup_prompts.h>

#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>

#include <tests/app/controllers/auth/auth_controller_fixture.h>

#include <QAction>
#include <QObject>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// Opens no screen: notes the code, and answers at once or, when held, once released.
class ScriptedSignupPrompts : public SignupPrompts {
public:
    QCoro::Task<void> joinTeam(QString code) override
    {
        // Noted before any waiting, so a test can tell from the list that the controller has
        // entered the prompt while it is still held there.
        codes.append(code);
        if (hold) {
            // Borrows a signal that QObject already has, which saves declaring a class with its
            // own. It is emitted only when the name really changes, so releasing takes a name
            // other than the present one, which starts out empty.
            co_await qCoro(&release, &QObject::objectNameChanged);
        }
    }

    QStringList codes;
    bool hold = false;
    QObject release;
};

// The controller gets a plain pointer to the prompts, so they are declared before it and destroyed
// after it. They also outlive a controller that a test resets, which lets a held prompt finish
// after its screen has closed.
class SignupHarness : public AuthHarness {
public:
    SignupHarness() : controller(std::make_unique<SignupController>(&provider))
    {
        controller->setPrompts(&prompts);
        follow(controller.get());
    }

    // Sets all four fields each time. Leaving out the code empties that field, so nothing is left
    // from an earlier call.
    void fill(const QString& email, const QString& password, const QString& confirm, const QString& code = {})
    {
        controller->setFieldText(AuthField::email, email);
        controller->setFieldText(AuthField::password, password);
        controller->setFieldText(AuthField::confirmPassword, confirm);
        controller->setFieldText(AuthField::teamCode, code);
    }

    // Follows the order of the controller's fields: e-mail, password, confirmation, team code. The
    // expected lists in the tests rely on it. A field without a message adds an empty string, so
    // the list keeps its length.
    QStringList fieldErrors() const
    {
        QStringList errors;
        for (AuthField field : controller->fields()) {
            errors.append(controller->fieldError(field));
        }
        return errors;
    }

    // Whether the signed-in user's document records the age-gate acceptance.
    bool ageGateRecorded()
    {
        const std::optional<platform::AuthUser> user = cloud.auth().currentUser();
        if (!user) {
            return false;
        }
        // Read from the database and not from the controller, so it shows what was really written.
        // A failed read or a missing document counts as not recorded.
        auto snapshot = runTask(cloud.app().firestore().doc(u"users/"_s + user->uid).get());
        return snapshot && snapshot->exists() && snapshot->data().contains(u"ageGateAcceptedAt"_s);
    }

    ScriptedSignupPrompts prompts;
    std::unique_ptr<SignupController> controller;
};

} // namespace

TEST(SignupController, AnEmptyFormShowsEveryMessageAndTheAgeErrorTogether)
{
    SignupHarness h;
    EXPECT_FALSE(h.controller->showsAgeError());
    AuthHarness::trigger(*h.controller, u"createAccount"_s);
    runUntilIdle();
    // The fourth entry is empty because a team code is optional: leaving it blank is no error.
    EXPECT_EQ(h.fieldErrors(), QStringList({u"Please enter your email"_s, u"Please enter a password"_s,
                                            u"Please confirm your password"_s, QString()}));
    EXPECT_TRUE(h.controller->showsAgeError());
    EXPECT_EQ(h.busyStarts, 0);

    // Ticking the box takes the age error away; unticking does not bring it back.
    h.controller->setAgeConfirmed(true);
    EXPECT_FALSE(h.controller->showsAgeError());
    // The age error belongs to the last attempt and not to the box. After this the box is unticked
    // and the error is still gone until a command checks it again.
    h.controller->setAgeConfirmed(false);
    EXPECT_FALSE(h.controller->showsAgeError());
    EXPECT_EQ(h.cloud.auth().currentUser(), std::nullopt);
}

TEST(SignupController, FieldRulesAndTheTeamCodeToJoin)
{
    SignupHarness h;
    // Ticked so that the age gate is not what stops the form. Each row has a password or
    // confirmation that fails instead, which keeps accounts from being created.
    h.controller->setAgeConfirmed(true);
    const struct {
        QString password;
        QString confirm;
        QString code;
        QStringList errors; // email, password, confirmation, team code
        // The code in the form used for joining: upper case, without the dash. "ABC-DEF" and
        // "abcdef" both give "ABCDEF", while an empty or invalid code gives no value. It does not
        // depend on the other fields, so it is there even when the passwords differ.
        std::optional<QString> pendingCode;
    } cases[] = {
        {u"12345"_s, u"12345"_s, QString(),
         {QString(), u"Password must be at least 6 characters"_s, QString(), QString()}, std::nullopt},
        {u"123456"_s, u"123456 "_s, u"ABC-DEF"_s, {QString(), QString(), u"Passwords do not match"_s, QString()},
         u"ABCDEF"_s},
        {u"123456"_s, u"1234567"_s, u"abcdef"_s, {QString(), QString(), u"Passwords do not match"_s, QString()},
         u"ABCDEF"_s},
        // O is not in the codes' alphabet.
        {u"123456"_s, u"12345"_s, u"ABC-DEO"_s,
         {QString(), QString(), u"Passwords do not match"_s, u"Team codes are 6 letters/numbers, e.g. ABC-DEF"_s},
         std::nullopt},
        {u"123456"_s, u"1"_s, u"AB1"_s,
         {QString(), QString(), u"Passwords do not match"_s, u"Team codes are 6 letters/numbers, e.g. ABC-DEF"_s},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString() + " / " + c.confirm.toStdString() + " / " + c.code.toStdString());
        h.fill(u"coach@example.com"_s, c.password, c.confirm, c.code);
        AuthHarness::trigger(*h.controller, u"createAccount"_s);
        runUntilIdle();
        EXPECT_EQ(h.fieldErrors(), c.errors);
        EXPECT_EQ(h.controller->pendingTeamCode(), c.pendingCode);
    }
    EXPECT_EQ(h.busyStarts, 0);
    EXPECT_EQ(h.cloud.auth().currentUser(), std::nullopt);
}

TEST(SignupController, GoogleAndAppleWithTheBoxUntickedOnlyShowTheAgeError)
{
    for (const QString& command : {u"signUpWithGoogle"_s, u"signUpWithApple"_s}) {
        SCOPED_TRACE(command.toStdString());
        SignupHarness h;
        // The accounts are made available on purpose. A request that slipped past the age gate
        // could then succeed and would show in the counts below.
        h.scriptProviderAccounts();
        AuthHarness::trigger(*h.controller, command);
        runUntilIdle();
        EXPECT_TRUE(h.controller->showsAgeError());
        EXPECT_EQ(h.fieldErrors(), QStringList(4, QString())); // the form is not validated
        EXPECT_EQ(h.busyStarts, 0);
        // Neither provider may have been asked: the age check has to come before the request, not
        // after the user has gone through it.
        EXPECT_EQ(h.script->googleSignIns, 0);
        EXPECT_TRUE(h.script->hashedNonces.isEmpty());
    }
}

TEST(SignupController, EachKindOfSignUpGoesOnOnlyWhenItSucceeds)
{
    struct Case {
        const char* name;
        QString command;
        bool succeeds;
        std::optional<QString> error;
        // The codes handed to the join-team prompt. The rows that fail with a valid code expect
        // none, since joining needs an account first.
        QStringList joinedCodes;
        std::function<void(SignupHarness&)> prepare;
    };
    const Case cases[] = {
        {"e-mail with a code", u"createAccount"_s, true, std::nullopt, {u"ABCDEF"_s},
         [](SignupHarness& h) { h.fill(u" coach@example.com "_s, u"secret1"_s, u"secret1"_s, u"ABC-DEF"_s); }},
        {"e-mail without a code", u"createAccount"_s, true, std::nullopt, {},
         [](SignupHarness& h) { h.fill(u"coach@example.com"_s, u"secret1"_s, u"secret1"_s); }},
        {"e-mail already registered", u"createAccount"_s, false, u"An account already exists with this email."_s, {},
         [](SignupHarness& h) {
             h.accountExists();
             h.fill(u"coach@example.com"_s, u"secret1"_s, u"secret1"_s, u"ABC-DEF"_s);
         }},
        {"Google with a code", u"signUpWithGoogle"_s, true, std::nullopt, {u"ABCDEF"_s},
         [](SignupHarness& h) {
             h.scriptProviderAccounts();
             // Only the team code is filled in. The empty e-mail and passwords must not stop a
             // Google sign-up, but the code still counts.
             h.fill(QString(), QString(), QString(), u"ABC-DEF"_s);
         }},
        {"Google, unreachable", u"signUpWithGoogle"_s, false, u"The network is unreachable"_s, {},
         [](SignupHarness& h) {
             h.script->failure = platform::BackendError(u"network-request-failed"_s, u"The network is unreachable"_s);
             h.fill(QString(), QString(), QString(), u"ABC-DEF"_s);
         }},
        {"Apple", u"signUpWithApple"_s, true, std::nullopt, {}, [](SignupHarness& h) { h.scriptProviderAccounts(); }},
        {"Apple, cancelled", u"signUpWithApple"_s, false, std::nullopt, {}, [](SignupHarness&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignupHarness h;
        c.prepare(h);
        // Ticked in every row, after the row's own setup, so that a failure comes from the sign-up
        // itself and not from the age gate.
        h.controller->setAgeConfirmed(true);
        h.runOperation(*h.controller, c.command);
        if (c.succeeds) {
            // The age-gate record and the join-team prompt follow the account's creation and may
            // outlast the operation. The request for the start screen is the last step, so once it
            // is there the record must be too.
            ASSERT_TRUE(waitUntil([&] { return !h.destinations.isEmpty(); }, 10000));
            EXPECT_TRUE(h.ageGateRecorded());
        }
        // Lets late signals arrive, so that the empty lists expected after a failure mean that
        // nothing came and not that it was checked too early.
        runUntilIdle();
        EXPECT_EQ(h.destinations,
                  c.succeeds ? QList<AuthDestination>{AuthDestination::signedIn} : QList<AuthDestination>{});
        EXPECT_EQ(h.prompts.codes, c.joinedCodes);
        EXPECT_EQ(h.controller->errorMessage(), c.error);
        // A failed sign-up must leave nobody signed in. For the address already registered this
        // also shows that the sign-up did not turn into a sign-in.
        EXPECT_EQ(h.cloud.auth().currentUser().has_value(), c.succeeds);
        EXPECT_TRUE(h.messages.isEmpty()) << h.messages.join(u'\n').toStdString();
    }
}

TEST(SignupController, AScreenClosedWhileJoiningATeamSkipsTheRestAndKeepsTheAccount)
{
    SignupHarness h;
    // Set before the command is triggered, since the prompt looks at it once, when it is entered.
    h.prompts.hold = true;
    h.fill(u"coach@example.com"_s, u"secret1"_s, u"secret1"_s, u"ABC-DEF"_s);
    h.controller->setAgeConfirmed(true);
    h.runOperation(*h.controller, u"createAccount"_s);
    // A code in the list means that the account exists and the controller's flow is now suspended
    // inside the prompt, which is the moment the test needs for closing the screen.
    ASSERT_TRUE(waitUntil([&] { return !h.prompts.codes.isEmpty(); }, 10000));

    h.controller.reset();
    // Giving the object a name resumes the prompt and then the flow that waited for it, whose
    // controller no longer exists. It must end there without asking for the start screen.
    h.prompts.release.setObjectName(u"closed"_s);
    runUntilIdle();
    EXPECT_TRUE(h.destinations.isEmpty());
    // Closing the screen gives up the remaining steps but does not undo the sign-up.
    ASSERT_TRUE(h.cloud.auth().currentUser().has_value());
    EXPECT_EQ(h.cloud.auth().currentUser()->email, u"coach@example.com"_s);
}

TEST(SignupController, TheLoginLinkAsksForTheSignInScreen)
{
    SignupHarness h;
    h.expectLinks(*h.controller, {{u"login"_s, u"Login"_s, AuthDestination::signIn}});
    EXPECT_EQ(h.controller->command(u"createAccount"_s)->text(), u"Create Account"_s);
}
