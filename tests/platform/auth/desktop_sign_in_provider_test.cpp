/*
 * Runs the desktop Google and Apple sign-in providers with no real browser and no remote service.
 * A provider hands its authorization address to an opener callback; FakeBrowser answers by
 * requesting the redirect address found in it, and a loopback server plays the token endpoint. The
 * outcomes come back through outcomeOf and errorCodeOf, which run the event loop, so the fake's
 * timer and its request are served while the test waits. The cases are a missing client
 * identifier, a full code exchange with PKCE, and a sign-in the user refused.
 */
#include <platform/auth/desktop_apple_sign_in_provider.h>
#include <platform/auth/desktop_google_sign_in_provider.h>
#include <platform/server/loopback_http_server.h>

#include <tests/platform/auth/backend_outcome.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::DesktopAppleSignInProvider;
using platform::DesktopGoogleSignInProvider;
using testing_support::errorCodeOf;
using testing_support::outcomeOf;

namespace {

// Plays the system browser and the provider's pages: reads the authorization request and sends
// the user back to the redirect address with `answer` added (and the request's state).
class FakeBrowser {
public:
    explicit FakeBrowser(QUrlQuery answer) : m_answer(std::move(answer)) {}

    std::function<bool(const QUrl&)> opener()
    {
        // The callback keeps a pointer to this object, so the FakeBrowser must live as long as a
        // provider may call it.
        return [this](const QUrl& url) {
            opened = url;
            const QUrlQuery request(url);
            QUrl back(request.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded));
            QUrlQuery query = m_answer;
            // The state is known only once a sign-in has built its address, so it is copied from
            // the request here instead of being part of the constructor's answer.
            query.addQueryItem(u"state"_s, request.queryItemValue(u"state"_s, QUrl::FullyDecoded));
            back.setQuery(query);
            // The redirect is requested from the event loop, after the opener has returned, as a
            // separate browser would do it. With m_network as the timer's context, a redirect
            // still waiting is dropped when this object goes.
            QTimer::singleShot(0, &m_network, [this, back] { m_network.get(QNetworkRequest(back)); });
            return true;
        };
    }

    QUrl opened;

private:
    QUrlQuery m_answer;
    QNetworkAccessManager m_network;
};

// Joins header, payload and signature with dots, the first two as unpadded base64url. The
// signature is the fixed text "sig", so the token suits only code that reads the claims without
// checking who signed them.
QString jwtWithClaims(const QJsonObject& claims)
{
    const auto part = [](const QByteArray& bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part("{\"alg\":\"RS256\"}") + '.' + part(QJsonDocument(claims).toJson()) + ".sig");
}

} // namespace

TEST(DesktopSignInProviders, WithoutAClientIdentifierTheyFailAtOnceAndOpenNothing)
{
    bool opened = false;
    // The assignment is also the return value: the callback records the call and reports success.
    auto open = [&opened](const QUrl&) { return opened = true; };
    DesktopGoogleSignInProvider google({{}, {}, open});
    EXPECT_EQ(errorCodeOf(google.signIn()), u"operation-not-allowed"_s);
    DesktopAppleSignInProvider apple({{}, open});
    EXPECT_EQ(errorCodeOf(apple.requestCredential(u"abc"_s)), u"operation-not-allowed"_s);
    EXPECT_FALSE(opened);
}

TEST(DesktopSignInProviders, GoogleExchangesTheCodeWithPkceAndAnswersTheTokens)
{
    // The provider's token endpoint: it checks the PKCE verifier against the challenge it saw.
    platform::LoopbackHttpServer provider;
    QString challengeSeen;
    const QString idToken = jwtWithClaims({{u"email"_s, u"pat@example.com"_s}, {u"name"_s, u"Pat"_s}});
    // Locals are captured by reference: challengeSeen is still empty when the route is added, and
    // the opener fills it in before the code comes back.
    provider.addRoute(u"/token/"_s, [&](const platform::HttpRequest& request, const QString&, platform::HttpResponder r) {
        const QUrlQuery form(QString::fromUtf8(request.body()));
        const QByteArray verifier = form.queryItemValue(u"code_verifier"_s).toLatin1();
        // The S256 challenge is the SHA-256 of the verifier's text as unpadded base64url: 32 bytes
        // become 43 characters. One "=" left at the end would make the comparison fail.
        const QString derived = QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                                        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        if (form.queryItemValue(u"code"_s) != u"the-code"_s || derived != challengeSeen) {
            r.send(400, QJsonDocument(QJsonObject{{u"error"_s, u"invalid_grant"_s}}).toJson(),
                   {{"Content-Type", "application/json"}});
            return;
        }
        r.send(200, QJsonDocument(QJsonObject{{u"id_token"_s, idToken}, {u"access_token"_s, u"at-1"_s}}).toJson(),
               {{"Content-Type", "application/json"}});
    });
    ASSERT_TRUE(provider.start());

    FakeBrowser browser(QUrlQuery(u"code=the-code"_s));
    auto open = browser.opener();
    DesktopGoogleSignInProvider google({u"client-1"_s, {},
                                        [&](const QUrl& url) {
                                            challengeSeen = QUrlQuery(url).queryItemValue(u"code_challenge"_s);
                                            return open(url);
                                        },
                                        provider.baseUrl().resolved(QUrl(u"/authorize"_s)),
                                        provider.baseUrl().resolved(QUrl(u"/token/"_s))});
    const auto account = outcomeOf(google.signIn());
    ASSERT_TRUE(account.value) << account.errorCode.toStdString();
    // There are two layers: the outer value is set when the call did not throw, the inner one when
    // the user finished the sign-in.
    ASSERT_TRUE(*account.value);
    EXPECT_EQ((*account.value)->idToken, idToken);
    EXPECT_EQ((*account.value)->accessToken, u"at-1"_s);
    EXPECT_EQ((*account.value)->email, u"pat@example.com"_s);

    const QUrlQuery request(browser.opened);
    EXPECT_EQ(request.queryItemValue(u"code_challenge_method"_s), u"S256"_s);
    EXPECT_EQ(request.queryItemValue(u"client_id"_s), u"client-1"_s);
    EXPECT_TRUE(request.queryItemValue(u"redirect_uri"_s, QUrl::FullyDecoded).startsWith(u"http://127.0.0.1:"_s));
}

TEST(DesktopSignInProviders, ACancelledSignInAnswersNothing)
{
    FakeBrowser browser(QUrlQuery(u"error=access_denied"_s));
    DesktopGoogleSignInProvider google({u"client-1"_s, {}, browser.opener()});
    const auto account = outcomeOf(google.signIn());
    ASSERT_TRUE(account.value) << account.errorCode.toStdString();
    // A refusal by the user is a successful call with an empty inner value, not an error code.
    EXPECT_FALSE(*account.value);
}
