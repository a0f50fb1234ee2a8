#pragma once

#include <app/screens/auth/auth_screen.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AppButton;
class AppCheckbox;
class AppForm;
class AppTextField;
class AuthErrorBanner;
class QLabel;
class SocialSignInButton;

// The sign-up screen: an account with e-mail and password, or through Google or Apple, always
// behind the age gate ("I am 13 years of age or older"). After any successful sign-up it records
// the age-gate acceptance, opens the join-team screen when the optional team-code field holds a
// valid code (and waits for it to close), then goes on to the start screen of signed-in users.
// A screen closed in between skips the rest; the account stays.
class SignupScreen : public AuthScreen {
    Q_OBJECT
public:
    explicit SignupScreen(QWidget* parent = nullptr);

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

    // The normalised team code when it is a valid one, else none.
    std::optional<QString> pendingTeamCode() const;

protected:
    void refresh() override;

private:
    // True when the box is ticked; otherwise shows the age error and answers false.
    bool gatePassed();
    void setShowAgeError(bool show);
    QCoro::Task<void> signUpWithEmail();
    QCoro::Task<void> signUpWithGoogle();
    QCoro::Task<void> signUpWithApple();
    QCoro::Task<void> finishSignUp(QCoro::Task<bool> operation);
    QCoro::Task<void> afterAccountCreated();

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
    bool m_showAgeError = false;
};
