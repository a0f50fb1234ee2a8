#include "jwks_id_token_verifier.h"

#include <platform/backend_error.h>
#include <platform/clock.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

constexpr qint64 kKeyCacheMs = 60 * 60 * 1000;
constexpr qint64 kClockSkewSeconds = 60;
constexpr int kFetchTimeoutMs = 10000;

[[noreturn]] void refuse(const QString& reason)
{
    throw BackendError(u"invalid-credential"_s, u"The ID token was refused: "_s + reason);
}

struct BignumFree {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
struct ParamBuildFree {
    void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct PkeyContextFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct DigestContextFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

QByteArray fromBase64Url(const QByteArray& text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding
                                                                  | QByteArray::OmitTrailingEquals
                                                                  | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

std::unique_ptr<BIGNUM, BignumFree> bignum(const QByteArray& bigEndian)
{
    return std::unique_ptr<BIGNUM, BignumFree>(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(bigEndian.constData()), static_cast<int>(bigEndian.size()), nullptr));
}

// True when `signature` is a valid RS256 signature of `signedPart` under the JWK's RSA key.
bool rs256Valid(const QJsonObject& jwk, const QByteArray& signedPart, const QByteArray& signature)
{
    if (jwk.value(u"kty"_s).toString() != u"RSA"_s) {
        return false;
    }
    auto modulus = bignum(fromBase64Url(jwk.value(u"n"_s).toString().toLatin1()));
    auto exponent = bignum(fromBase64Url(jwk.value(u"e"_s).toString().toLatin1()));
    std::unique_ptr<OSSL_PARAM_BLD, ParamBuildFree> build(OSSL_PARAM_BLD_new());
    if (!modulus || !exponent || !build || BN_is_zero(modulus.get()) || BN_is_zero(exponent.get())
        || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) != 1
        || OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get()) != 1) {
        return false;
    }
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(build.get()));
    std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree> context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* rawKey = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1
        || EVP_PKEY_fromdata(context.get(), &rawKey, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, PkeyFree> key(rawKey);
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> digest(EVP_MD_CTX_new());
    return digest && EVP_DigestVerifyInit(digest.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1
           && EVP_DigestVerify(digest.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                               static_cast<size_t>(signature.size()),
                               reinterpret_cast<const unsigned char*>(signedPart.constData()),
                               static_cast<size_t>(signedPart.size()))
                  == 1;
}

QJsonObject jsonPart(const QByteArray& encoded)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(fromBase64Url(encoded), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        refuse(u"malformed"_s);
    }
    return document.object();
}

bool claimIsTrue(const QJsonValue& value)
{
    // Apple writes booleans as text.
    return value.toBool(false) || value.toString() == u"true"_s;
}

} // namespace

JwksIdTokenVerifier::Config JwksIdTokenVerifier::googleConfig(QStringList clientIds)
{
    return {{u"https://accounts.google.com"_s, u"accounts.google.com"_s},
            std::move(clientIds),
            QUrl(u"https://www.googleapis.com/oauth2/v3/certs"_s)};
}

JwksIdTokenVerifier::Config JwksIdTokenVerifier::appleConfig(QStringList serviceIds)
{
    return {{u"https://appleid.apple.com"_s}, std::move(serviceIds), QUrl(u"https://appleid.apple.com/auth/keys"_s)};
}

JwksIdTokenVerifier::JwksIdTokenVerifier(Config config, Clock* clock)
    : m_config(std::move(config)), m_clock(clock != nullptr ? clock : &Clock::system())
{
    m_config.audiences.removeAll(QString());
}

QCoro::Task<void> JwksIdTokenVerifier::fetchKeys()
{
    QNetworkRequest request(m_config.jwksUrl);
    request.setTransferTimeout(kFetchTimeoutMs);
    QNetworkReply* reply = co_await m_network.get(request);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });
    if (reply->error() != QNetworkReply::NoError) {
        throw BackendError(u"network-request-failed"_s, u"Cannot fetch the provider's signing keys: "_s + reply->errorString());
    }
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    QHash<QString, QJsonObject> keys;
    for (const QJsonValue& key : document.object().value(u"keys"_s).toArray()) {
        const QJsonObject jwk = key.toObject();
        if (!jwk.value(u"kid"_s).toString().isEmpty()) {
            keys.insert(jwk.value(u"kid"_s).toString(), jwk);
        }
    }
    if (keys.isEmpty()) {
        throw BackendError(u"network-request-failed"_s, u"The provider published no signing keys."_s);
    }
    m_keys = keys;
    m_fetchedAtMs = m_clock->monotonicMs();
}

QCoro::Task<VerifiedIdentity> JwksIdTokenVerifier::verify(QString idToken, QString expectedNonce)
{
    if (m_config.audiences.isEmpty()) {
        throw BackendError(u"operation-not-allowed"_s, u"This sign-in provider has no client identifier configured."_s);
    }
    const QList<QByteArray> parts = idToken.toLatin1().split('.');
    if (parts.size() != 3) {
        refuse(u"malformed"_s);
    }
    const QJsonObject header = jsonPart(parts[0]);
    const QJsonObject claims = jsonPart(parts[1]);
    if (header.value(u"alg"_s).toString() != u"RS256"_s) {
        refuse(u"unsupported algorithm"_s);
    }
    const QString kid = header.value(u"kid"_s).toString();
    const bool stale = m_fetchedAtMs < 0 || m_clock->monotonicMs() - m_fetchedAtMs > kKeyCacheMs;
    if (stale || !m_keys.contains(kid)) {
        co_await fetchKeys();
    }
    const auto key = m_keys.constFind(kid);
    if (key == m_keys.constEnd()) {
        refuse(u"unknown signing key"_s);
    }
    const QByteArray signedPart = parts[0] + '.' + parts[1];
    if (!rs256Valid(*key, signedPart, fromBase64Url(parts[2]))) {
        refuse(u"bad signature"_s);
    }

    if (!m_config.issuers.contains(claims.value(u"iss"_s).toString())) {
        refuse(u"wrong issuer"_s);
    }
    QStringList audiences;
    const QJsonValue aud = claims.value(u"aud"_s);
    if (aud.isArray()) {
        for (const QJsonValue& entry : aud.toArray()) {
            audiences.append(entry.toString());
        }
    } else {
        audiences.append(aud.toString());
    }
    if (std::none_of(audiences.begin(), audiences.end(),
                     [this](const QString& a) { return m_config.audiences.contains(a); })) {
        refuse(u"issued to another client"_s);
    }
    const qint64 nowSeconds = m_clock->nowMs() / 1000;
    const qint64 expires = claims.value(u"exp"_s).toInteger(0);
    if (expires == 0 || nowSeconds > expires + kClockSkewSeconds) {
        refuse(u"expired"_s);
    }
    if (claims.value(u"iat"_s).toInteger(0) > nowSeconds + kClockSkewSeconds) {
        refuse(u"issued in the future"_s);
    }
    if (!expectedNonce.isEmpty() && claims.value(u"nonce"_s).toString() != expectedNonce) {
        refuse(u"nonce mismatch"_s);
    }
    VerifiedIdentity identity;
    identity.subject = claims.value(u"sub"_s).toString();
    if (identity.subject.isEmpty()) {
        refuse(u"no subject"_s);
    }
    identity.emailVerified = claimIsTrue(claims.value(u"email_verified"_s));
    // An address the provider has not verified is not taken as the user's.
    if (identity.emailVerified) {
        identity.email = claims.value(u"email"_s).toString();
    }
    identity.displayName = claims.value(u"name"_s).toString();
    identity.photoUrl = claims.value(u"picture"_s).toString();
    co_return identity;
}

} // namespace platform
