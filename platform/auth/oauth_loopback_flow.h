#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace platform {

// The OAuth 2.0 authorization-code flow of a desktop app (RFC 8252): the authorization page opens
// in the system browser, the browser comes back to a one-off listener on 127.0.0.1, and the code
// is exchanged for tokens with PKCE (S256), so no secret has to live in the app. The "state" value
// ties the answer to this request. (Qt 6.4's NetworkAuth has no PKCE, hence this small flow.)
class OAuthLoopbackFlow : public QObject {
    Q_OBJECT

public:
    struct Config {
        QUrl authorizationUrl;
        QUrl tokenUrl;
        QString clientId;
        QString clientSecret; // only for providers that demand one of installed apps
        QStringList scopes;
        QUrlQuery extraParameters; // added to the authorization request
        // False: the tokens come with the redirect itself (response_type "code id_token").
        bool exchangeCode = true;
        // Opens an address in the system browser; false when it could not.
        std::function<bool(const QUrl&)> openBrowser;
        int timeoutMs = 5 * 60 * 1000;
    };

    // The token answer (or, without an exchange, the redirect's parameters) as a JSON object;
    // nothing when the user cancelled or did not finish in time. Throws platform::BackendError
    // with "internal-error" when the flow cannot start, "network-request-failed" when the token
    // request fails, "invalid-credential" when the provider refuses the code.
    static QCoro::Task<std::optional<QJsonObject>> run(Config config, QNetworkAccessManager* network);

signals:
    void redirected(const QUrlQuery& parameters);

private:
    OAuthLoopbackFlow() = default;
};

} // namespace platform
