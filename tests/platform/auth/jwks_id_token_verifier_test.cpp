/*
 * Checks the ID token verifier against an identity provider made in the test. FakeIdentityProvider
 * generates an RSA key, serves its public half as a JWKS on a loopback server and signs claims
 * with the private half, so the tokens carry real signatures. One test starts from a token that
 * must pass and changes one thing at a time to get the refused ones; the other covers a missing
 * audience and a stopped server. Token times are set relative to the fake clock that the verifier
 * is also given.
 */
#include <platform/auth/jwks_id_token_verifier.h>
#include <tests/support/doubles/fake_clock.h>
#include <platform/server/loopback_http_server.h>

#include <tests/platform/auth/backend_outcome.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

using namespace Qt::StringLiterals;
using platform::JwksIdTokenVerifier;
using testing_support::outcomeOf;

namespace {

QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Gives a key number as big-endian bytes with no leading zeros, the form a JWK needs for "n" and
// "e" before base64url. The usual exponent 65537 gives the three bytes 01 00 01, which encode as
// "AQAB".
QByteArray bignumBytes(EVP_PKEY* key, const char* name)
{
    // Starting from null makes OpenSSL allocate the number, so it has to be freed here.
    BIGNUM* n = nullptr;
    EVP_PKEY_get_bn_param(key, name, &n);
    QByteArray out(BN_num_bytes(n), '\0');
    BN_bn2bin(n, reinterpret_cast<unsigned char*>(out.data()));
    BN_free(n);
    return out;
}

// A provider of ID tokens: an RSA key, its JWKS served on the loopback server, and signing.
class FakeIdentityProvider {
public:
    FakeIdentityProvider() : m_key(EVP_RSA_gen(2048), EVP_PKEY_free)
    {
        const QJsonObject jwk{{u"kty"_s, u"RSA"_s},
                              {u"kid"_s, u"key-1"_s},
                              {u"alg"_s, u"RS256"_s},
                              {u"n"_s, QString::fromLatin1(base64Url(bignumBytes(m_key.get(), OSSL_PKEY_PARAM_RSA_N)))},
                              {u"e"_s, QString::fromLatin1(base64Url(bignumBytes(m_key.get(), OSSL_PKEY_PARAM_RSA_E)))}};
        const QByteArray jwks = QJsonDocument(QJsonObject{{u"keys"_s, QJsonArray{jwk}}}).toJson();
        // The key set is copied into the handler, but the counter is reached through this, so the
        // object must stay where it is while the server runs.
        server.addRoute(u"/certs/"_s, [jwks, this](const platform::HttpRequest&, const QString&, platform::HttpResponder r) {
            ++fetches;
            r.send(200, jwks, {{"Content-Type", "application/json"}});
        });
        server.start();
    }

    // Makes an RS256 token. The kid goes only into the header and the same key signs whatever it
    // says, so another kid gives a correct signature under a name the JWKS does not list.
    QString sign(const QJsonObject& claims, const QString& kid = u"key-1"_s) const
    {
        const QByteArray header = base64Url(QJsonDocument(QJsonObject{{u"alg"_s, u"RS256"_s}, {u"kid"_s, kid}}).toJson(QJsonDocument::Compact));
        const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
        const QByteArray signedPart = header + '.' + payload;
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        size_t length = 0;
        EVP_DigestSignInit(digest.get(), nullptr, EVP_sha256(), nullptr, m_key.get());
        // With no output buffer this call only asks for the largest signature size, 256 bytes for
        // a 2048-bit key. The second call signs and sets length to the size really written, to
        // which the buffer is then cut.
        EVP_DigestSign(digest.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(signedPart.constData()),
                       static_cast<size_t>(signedPart.size()));
        QByteArray signature(static_cast<qsizetype>(length), '\0');
        EVP_DigestSign(digest.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(signedPart.constData()), static_cast<size_t>(signedPart.size()));
        signature.resize(static_cast<qsizetype>(length));
        return QString::fromLatin1(signedPart + '.' + base64Url(signature));
    }

    JwksIdTokenVerifier::Config config() const
    {
        // The address lies below the "/certs/" route, whose handler ignores the rest of the path.
        // It is built from the running server, so config() has to be called before the server is
        // stopped.
        return {{u"https://issuer.example"_s}, {u"client-1"_s}, server.baseUrl().resolved(QUrl(u"/certs/keys"_s))};
    }

    platform::LoopbackHttpServer server;
    int fetches = 0;

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key;
};

} // namespace

TEST(JwksIdTokenVerifier, AcceptsOnlyAGenuineCurrentTokenForThisClient)
{
    FakeIdentityProvider provider;
    platform::FakeClock clock;
    // The clock counts milliseconds, while "iat" and "exp" in a token are in seconds.
    const qint64 now = clock.nowMs() / 1000;
    JwksIdTokenVerifier verifier(provider.config(), &clock);
    const QJsonObject good{{u"iss"_s, u"https://issuer.example"_s}, {u"aud"_s, u"client-1"_s},
                           {u"sub"_s, u"1234"_s},  {u"email"_s, u"pat@example.com"_s},
                           {u"email_verified"_s, true}, {u"iat"_s, now}, {u"exp"_s, now + 3600},
                           {u"nonce"_s, u"abc"_s}};

    const auto accepted = outcomeOf(verifier.verify(provider.sign(good), u"abc"_s));
    ASSERT_TRUE(accepted.value) << accepted.errorCode.toStdString();
    EXPECT_EQ(accepted.value->subject, u"1234"_s);
    EXPECT_EQ(accepted.value->email, u"pat@example.com"_s);

    // Copies the good claims and replaces one, so that a refusal can be put down to that claim
    // alone.
    auto with = [&good](const QString& key, const QJsonValue& value) {
        QJsonObject claims = good;
        claims.insert(key, value);
        return claims;
    };
    const QString genuine = provider.sign(good);
    QString tampered = genuine;
    // Changes the fifth character of the payload and keeps the old signature. Choosing B when the
    // character is already A makes sure the text differs; this payload starts with "eyJhdWQi", so
    // its "d" becomes "A".
    tampered.replace(genuine.indexOf(u'.') + 5, 1, genuine.at(genuine.indexOf(u'.') + 5) == u'A' ? u"B"_s : u"A"_s);
    struct Case {
        const char* what;
        QString token;
        QString nonce;
    };
    // Apart from the tampered payload and "x.y", these tokens are correctly signed, so the
    // signature alone must not be enough to pass.
    const std::vector<Case> refused = {
        {"tampered payload", tampered, u"abc"_s},
        {"other audience", provider.sign(with(u"aud"_s, u"client-2"_s)), u"abc"_s},
        {"other issuer", provider.sign(with(u"iss"_s, u"https://evil.example"_s)), u"abc"_s},
        {"expired", provider.sign(with(u"exp"_s, now - 3600)), u"abc"_s},
        {"wrong nonce", genuine, u"abd"_s},
        {"unknown key", provider.sign(good, u"key-9"_s), u"abc"_s},
        {"not a token", u"x.y"_s, u"abc"_s},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(testing_support::errorCodeOf(verifier.verify(c.token, c.nonce)), u"invalid-credential"_s);
    }
    // An unverified address is not passed on.
    EXPECT_TRUE(outcomeOf(verifier.verify(provider.sign(with(u"email_verified"_s, false)), {})).value->email.isEmpty());
    // Keys are cached; only the unknown key id asked again.
    EXPECT_EQ(provider.fetches, 2);
}

TEST(JwksIdTokenVerifier, UnconfiguredOrUnreachableProviderFailsClearly)
{
    FakeIdentityProvider provider;
    platform::FakeClock clock;
    auto config = provider.config();
    config.audiences.clear();
    JwksIdTokenVerifier unconfigured(config, &clock);
    // "a.b.c" is no valid token either, yet the missing audience is what must be reported, not
    // invalid-credential.
    EXPECT_EQ(testing_support::errorCodeOf(unconfigured.verify(u"a.b.c"_s, {})), u"operation-not-allowed"_s);

    JwksIdTokenVerifier verifier(provider.config(), &clock);
    const QString token = provider.sign(QJsonObject{{u"iss"_s, u"https://issuer.example"_s}});
    // The verifier has not been asked for anything yet, so it has no earlier answer from this
    // server to fall back on. The token and the configuration were made while the server still
    // ran.
    provider.server.stop();
    EXPECT_EQ(testing_support::errorCodeOf(verifier.verify(token, {})), u"network-request-failed"_s);
}
