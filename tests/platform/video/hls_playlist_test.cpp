/*
 * Checks which playlists the parser takes and what it writes back for a player. Text goes through
 * parse, whose result tests false for a refused playlist; withTokens then puts a prefix and a
 * token on the segment lines of an accepted one. The first and last tests share one sample, so a
 * change to its lines changes the counts, the duration and the text they expect.
 */
#include <platform/video/hls_playlist.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::HlsPlaylist;

namespace {

// Two segments of 6.0 s and 2.5 s, 8.5 s together, in ten lines that each end with a line feed.
const QByteArray kPlaylist = "#EXTM3U\n"
                             "#EXT-X-VERSION:3\n"
                             "#EXT-X-TARGETDURATION:6\n"
                             "#EXT-X-MEDIA-SEQUENCE:0\n"
                             "#EXT-X-PLAYLIST-TYPE:VOD\n"
                             "#EXTINF:6.000000,\n"
                             "segment_00000.ts\n"
                             "#EXTINF:2.500000,\n"
                             "segment_00001.ts\n"
                             "#EXT-X-ENDLIST\n";

TEST(HlsPlaylistTest, SegmentAddressesCarryTheTokenAndTagsStayAsTheyWere)
{
    const auto playlist = HlsPlaylist::parse(kPlaylist);
    ASSERT_TRUE(playlist);
    EXPECT_EQ(playlist->segments().size(), 2);
    EXPECT_DOUBLE_EQ(playlist->durationSeconds(), 8.5);
    EXPECT_TRUE(playlist->hasSegment(u"segment_00001.ts"_s));
    EXPECT_FALSE(playlist->hasSegment(u"segment_00002.ts"_s));
    EXPECT_EQ(playlist->withTokens(u"Pb1/"_s, u"abc.d-_"_s),
              QByteArray("#EXTM3U\n"
                         "#EXT-X-VERSION:3\n"
                         "#EXT-X-TARGETDURATION:6\n"
                         "#EXT-X-MEDIA-SEQUENCE:0\n"
                         "#EXT-X-PLAYLIST-TYPE:VOD\n"
                         "#EXTINF:6.000000,\n"
                         "Pb1/segment_00000.ts?token=abc.d-_\n"
                         "#EXTINF:2.500000,\n"
                         "Pb1/segment_00001.ts?token=abc.d-_\n"
                         "#EXT-X-ENDLIST\n"));
}

TEST(HlsPlaylistTest, OnlyPlainFileNamesBesideThePlaylistAreSegments)
{
    // The lines around each name are well formed, so the name alone causes the refusal.
    for (const QByteArray& line : {QByteArray("../secret.ts"), QByteArray("/etc/passwd"), QByteArray("a/b.ts"),
                                   QByteArray("http://example.com/a.ts"), QByteArray("segment.exe"), QByteArray("a.b.ts")}) {
        EXPECT_FALSE(HlsPlaylist::parse("#EXTM3U\n#EXTINF:1,\n" + line + "\n")) << line.constData();
    }
    // A good segment name is still refused when the #EXTM3U line is absent.
    EXPECT_FALSE(HlsPlaylist::parse("segment_00000.ts\n"));
}

// Text put into a line (a tag's value, a segment address's prefix or token) never carries a
// control character: a playlist holding one is not taken, and what a player is handed has none.
TEST(HlsPlaylistTest, NoLineCarriesAControlCharacter)
{
    for (const char control : {'\r', '\x01', '\x7f', '\0', '\v', '\t'}) {
        // Adding a single char keeps '\0' as a byte inside the line instead of ending the text
        // there.
        const QByteArray tag = QByteArray("#EXTINF:1,title") + control + "segment_00009.ts";
        EXPECT_FALSE(HlsPlaylist::parse("#EXTM3U\n" + tag + "\nsegment_00000.ts\n")) << int(control);
    }
    // Lines that end with CR LF are still read.
    QByteArray crlf = kPlaylist;
    crlf.replace("\n", "\r\n");
    const auto fromCrlf = HlsPlaylist::parse(crlf);
    ASSERT_TRUE(fromCrlf);
    EXPECT_EQ(fromCrlf->segments().size(), 2);

    const auto playlist = HlsPlaylist::parse(kPlaylist);
    ASSERT_TRUE(playlist);
    const QByteArray served = playlist->withTokens(u"Pb\r\n#EXT-X-ENDLIST\n/"_s, u"t\r\n\u0001\u007f"_s);
    // Without its last line feed the text splits into exactly its ten lines, with no empty one at
    // the end; more would mean that the prefix or token had broken a line.
    const QList<QByteArray> lines = served.chopped(1).split('\n');
    EXPECT_EQ(lines.size(), 10);
    for (const QByteArray& line : lines) {
        for (const char c : line) {
            // The cast matters where char is signed: a byte from 0x80 up would be negative and
            // pass for a control character.
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << line.toPercentEncoding().constData();
        }
    }
    // The prefix keeps its slash, while its '#' becomes %23, so it cannot start a tag.
    EXPECT_TRUE(lines.contains("Pb%0D%0A%23EXT-X-ENDLIST%0A/segment_00000.ts?token=t%0D%0A%01%7F")) << served.constData();
}

} // namespace
