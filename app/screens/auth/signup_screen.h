#pragma once

#include <app/controllers/auth/signup_prompts.h>
#include <app/screens/auth/auth_screen.h>

#include <QString>

#include <qcoro/qcorotask.h>

class AppButton;
class AppCheckbox;
class AppForm;
class AppTextField;
class AuthErrorBanner;
class QLabel;
class SignupController;
class SocialSignInButton;

// The sign-up screen: an account with e-mail and password, or through Google or Apple, always
// behind the age gate. What it shows and does is its SignupController's; the screen lays out and
// binds, and opens the join-team screen when the controller asks (SignupPrompts).
class SignupScreen : public AuthScreen, private SignupPrompts {
    Q_OBJECT
public:
    explicit SignupScreen(QWidget* parent = nullptr);

    SignupController* controller() const { return m_controller; }

    AppTextField* emailField() const { return m_email; }
    AppTextField* passwordField() const { return m_password; }
    AppTextField* confirmField() const { return m_confirm; }
    AppTextField* teamCodeField() const { return m_teamCode; }
    AppCheckbox* ageGate() const { return m_ageGate; }
    QLabel* ageGateError() const { return m_ageError; }
    AppButton* createAccountButton() const { return m_create; }
    SocialSignInButton* googleButton() const { return m_google; }
    SocialSignInButton* appleButton() const { return m_apple; }
    AppButton* loginLink() const { return m_login; }
    AuthErrorBanner* errorBanner() const { return m_banner; }

protected:
    void refresh() override;

private:
    void bindCommands();
    QCoro::Task<void> joinTeam(QString code) override;

    SignupController* m_controller = nullptr;
    AuthErrorBanner* m_banner = nullptr;
    SocialSignInButton* m_google = nullptr;
    SocialSignInButton* m_apple = nullptr;
    AppForm* m_form = nullptr;
    AppTextField* m_email = nullptr;
    AppTextField* m_password = nullptr;
    AppTextField* m_confirm = nullptr;
    AppTextField* m_teamCode = nullptr;
    AppCheckbox* m_ageGate = nullptr;
    QLabel* m_ageError = nullptr;
    AppButton* m_create = nullptr;
    AppButton* m_login = nullptr;
};
