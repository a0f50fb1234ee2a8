/*
 * Drives the sign-in screen, and the password reset screen reached from it, by clicking, typing
 * and pressing keys in the app window. Accounts a test needs are put in place first, then login()
 * starts the app and hands back the screen, and the test compares the widgets with what auth() and
 * navigator() report. Sign-in and reset requests finish asynchronously, so their results are
 * awaited with waitUntil or waitFor. States that may pass too quickly to be polled are caught by a
 * temporary connection to the provider's changed signal. Layout checks run pending events first,
 * so that they measure settled positions.
 */
#include <app/controllers/auth/forgot_password_controller.h>
#include <app/screens/auth/auth_error_banner.h>
#include <app/screens/auth/auth_look.h>
#include <app/screens/auth/forgot_password_screen.h>
#include <app/screens/auth/login_screen.h>
#include <app/screens/auth/signup_screen.h>
#include <app/screens/mode_picker_screen.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/social_sign_in_button.h>

#include <tests/app/support/app_window_fixture.h>
#include <tests/app/support/render_test_support.h>
#include <tests/app/support/scroll_view_support.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

class LoginScreenTest : public AppWindowFixture {
protected:
    // Starts the app, so accounts have to exist before the call. A function that returns a value
    // cannot use the ASSERT macros, so a missing screen is only recorded here and null is
    // returned. Callers check for null themselves before they touch a widget.
    LoginScreen* login()
    {
        startApp();
        LoginScreen* screen = waitFor<LoginScreen>();
        EXPECT_NE(screen, nullptr);
        return screen;
    }

    // Only fills in the two fields. Submitting is left to the test, because some click the button
    // and others press Return.
    void enter(LoginScreen* screen, const QString& email, const QString& password)
    {
        type(screen->emailField()->lineEdit(), email);
        type(screen->passwordField()->lineEdit(), password);
    }
};

} // namespace

TEST_F(LoginScreenTest, EmptyFieldsShowBothMessagesAndSendNothing)
{
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    // Validation has to stop an empty form before the provider is asked, so the checks below read
    // the state at once, without waiting.
    click(screen->signInButton());
    EXPECT_EQ(screen->emailField()->errorText(), u"Please enter your email"_s);
    EXPECT_EQ(screen->passwordField()->errorText(), u"Please enter your password"_s);
    EXPECT_FALSE(auth()->isLoading());
    EXPECT_EQ(current<LoginScreen>(), screen);
}

TEST_F(LoginScreenTest, WrongPasswordShowsTheMappedTextUntilClosed)
{
    accountExists(u"coach@example.com"_s);
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    enter(screen, u"coach@example.com"_s, u"not-it"_s);
    click(screen->signInButton());
    // isHidden() asks about the banner's own hidden flag, so the answer does not depend on whether
    // its parents are on screen.
    ASSERT_TRUE(waitUntil([&] { return !screen->errorBanner()->isHidden(); }));
    EXPECT_EQ(screen->errorBanner()->message(), u"Incorrect password."_s);
    // The button has to be free again once the error shows, or the user could not try another
    // password.
    EXPECT_FALSE(screen->signInButton()->isBusy());
    EXPECT_EQ(current<LoginScreen>(), screen);

    click(screen->errorBanner()->closeButton());
    EXPECT_TRUE(screen->errorBanner()->isHidden());
    // Closing the banner also clears the error in the provider. Hiding the widget alone would
    // leave the text there for the next screen that shows it.
    EXPECT_EQ(auth()->errorMessage(), std::nullopt);
}

TEST_F(LoginScreenTest, WhileBusyTheActionButtonsAreDisabledAndSuccessOpensTheModePicker)
{
    accountExists(u"coach@example.com"_s);
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    // Spaces around the address are typed but not sent; a one-character password is the service's
    // to judge.
    enter(screen, u"  coach@example.com "_s, u"secret1"_s);

    // What the screen shows at the moment the provider turns busy (the screen has refreshed by
    // then: it listened first). A fast machine may finish the sign-in within the click itself.
    struct Seen {
        // Each default is the opposite of what the checks below expect, so a value that was never
        // filled in makes the test fail. The order of the members matters too, because the lambda
        // fills them by position.
        bool signInBusy = false;
        bool signInEnabled = true;
        bool googleEnabled = true;
        bool appleEnabled = true;
        bool guestEnabled = true;
        bool forgotEnabled = false;
        bool signUpEnabled = false;
    };
    // Stays empty if the provider never turns busy, which is then reported as such and not as
    // seven wrong values.
    std::optional<Seen> whileBusy;
    const QMetaObject::Connection watch = QObject::connect(auth(), &AuthProvider::changed, [&] {
        // The signal can come for other changes as well, and again during the same sign-in. Only
        // the first busy moment is kept, so later states cannot overwrite it.
        if (auth()->isLoading() && !whileBusy) {
            whileBusy = Seen{screen->signInButton()->isBusy(),       screen->signInButton()->isEnabled(),
                             screen->googleButton()->isEnabled(),    screen->appleButton()->isEnabled(),
                             screen->guestButton()->isEnabled(),     screen->forgotPasswordLink()->isEnabled(),
                             screen->signUpLink()->isEnabled()};
        }
    });
    click(screen->signInButton());
    // The lambda holds references to locals, so it is disconnected before any ASSERT can leave the
    // test early. It also means that the busy state has to begin within the click itself.
    QObject::disconnect(watch);

    ASSERT_TRUE(whileBusy.has_value());
    EXPECT_TRUE(whileBusy->signInBusy);
    EXPECT_FALSE(whileBusy->signInEnabled);
    EXPECT_FALSE(whileBusy->googleEnabled);
    EXPECT_FALSE(whileBusy->appleEnabled);
    EXPECT_FALSE(whileBusy->guestEnabled);
    // The two text links lead to other screens and stay usable while the request runs.
    EXPECT_TRUE(whileBusy->forgotEnabled);
    EXPECT_TRUE(whileBusy->signUpEnabled);

    ASSERT_NE(waitFor<ModePickerScreen>(), nullptr);
    // A depth of 1 means the mode picker took the place of the sign-in screen, so there is no
    // signed-out screen to go back to.
    EXPECT_EQ(navigator()->depth(), 1);
    // Waited for, so that the test does not depend on whether the screen or the status changes
    // first.
    EXPECT_TRUE(waitUntil([&] { return auth()->status() == AuthStatus::authenticated; }));
}

TEST_F(LoginScreenTest, EnterInThePasswordFieldSignsIn)
{
    accountExists(u"coach@example.com"_s);
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    enter(screen, u"coach@example.com"_s, u"secret1"_s);
    // The key goes straight to the field and the button is never touched, so the submit has to
    // come from the field.
    QTest::keyClick(screen->passwordField()->lineEdit(), Qt::Key_Return);
    EXPECT_NE(waitFor<ModePickerScreen>(), nullptr);
}

TEST_F(LoginScreenTest, GuestSignInOpensTheModePicker)
{
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    click(screen->guestButton());
    ASSERT_NE(waitFor<ModePickerScreen>(), nullptr);
    // A guest gets a status of their own, distinct from the one an account with an address ends
    // in.
    EXPECT_TRUE(waitUntil([&] { return auth()->status() == AuthStatus::authenticatedAnonymously; }));
}

TEST_F(LoginScreenTest, TextLinksAreWideEnoughForTheirText)
{
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    for (AppButton* link : {screen->forgotPasswordLink(), screen->signUpLink()}) {
        // Both links run through the same checks, so the trace tells which one failed.
        SCOPED_TRACE(link->text().toStdString());
        EXPECT_FALSE(link->text().isEmpty());
        // The text is measured in the link's own font. The comparison is strict: a text 120 pixels
        // wide needs a link of at least 121.
        EXPECT_GT(link->width(), QFontMetrics(link->font()).horizontalAdvance(link->text()));
    }
    click(screen->forgotPasswordLink());
    ForgotPasswordScreen* reset = waitFor<ForgotPasswordScreen>();
    ASSERT_NE(reset, nullptr);
    // The try-again link is measured before anything was sent, so it needs its full width from the
    // start.
    for (AppButton* link : {reset->loginLink(), reset->tryAgainLink()}) {
        SCOPED_TRACE(link->text().toStdString());
        EXPECT_FALSE(link->text().isEmpty());
        EXPECT_GT(link->width(), QFontMetrics(link->font()).horizontalAdvance(link->text()));
    }
}

TEST_F(LoginScreenTest, SignUpLinkReplacesTheSignInScreen)
{
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    click(screen->signUpLink());
    ASSERT_NE(waitFor<SignupScreen>(), nullptr);
    // The depth stays 1, so moving between sign-in and sign-up does not pile up screens.
    EXPECT_EQ(navigator()->depth(), 1);
}

TEST_F(LoginScreenTest, ResetFlowEndsOnCheckYourEmail)
{
    accountExists(u"coach@example.com"_s);
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    click(screen->forgotPasswordLink());
    ForgotPasswordScreen* reset = waitFor<ForgotPasswordScreen>();
    ASSERT_NE(reset, nullptr);
    // Unlike the sign-up screen, the reset screen is put on top of the sign-in screen, which stays
    // below it.
    EXPECT_EQ(navigator()->depth(), 2);
    EXPECT_FALSE(reset->controller()->emailSent());

    // Sending with an empty field gives a field message only. The file count further down would
    // show it if this attempt had sent a mail.
    click(reset->sendButton());
    EXPECT_EQ(reset->emailField()->errorText(), u"Please enter your email"_s);

    // The leading space is deliberate: the confirmation shows the address without it, while the
    // field keeps it as typed.
    type(reset->emailField()->lineEdit(), u" coach@example.com"_s);
    click(reset->sendButton());
    ASSERT_TRUE(waitUntil([&] { return reset->controller()->emailSent(); }));
    EXPECT_TRUE(reset->backToLoginButton()->isVisible());
    EXPECT_FALSE(reset->sendButton()->isVisible());
    EXPECT_FALSE(reset->errorBanner()->isVisible());
    EXPECT_EQ(reset->sentToLabel()->text(), u"We sent a password reset link to\ncoach@example.com"_s);
    // Each request that goes through adds one file to the outbox, so the count is 1 here and 2
    // after the repeat.
    EXPECT_EQ(QDir(cloud.auth().outboxDirectory()).entryList(QDir::Files).size(), 1);
    root->grab().save(render_test::galleryDir() + u"/reset_password_sent.png"_s);

    // "Try again" shows the form with the address kept; sending again repeats the request.
    click(reset->tryAgainLink());
    // Read without waiting, so the way back to the form has to be complete when the click returns.
    EXPECT_FALSE(reset->controller()->emailSent());
    EXPECT_EQ(reset->emailField()->text(), u" coach@example.com"_s);
    click(reset->sendButton());
    ASSERT_TRUE(waitUntil([&] { return reset->controller()->emailSent(); }));
    EXPECT_EQ(QDir(cloud.auth().outboxDirectory()).entryList(QDir::Files).size(), 2);

    click(reset->backToLoginButton());
    ASSERT_TRUE(waitUntil([&] { return current<LoginScreen>() != nullptr; }));
    EXPECT_EQ(navigator()->depth(), 2); // the reset screen was replaced by a new sign-in screen
}

TEST_F(LoginScreenTest, AnErrorLeftBySignInStillShowsOnTheResetScreen)
{
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    // No account is made in this test, so the sign-in is bound to fail.
    enter(screen, u"nobody@example.com"_s, u"secret1"_s);
    click(screen->signInButton());
    ASSERT_TRUE(waitUntil([&] { return !screen->errorBanner()->isHidden(); }));
    // The text is taken from the banner and not written out, because only its being carried over
    // matters here, not its wording.
    const QString text = screen->errorBanner()->message();
    EXPECT_FALSE(text.isEmpty());

    click(screen->forgotPasswordLink());
    ForgotPasswordScreen* reset = waitFor<ForgotPasswordScreen>();
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->errorBanner()->message(), text);
    // Its back arrow returns to the sign-in screen.
    click(reset->topBar()->backButton());
    // Comparing with the old pointer proves that the first sign-in screen was uncovered again and
    // not built anew.
    ASSERT_TRUE(waitUntil([&] { return current<LoginScreen>() == screen; }));
}

TEST_F(LoginScreenTest, FocusReturnsToTheSignInButtonAfterAFailedSignIn)
{
    accountExists(u"coach@example.com"_s);
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    enter(screen, u"coach@example.com"_s, u"not-it"_s);
    // The reason matters: focus given with the Tab reason counts as keyboard focus, which the ring
    // check at the end relies on.
    screen->signInButton()->setFocus(Qt::TabFocusReason);
    // If the focus is not on the button to begin with, the checks about its return mean nothing,
    // so the test stops here.
    ASSERT_EQ(QApplication::focusWidget(), screen->signInButton());

    // While busy the button is disabled, so the focus has to go somewhere else meanwhile.
    QPointer<QWidget> focusWhileBusy;
    // Here each busy notification overwrites the last, so the widget focused at the latest one is
    // compared. The QPointer turns null if that widget is destroyed meanwhile.
    const QMetaObject::Connection watch = QObject::connect(auth(), &AuthProvider::changed, [&] {
        if (auth()->isLoading()) {
            focusWhileBusy = QApplication::focusWidget();
        }
    });
    QTest::keyClick(screen->signInButton(), Qt::Key_Return);
    // Both conditions are needed. The banner alone does not tell that the request is over, and the
    // button can only take the focus back once it is enabled.
    ASSERT_TRUE(waitUntil([&] { return !screen->errorBanner()->isHidden() && !auth()->isLoading(); }));
    QObject::disconnect(watch);
    // Null would also differ from the button and let the next check pass, so it is ruled out
    // first.
    ASSERT_NE(focusWhileBusy, nullptr);
    EXPECT_NE(focusWhileBusy, screen->signInButton());

    EXPECT_EQ(QApplication::focusWidget(), screen->signInButton());
    // Reached by the keyboard, so it shows its ring again.
    EXPECT_TRUE(screen->signInButton()->property("gridwrightKeyboardFocus").toBool());
}

// The counterpart of the test above: giving the focus back must yield to a choice the user made in
// the meantime.
TEST_F(LoginScreenTest, FocusThatTheUserMovedWhileBusyStaysWhereTheyPutIt)
{
    accountExists(u"coach@example.com"_s);
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    enter(screen, u"coach@example.com"_s, u"not-it"_s);
    screen->signInButton()->setFocus(Qt::TabFocusReason);
    bool moved = false;
    const QMetaObject::Connection watch = QObject::connect(auth(), &AuthProvider::changed, [&] {
        // The flag limits the move to one busy notification, so the test does not keep forcing the
        // focus back into the field and hide a later change.
        if (auth()->isLoading() && !moved) {
            moved = true;
            screen->emailField()->lineEdit()->setFocus(Qt::MouseFocusReason);
        }
    });
    QTest::keyClick(screen->signInButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !screen->errorBanner()->isHidden() && !auth()->isLoading(); }));
    QObject::disconnect(watch);
    // Tells a sign-in that never turned busy from one that lost the user's focus.
    ASSERT_TRUE(moved);
    EXPECT_EQ(QApplication::focusWidget(), screen->emailField()->lineEdit());
}

TEST_F(LoginScreenTest, TabFollowsThePageFromTopToBottomThroughTheEyeButton)
{
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    // The email field is missing from the list because the walk starts there. The eye button comes
    // right after the password it belongs to.
    const QList<QWidget*> expected = {
        screen->passwordField()->lineEdit(), screen->passwordField()->visibilityButton(),
        screen->forgotPasswordLink(),        screen->signInButton(),
        screen->googleButton(),              screen->appleButton(),
        screen->guestButton(),               screen->signUpLink(),
    };
    screen->emailField()->lineEdit()->setFocus(Qt::OtherFocusReason);
    for (QWidget* next : expected) {
        // Each Tab goes to whichever widget has the focus, not to the one expected there, so one
        // wrong stop can make the later ones fail as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString() << " expected, "
                                                     << QApplication::focusWidget()->objectName().toStdString();
    }
    // The eye is reached by the keyboard and works from it.
    screen->passwordField()->visibilityButton()->setFocus(Qt::TabFocusReason);
    // The text has to be hidden first, otherwise the Space below would hide it instead of showing
    // it.
    ASSERT_TRUE(screen->passwordField()->isTextHidden());
    QTest::keyClick(screen->passwordField()->visibilityButton(), Qt::Key_Space);
    EXPECT_FALSE(screen->passwordField()->isTextHidden());
}

TEST_F(LoginScreenTest, MessagesAppearingMoveNothingOnTheScreen)
{
    accountExists(u"coach@example.com"_s);
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    // Lets the first layout settle, so that a late start-up move is not blamed on the messages.
    testing_support::runUntilIdle();
    // The corners are mapped to the root window, so a shift of any container around a widget
    // counts too, not just a move within its direct parent.
    const auto positions = [&] {
        return QList<QPoint>{screen->emailField()->mapTo(root.get(), QPoint()),
                             screen->passwordField()->mapTo(root.get(), QPoint()),
                             screen->signInButton()->mapTo(root.get(), QPoint()),
                             screen->signUpLink()->mapTo(root.get(), QPoint())};
    };
    const QList<QPoint> before = positions();

    click(screen->signInButton()); // both field messages
    // Layout changes are handled by posted events. Without running them the old positions would
    // still be read and the check would pass for nothing.
    testing_support::runUntilIdle();
    EXPECT_EQ(positions(), before);

    enter(screen, u"coach@example.com"_s, u"not-it"_s);
    click(screen->signInButton()); // the banner
    ASSERT_TRUE(waitUntil([&] { return !screen->errorBanner()->isHidden(); }));
    testing_support::runUntilIdle();
    // Compared with the same starting positions as before, so two small shifts cannot go unnoticed
    // by being judged one at a time.
    EXPECT_EQ(positions(), before);
}

TEST_F(LoginScreenTest, AFocusedFieldInErrorLooksDifferentFromAnUnfocusedOne)
{
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    click(screen->signInButton());
    AppTextField* email = screen->emailField();
    // Without an error on the field, the two pictures would only compare ordinary frames.
    ASSERT_FALSE(email->errorText().isEmpty());
    email->lineEdit()->setFocus(Qt::OtherFocusReason);
    testing_support::runUntilIdle();
    const QImage focused = email->grab().toImage();
    screen->passwordField()->lineEdit()->setFocus(Qt::OtherFocusReason);
    testing_support::runUntilIdle();
    const QImage unfocused = email->grab().toImage();
    // The loop below compares pixel by pixel, which needs pictures of the same size.
    ASSERT_EQ(focused.size(), unfocused.size());
    // Beyond the caret: the frame differs along the field's left edge, away from the text.
    int differingEdgePixels = 0;
    // The strip is 6 pixels wide and runs over rows 10 to 45, which makes 216 pixels. More than 20
    // have to differ: a change in a single column along all 36 rows is enough, a few stray pixels
    // are not.
    for (int y = 10; y < 46; ++y) {
        for (int x = 0; x < 6; ++x) {
            differingEdgePixels += focused.pixel(x, y) != unfocused.pixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_GT(differingEdgePixels, 20);
}

TEST_F(LoginScreenTest, TheResetScreenKeepsTheSignInColumnWidthOnAWideWindow)
{
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    // Far wider than the column needs, so that its maximum width decides and not the window.
    root->resize(1920, 1080);
    click(screen->forgotPasswordLink());
    ForgotPasswordScreen* reset = waitFor<ForgotPasswordScreen>();
    ASSERT_NE(reset, nullptr);
    testing_support::runUntilIdle();
    // Equality and not just an upper limit: the column has to reach its maximum, and the field has
    // to fill it.
    EXPECT_EQ(reset->emailField()->width(), auth_look::kMaxColumnWidth);
}

TEST_F(LoginScreenTest, SignUpShowsWithoutScrollingAtTheFirstStartWindowSize)
{
    LoginScreen* screen = login();
    ASSERT_NE(screen, nullptr);
    // The host's window at first start (MainHostWindow).
    root->resize(1280, 800);
    testing_support::runUntilIdle();
    // The sign-up link is the last stop on the page, so if it is seen whole without scrolling,
    // what stands above it fits as well.
    EXPECT_TRUE(scroll_view_test::seenWholeWithoutScrolling(screen->signUpLink()));
}
