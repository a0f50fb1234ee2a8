#pragma once

#include <app/screens/auth/auth_screen.h>

class AppButton;
class AppForm;
class AppTextField;
class AuthErrorBanner;
class LoginController;
class SocialSignInButton;

// The sign-in screen: e-mail and password, Google, Apple, or as a guest; it leads to the
// password-reset screen (on top of it) and to the sign-up screen (in its place). Every successful
// sign-in replaces it with the start screen of signed-in users. What it shows and does is its
// LoginController's; the screen lays out and binds.
class LoginScreen : public AuthScreen {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget* parent = nullptr);

    LoginController* controller() const { return m_controller; }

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
    void bindCommands();
    LoginController* m_controller = nullptr;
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
