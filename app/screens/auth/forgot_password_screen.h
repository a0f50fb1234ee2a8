#pragma once

#include <app/screens/auth/auth_screen.h>

class AppButton;
class AppForm;
class AppTextField;
class AuthErrorBanner;
class ForgotPasswordController;
class QLabel;

// The password-reset screen: the request form (an address to mail a reset link to), then the
// confirmation that the mail was sent. What it shows and does is its ForgotPasswordController's;
// the screen lays out and binds, and puts the focus on the part that shows.
class ForgotPasswordScreen : public AuthScreen {
    Q_OBJECT
public:
    explicit ForgotPasswordScreen(QWidget* parent = nullptr);

    ForgotPasswordController* controller() const { return m_controller; }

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
    void bindCommands();
    ForgotPasswordController* m_controller = nullptr;
    bool m_showsSent = false;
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
