#include <platform/video/video_service.h>

#include <tests/platform/video/video_test_support.h>

#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>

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
    QSignalSpy published(&backend.video(), &platform::VideoService::videoPublished);
    QNetworkAccessManager network;
    const auto reply = video_testing::httpSend(network, "PUT", QUrl(made.result->value(u"uploadUrl"_s).toString()),
                                               {{"Content-Range", video_testing::rangeText(0, bytes.size() - 1, bytes.size())}},
                                               bytes);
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

    QMediaPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    int frames = 0;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink, [&frames](const QVideoFrame& frame) {
        frames += frame.isValid() ? 1 : 0;
    });
    QString error;
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &player,
                     [&error](QMediaPlayer::Error, const QString& text) { error = text; });
    player.setSource(address);
    player.play();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return player.mediaStatus() == QMediaPlayer::EndOfMedia || !error.isEmpty(); }, 60000))
        << "status " << player.mediaStatus();
    EXPECT_EQ(error, QString());
    EXPECT_EQ(player.mediaStatus(), QMediaPlayer::EndOfMedia);
    EXPECT_GT(frames, 30);
    EXPECT_NEAR(static_cast<double>(player.duration()), 2000.0, 100.0);
}

} // namespace
