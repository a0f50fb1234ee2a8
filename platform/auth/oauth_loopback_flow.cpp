/*
 * Signs a user in through the system browser and a local HTTP listener. run() starts the listener,
 * opens the provider's page with the listener as redirect address, and suspends until the route
 * handler emits redirected() or the time runs out. Depending on exchangeCode, the result is either
 * the redirect's own parameters or the JSON of the token endpoint. Cancelling and timing out both
 * give nothing; other failures throw BackendError.
 */
#include "oauth_loopback_flow.h"

#include <platform/backend_error.h>
#include <platform/random_source.h>
#include <platform/server/loopback_http_server.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// Every 3 bytes become 4 characters, so 24 bytes give 32 characters and 48 give 64, which is
// within the 43 to 128 that PKCE allows for a verifier. The alphabet needs no escaping in a URL.
QString randomUrlText(int bytes)
{
    return QString::fromLatin1(
        RandomSource::system().bytes(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

const QByteArray kDonePage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Signed in</title></head>"
    "<body><p>You can close this window and go back to the app.</p></body></html>";

} // namespace

// The network manager is used only for the code exchange, so it may be null when exchangeCode is
// false.
QCoro::Task<std::optional<QJsonObject>> OAuthLoopbackFlow::run(Config config, QNetworkAccessManager* network)
{
    if (config.clientId.isEmpty()) {
        throw BackendError(u"operation-not-allowed"_s, u"No client identifier is configured for this sign-in."_s);
    }
    if (!config.openBrowser) {
        throw BackendError(u"internal-error"_s, u"No way to open the system browser was given."_s);
    }
    // Serves as the sender of redirected(). It is declared before the listener, whose handler
    // refers to it, and is therefore destroyed after it.
    OAuthLoopbackFlow flow;
    const QString state = randomUrlText(24);
    const QString verifier = randomUrlText(48);
    // Only this hash travels through the browser; the verifier itself goes straight to the token
    // endpoint, which can then tie the exchange to this request.
    const QString challenge = QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));

    LoopbackHttpServer listener;
    auto catchRedirect = [&flow, state](const HttpRequest& request, const QString&, HttpResponder responder) {
        // Providers that post the answer (response_mode "form_post") send it in the body.
        const QUrlQuery parameters =
            request.method() == "POST" ? QUrlQuery(QString::fromUtf8(request.body())) : request.query();
        // A request with another state gets a 400 and the wait goes on, so a stray request does
        // not end the sign-in.
        if (parameters.queryItemValue(u"state"_s) != state) {
            responder.send(400);
            return;
        }
        // The page is sent before the signal, because the coroutine woken by the signal stops the
        // listener.
        responder.send(200, kDonePage, {{"Content-Type", "text/html; charset=utf-8"}});
        emit flow.redirected(parameters);
    };
    listener.addRoute(u"/"_s, std::move(catchRedirect));
    QString listenError;
    if (!listener.start(0, &listenError)) {
        throw BackendError(u"internal-error"_s, listenError);
    }
    // Read after the start, once the listener has its address. The exchange below must repeat
    // exactly this text, as OAuth requires both to match.
    const QString redirectUri = listener.baseUrl().toString() + u"/"_s;

    QUrl authorization = config.authorizationUrl;
    QUrlQuery query = config.extraParameters;
    query.addQueryItem(u"response_type"_s, config.exchangeCode ? u"code"_s : u"code id_token"_s);
    query.addQueryItem(u"client_id"_s, config.clientId);
    query.addQueryItem(u"redirect_uri"_s, redirectUri);
    query.addQueryItem(u"scope"_s, config.scopes.join(u' '));
    query.addQueryItem(u"state"_s, state);
    query.addQueryItem(u"code_challenge"_s, challenge);
    query.addQueryItem(u"code_challenge_method"_s, u"S256"_s);
    // Replaces any query that authorizationUrl already had; additions belong in extraParameters.
    authorization.setQuery(query);
    if (!config.openBrowser(authorization)) {
        throw BackendError(u"internal-error"_s, u"The system browser could not be opened."_s);
    }

    const std::optional<QUrlQuery> answer =
        co_await qCoro(&flow, &OAuthLoopbackFlow::redirected, std::chrono::milliseconds(config.timeoutMs));
    listener.stop();
    if (!answer) {
        co_return std::nullopt;
    }
    // The first two codes mean that the user declined, the second being Apple's spelling, and
    // count as cancelling. Any other code is a failure.
    const QString error = answer->queryItemValue(u"error"_s);
    if (error == u"access_denied"_s || error == u"user_cancelled_authorize"_s) {
        co_return std::nullopt;
    }
    if (!error.isEmpty()) {
        throw BackendError(u"internal-error"_s, u"The sign-in failed: "_s + error);
    }
    const QString code = answer->queryItemValue(u"code"_s, QUrl::FullyDecoded);
    if (!config.exchangeCode) {
        QJsonObject parameters;
        // Values stay strings, so nested JSON such as Apple's "user" is left for the caller to
        // parse. A repeated key keeps its last value.
        for (const auto& [key, value] : answer->queryItems(QUrl::FullyDecoded)) {
            parameters.insert(key, value);
        }
        co_return parameters;
    }
    if (code.isEmpty()) {
        throw BackendError(u"invalid-credential"_s, u"The provider answered without an authorization code."_s);
    }

    QUrlQuery form;
    form.addQueryItem(u"grant_type"_s, u"authorization_code"_s);
    form.addQueryItem(u"code"_s, code);
    form.addQueryItem(u"redirect_uri"_s, redirectUri);
    form.addQueryItem(u"client_id"_s, config.clientId);
    form.addQueryItem(u"code_verifier"_s, verifier);
    if (!config.clientSecret.isEmpty()) {
        form.addQueryItem(u"client_secret"_s, config.clientSecret);
    }
    QNetworkRequest request(config.tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/x-www-form-urlencoded"_s);
    request.setTransferTimeout(30000);
    const QByteArray body = form.toString(QUrl::FullyEncoded).toUtf8();
    QNetworkReply* reply = co_await network->post(request, body);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Parsed before the status is looked at, since a refusal usually carries its reason as "error"
    // in the body.
    const QJsonObject tokens = QJsonDocument::fromJson(reply->readAll()).object();
    // Without an HTTP response the attribute is unset and reads as 0, which separates a network
    // failure from a refusal such as 400.
    if (status == 0) {
        throw BackendError(u"network-request-failed"_s, u"The token request failed: "_s + reply->errorString());
    }
    // A 200 whose body is not a JSON object, or is an empty one, is treated as a refusal too.
    if (status != 200 || tokens.isEmpty()) {
        const QString reason = tokens.value(u"error"_s).toString();
        throw BackendError(u"invalid-credential"_s,
                           u"The provider refused the sign-in"_s + (reason.isEmpty() ? QString() : u": "_s + reason));
    }
    co_return tokens;
}

} // namespace platform
