#pragma once

#include <app/controllers/auth/auth_form_controller.h>

#include <QPointer>

#include <qcoro/qcorotask.h>

class AuthProvider;

// The sign-in screen without its widgets: the e-mail and password fields, and the sign-ins by
// e-mail and password, Google, Apple or as a guest. Every successful sign-in asks for the start
// screen of signed-in users (AuthDestination::signedIn), if the screen still exists then. It keeps
// no sign-in state of its own: busy flag and error text are AuthProvider's.
//
// Commands: "signIn", "signInWithGoogle", "signInWithApple", "continueAsGuest" (each disabled
// while busy); "forgotPassword" (the password-reset screen on top) and "signUp" (the sign-up
// screen in its place), which stay enabled; "dismissError".
class LoginController : public AuthFormController {
    Q_OBJECT
public:
    explicit LoginController(QPointer<AuthProvider> auth, QObject* parent = nullptr);

    // The flows, awaited by tests; the commands start them detached. The e-mail sign-in validates
    // the fields first and sends nothing when one fails.
    QCoro::Task<void> signInWithEmail();
    QCoro::Task<void> signInWithGoogle();
    QCoro::Task<void> signInWithApple();
    QCoro::Task<void> continueAsGuest();

private:
    // A sign-in that needs no field: Google, Apple or as a guest.
    QCoro::Task<void> _signInThrough(QCoro::Task<bool> (AuthProvider::*signIn)());
    QCoro::Task<void> _finishSignIn(QCoro::Task<bool> operation);
};
