#pragma once

#include <QString>

namespace platform {

// What a user proves their identity with: an e-mail and password, a Google sign-in (ID and access
// tokens) or an Apple ID credential (identity token and the raw nonce whose SHA-256 the token
// carries). Made by the static constructors.
struct AuthCredential {
    QString providerId; // "password", "google.com" or "apple.com"
    QString email;
    QString password;
    QString idToken;
    QString accessToken;
    QString rawNonce;

    static AuthCredential emailPassword(QString email, QString password)
    {
        return {QStringLiteral("password"), std::move(email), std::move(password), {}, {}, {}};
    }
    static AuthCredential google(QString idToken, QString accessToken)
    {
        return {QStringLiteral("google.com"), {}, {}, std::move(idToken), std::move(accessToken), {}};
    }
    static AuthCredential apple(QString identityToken, QString rawNonce)
    {
        return {QStringLiteral("apple.com"), {}, {}, std::move(identityToken), {}, std::move(rawNonce)};
    }
};

} // namespace platform
