#pragma once

#include <platform/auth/google_sign_in_provider.h>

#include <QNetworkAccessManager>
#include <QUrl>

#include <functional>

namespace platform {

// Google sign-in on the desktop: the OAuth 2.0 authorization-code flow with PKCE in the system
// browser and a loopback redirect. Configured by the deployment's client identifiers; with none,
// signIn() fails at once with "operation-not-allowed" and opens nothing.
class DesktopGoogleSignInProvider final : public GoogleSignInProvider {
public:
    struct Config {
        QString clientId;     // the installed-app OAuth client
        QString clientSecret; // Google issues one to installed apps; it is not confidential
        std::function<bool(const QUrl&)> openBrowser;
        QUrl authorizationUrl = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
        QUrl tokenUrl = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    };

    explicit DesktopGoogleSignInProvider(Config config) : m_config(std::move(config)) {}

    bool isConfigured() const override { return !m_config.clientId.isEmpty(); }
    QCoro::Task<std::optional<GoogleAccount>> signIn() override;
    QCoro::Task<void> signOut() override;

private:
    Config m_config;
    QNetworkAccessManager m_network;
};

} // namespace platform
