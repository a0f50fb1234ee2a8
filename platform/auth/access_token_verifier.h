#pragma once

#include <platform/caller.h>

#include <QString>

#include <qcoro/qcorotask.h>

namespace platform {

// Tells who an access token stands for: the one thing a caller of the team server's protocol is
// trusted on. Whatever issues the tokens (the authentication service's sessions) implements it;
// the server asks it once per request, on the thread that serves its handlers.
class AccessTokenVerifier {
public:
    virtual ~AccessTokenVerifier() = default;

    // The caller the token was issued to. Fails BackendError "unauthenticated" when the token was
    // not issued here, was altered, has expired, or its session has ended; "unavailable" when it
    // cannot be checked now.
    virtual QCoro::Task<Caller> verify(QString token) = 0;
};

} // namespace platform
