/*
 * Takes a sign-up from the form through the age gate and the provider to the signed-in screen. The
 * e-mail flow adds field validation; the Google and Apple flows need only the gate. Once the
 * provider succeeds, all three run the same follow-up steps, with a check after each wait that the
 * controller still exists.
 */
#include "signup_controller.h"

#include <app/controllers/auth/signup_prompts.h>
#include <app/models/auth_form_rules.h>
#include <app/models/film/team_code.h>
#include <app/providers/auth_provider.h>
#include <app/services/firebase_service.h>

using namespace Qt::StringLiterals;

SignupController::SignupController(QPointer<AuthProvider> auth, QObject* parent)
    : AuthFormController(std::move(auth), u"SignupScreen"_s, u"Couldn't sign up: "_s, parent)
{
    addField(AuthField::email, &auth_form_rules::emailError);
    addField(AuthField::password, &auth_form_rules::newPasswordError);
    // The rule reads the password field when it runs, so it compares with the password as typed at
    // that validation, not at construction.
    addField(AuthField::confirmPassword, [this](const QString& value) {
        return auth_form_rules::confirmPasswordError(value, fieldText(AuthField::password));
    });
    // A code without an error gives no value, which becomes the empty string that a field rule
    // returns for a pass.
    addField(AuthField::teamCode,
             [](const QString& value) { return optionalTeamCodeError(value).value_or(QString()); });

    addFlowCommand(u"createAccount"_s, u"Create Account"_s, [this] { return signUpWithEmail(); },
                   WhileBusy::disabled);
    addFlowCommand(u"signUpWithGoogle"_s, u"Sign up with Google"_s, [this] { return signUpWithGoogle(); },
                   WhileBusy::disabled);
    addFlowCommand(u"signUpWithApple"_s, u"Sign up with Apple"_s, [this] { return signUpWithApple(); },
                   WhileBusy::disabled);
    addNavigationCommand(u"login"_s, u"Login"_s, AuthDestination::signIn);
}

void SignupController::setAgeConfirmed(bool confirmed)
{
    m_ageConfirmed = confirmed;
    if (confirmed) {
        _setShowsAgeError(false);
    }
}

std::optional<QString> SignupController::pendingTeamCode() const
{
    const QString code = normalizeTeamCode(fieldText(AuthField::teamCode));
    return isValidTeamCode(code) ? std::optional<QString>(code) : std::nullopt;
}

bool SignupController::_gatePassed()
{
    if (m_ageConfirmed) {
        return true;
    }
    _setShowsAgeError(true);
    return false;
}

void SignupController::_setShowsAgeError(bool shows)
{
    if (m_showsAgeError == shows) {
        return;
    }
    m_showsAgeError = shows;
    emit stateChanged();
}

QCoro::Task<void> SignupController::signUpWithEmail()
{
    // Both run, so the field messages and the age error show together.
    const bool formValid = validateFields();
    const bool gateValid = _gatePassed();
    if (!formValid || !gateValid) {
        co_return;
    }
    if (AuthProvider* provider = auth()) {
        QCoro::Task<bool> operation = provider->signUpWithEmail(email(), fieldText(AuthField::password));
        co_await _finishSignUp(std::move(operation));
    }
}

QCoro::Task<void> SignupController::signUpWithGoogle()
{
    // The provider's sign-in call serves for signing up too; what differs from the sign-in screen
    // is the gate before it and the steps after it.
    return _signUpThrough(&AuthProvider::signInWithGoogle);
}

QCoro::Task<void> SignupController::signUpWithApple()
{
    return _signUpThrough(&AuthProvider::signInWithApple);
}

QCoro::Task<void> SignupController::_signUpThrough(QCoro::Task<bool> (AuthProvider::*signIn)())
{
    if (!_gatePassed()) {
        co_return;
    }
    if (AuthProvider* provider = auth()) {
        QCoro::Task<bool> operation = (provider->*signIn)();
        co_await _finishSignUp(std::move(operation));
    }
}

QCoro::Task<void> SignupController::_finishSignUp(QCoro::Task<bool> operation)
{
    const bool signedUp = co_await succeeded(std::move(operation));
    if (signedUp) {
        co_await _afterAccountCreated();
    }
}

QCoro::Task<void> SignupController::_afterAccountCreated()
{
    // Taken before the first wait, since the controller can be destroyed during either wait below
    // and its members must not be touched then.
    QPointer<SignupController> self(this);
    if (AuthProvider* provider = auth()) {
        // Never fails: bounded by its own time-out, failures dropped.
        FirebaseService service(*provider->service().cloudApp());
        // The service is a local of this coroutine, so it lives until the wait is over.
        co_await service.recordAgeGateAcceptance();
    }
    if (!self) {
        co_return;
    }
    // Read only now, so the field's text after the recording decides whether the join-team page
    // opens.
    const std::optional<QString> code = pendingTeamCode();
    if (code && m_prompts != nullptr) {
        // Whatever the join-team screen answers, the sign-up goes on once it is closed.
        co_await m_prompts->joinTeam(*code);
        if (!self) {
            co_return;
        }
    }
    emit navigationRequested(AuthDestination::signedIn);
}
