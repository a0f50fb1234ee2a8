#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

// What an Apple ID authorization answers. The identity token is a secret: never log or show it.
// Names come only with the first authorization of the app.
struct AppleIdCredential {
    QString identityToken;
    QString authorizationCode;
    QString email;
    QString givenName;
    QString familyName;
};

// The Apple ID credential request (e-mail and full-name scopes). The authentication service does
// not trust what it answers: the identity token and the raw nonce go into an Apple credential that
// the service verifies.
class AppleSignInProvider {
public:
    virtual ~AppleSignInProvider() = default;

    // False when this computer has no client set up for it, so that a request could only fail.
    virtual bool isConfigured() const { return true; }

    // `hashedNonce` is the SHA-256 of the raw nonce as 64 lower-case hex digits; the identity token
    // carries it. Answers nothing when the user cancelled; throws platform::BackendError when the
    // request cannot run (not configured: "operation-not-allowed") or fails.
    virtual QCoro::Task<std::optional<AppleIdCredential>> requestCredential(QString hashedNonce) = 0;
};

} // namespace platform
