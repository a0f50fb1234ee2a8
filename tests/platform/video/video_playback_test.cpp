/*
 * Takes one generated clip through the path film takes: an owner asks for an upload address, a
 * single PUT sends the file, processing publishes it, and a player's token opens the stream. The
 * document gives the playback id and the call gives the token, and both go into one playlist
 * address. A media player then runs that address to its end, so the segments have to be reachable
 * from the playlist alone.
 */
#include <platform/video/video_service.h>

#include <tests/platform/video/video_test_support.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using video_testing::VideoBackend;

namespace {

// A processed clip played the way the film screens play it: Qt Multimedia's player on the stream
// address with its token, following the segment addresses of the playlist to the end.
TEST(VideoPlaybackTest, AProcessedClipPlaysToItsEndFromTheTokenAddress)
{
    QTemporaryDir dir;
    VideoBackend backend(dir.path());
    backend.seedTeam(u"team1"_s, u"owner"_s, {{u"player"_s, u"player"_s}});
    const QString clip = dir.filePath(u"clip.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 2.0), std::nullopt);
    const QByteArray bytes = video_testing::readAll(clip);

    const auto made = backend.call(u"createFilmUploadUrl"_s,
                                   {{u"title"_s, u"Scrimmage"_s}, {u"assetType"_s, u"game"_s}, {u"fileName"_s, u"clip.mp4"_s},
                                    {u"sizeBytes"_s, bytes.size()}, {u"teamId"_s, u"team1"_s}},
                                   u"owner"_s);
    ASSERT_TRUE(made.result);
    // Set up before the PUT, because the signal may come while the reply is still awaited and a
    // spy counts only what is emitted after it was made.
    QSignalSpy published(&backend.video(), &platform::VideoService::videoPublished);
    QNetworkAccessManager network;
    const auto reply = video_testing::httpSend(network, "PUT", QUrl(made.result->value(u"uploadUrl"_s).toString()),
                                               {{"Content-Range", video_testing::rangeText(0, bytes.size() - 1, bytes.size())}},
                                               bytes);
    // The range covers the whole file, so this one request completes the upload and is answered
    // 201 rather than 308.
    ASSERT_EQ(reply.status, 201);
    ASSERT_TRUE(testing_support::waitUntil([&] { return published.count() > 0; }, 60000));
    const QString videoId = made.result->value(u"videoId"_s).toString();
    const QVariantMap video = backend.document(u"teams/team1/videos/"_s + videoId);
    ASSERT_EQ(video.value(u"status"_s).toString(), u"ready"_s);

    const auto token = backend.call(u"getFilmPlaybackToken"_s,
                                    {{u"teamId"_s, u"team1"_s}, {u"videoId"_s, videoId}, {u"type"_s, u"video"_s}},
                                    u"player"_s);
    ASSERT_TRUE(token.result);
    const QUrl address(backend.video().streamBase() + video.value(u"muxPlaybackId"_s).toString() + u".m3u8?token="_s
                       + token.result->value(u"token"_s).toString());

    const video_testing::Playthrough played = video_testing::playToEnd(address);
    EXPECT_EQ(played.error, QString());
    EXPECT_EQ(played.status, QMediaPlayer::EndOfMedia);
    EXPECT_GT(played.frames, 30);
    // The clip was made 2.0 seconds long; packaging may shift its length a little, so 1900 to 2100
    // ms passes.
    EXPECT_NEAR(static_cast<double>(played.durationMs), 2000.0, 100.0);
}

} // namespace
