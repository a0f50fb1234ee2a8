/*
 * Runs Apple's web authorization through OAuthLoopbackFlow and turns the parameters of the
 * redirect into an AppleIdCredential. The flow is told not to exchange the code, so the identity
 * token and the code both come straight from the answer. A cancelled or timed-out flow gives
 * nothing.
 */
#include "desktop_apple_sign_in_provider.h"

#include <platform/auth/oauth_loopback_flow.h>
#include <platform/backend_error.h>

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace platform {

QCoro::Task<std::optional<AppleIdCredential>> DesktopAppleSignInProvider::requestCredential(QString hashedNonce)
{
    if (m_config.serviceId.isEmpty()) {
        throw BackendError(u"operation-not-allowed"_s,
                           u"Sign in with Apple is not set up: no Apple Services ID is configured."_s);
    }
    OAuthLoopbackFlow::Config flow;
    flow.authorizationUrl = m_config.authorizationUrl;
    flow.clientId = m_config.serviceId;
    flow.scopes = {u"name"_s, u"email"_s};
    // Apple requires form_post whenever the name or email scope is requested.
    flow.extraParameters.addQueryItem(u"response_mode"_s, u"form_post"_s);
    // Sent as the caller hashed it; the provider repeats it in the identity token's "nonce" claim.
    flow.extraParameters.addQueryItem(u"nonce"_s, hashedNonce);
    flow.exchangeCode = false;
    flow.openBrowser = m_config.openBrowser;
    // A local network manager is never used: the answer comes with the redirect.
    const std::optional<QJsonObject> answer = co_await OAuthLoopbackFlow::run(std::move(flow), nullptr);
    if (!answer) {
        co_return std::nullopt;
    }
    AppleIdCredential credential;
    credential.identityToken = answer->value(u"id_token"_s).toString();
    credential.authorizationCode = answer->value(u"code"_s).toString();
    // "user" comes with the first authorization only: {"name": {"firstName", "lastName"}, "email"}.
    const QJsonObject user = QJsonDocument::fromJson(answer->value(u"user"_s).toString().toUtf8()).object();
    // On later sign-ins "user" is missing and parses to an empty object, which leaves these three
    // fields empty.
    credential.email = user.value(u"email"_s).toString();
    credential.givenName = user.value(u"name"_s).toObject().value(u"firstName"_s).toString();
    credential.familyName = user.value(u"name"_s).toObject().value(u"lastName"_s).toString();
    co_return credential;
}

} // namespace platform
