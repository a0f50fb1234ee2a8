/*
 * Turns playback claims into signed text and back. mint() joins the claims with colons, encodes
 * the result and appends a mac over the encoded text. verify() goes the other way, and checks the
 * mac before it decodes or parses the payload, so the parsing below only meets text signed with
 * the same key. Both give an empty result on refusal, without saying why.
 */
#include "playback_token.h"

#include <QList>

#include <algorithm>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
// A token longer than this is not one of ours; refusing it early keeps a hostile address cheap.
constexpr qsizetype kMaxTokenLength = 512;

bool isAsciiAlnum(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Takes digits only, so a sign, a space or an empty text gives nothing. The largest value of 18
// digits, 999999999999999999, fits a qint64, so toLongLong() cannot overflow.
std::optional<qint64> parseCount(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 18) {
        return std::nullopt;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    return text.toLongLong();
}

} // namespace

std::optional<PlaybackClaims::Type> PlaybackClaims::typeFromName(QStringView name)
{
    if (name == u"video") {
        return Type::Video;
    }
    if (name == u"thumbnail") {
        return Type::Thumbnail;
    }
    return std::nullopt;
}

QString PlaybackClaims::typeName(Type type)
{
    return type == Type::Video ? u"video"_s : u"thumbnail"_s;
}

PlaybackTokenSigner::PlaybackTokenSigner(QByteArray key) : m_key(std::move(key)) {}

bool PlaybackTokenSigner::isValidPlaybackId(QStringView id)
{
    return !id.isEmpty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), isAsciiAlnum);
}

// libsodium reads the key from a bare pointer without being told its length, so callers check
// isUsable() first.
QByteArray PlaybackTokenSigner::mac(const QByteArray& payload) const
{
    QByteArray out(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256(reinterpret_cast<unsigned char*>(out.data()),
                           reinterpret_cast<const unsigned char*>(payload.constData()),
                           static_cast<unsigned long long>(payload.size()),
                           reinterpret_cast<const unsigned char*>(m_key.constData()));
    return out;
}

QString PlaybackTokenSigner::mint(const PlaybackClaims& claims) const
{
    // The id check also keeps colons out of the id, where one would shift the fields when verify()
    // splits the text.
    if (!isUsable() || !isValidPlaybackId(claims.playbackId) || claims.expiresAtMs < 0
        || (claims.timeMs && *claims.timeMs < 0)) {
        return {};
    }
    QByteArray text = "v1:" + claims.playbackId.toLatin1() + ':' + PlaybackClaims::typeName(claims.type).toLatin1()
                      + ':' + QByteArray::number(claims.expiresAtMs);
    // Presence decides, not the value, so a time of 0 is written too: id abc, video, expiry 1000
    // gives v1:abc:video:1000, and with time 0 v1:abc:video:1000:0.
    if (claims.timeMs) {
        text += ':' + QByteArray::number(*claims.timeMs);
    }
    const QByteArray payload = text.toBase64(kBase64Url);
    return QString::fromLatin1(payload + '.' + mac(payload).toBase64(kBase64Url));
}

std::optional<PlaybackClaims> PlaybackTokenSigner::verify(QStringView token, qint64 nowMs) const
{
    if (!isUsable() || token.isEmpty() || token.size() > kMaxTokenLength) {
        return std::nullopt;
    }
    const QByteArray bytes = token.toLatin1();
    const qsizetype dot = bytes.indexOf('.');
    // There must be exactly one dot with something before it: indexOf() gives -1 for no dot and 0
    // for an empty payload. An empty mac passes here and is refused by the size check below.
    if (dot <= 0 || bytes.indexOf('.', dot + 1) >= 0) {
        return std::nullopt;
    }
    const QByteArray payload = bytes.left(dot);
    const auto decodedMac = QByteArray::fromBase64Encoding(bytes.mid(dot + 1), kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    // The verify call takes no length for the mac and reads its full size from the pointer, so a
    // shorter one must not get that far.
    if (!decodedMac || decodedMac.decoded.size() != crypto_auth_hmacsha256_BYTES) {
        return std::nullopt;
    }
    if (crypto_auth_hmacsha256_verify(reinterpret_cast<const unsigned char*>(decodedMac.decoded.constData()),
                                      reinterpret_cast<const unsigned char*>(payload.constData()),
                                      static_cast<unsigned long long>(payload.size()),
                                      reinterpret_cast<const unsigned char*>(m_key.constData()))
        != 0) {
        return std::nullopt;
    }
    // The mac matched, so the payload is one this key made; it is still read with care.
    const auto decoded = QByteArray::fromBase64Encoding(payload, kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    const QList<QByteArray> parts = decoded.decoded.split(':');
    if ((parts.size() != 4 && parts.size() != 5) || parts.at(0) != "v1") {
        return std::nullopt;
    }
    PlaybackClaims claims;
    claims.playbackId = QString::fromLatin1(parts.at(1));
    const auto type = PlaybackClaims::typeFromName(QString::fromLatin1(parts.at(2)));
    const auto expires = parseCount(parts.at(3));
    if (!isValidPlaybackId(claims.playbackId) || !type || !expires) {
        return std::nullopt;
    }
    claims.type = *type;
    claims.expiresAtMs = *expires;
    // A fifth part that does not parse refuses the whole token; ignoring it would turn a claim on
    // one moment into a claim without one.
    if (parts.size() == 5) {
        claims.timeMs = parseCount(parts.at(4));
        if (!claims.timeMs) {
            return std::nullopt;
        }
    }
    // The expiry moment itself is already too late: with expiry 1000, a token passes at 999 and is
    // refused at 1000.
    if (nowMs >= claims.expiresAtMs) {
        return std::nullopt;
    }
    return claims;
}

} // namespace platform
