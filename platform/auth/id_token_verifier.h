#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace platform {

// Who an identity provider says a user is, once its ID token has been checked.
struct VerifiedIdentity {
    QString subject; // the provider's stable user id ("sub")
    QString email;
    bool emailVerified = false;
    QString displayName;
    QString photoUrl;
};

// Checks an ID token of one identity provider (Google or Apple) before the authentication service
// trusts it. Throws platform::BackendError "invalid-credential" for a token that fails any check
// (signature, issuer, audience, expiry, nonce), "operation-not-allowed" when the provider is not
// configured, "network-request-failed" when the provider's keys cannot be fetched.
class IdTokenVerifier {
public:
    virtual ~IdTokenVerifier() = default;

    // `expectedNonce` is empty when the token carries no nonce to check; otherwise the token's
    // "nonce" claim must equal it.
    virtual QCoro::Task<VerifiedIdentity> verify(QString idToken, QString expectedNonce) = 0;
};

} // namespace platform
