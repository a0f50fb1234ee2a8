#include <platform/video/hls_playlist.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::HlsPlaylist;

namespace {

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
    for (const QByteArray& line : {QByteArray("../secret.ts"), QByteArray("/etc/passwd"), QByteArray("a/b.ts"),
                                   QByteArray("http://example.com/a.ts"), QByteArray("segment.exe"), QByteArray("a.b.ts")}) {
        EXPECT_FALSE(HlsPlaylist::parse("#EXTM3U\n#EXTINF:1,\n" + line + "\n")) << line.constData();
    }
    EXPECT_FALSE(HlsPlaylist::parse("segment_00000.ts\n"));
}

} // namespace
