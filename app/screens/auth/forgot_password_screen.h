#pragma once

#include <app/screens/auth/auth_screen.h>

#include <qcoro/qcorotask.h>

class AppButton;
class AppForm;
class AppTextField;
class AuthErrorBanner;
class QLabel;

// The password-reset screen: asks the authentication service to mail a reset link to an address,
// then shows that the mail was sent. It always opens on the request form; "Try again" goes back
// to it with the address still filled in.
class ForgotPasswordScreen : public AuthScreen {
    Q_OBJECT
public:
    explicit ForgotPasswordScreen(QWidget* parent = nullptr);

    bool emailSent() const { return m_emailSent; }
    AppTextField* emailField() const { return m_email; }
    AppButton* sendButton() const { return m_send; }
    AppButton* loginLink() const { return m_login; }
    AuthErrorBanner* errorBanner() const { return m_banner; }
    QLabel* sentToLabel() const { return m_sentTo; }
    AppButton* backToLoginButton() const { return m_backToLogin; }
    AppButton* tryAgainLink() const { return m_tryAgain; }

protected:
    void refresh() override;

private:
    void setEmailSent(bool sent);
    QCoro::Task<void> sendResetEmail();
    void leave();

    bool m_emailSent = false;
    QWidget* m_requestForm = nullptr;
    QWidget* m_confirmation = nullptr;
    AuthErrorBanner* m_banner = nullptr;
    AppForm* m_form = nullptr;
    AppTextField* m_email = nullptr;
    AppButton* m_send = nullptr;
    AppButton* m_login = nullptr;
    QLabel* m_sentTo = nullptr;
    AppButton* m_backToLogin = nullptr;
    AppButton* m_tryAgain = nullptr;
};
