#pragma once

#include <platform/auth/apple_sign_in_provider.h>

#include <QUrl>

#include <functional>

namespace platform {

// Sign in with Apple on the desktop: Apple's web authorization in the system browser, answering
// with a form post (code and identity token) to a loopback redirect. Configured by the
// deployment's Services ID; with none, requestCredential() fails at once with
// "operation-not-allowed" and opens nothing. Apple only accepts redirect addresses registered for
// the Services ID.
class DesktopAppleSignInProvider final : public AppleSignInProvider {
public:
    struct Config {
        QString serviceId;
        std::function<bool(const QUrl&)> openBrowser;
        QUrl authorizationUrl = QUrl(QStringLiteral("https://appleid.apple.com/auth/authorize"));
    };

    explicit DesktopAppleSignInProvider(Config config) : m_config(std::move(config)) {}

    bool isConfigured() const override { return !m_config.serviceId.isEmpty(); }
    QCoro::Task<std::optional<AppleIdCredential>> requestCredential(QString hashedNonce) override;

private:
    Config m_config;
};

} // namespace platform
