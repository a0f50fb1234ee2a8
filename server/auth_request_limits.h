#pragma once

#include "auth_rate_limit.h"
#include "server_config.h"

#include <QString>

namespace platform {
class Clock;
class HttpRequest;
} // namespace platform

namespace server {

// The limits on the sign-in routes and the password-reset page: requests per client address (an
// IPv6 client by its /64, which one machine usually holds whole) and per e-mail address, each in
// a window (ServerConfig::AuthRateLimit). A request beyond either fails "too-many-requests", the
// authentication service's code for too many attempts, with details.retryAfterSeconds. Used on
// the server's handler thread.
class AuthRequestLimits {
public:
    AuthRequestLimits(const platform::Clock& clock, const ServerConfig::AuthRateLimit& limits);

    // Counts a request from the request's client address, or throws BackendError.
    void admitClient(const platform::HttpRequest& request);
    // The same, without throwing: false when the client has used up its window.
    bool admitsClient(const platform::HttpRequest& request);
    // Counts a request naming `email`, or throws BackendError.
    void admitEmail(const QString& email);

    // The key a client address is counted under.
    static QString clientKey(const platform::HttpRequest& request);

private:
    AuthRateLimit m_byClient;
    AuthRateLimit m_byEmail;
};

} // namespace server
