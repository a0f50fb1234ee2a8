#pragma once

#include <app/controllers/auth/auth_form_controller.h>

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AuthProvider;
class SignupPrompts;

// The sign-up screen without its widgets: an account with e-mail and password (with its
// confirmation and an optional team code), or through Google or Apple, always behind the age gate
// ("I am 13 years of age or older"). After any successful sign-up it records the age-gate
// acceptance, asks the screen to open the join-team screen when the team-code field holds a valid
// code (and waits for it to close), then asks for the start screen of signed-in users
// (AuthDestination::signedIn). A screen closed in between skips the rest; the account stays.
//
// The age gate: a sign-up with the box unticked shows the age error and starts nothing (the
// e-mail sign-up still validates its fields, so that every message shows at once); ticking the
// box takes the error away, unticking does not bring it back.
//
// Commands: "createAccount", "signUpWithGoogle", "signUpWithApple" (each disabled while busy);
// "login" (the sign-in screen in its place); "dismissError".
class SignupController : public AuthFormController {
    Q_OBJECT
public:
    explicit SignupController(QPointer<AuthProvider> auth, QObject* parent = nullptr);

    // The screen's join-team page; the screen sets it before opening.
    void setPrompts(SignupPrompts* prompts) { m_prompts = prompts; }

    bool isAgeConfirmed() const { return m_ageConfirmed; }
    void setAgeConfirmed(bool confirmed);
    bool showsAgeError() const { return m_showsAgeError; }

    // The normalised team code when the field holds a valid one, else none.
    std::optional<QString> pendingTeamCode() const;

    // The flows, awaited by tests; the commands start them detached.
    QCoro::Task<void> signUpWithEmail();
    QCoro::Task<void> signUpWithGoogle();
    QCoro::Task<void> signUpWithApple();

private:
    // True when the box is ticked; otherwise shows the age error and answers false.
    bool _gatePassed();
    void _setShowsAgeError(bool shows);
    // A sign-up through Google or Apple: the age gate, then the provider's sign-in.
    QCoro::Task<void> _signUpThrough(QCoro::Task<bool> (AuthProvider::*signIn)());
    QCoro::Task<void> _finishSignUp(QCoro::Task<bool> operation);
    QCoro::Task<void> _afterAccountCreated();

    SignupPrompts* m_prompts = nullptr;
    bool m_ageConfirmed = false;
    bool m_showsAgeError = false;
};
