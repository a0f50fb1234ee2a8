#pragma once

#include <app/controllers/auth/auth_form_controller.h>

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

class AuthProvider;

// The password-reset screen without its widgets: asks the authentication service to mail a reset
// link to the address in the e-mail field, then shows that the mail was sent. It always opens on
// the request form; "Try again" goes back to it with the address kept.
//
// Commands: "sendResetLink" (disabled while busy); "tryAgain" (the request form again);
// "leave" (the "Login" link: back to the screen beneath); "backToLogin" (the sign-in screen in its
// place); "dismissError".
class ForgotPasswordController : public AuthFormController {
    Q_OBJECT
public:
    explicit ForgotPasswordController(QPointer<AuthProvider> auth, QObject* parent = nullptr);

    // Whether the confirmation shows (else the request form).
    bool emailSent() const { return m_emailSent; }
    // The confirmation's text: "We sent a password reset link to", a line break and the address.
    QString sentToText() const;

    // The flow, awaited by tests; the command starts it detached. It validates the field first
    // and sends nothing when it fails.
    QCoro::Task<void> sendResetEmail();
    void tryAgain();

private:
    void _setEmailSent(bool sent);

    bool m_emailSent = false;
};
