/*
 * Runs the reset request and switches one flag between the form and the confirmation. A send
 * validates the field, passes the trimmed address to the provider and sets the flag only on
 * success. tryAgain() clears the flag but not the field, so sentToText() and a second send read
 * the same text.
 */
#include "forgot_password_controller.h"

#include <app/models/auth_form_rules.h>
#include <app/providers/auth_provider.h>

#include <QAction>

using namespace Qt::StringLiterals;

ForgotPasswordController::ForgotPasswordController(QPointer<AuthProvider> auth, QObject* parent)
    : AuthFormController(std::move(auth), u"ForgotPasswordScreen"_s, u"Couldn't send the reset link: "_s, parent)
{
    addField(AuthField::email, &auth_form_rules::emailError);

    addFlowCommand(u"sendResetLink"_s, u"Send Reset Link"_s, [this] { return sendResetEmail(); },
                   WhileBusy::disabled);
    QAction* again = addCommand(u"tryAgain"_s, u"Didn't receive the email? Try again"_s);
    connect(again, &QAction::triggered, this, &ForgotPasswordController::tryAgain);
    addNavigationCommand(u"leave"_s, u"Login"_s, AuthDestination::back);
    addNavigationCommand(u"backToLogin"_s, u"Back to Login"_s, AuthDestination::signIn);
}

QString ForgotPasswordController::sentToText() const
{
    return u"We sent a password reset link to\n"_s + email();
}

QCoro::Task<void> ForgotPasswordController::sendResetEmail()
{
    // Validation stands first, so the field's message appears even when no provider is found.
    if (!validateFields() || !auth()) {
        co_return;
    }
    QCoro::Task<bool> operation = auth()->sendPasswordReset(email());
    const bool sent = co_await succeeded(std::move(operation));
    if (sent) {
        _setEmailSent(true);
    }
}

void ForgotPasswordController::tryAgain()
{
    _setEmailSent(false);
}

void ForgotPasswordController::_setEmailSent(bool sent)
{
    // Setting the same value again returns here, so stateChanged() goes out only for a real
    // switch.
    if (m_emailSent == sent) {
        return;
    }
    m_emailSent = sent;
    emit stateChanged();
}
