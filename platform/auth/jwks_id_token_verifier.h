#pragma once

#include <platform/auth/id_token_verifier.h>

#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QStringList>
#include <QUrl>

namespace platform {

class Clock;

// Checks RS256-signed OpenID Connect ID tokens (Google's, Apple's) against the provider's
// published signing keys: signature, issuer, audience (one of the configured client
// identifiers), expiry and, when asked, the nonce. Keys are fetched from the provider's JWKS
// address and kept for an hour; an unknown key id triggers one fresh fetch.
class JwksIdTokenVerifier final : public IdTokenVerifier {
public:
    struct Config {
        QStringList issuers;
        // The client identifiers the tokens must be issued to. None: the provider is not
        // configured and every token is refused with "operation-not-allowed".
        QStringList audiences;
        QUrl jwksUrl;
    };

    static Config googleConfig(QStringList clientIds);
    static Config appleConfig(QStringList serviceIds);

    explicit JwksIdTokenVerifier(Config config, Clock* clock = nullptr);

    QCoro::Task<VerifiedIdentity> verify(QString idToken, QString expectedNonce) override;

private:
    QCoro::Task<void> fetchKeys();

    Config m_config;
    Clock* m_clock;
    QNetworkAccessManager m_network;
    QHash<QString, QJsonObject> m_keys; // by "kid"
    qint64 m_fetchedAtMs = -1;
};

} // namespace platform
