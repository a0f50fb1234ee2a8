#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace platform {

// What a playback token allows: one kind of access to one playback id until a moment, and for a
// frame still the moment of the video it shows.
struct PlaybackClaims {
    enum class Type { Video, Thumbnail };

    QString playbackId;
    Type type = Type::Video;
    qint64 expiresAtMs = 0; // milliseconds since the epoch
    std::optional<qint64> timeMs;

    static std::optional<Type> typeFromName(QStringView name);
    static QString typeName(Type type);

    bool operator==(const PlaybackClaims&) const = default;
};

// Signs and checks playback tokens with HMAC-SHA256 under the installation's own key.
//
// A token is "<payload>.<mac>", both base64url without padding: the payload is the text
// "v1:<playbackId>:<type>:<expiresAtMs>[:<timeMs>]" and the mac is HMAC-SHA256 of the payload's
// base64url text. Anyone may read the claims; only the key can make a mac that matches them, and
// the mac is compared in constant time. Safe to use from any thread (it holds only the key).
class PlaybackTokenSigner {
public:
    static constexpr int kKeyBytes = 32;

    // `key` must be kKeyBytes long; with any other key every token is refused and none is made.
    explicit PlaybackTokenSigner(QByteArray key);

    bool isUsable() const { return m_key.size() == kKeyBytes; }

    // Empty when the signer is unusable or the claims cannot be written (a playback id outside
    // letters and digits, a negative time).
    QString mint(const PlaybackClaims& claims) const;
    // The claims of a token whose mac matches and that has not expired at `nowMs`; nothing for
    // anything else (malformed, tampered, signed with another key, expired).
    std::optional<PlaybackClaims> verify(QStringView token, qint64 nowMs) const;

    // True for the playback ids this service issues and accepts: 1 to 64 ASCII letters and digits.
    static bool isValidPlaybackId(QStringView id);

private:
    QByteArray mac(const QByteArray& payload) const;

    QByteArray m_key;
};

} // namespace platform
