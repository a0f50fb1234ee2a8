/*
 * Answers the sign-up, sign-in, refresh, sign-out and password-reset requests. answer() checks the
 * method, then that the services exist, then the client's limit, and only then looks at the route
 * name. AuthService decides about accounts and passwords, SessionService issues, renews and ends
 * sessions, and encodedGrant turns a grant into the JSON reply. Refusals leave as BackendError
 * exceptions.
 */
#include "team_auth_routes.h"

#include "auth_request_limits.h"

#include <platform/auth/auth_service.h>
#include <platform/backend_error.h>
#include <platform/postgres/session_service.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace server {

using platform::BackendError;
using platform::SessionService;

namespace {

// The field travels in the error's details, so a client can tell which input was refused; "body"
// and "method" are used for faults that belong to no single JSON field.
[[noreturn]] void refuseAuthField(const QString& field, const QString& message)
{
    throw BackendError(u"invalid-argument"_s, message, QVariantMap{{u"field"_s, field}});
}

// Valid JSON that is not an object, such as an array, is refused like a syntax error, so the
// callers can look up fields straight away.
QJsonObject authBody(const platform::HttpRequest& request)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        refuseAuthField(u"body"_s, u"The body must be a JSON object"_s);
    }
    return document.object();
}

// A text field that must be present and not empty.
QString requiredText(const QJsonObject& body, const QString& name)
{
    const QJsonValue value = body.value(name);
    if (!value.isString() || value.toString().isEmpty()) {
        refuseAuthField(name, u"%1: expected a text that is not empty"_s.arg(name));
    }
    return value.toString();
}

QByteArray encodedGrant(const SessionService::Grant& grant)
{
    // JSON numbers are doubles here, which hold whole milliseconds exactly up to 2^53, far beyond
    // present-day epoch times.
    const QJsonObject object{{u"uid"_s, grant.uid},
                             {u"accessToken"_s, grant.accessToken},
                             {u"accessExpiresMs"_s, double(grant.accessExpiresMs)},
                             {u"refreshToken"_s, grant.refreshToken}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

TeamAuthRoutes::TeamAuthRoutes(std::shared_ptr<platform::AuthService> auth,
                               std::shared_ptr<platform::SessionService> sessions,
                               std::shared_ptr<AuthRequestLimits> limits)
    : m_auth(std::move(auth)), m_sessions(std::move(sessions)), m_limits(std::move(limits))
{
}

// The request and the name are taken by value because the coroutine still needs them after it has
// been suspended, when a caller's references could be gone.
QCoro::Task<QByteArray> TeamAuthRoutes::answer(platform::HttpRequest request, QString name)
{
    if (request.method() != "POST") {
        refuseAuthField(u"method"_s, u"Use POST for /v1/auth/%1"_s.arg(name));
    }
    // Both services outlive this call even when the routes go meanwhile.
    const std::shared_ptr<platform::AuthService> auth = m_auth;
    const std::shared_ptr<SessionService> sessions = m_sessions;
    // Checked before the limits, so a server without sessions answers "unimplemented" without
    // counting the request.
    if (!auth || !sessions) {
        throw BackendError(u"unimplemented"_s, u"This server issues no sessions"_s);
    }
    const std::shared_ptr<AuthRequestLimits> limits = m_limits;
    // The client is counted before the body is parsed, so malformed bodies and unknown route names
    // use up its allowance too.
    if (limits) {
        limits->admitClient(request);
    }

    if (name == u"signUp"_s || name == u"signIn"_s) {
        const QJsonObject body = authBody(request);
        const QString email = requiredText(body, u"email"_s);
        const QString password = requiredText(body, u"password"_s);
        // The address is counted before the password is checked, so failed attempts count as much
        // as successful ones.
        if (limits) {
            limits->admitEmail(email);
        }
        platform::UserCredential credential;
        if (name == u"signUp"_s) {
            credential = co_await auth->createUserWithEmailAndPassword(email, password);
        } else {
            credential = co_await auth->signInWithEmailAndPassword(email, password);
        }
        // Sign-up and sign-in meet here: a new account gets its first session at once, with no
        // separate sign-in.
        const SessionService::Grant grant = co_await sessions->issue(credential.user.uid);
        co_return encodedGrant(grant);
    }
    if (name == u"sendPasswordReset"_s) {
        const QJsonObject body = authBody(request);
        const QString email = requiredText(body, u"email"_s);
        if (limits) {
            limits->admitEmail(email);
        }
        try {
            co_await auth->sendPasswordResetEmail(email);
        } catch (const BackendError& error) {
            // An address without a usable account is answered like one with it.
            if (error.code() != u"user-not-found"_s && error.code() != u"user-disabled"_s) {
                // Other failures still reach the client; only the two codes that would tell
                // something about the account are swallowed.
                throw;
            }
        }
        co_return QByteArray("{}");
    }
    if (name == u"refresh"_s) {
        const QJsonObject body = authBody(request);
        const SessionService::Grant grant = co_await sessions->refresh(requiredText(body, u"refreshToken"_s));
        co_return encodedGrant(grant);
    }
    if (name == u"signOut"_s) {
        const QByteArray field = request.header("Authorization");
        // "Bearer " is 7 characters long, so a field of 7 or fewer holds no token. The prefix is
        // matched with its exact case, and sliced(7) below relies on this check.
        if (!field.startsWith("Bearer ") || field.size() <= 7) {
            throw BackendError(u"unauthenticated"_s, u"Sign-out needs the session's bearer access token"_s,
                               QVariantMap{{u"field"_s, u"Authorization"_s}});
        }
        const SessionService::Verified verified = sessions->verify(QString::fromLatin1(field.sliced(7).trimmed()));
        // An expired token still names its session, which the client may end; a forged one may not.
        if (verified.status == SessionService::Verified::Status::Invalid) {
            throw BackendError(u"unauthenticated"_s, u"The access token is not one of this server's"_s,
                               QVariantMap{{u"field"_s, u"Authorization"_s}});
        }
        // Signing out twice with the same token is no error: the second call finds the session
        // ended, skips the work and gets the same empty object.
        if (verified.status != SessionService::Verified::Status::Ended) {
            co_await sessions->end(verified.sessionId);
        }
        co_return QByteArray("{}");
    }
    throw BackendError(u"not-found"_s, u"No such route: POST /v1/auth/%1"_s.arg(name),
                       QVariantMap{{u"field"_s, u"path"_s}});
}

} // namespace server
