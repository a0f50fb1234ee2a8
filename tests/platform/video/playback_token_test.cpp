/*
 * Checks that a playback token brings its claims back unchanged through mint and verify, and that
 * altered, spliced, malformed or expired tokens are refused. The tests share one key and one fixed
 * "now", which is handed to verify as an argument, so no result depends on the machine's clock.
 * Refusal has two forms: mint returns an empty string and verify returns nullopt. The tests that
 * cut tokens apart rely on their shape, a payload and a mac joined by one dot.
 */
#include <platform/video/playback_token.h>

#include <QByteArray>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::PlaybackClaims;
using platform::PlaybackTokenSigner;

namespace {

const QByteArray kKey(PlaybackTokenSigner::kKeyBytes, '\x5a');
constexpr qint64 kNow = 1'700'000'000'000;

// Well-formed claims that expire one minute (60'000 ms) after kNow; a test that needs bad claims
// changes one field of a copy.
PlaybackClaims claims(std::optional<qint64> timeMs = std::nullopt)
{
    return PlaybackClaims{u"Pb0123456789abcdefXYZ"_s, PlaybackClaims::Type::Thumbnail, kNow + 60'000, timeMs};
}

// Flips one character of the token at `index` to another base64url character.
QString flipped(QString token, qsizetype index)
{
    // An 'A' becomes 'B' and anything else becomes 'A', so the result differs from the input
    // whatever stood there.
    token[index] = token.at(index) == u'A' ? u'B' : u'A';
    return token;
}

TEST(PlaybackTokenTest, AMintedTokenNamesItsClaimsUntilItExpires)
{
    const PlaybackTokenSigner signer(kKey);
    for (const auto& expected : {claims(), claims(12'345)}) {
        const QString token = signer.mint(expected);
        ASSERT_FALSE(token.isEmpty());
        EXPECT_EQ(signer.verify(token, kNow), expected);
        EXPECT_EQ(signer.verify(token, expected.expiresAtMs - 1), expected);
        // The moment of expiry is already too late.
        EXPECT_EQ(signer.verify(token, expected.expiresAtMs), std::nullopt);
    }
}

TEST(PlaybackTokenTest, AChangedCharacterAnywhereOrAnotherKeyIsRefused)
{
    const PlaybackTokenSigner signer(kKey);
    const QString token = signer.mint(claims(500));
    for (qsizetype i = 0; i < token.size(); ++i) {
        // The dot is left alone so that the token still splits in two and the refusal comes from
        // the changed payload or mac.
        if (token.at(i) == u'.') {
            continue;
        }
        EXPECT_EQ(signer.verify(flipped(token, i), kNow), std::nullopt) << "index " << i;
    }
    // This key has the right length, so the refusal is due to its bytes and not to its size.
    const PlaybackTokenSigner other(QByteArray(PlaybackTokenSigner::kKeyBytes, '\x5b'));
    EXPECT_EQ(other.verify(token, kNow), std::nullopt);
}

TEST(PlaybackTokenTest, ClaimsWithAnotherPayloadUnderTheSameMacAreRefused)
{
    const PlaybackTokenSigner signer(kKey);
    // The two claims differ in their type alone, so the splice below fails only if the mac covers
    // the type.
    const QString video = signer.mint(PlaybackClaims{u"Pb1"_s, PlaybackClaims::Type::Video, kNow + 60'000, {}});
    const QString thumbnail = signer.mint(PlaybackClaims{u"Pb1"_s, PlaybackClaims::Type::Thumbnail, kNow + 60'000, {}});
    // The payload of one token with the mac of the other.
    const QString spliced = video.section(u'.', 0, 0) + u'.' + thumbnail.section(u'.', 1, 1);
    EXPECT_EQ(signer.verify(spliced, kNow), std::nullopt);
}

TEST(PlaybackTokenTest, MalformedTokensAreRefused)
{
    const PlaybackTokenSigner signer(kKey);
    const QString good = signer.mint(claims());
    // The last entry puts a payload of 600 characters before a genuine mac.
    const QStringList tokens{QString(),        u"."_s,           u"abc"_s,
                             good + u"."_s,    u"."_s + good,    good.section(u'.', 0, 0),
                             good + u"=="_s,   QString(QString(600, u'a') + u'.' + good.section(u'.', 1, 1))};
    for (const QString& token : tokens) {
        EXPECT_EQ(signer.verify(token, kNow), std::nullopt) << token.toStdString();
    }
}

TEST(PlaybackTokenTest, NothingIsMintedOrAcceptedWithoutAKeyOfTheRightSize)
{
    const PlaybackTokenSigner usable(kKey);
    const PlaybackTokenSigner shortKey(QByteArray(16, '\x5a'));
    EXPECT_FALSE(shortKey.isUsable());
    EXPECT_TRUE(shortKey.mint(claims()).isEmpty());
    // The token is good under the full key, so the refusal comes from the verifier's own 16-byte
    // key.
    EXPECT_EQ(shortKey.verify(usable.mint(claims()), kNow), std::nullopt);
}

TEST(PlaybackTokenTest, OnlyPlaybackIdsOfLettersAndDigitsAreMinted)
{
    const PlaybackTokenSigner signer(kKey);
    // "ä" is a letter but not an ASCII one, and the 65 plain letters fail on length alone; the 21
    // characters that claims() uses are accepted.
    for (const QString& id : {QString(), u"a:b"_s, u"a/b"_s, u"ä"_s, QString(65, u'a')}) {
        PlaybackClaims bad = claims();
        bad.playbackId = id;
        EXPECT_TRUE(signer.mint(bad).isEmpty()) << id.toStdString();
    }
}

} // namespace
