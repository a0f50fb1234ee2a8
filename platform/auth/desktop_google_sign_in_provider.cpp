#include "desktop_google_sign_in_provider.h"

#include <platform/auth/oauth_loopback_flow.h>
#include <platform/backend_error.h>

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// The claims of an ID token, read without checking it: only to show who is signing in. The
// authentication service checks the token before anything trusts it.
QJsonObject unverifiedClaims(const QString& idToken)
{
    const QList<QByteArray> parts = idToken.toLatin1().split('.');
    if (parts.size() != 3) {
        return {};
    }
    const auto payload = QByteArray::fromBase64Encoding(parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return payload ? QJsonDocument::fromJson(*payload).object() : QJsonObject();
}

} // namespace

QCoro::Task<std::optional<GoogleAccount>> DesktopGoogleSignInProvider::signIn()
{
    if (m_config.clientId.isEmpty()) {
        throw BackendError(u"operation-not-allowed"_s,
                           u"Google sign-in is not set up: no Google client identifier is configured."_s);
    }
    OAuthLoopbackFlow::Config flow;
    flow.authorizationUrl = m_config.authorizationUrl;
    flow.tokenUrl = m_config.tokenUrl;
    flow.clientId = m_config.clientId;
    flow.clientSecret = m_config.clientSecret;
    flow.scopes = {u"openid"_s, u"email"_s};
    flow.extraParameters.addQueryItem(u"prompt"_s, u"select_account"_s);
    flow.openBrowser = m_config.openBrowser;
    const std::optional<QJsonObject> tokens = co_await OAuthLoopbackFlow::run(std::move(flow), &m_network);
    if (!tokens) {
        co_return std::nullopt;
    }
    GoogleAccount account;
    account.idToken = tokens->value(u"id_token"_s).toString();
    account.accessToken = tokens->value(u"access_token"_s).toString();
    const QJsonObject claims = unverifiedClaims(account.idToken);
    account.email = claims.value(u"email"_s).toString();
    account.displayName = claims.value(u"name"_s).toString();
    account.photoUrl = claims.value(u"picture"_s).toString();
    co_return account;
}

QCoro::Task<void> DesktopGoogleSignInProvider::signOut()
{
    // Nothing is kept between sign-ins: the next one asks the browser again.
    co_return;
}

} // namespace platform
