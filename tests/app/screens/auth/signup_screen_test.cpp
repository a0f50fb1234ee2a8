/*
 * Exercises the sign-up form from field validation to the created account and the screens that
 * follow it. Tests get there through openSignup(), which takes the link on the sign-in screen, so
 * sign-up has replaced that screen and lies alone on the navigator. fill() leaves the age box
 * alone, and a test that wants a request to go out has to tick it first. Results are read from the
 * widgets and also from the cloud side, where a refused form must leave no signed-in user.
 */
#include <app/controllers/auth/signup_controller.h>
#include <app/screens/auth/auth_error_banner.h>
#include <app/screens/auth/login_screen.h>
#include <app/screens/auth/signup_screen.h>
#include <app/screens/film/join_team_screen.h>
#include <app/screens/mode_picker_screen.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_checkbox.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/social_sign_in_button.h>

#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>

#include <tests/app/support/app_window_fixture.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

class SignupScreenTest : public AppWindowFixture {
protected:
    // Goes the way a user does, through the sign-in screen. Either wait can end without a screen,
    // so callers check the result for null.
    SignupScreen* openSignup()
    {
        startApp();
        LoginScreen* login = waitFor<LoginScreen>();
        EXPECT_NE(login, nullptr);
        // EXPECT_NE records the failure but carries on, so without this return the click below
        // would go through a null pointer.
        if (login == nullptr) {
            return nullptr;
        }
        click(login->signUpLink());
        return waitFor<SignupScreen>();
    }

    // Does not tick the age box and does not submit. Without a code the team code field is not
    // touched at all.
    void fill(SignupScreen* screen, const QString& email, const QString& password, const QString& confirm,
              const QString& code = {})
    {
        type(screen->emailField()->lineEdit(), email);
        type(screen->passwordField()->lineEdit(), password);
        type(screen->confirmField()->lineEdit(), confirm);
        if (!code.isEmpty()) {
            type(screen->teamCodeField()->lineEdit(), code);
        }
    }

    // Gives nullopt both when the read fails and when there is no such document, so a caller
    // cannot tell the two apart.
    std::optional<QVariantMap> userDocument(const QString& uid)
    {
        auto snapshot = testing_support::runTask(cloud.app().firestore().doc(u"users/"_s + uid).get());
        // The order matters: the snapshot may only be asked whether it exists once the read is
        // known to have given one.
        if (!snapshot || !snapshot->exists()) {
            return std::nullopt;
        }
        return snapshot->data();
    }
};

} // namespace

TEST_F(SignupScreenTest, EmptyFormAndUntickedBoxShowEveryMessageAndCreateNothing)
{
    SignupScreen* screen = openSignup();
    ASSERT_NE(screen, nullptr);
    // The age message must not greet the user; it appears only after a try with the box unticked.
    EXPECT_TRUE(screen->ageGateError()->isHidden());
    click(screen->createAccountButton());
    EXPECT_EQ(screen->emailField()->errorText(), u"Please enter your email"_s);
    EXPECT_EQ(screen->passwordField()->errorText(), u"Please enter a password"_s);
    EXPECT_EQ(screen->confirmField()->errorText(), u"Please confirm your password"_s);
    // The team code is optional, so leaving it empty is no error.
    EXPECT_EQ(screen->teamCodeField()->errorText(), QString());
    EXPECT_FALSE(screen->ageGateError()->isHidden());
    EXPECT_EQ(screen->ageGateError()->text(), u"You must confirm you are 13 or older to create an account."_s);
    EXPECT_TRUE(screen->ageGate()->hasError());
    EXPECT_FALSE(auth()->isLoading());
    // No request under way and no user together show that the form was stopped before the service
    // was asked.
    EXPECT_EQ(cloud.auth().currentUser(), std::nullopt);

    // Ticking the box takes the age error away; unticking does not bring it back.
    click(screen->ageGate());
    EXPECT_TRUE(screen->ageGateError()->isHidden());
    click(screen->ageGate());
    EXPECT_TRUE(screen->ageGateError()->isHidden());
}

TEST_F(SignupScreenTest, PasswordRules)
{
    SignupScreen* screen = openSignup();
    ASSERT_NE(screen, nullptr);
    // The rows sit on the edges of the rules. "12345" is one character short of six, and as both
    // fields agree only the length is reported. "123456" just passes. The trailing space in the
    // third row counts, so passwords are compared as typed, without trimming.
    const struct {
        QString password;
        QString confirm;
        QString passwordMessage;
        QString confirmMessage;
    } cases[] = {
        {u"12345"_s, u"12345"_s, u"Password must be at least 6 characters"_s, QString()},
        {u"123456"_s, u"123456"_s, QString(), QString()},
        {u"123456"_s, u"123456 "_s, QString(), u"Passwords do not match"_s},
    };
    for (const auto& c : cases) {
        // Sets the whole text instead of typing it, so nothing from the row before is left over.
        screen->passwordField()->setText(c.password);
        screen->confirmField()->setText(c.confirm);
        click(screen->createAccountButton());
        EXPECT_EQ(screen->passwordField()->errorText(), c.passwordMessage) << c.password.toStdString();
        EXPECT_EQ(screen->confirmField()->errorText(), c.confirmMessage) << c.confirm.toStdString();
    }
    // The email stays empty and the box unticked, so even the row with a good password must not
    // create an account.
    EXPECT_EQ(cloud.auth().currentUser(), std::nullopt);
}

TEST_F(SignupScreenTest, TeamCodeFieldFormatsWhatIsTyped)
{
    SignupScreen* screen = openSignup();
    ASSERT_NE(screen, nullptr);
    // In "abc def" the space is dropped, the letters become capitals and a hyphen goes after the
    // third, giving "ABC-DEF". "ab1" is too short for a hyphen. "abcdefgh" is cut after six
    // characters and ends up the same as the first.
    const struct {
        QString typed;
        QString shown;
    } cases[] = {{u"abc def"_s, u"ABC-DEF"_s}, {u"ab1"_s, u"AB1"_s}, {u"abcdefgh"_s, u"ABC-DEF"_s}};
    for (const auto& c : cases) {
        // The field stops at six characters, so text left from the row before would keep the new
        // letters out.
        screen->teamCodeField()->lineEdit()->clear();
        type(screen->teamCodeField()->lineEdit(), c.typed);
        EXPECT_EQ(screen->teamCodeField()->text(), c.shown) << c.typed.toStdString();
    }
}

TEST_F(SignupScreenTest, AnInvalidTeamCodeBlocksTheEmailSignUp)
{
    SignupScreen* screen = openSignup();
    ASSERT_NE(screen, nullptr);
    // "abcdeo" has the right length, and its first five letters also occur in the accepted code
    // ABC-DEF, so it is the last letter that gets it refused.
    fill(screen, u"coach@example.com"_s, u"secret1"_s, u"secret1"_s, u"abcdeo"_s);
    // The other fields are valid and the box is ticked, which leaves the team code as the one
    // reason to refuse.
    click(screen->ageGate());
    click(screen->createAccountButton());
    EXPECT_EQ(screen->teamCodeField()->errorText(), u"Team codes are 6 letters/numbers, e.g. ABC-DEF"_s);
    EXPECT_EQ(cloud.auth().currentUser(), std::nullopt);
    // A refused code must not be kept for joining a team later.
    EXPECT_EQ(screen->controller()->pendingTeamCode(), std::nullopt);
}

TEST_F(SignupScreenTest, SocialButtonsWithTheBoxUntickedOnlyShowTheAgeError)
{
    SignupScreen* screen = openSignup();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->googleButton()->text(), u"Sign up with Google"_s);
    EXPECT_EQ(screen->appleButton()->text(), u"Sign up with Apple"_s);
    for (SocialSignInButton* button : {screen->googleButton(), screen->appleButton()}) {
        click(button);
        EXPECT_FALSE(screen->ageGateError()->isHidden());
        // With the box unticked the click must not start a request at the provider.
        EXPECT_FALSE(auth()->isLoading());
        EXPECT_TRUE(screen->emailField()->errorText().isEmpty()); // the form is not validated
    }
}

TEST_F(SignupScreenTest, BackArrowLeadsToTheSignInScreenItReplaced)
{
    SignupScreen* screen = openSignup();
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(navigator()->canPop()); // the sign-in screen was replaced, not covered
    // With nothing below to return to, the arrow has to bring up a new sign-in screen in place of
    // this one, which is why the depth is still 1 afterwards.
    click(screen->topBar()->backButton());
    ASSERT_NE(waitFor<LoginScreen>(), nullptr);
    EXPECT_EQ(navigator()->depth(), 1);
}

TEST_F(SignupScreenTest, SignUpWithAValidCodeOpensJoinTeamThenTheModePicker)
{
    SignupScreen* screen = openSignup();
    ASSERT_NE(screen, nullptr);
    fill(screen, u" coach@example.com "_s, u"secret1"_s, u"secret1"_s, u"abc def"_s);
    click(screen->ageGate());
    click(screen->createAccountButton());
    EXPECT_TRUE(screen->createAccountButton()->isBusy());
    EXPECT_FALSE(screen->googleButton()->isEnabled());
    EXPECT_FALSE(screen->ageGate()->isEnabled());

    JoinTeamScreen* join = waitFor<JoinTeamScreen>();
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->codeField()->text(), u"ABC-DEF"_s);
    // The join-team screen checks the code it was handed by itself, without a click, and does so
    // once.
    EXPECT_TRUE(waitUntil([&] { return join->checkCount() == 1; }));
    // Has to hold before the lines below look into the user.
    ASSERT_TRUE(cloud.auth().currentUser().has_value());
    EXPECT_EQ(cloud.auth().currentUser()->email, u"coach@example.com"_s);
    // Signing up also writes the user's document, which records when the age was confirmed and
    // which minimum age applied.
    const auto document = userDocument(cloud.auth().currentUser()->uid);
    ASSERT_TRUE(document.has_value());
    EXPECT_TRUE(document->contains(u"ageGateAcceptedAt"_s));
    EXPECT_EQ(document->value(u"ageGateMinimumAge"_s).toInt(), 13);

    // Leaving the join-team screen still leads on to the mode picker.
    click(join->topBar()->backButton());
    ASSERT_NE(waitFor<ModePickerScreen>(), nullptr);
    // Neither the sign-up nor the join-team screen is left below the mode picker.
    EXPECT_EQ(navigator()->depth(), 1);
}

TEST_F(SignupScreenTest, SignUpWithoutACodeGoesStraightToTheModePicker)
{
    SignupScreen* screen = openSignup();
    ASSERT_NE(screen, nullptr);
    fill(screen, u"coach@example.com"_s, u"secret1"_s, u"secret1"_s);
    click(screen->ageGate());
    click(screen->createAccountButton());
    ASSERT_NE(waitFor<ModePickerScreen>(), nullptr);
    EXPECT_EQ(navigator()->depth(), 1);
}

TEST_F(SignupScreenTest, KeyboardOnlySignUpSpaceTicksTheBoxAndEnterSubmits)
{
    SignupScreen* screen = openSignup();
    ASSERT_NE(screen, nullptr);
    fill(screen, u"coach@example.com"_s, u"secret1"_s, u"secret1"_s);
    screen->ageGate()->setFocus(Qt::TabFocusReason);
    // Space goes to the box itself and toggles it, while Return on the same widget is passed on as
    // a submit.
    QTest::keyClick(screen->ageGate(), Qt::Key_Space);
    EXPECT_TRUE(screen->ageGate()->isChecked());
    // Enter on the focused tick box submits the form instead of unticking it.
    QTest::keyClick(screen->ageGate(), Qt::Key_Return);
    ASSERT_NE(waitFor<ModePickerScreen>(), nullptr);
}

TEST_F(SignupScreenTest, TabGoesThroughTheFormFieldByFieldThenToTheEyes)
{
    SignupScreen* screen = openSignup();
    ASSERT_NE(screen, nullptr);
    // Unlike on the sign-in screen, the eye buttons come last here, so Tab leads from one text
    // field straight to the next while the form is filled in.
    const QList<QWidget*> expected = {
        screen->passwordField()->lineEdit(),
        screen->confirmField()->lineEdit(),
        screen->teamCodeField()->lineEdit(),
        screen->ageGate(),
        screen->createAccountButton(),
        screen->loginLink(),
        screen->passwordField()->visibilityButton(),
        screen->confirmField()->visibilityButton(),
    };
    // The walk starts in the email field, so that field is not in the list.
    screen->emailField()->lineEdit()->setFocus(Qt::OtherFocusReason);
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString() << " expected, "
                                                     << QApplication::focusWidget()->objectName().toStdString();
    }
    // Shift+Tab walks back from the confirmation to the password.
    screen->confirmField()->lineEdit()->setFocus(Qt::OtherFocusReason);
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, so sending Key_Tab with Shift would
    // not be the same.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), screen->passwordField()->lineEdit());
    // The eyes still work from the keyboard.
    screen->confirmField()->visibilityButton()->setFocus(Qt::TabFocusReason);
    // Space toggles, so the starting state has to be known before the result says anything.
    ASSERT_TRUE(screen->confirmField()->isTextHidden());
    QTest::keyClick(screen->confirmField()->visibilityButton(), Qt::Key_Space);
    EXPECT_FALSE(screen->confirmField()->isTextHidden());
}

TEST_F(SignupScreenTest, AnAddressAlreadyRegisteredShowsTheMappedText)
{
    // Registered before the app starts, so the form itself is valid and the refusal comes from the
    // service.
    accountExists(u"coach@example.com"_s);
    SignupScreen* screen = openSignup();
    ASSERT_NE(screen, nullptr);
    fill(screen, u"coach@example.com"_s, u"secret1"_s, u"secret1"_s);
    click(screen->ageGate());
    click(screen->createAccountButton());
    ASSERT_TRUE(waitUntil([&] { return !screen->errorBanner()->isHidden(); }));
    EXPECT_EQ(screen->errorBanner()->message(), u"An account already exists with this email."_s);
    // The user stays on the form and can correct the address there.
    EXPECT_EQ(current<SignupScreen>(), screen);
}
