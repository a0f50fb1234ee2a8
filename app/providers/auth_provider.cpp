/*
 * Keeps the signed-in user, the busy flag and the last error text, and signals listeners as they
 * change. User and status arrive together through the subscription made in the constructor, while
 * the operations wrap a service call in a closure and pass it to _run, which handles busy state,
 * failure and notification. refreshUser() and signOut() stand outside _run and treat failures in
 * their own way. The provider can be destroyed while a call is suspended, so code that resumes
 * checks a QPointer before it touches members.
 */
#include "auth_provider.h"

#include <app/services/cloud_error_text.h>

#include <platform/backend_error.h>
#include <platform/log.h>

#include <QHash>
#include <QPointer>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Whether a service call answered something: a value, or completion for calls that answer nothing.
template <typename T>
QCoro::Task<bool> answered(QCoro::Task<std::optional<T>> call)
{
    // An empty optional becomes a plain false, not a failure, so the bracket shows no text for it.
    const std::optional<T> result = co_await std::move(call);
    co_return result.has_value();
}

QCoro::Task<bool> answered(QCoro::Task<void> call)
{
    // Completion alone counts as success; a failure leaves here as an exception and reaches _run's
    // handler.
    co_await std::move(call);
    co_return true;
}

// A call that cannot start: it fails with the user-facing text.
QCoro::Task<bool> failWithText(QString text)
{
    // The co_return below is never reached, but it makes this function a coroutine, so the
    // exception is stored in the task and thrown to whoever awaits it.
    throw std::runtime_error(text.toStdString());
    co_return false;
}

} // namespace

AuthProvider::AuthProvider(std::unique_ptr<FirebaseService> service, QObject* parent)
    : QObject(parent), m_service(std::move(service))
{
    _init();
}

AuthProvider::~AuthProvider() = default;

void AuthProvider::_init()
{
    m_authSubscription = m_service->authStateChanges(
        this, [this](const std::optional<platform::AuthUser>& user) { _onAuthStateChanged(user); });
}

void AuthProvider::dispose()
{
    // User and status keep the values of the last event after this.
    m_authSubscription.cancel();
}

void AuthProvider::_onAuthStateChanged(const std::optional<platform::AuthUser>& user)
{
    // User and status are both set before the notification, so a listener never sees the new user
    // with the old status.
    m_user = user;
    if (!user) {
        m_status = AuthStatus::unauthenticated;
    } else if (user->isAnonymous) {
        m_status = AuthStatus::authenticatedAnonymously;
    } else {
        m_status = AuthStatus::authenticated;
    }
    _notify();
}

void AuthProvider::_notify()
{
    emit changed();
}

void AuthProvider::_setLoading(bool loading)
{
    m_isLoading = loading;
    _notify();
}

void AuthProvider::_setError(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    _notify();
}

void AuthProvider::clearError()
{
    // Notifies even when there was no text to clear.
    _setError(std::nullopt);
}

// ---- Getters ----

std::optional<QString> AuthProvider::userId() const
{
    return m_user ? std::optional<QString>(m_user->uid) : std::nullopt;
}

std::optional<QString> AuthProvider::email() const
{
    return m_user ? std::optional<QString>(m_user->email) : std::nullopt;
}

std::optional<QString> AuthProvider::displayName() const
{
    return m_user ? std::optional<QString>(m_user->displayName) : std::nullopt;
}

std::optional<QString> AuthProvider::photoURL() const
{
    return m_user ? std::optional<QString>(m_user->photoUrl) : std::nullopt;
}

bool AuthProvider::isAnonymous() const
{
    return m_user && m_user->isAnonymous;
}

QString AuthProvider::authProviderType() const
{
    if (!m_user) {
        return u"none"_s;
    }
    // Tested before the provider list, so a guest is "anonymous" whatever the list holds.
    if (m_user->isAnonymous) {
        return u"anonymous"_s;
    }
    // The order of the user's own list decides, not the order of the tests below: "password"
    // followed by "google.com" gives "email".
    for (const QString& providerId : m_user->providerIds) {
        if (providerId == "google.com"_L1) {
            return u"google"_s;
        }
        if (providerId == "apple.com"_L1) {
            return u"apple"_s;
        }
        if (providerId == "password"_L1) {
            return u"email"_s;
        }
    }
    return u"unknown"_s;
}

// ---- Errors ----

QString AuthProvider::_getErrorMessage(const QString& code)
{
    static const QHash<QString, QString> texts = {
        {u"user-not-found"_s, u"No account found with this email."_s},
        {u"wrong-password"_s, u"Incorrect password."_s},
        {u"invalid-email"_s, u"Please enter a valid email address."_s},
        {u"user-disabled"_s, u"This account has been disabled."_s},
        {u"email-already-in-use"_s, u"An account already exists with this email."_s},
        {u"weak-password"_s, u"Password is too weak. Use at least 6 characters."_s},
        {u"operation-not-allowed"_s, u"This sign-in method is not enabled."_s},
        {u"too-many-requests"_s, u"Too many attempts. Please try again later."_s},
        {u"invalid-credential"_s, u"Invalid email or password."_s},
    };
    // Codes outside the table get the general text, so an authentication error always has
    // something to show.
    return texts.value(code, u"An error occurred. Please try again."_s);
}

std::optional<QString> AuthProvider::_failureText(const std::exception& error, FailureText failureText)
{
    // Null for any other kind of exception, which is how the two authCode cases tell an
    // authentication error from the rest.
    const auto* authError = dynamic_cast<const platform::BackendError*>(&error);
    switch (failureText) {
    case FailureText::none:
        return std::nullopt;
    case FailureText::authCode:
        return authError ? std::optional<QString>(_getErrorMessage(authError->code())) : std::nullopt;
    case FailureText::authCodeOrReset:
        return authError ? _getErrorMessage(authError->code()) : u"Failed to send reset email. Please try again."_s;
    case FailureText::ownMessage: {
        QString text = cloud_error_text::messageOf(error);
        const qsizetype prefix = text.indexOf("Exception: "_L1);
        if (prefix >= 0) {
            // 11 is the length of "Exception: " with its space. Only the first occurrence goes,
            // wherever it stands: "Exception: No network" becomes "No network".
            text.remove(prefix, 11);
        }
        return text;
    }
    case FailureText::updateName:
        return u"Failed to update name. Please try again."_s;
    }
    return std::nullopt;
}

// ---- The operation bracket ----

QCoro::Task<bool> AuthProvider::_run(std::function<QCoro::Task<bool>()> call, FailureText failureText, AfterCall after)
{
    // Becomes null if the provider is destroyed during one of the awaits below; members may be
    // used after an await only while it is set.
    QPointer<AuthProvider> self(this);
    _setLoading(true);
    _setError(std::nullopt);
    bool answer = false;
    bool failed = false;
    std::optional<QString> failure;
    try {
        // Starting the call inside the try lets a failure thrown before its first suspension take
        // the same path as a later one.
        QCoro::Task<bool> running = call();
        answer = co_await std::move(running);
        // A reload that throws lands in the handler below too, so the operation then answers false
        // with its failure text.
        if (self && after == AfterCall::refreshUser) {
            if (m_user) {
                co_await m_service->reloadUser();
            }
            if (self) {
                // Read after the reload, and without waiting for an authentication-state event, so
                // the new display name is in place before busy goes off.
                m_user = m_service->currentUser();
            }
        }
    } catch (const std::exception& error) {
        // The failure is only recorded here, and _failureText is static, so nothing in this
        // handler needs the provider to be alive.
        failed = true;
        failure = _failureText(error, failureText);
    }
    if (!self) {
        co_return false;
    }
    if (failed) {
        // Without a text the message stays cleared, as the start of the bracket left it, and the
        // caller learns of the failure from the false alone.
        if (failure) {
            // The text is set before busy goes off, so a listener that reacts to the end of the
            // operation already finds it.
            _setError(std::move(failure));
        }
        _setLoading(false);
        co_return false;
    }
    _setLoading(false);
    if (after == AfterCall::refreshUser) {
        _notify();
    }
    co_return answer;
}

// ---- Operations ----

template <typename Result, typename... Args>
QCoro::Task<bool> AuthProvider::_call(QCoro::Task<Result> (FirebaseService::*method)(Args...), FailureText failureText,
                                      std::decay_t<Args>... args)
{
    // Args is deduced from the method pointer alone. std::decay_t keeps the passed values out of
    // the deduction and makes them copies, which the closure then owns.
    FirebaseService* service = m_service.get();
    // Made here and handed over by value: the call starts only inside the bracket.
    std::function<QCoro::Task<bool>()> call = [service, method, args...] { return answered((service->*method)(args...)); };
    // The closure moves into _run's coroutine frame, so the copied arguments live until the call
    // has ended.
    return _run(std::move(call), failureText);
}

QCoro::Task<bool> AuthProvider::signInWithEmail(QString email, QString password)
{
    return _call(&FirebaseService::signInWithEmail, FailureText::authCode, std::move(email), std::move(password));
}

QCoro::Task<bool> AuthProvider::signUpWithEmail(QString email, QString password)
{
    return _call(&FirebaseService::signUpWithEmail, FailureText::authCode, std::move(email), std::move(password));
}

QCoro::Task<bool> AuthProvider::signInWithGoogle()
{
    if (!m_service->isGoogleSignInConfigured()) {
        // Still passes through the bracket, so listeners see busy go on and off and receive the
        // text as with any failed sign-in.
        return _runNotSetUp(QString::fromUtf16(kGoogleNotSetUp));
    }
    return _call(&FirebaseService::signInWithGoogle, FailureText::ownMessage);
}

QCoro::Task<bool> AuthProvider::signInWithApple()
{
    if (!m_service->isAppleSignInConfigured()) {
        return _runNotSetUp(QString::fromUtf16(kAppleNotSetUp));
    }
    // A failure of the call itself shows no text here, whereas Google sign-in shows the failure's
    // own message.
    return _call(&FirebaseService::signInWithApple, FailureText::none);
}

QCoro::Task<bool> AuthProvider::_runNotSetUp(QString text)
{
    return _run([text] { return failWithText(text); }, FailureText::ownMessage);
}

QCoro::Task<bool> AuthProvider::continueAsGuest()
{
    return _call(&FirebaseService::signInAnonymously, FailureText::none);
}

QCoro::Task<bool> AuthProvider::linkWithEmail(QString email, QString password)
{
    // The check stands outside the bracket, so a refusal leaves an earlier error text in place.
    if (!isAnonymous()) {
        co_return false;
    }
    const bool answer =
        co_await _call(&FirebaseService::linkWithEmail, FailureText::authCode, std::move(email), std::move(password));
    co_return answer;
}

QCoro::Task<bool> AuthProvider::linkWithGoogle()
{
    // The guest check comes before the set-up check, so a user who is not a guest gets a silent
    // false and not the set-up text.
    if (!isAnonymous()) {
        co_return false;
    }
    if (!m_service->isGoogleSignInConfigured()) {
        const bool notSetUp = co_await _runNotSetUp(QString::fromUtf16(kGoogleNotSetUp));
        co_return notSetUp;
    }
    // Unlike signInWithGoogle(), a failed link shows no text; only the set-up case above does.
    const bool answer = co_await _call(&FirebaseService::linkWithGoogle, FailureText::none);
    co_return answer;
}

QCoro::Task<bool> AuthProvider::linkWithApple()
{
    if (!isAnonymous()) {
        co_return false;
    }
    if (!m_service->isAppleSignInConfigured()) {
        const bool notSetUp = co_await _runNotSetUp(QString::fromUtf16(kAppleNotSetUp));
        co_return notSetUp;
    }
    const bool answer = co_await _call(&FirebaseService::linkWithApple, FailureText::none);
    co_return answer;
}

QCoro::Task<bool> AuthProvider::sendPasswordReset(QString email)
{
    return _call(&FirebaseService::sendPasswordReset, FailureText::authCodeOrReset, std::move(email));
}

QCoro::Task<bool> AuthProvider::updateDisplayName(QString name)
{
    FirebaseService* service = m_service.get();
    // Built by hand because _call has no way to ask for the refresh after the call. The name is
    // captured by copy, since the closure outlives this function.
    std::function<QCoro::Task<bool>()> call = [service, name] { return answered(service->updateDisplayName(name)); };
    return _run(std::move(call), FailureText::updateName, AfterCall::refreshUser);
}

QCoro::Task<bool> AuthProvider::refreshUser()
{
    // Runs without the bracket: the busy flag and the error text stay untouched, and listeners
    // hear only of a successful read.
    QPointer<AuthProvider> self(this);
    try {
        co_await m_service->reloadUser();
    } catch (const std::exception& error) {
        platform::logLine(u"[AuthProvider] Reloading the user failed: "_s + cloud_error_text::loggable(error));
        co_return false;
    }
    if (!self) {
        co_return false;
    }
    // A change of user is the authentication-state events' to report.
    std::optional<platform::AuthUser> reloaded = m_service->currentUser();
    // The uid comparison catches a switch of account during the reload; storing the new user here
    // would pair it with the status of the old one.
    if (!reloaded || !m_user || reloaded->uid != m_user->uid) {
        co_return false;
    }
    m_user = std::move(reloaded);
    _notify();
    co_return true;
}

QCoro::Task<void> AuthProvider::signOut()
{
    QPointer<AuthProvider> self(this);
    _setLoading(true);
    std::exception_ptr failure;
    try {
        co_await m_service->signOut();
    } catch (...) {
        // Kept so that busy can go off first. The failure is rethrown below even if the provider
        // is gone by then.
        failure = std::current_exception();
    }
    if (self) {
        _setLoading(false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
