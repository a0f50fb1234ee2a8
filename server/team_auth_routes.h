#pragma once

#include <platform/server/http_request.h>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace platform {
class AuthService;
class SessionService;
} // namespace platform

namespace server {

class AuthRequestLimits;

// The protocol's sessions, under "/v1/auth/", JSON in and out:
//   POST signUp   {"email", "password"}  → a grant; creates a password account
//   POST signIn   {"email", "password"}  → a grant
//   POST refresh  {"refreshToken"}       → a new grant; the presented token is used up, and
//                                          presenting a used one again ends its session
//   POST signOut  (the bearer access token of the session to end) → {}
//   POST sendPasswordReset {"email"}     → {}; mails a link to the reset page. The answer is the
//                                          same whether or not the address has an account (or
//                                          its account is disabled), so that nobody learns which
//                                          addresses have one
// A grant is {"uid", "accessToken", "accessExpiresMs", "refreshToken"}. Failures are the
// authentication service's codes ("wrong-password", "email-already-in-use", ...); a missing or
// mistyped field fails "invalid-argument" naming it. Passwords and tokens are never logged.
// With limits, every request counts against its client address and every request naming an
// e-mail address against that address too; beyond either, "too-many-requests" (AuthRequestLimits).
class TeamAuthRoutes {
public:
    TeamAuthRoutes(std::shared_ptr<platform::AuthService> auth, std::shared_ptr<platform::SessionService> sessions,
                   std::shared_ptr<AuthRequestLimits> limits = nullptr);

    // Answers the route `name` (what follows "/v1/auth/"); throws BackendError.
    QCoro::Task<QByteArray> answer(platform::HttpRequest request, QString name);

private:
    std::shared_ptr<platform::AuthService> m_auth;
    std::shared_ptr<platform::SessionService> m_sessions;
    std::shared_ptr<AuthRequestLimits> m_limits;
};

} // namespace server
