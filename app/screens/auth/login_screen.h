#pragma once

#include <app/screens/auth/auth_screen.h>

#include <qcoro/qcorotask.h>

class AppButton;
class AppForm;
class AppTextField;
class AuthErrorBanner;
class SocialSignInButton;

// The sign-in screen: e-mail and password, Google, Apple, or as a guest; it leads to the
// password-reset screen (on top of it) and to the sign-up screen (in its place). Every successful
// sign-in replaces it with the start screen of signed-in users. It keeps no sign-in state of its
// own: busy flag and error text come from AuthProvider, and it refreshes when that notifies.
class LoginScreen : public AuthScreen {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget* parent = nullptr);

    AppTextField* emailField() const { return m_email; }
    AppTextField* passwordField() const { return m_password; }
    AppButton* signInButton() const { return m_signIn; }
    AppButton* forgotPasswordLink() const { return m_forgotPassword; }
    SocialSignInButton* googleButton() const { return m_google; }
    SocialSignInButton* appleButton() const { return m_apple; }
    AppButton* guestButton() const { return m_guest; }
    AppButton* signUpLink() const { return m_signUp; }
    AuthErrorBanner* errorBanner() const { return m_banner; }

protected:
    void refresh() override;

private:
    QCoro::Task<void> signInWithEmail();
    QCoro::Task<void> signInWithGoogle();
    QCoro::Task<void> signInWithApple();
    QCoro::Task<void> continueAsGuest();
    // Goes on to the start screen after an operation succeeded, if this screen is still shown.
    QCoro::Task<void> finishSignIn(QCoro::Task<bool> operation);

    AuthErrorBanner* m_banner = nullptr;
    AppForm* m_form = nullptr;
    AppTextField* m_email = nullptr;
    AppTextField* m_password = nullptr;
    AppButton* m_forgotPassword = nullptr;
    AppButton* m_signIn = nullptr;
    SocialSignInButton* m_google = nullptr;
    SocialSignInButton* m_apple = nullptr;
    AppButton* m_guest = nullptr;
    AppButton* m_signUp = nullptr;
};
