/*
 * Turns the sign-in form and its commands into calls on the provider and, on success, a request
 * for the next screen. The e-mail flow validates its fields first; the other three share a helper
 * that takes the provider's method as a pointer. All four end in _finishSignIn(), so a failed
 * sign-in leaves the coach on the form.
 */
#include "login_controller.h"

#include <app/models/auth_form_rules.h>
#include <app/providers/auth_provider.h>

using namespace Qt::StringLiterals;

LoginController::LoginController(QPointer<AuthProvider> auth, QObject* parent)
    : AuthFormController(std::move(auth), u"LoginScreen"_s, u"Couldn't sign in: "_s, parent)
{
    // The order matters: when both fields fail, the e-mail field is the first failing one and gets
    // the focus.
    addField(AuthField::email, &auth_form_rules::emailError);
    addField(AuthField::password, &auth_form_rules::signInPasswordError);

    addFlowCommand(u"signIn"_s, u"Sign In"_s, [this] { return signInWithEmail(); }, WhileBusy::disabled);
    addFlowCommand(u"signInWithGoogle"_s, u"Sign in with Google"_s, [this] { return signInWithGoogle(); },
                   WhileBusy::disabled);
    addFlowCommand(u"signInWithApple"_s, u"Sign in with Apple"_s, [this] { return signInWithApple(); },
                   WhileBusy::disabled);
    addFlowCommand(u"continueAsGuest"_s, u"Continue as Guest"_s, [this] { return continueAsGuest(); },
                   WhileBusy::disabled);
    addNavigationCommand(u"forgotPassword"_s, u"Forgot Password?"_s, AuthDestination::passwordReset);
    addNavigationCommand(u"signUp"_s, u"Sign Up"_s, AuthDestination::signUp);
}

QCoro::Task<void> LoginController::signInWithEmail()
{
    if (!validateFields() || !auth()) {
        co_return;
    }
    QCoro::Task<bool> operation = auth()->signInWithEmail(email(), fieldText(AuthField::password));
    co_await _finishSignIn(std::move(operation));
}

QCoro::Task<void> LoginController::signInWithGoogle()
{
    // This is no coroutine itself: it hands back the helper's task, so awaiting it awaits the
    // whole sign-in.
    return _signInThrough(&AuthProvider::signInWithGoogle);
}

QCoro::Task<void> LoginController::signInWithApple()
{
    return _signInThrough(&AuthProvider::signInWithApple);
}

QCoro::Task<void> LoginController::continueAsGuest()
{
    return _signInThrough(&AuthProvider::continueAsGuest);
}

QCoro::Task<void> LoginController::_signInThrough(QCoro::Task<bool> (AuthProvider::*signIn)())
{
    if (AuthProvider* provider = auth()) {
        QCoro::Task<bool> operation = (provider->*signIn)();
        co_await _finishSignIn(std::move(operation));
    }
}

QCoro::Task<void> LoginController::_finishSignIn(QCoro::Task<bool> operation)
{
    // Awaited into a local: this compiler mishandles a co_await inside an if condition.
    const bool signedIn = co_await succeeded(std::move(operation));
    // False also covers a controller destroyed during the wait, so the signal is emitted only from
    // a living object.
    if (signedIn) {
        emit navigationRequested(AuthDestination::signedIn);
    }
}
