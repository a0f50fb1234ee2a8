/*
 * Decides whether an ID token is genuine and meant for this deployment. verify() splits the token,
 * finds the signing key by the header's "kid", checks the RS256 signature through libcrypto and
 * only then judges the claims and builds the VerifiedIdentity. The keys are cached in the object
 * and replaced by fetchKeys() when they are too old or lack the needed id. A token that fails a
 * check leaves through refuse() as "invalid-credential", while trouble with fetching keys is
 * reported as "network-request-failed".
 */
#include "jwks_id_token_verifier.h"

#include <platform/backend_error.h>
#include <platform/clock.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLibrary>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <qcoro/qcoronetworkreply.h>

#include <memory>
#include <optional>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/param_build.h>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// Compared with differences of monotonicMs(), while the token's own times are compared with
// nowMs().
constexpr qint64 kKeyCacheMs = 60 * 60 * 1000;
// Tolerance in both directions: a token with "exp" 1000 still passes at second 1060 and is refused
// at 1061, and "iat" may lie up to 60 seconds ahead.
constexpr qint64 kClockSkewSeconds = 60;
constexpr int kFetchTimeoutMs = 10000;

// Being noreturn, it lets callers dereference a key iterator or an optional right after the failed
// case without a return of their own.
[[noreturn]] void refuse(const QString& reason)
{
    throw BackendError(u"invalid-credential"_s, u"The ID token was refused: "_s + reason);
}

// libcrypto is loaded the first time a signature is checked, not with the program: it is one of
// the larger libraries, and only sign-in through an identity provider needs it. The members have
// the types of libcrypto's own declarations, so calls through them are checked as direct calls.
struct Libcrypto {
    // The pointers are null until loadLibcrypto() fills them. It returns a table only when all of
    // them were resolved, so users of the table call through it without null checks.
    decltype(&::BN_bin2bn) bnFromBytes = nullptr;
    decltype(&::BN_is_zero) bnIsZero = nullptr;
    decltype(&::BN_free) bnFree = nullptr;
    decltype(&::OSSL_PARAM_BLD_new) paramBuildNew = nullptr;
    decltype(&::OSSL_PARAM_BLD_push_BN) paramBuildPushBignum = nullptr;
    decltype(&::OSSL_PARAM_BLD_to_param) paramBuildToParam = nullptr;
    decltype(&::OSSL_PARAM_BLD_free) paramBuildFree = nullptr;
    decltype(&::OSSL_PARAM_free) paramFree = nullptr;
    decltype(&::EVP_PKEY_CTX_new_from_name) pkeyContextFromName = nullptr;
    decltype(&::EVP_PKEY_CTX_free) pkeyContextFree = nullptr;
    decltype(&::EVP_PKEY_fromdata_init) pkeyFromDataInit = nullptr;
    decltype(&::EVP_PKEY_fromdata) pkeyFromData = nullptr;
    decltype(&::EVP_PKEY_free) pkeyFree = nullptr;
    decltype(&::EVP_MD_CTX_new) digestContextNew = nullptr;
    decltype(&::EVP_MD_CTX_free) digestContextFree = nullptr;
    decltype(&::EVP_sha256) sha256 = nullptr;
    decltype(&::EVP_DigestVerifyInit) digestVerifyInit = nullptr;
    decltype(&::EVP_DigestVerify) digestVerify = nullptr;
};

// Function is deduced from the field passed as target, so the cast always yields that field's
// declared type.
template <typename Function>
bool resolveCrypto(QLibrary& library, const char* name, Function*& target)
{
    target = reinterpret_cast<Function*>(library.resolve(name));
    return target != nullptr;
}

// libcrypto's functions, or nothing when the library or one of them cannot be found. QLibrary keeps
// the library loaded once it is; it is never unloaded.
std::optional<Libcrypto> loadLibcrypto()
{
    // Asks for the same major version as the headers, because the pointer types above come from
    // those headers.
    QLibrary library(u"crypto"_s, OPENSSL_VERSION_MAJOR);
    if (!library.load()) {
        return std::nullopt;
    }
    Libcrypto crypto;
    // The chain stops at the first missing symbol, and a partly filled table is then dropped.
    const bool resolved = resolveCrypto(library, "BN_bin2bn", crypto.bnFromBytes)
                          && resolveCrypto(library, "BN_is_zero", crypto.bnIsZero)
                          && resolveCrypto(library, "BN_free", crypto.bnFree)
                          && resolveCrypto(library, "OSSL_PARAM_BLD_new", crypto.paramBuildNew)
                          && resolveCrypto(library, "OSSL_PARAM_BLD_push_BN", crypto.paramBuildPushBignum)
                          && resolveCrypto(library, "OSSL_PARAM_BLD_to_param", crypto.paramBuildToParam)
                          && resolveCrypto(library, "OSSL_PARAM_BLD_free", crypto.paramBuildFree)
                          && resolveCrypto(library, "OSSL_PARAM_free", crypto.paramFree)
                          && resolveCrypto(library, "EVP_PKEY_CTX_new_from_name", crypto.pkeyContextFromName)
                          && resolveCrypto(library, "EVP_PKEY_CTX_free", crypto.pkeyContextFree)
                          && resolveCrypto(library, "EVP_PKEY_fromdata_init", crypto.pkeyFromDataInit)
                          && resolveCrypto(library, "EVP_PKEY_fromdata", crypto.pkeyFromData)
                          && resolveCrypto(library, "EVP_PKEY_free", crypto.pkeyFree)
                          && resolveCrypto(library, "EVP_MD_CTX_new", crypto.digestContextNew)
                          && resolveCrypto(library, "EVP_MD_CTX_free", crypto.digestContextFree)
                          && resolveCrypto(library, "EVP_sha256", crypto.sha256)
                          && resolveCrypto(library, "EVP_DigestVerifyInit", crypto.digestVerifyInit)
                          && resolveCrypto(library, "EVP_DigestVerify", crypto.digestVerify);
    if (!resolved) {
        return std::nullopt;
    }
    return crypto;
}

// Returns an empty array for undecodable text, so callers must make empty input fail: jsonPart()
// gets a parse error, a key number becomes zero, and a signature does not verify.
QByteArray fromBase64Url(const QByteArray& text)
{
    // Without the abort flag Qt would skip invalid characters and decode what is left.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding
                                                                  | QByteArray::OmitTrailingEquals
                                                                  | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// True when `signature` is a valid RS256 signature of `signedPart` under the JWK's RSA key.
bool rs256Valid(const Libcrypto& crypto, const QJsonObject& jwk, const QByteArray& signedPart,
                const QByteArray& signature)
{
    if (jwk.value(u"kty"_s).toString() != u"RSA"_s) {
        return false;
    }
    using Bignum = std::unique_ptr<BIGNUM, decltype(crypto.bnFree)>;
    // A JWK stores its numbers as big-endian bytes, which is the order BN_bin2bn reads. The null
    // last argument makes it allocate a new number, which the returned pointer owns.
    const auto bignum = [&crypto](const QByteArray& bigEndian) {
        return Bignum(crypto.bnFromBytes(reinterpret_cast<const unsigned char*>(bigEndian.constData()),
                                         static_cast<int>(bigEndian.size()), nullptr),
                      crypto.bnFree);
    };
    const Bignum modulus = bignum(fromBase64Url(jwk.value(u"n"_s).toString().toLatin1()));
    const Bignum exponent = bignum(fromBase64Url(jwk.value(u"e"_s).toString().toLatin1()));
    const std::unique_ptr<OSSL_PARAM_BLD, decltype(crypto.paramBuildFree)> build(crypto.paramBuildNew(),
                                                                                 crypto.paramBuildFree);
    // A missing or undecodable "n" or "e" arrives as zero bytes, which BN_bin2bn turns into the
    // number 0 and not into an error, hence the explicit zero checks.
    if (!modulus || !exponent || !build || crypto.bnIsZero(modulus.get()) || crypto.bnIsZero(exponent.get())
        || crypto.paramBuildPushBignum(build.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) != 1
        || crypto.paramBuildPushBignum(build.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get()) != 1) {
        return false;
    }
    // The builder holds only references to the pushed numbers, so modulus and exponent must stay
    // alive until this call has copied them.
    const std::unique_ptr<OSSL_PARAM, decltype(crypto.paramFree)> params(crypto.paramBuildToParam(build.get()),
                                                                         crypto.paramFree);
    const std::unique_ptr<EVP_PKEY_CTX, decltype(crypto.pkeyContextFree)> context(
        crypto.pkeyContextFromName(nullptr, "RSA", nullptr), crypto.pkeyContextFree);
    // Starts as null so that EVP_PKEY_fromdata allocates the key; ownership passes to the smart
    // pointer below.
    EVP_PKEY* rawKey = nullptr;
    if (!params || !context || crypto.pkeyFromDataInit(context.get()) != 1
        || crypto.pkeyFromData(context.get(), &rawKey, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        return false;
    }
    const std::unique_ptr<EVP_PKEY, decltype(crypto.pkeyFree)> key(rawKey, crypto.pkeyFree);
    const std::unique_ptr<EVP_MD_CTX, decltype(crypto.digestContextFree)> digest(crypto.digestContextNew(),
                                                                                 crypto.digestContextFree);
    // Both calls are compared with 1 because libcrypto can report errors with negative values,
    // which a plain truth test would take for success. No padding is set: RSA keys default to
    // PKCS#1 v1.5, which together with SHA-256 is what RS256 means.
    return digest && crypto.digestVerifyInit(digest.get(), nullptr, crypto.sha256(), nullptr, key.get()) == 1
           && crypto.digestVerify(digest.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                  static_cast<size_t>(signature.size()),
                                  reinterpret_cast<const unsigned char*>(signedPart.constData()),
                                  static_cast<size_t>(signedPart.size()))
                  == 1;
}

// Decodes the header or the claims section of a token. Valid JSON that is not an object, such as
// an array, is refused like broken JSON.
QJsonObject jsonPart(const QByteArray& encoded)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(fromBase64Url(encoded), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        refuse(u"malformed"_s);
    }
    return document.object();
}

// Takes true and the exact text "true"; a number, any other text and a missing claim count as
// false.
bool claimIsTrue(const QJsonValue& value)
{
    // Apple writes booleans as text.
    return value.toBool(false) || value.toString() == u"true"_s;
}

} // namespace

// Google's tokens may name the issuer with or without the scheme, and verify() compares the whole
// text, so both spellings are listed.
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

// The clock is not owned and must outlive the verifier; null selects the system clock.
JwksIdTokenVerifier::JwksIdTokenVerifier(Config config, Clock* clock)
    : m_config(std::move(config)), m_clock(clock != nullptr ? clock : &Clock::system())
{
    // An absent "aud" claim reads as an empty string and would match an empty entry. Dropping such
    // entries also makes a list of nothing but blanks count as not configured.
    m_config.audiences.removeAll(QString());
}

// Replaces the cached keys and their time together, and only on success; when it throws, the
// earlier ones stay in place.
QCoro::Task<void> JwksIdTokenVerifier::fetchKeys()
{
    QNetworkRequest request(m_config.jwksUrl);
    request.setTransferTimeout(kFetchTimeoutMs);
    QNetworkReply* reply = co_await m_network.get(request);
    // Hands the reply to deleteLater() on every way out, including the exceptions below, since Qt
    // wants replies released through the event loop.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply, [](QNetworkReply* r) { r->deleteLater(); });
    if (reply->error() != QNetworkReply::NoError) {
        throw BackendError(u"network-request-failed"_s, u"Cannot fetch the provider's signing keys: "_s + reply->errorString());
    }
    // A body that is not the expected JSON is not reported separately: it yields no keys and ends
    // in the exception below.
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    QHash<QString, QJsonObject> keys;
    for (const QJsonValue& key : document.object().value(u"keys"_s).toArray()) {
        const QJsonObject jwk = key.toObject();
        // Keys are looked up by id alone, so one without an id could not be used. It also means
        // that a token lacking "kid" finds no key.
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

// The strings are taken by value because the coroutine may suspend in fetchKeys(); its frame keeps
// the copies alive.
QCoro::Task<VerifiedIdentity> JwksIdTokenVerifier::verify(QString idToken, QString expectedNonce)
{
    if (m_config.audiences.isEmpty()) {
        throw BackendError(u"operation-not-allowed"_s, u"This sign-in provider has no client identifier configured."_s);
    }
    // The compact form is header.claims.signature: "a.b" has two parts and is refused, while
    // "a.b." has three, the last one empty.
    const QList<QByteArray> parts = idToken.toLatin1().split('.');
    if (parts.size() != 3) {
        refuse(u"malformed"_s);
    }
    const QJsonObject header = jsonPart(parts[0]);
    const QJsonObject claims = jsonPart(parts[1]);
    // The algorithm is fixed here and not chosen by the token, so a header naming "none" or an
    // HMAC variant ends before any key is looked up.
    if (header.value(u"alg"_s).toString() != u"RS256"_s) {
        refuse(u"unsupported algorithm"_s);
    }
    const QString kid = header.value(u"kid"_s).toString();
    // A negative time means nothing was fetched yet. With keys fetched at 1,000 ms, the cache
    // still serves at 3,601,000 ms and is stale from 3,601,001 ms.
    const bool stale = m_fetchedAtMs < 0 || m_clock->monotonicMs() - m_fetchedAtMs > kKeyCacheMs;
    // An unknown id forces a fetch even within the hour, which picks up keys the provider has
    // introduced since. If the fetch fails, the exception ends the check, even when an old key
    // with this id is still cached.
    if (stale || !m_keys.contains(kid)) {
        co_await fetchKeys();
    }
    // Looked up after the await because fetchKeys() replaces the hash. Nothing below suspends, so
    // the iterator stays valid until its use.
    const auto key = m_keys.constFind(kid);
    if (key == m_keys.constEnd()) {
        refuse(u"unknown signing key"_s);
    }
    // The signature covers the encoded text as it was sent, so the original parts are joined again
    // instead of re-encoding the parsed JSON.
    const QByteArray signedPart = parts[0] + '.' + parts[1];
    const std::optional<Libcrypto> crypto = loadLibcrypto();
    // Without libcrypto the token is refused; the signature check is never skipped.
    if (!crypto) {
        refuse(u"the signature cannot be checked on this computer"_s);
    }
    if (!rs256Valid(*crypto, *key, signedPart, fromBase64Url(parts[2]))) {
        refuse(u"bad signature"_s);
    }

    // From here on the claims are known to be signed by the provider's key.
    if (!m_config.issuers.contains(claims.value(u"iss"_s).toString())) {
        refuse(u"wrong issuer"_s);
    }
    // "aud" may be one string or an array, and both end up in this list. One match is enough:
    // ["x", "y"] passes when only "y" is configured.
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
    // A missing "exp", or one that is not a whole number, reads as 0 and is refused as expired.
    const qint64 expires = claims.value(u"exp"_s).toInteger(0);
    if (expires == 0 || nowSeconds > expires + kClockSkewSeconds) {
        refuse(u"expired"_s);
    }
    // A missing "iat" reads as 0 and passes.
    if (claims.value(u"iat"_s).toInteger(0) > nowSeconds + kClockSkewSeconds) {
        refuse(u"issued in the future"_s);
    }
    // When a nonce is expected, a token without the claim is refused too, since the claim then
    // reads as empty.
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
    // Both claims are optional and give empty strings when absent.
    identity.displayName = claims.value(u"name"_s).toString();
    identity.photoUrl = claims.value(u"picture"_s).toString();
    co_return identity;
}

} // namespace platform
