/*
 * Runs players made by VideoPlayerLibrary's factory, once with a plug-in path where no file exists
 * and once with the default path on a stream published from a generated clip. The factory gives a
 * callable that makes the player, so a missing plug-in still yields a player object and shows only
 * when open fails.
 */
#include <app/services/video_player_library.h>

#include <tests/platform/video/published_video.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(VideoPlayerLibraryTest, AMissingPlugInFailsOpenWithATextNamingTheFile)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(u"libGridwrightVideoPlayer.so"_s);
    std::unique_ptr<platform::VideoPlayer> player = VideoPlayerLibrary::factory(missing)();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->status(), platform::VideoPlayer::Status::Closed);
    int ticks = 0;
    QObject::connect(player.get(), &platform::VideoPlayer::tick, [&] { ++ticks; });

    EXPECT_EQ(testing_support::runTask(player->open(QUrl(u"http://127.0.0.1:1/a.m3u8"_s))), false);
    EXPECT_TRUE(player->hasError());
    EXPECT_TRUE(player->errorText().contains(missing)) << player->errorText().toStdString();
    // The failed open gives exactly one tick, so a listener hears of the error.
    EXPECT_EQ(ticks, 1);
    // Nothing else it does fails or plays.
    player->play();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(testing_support::runTask(player->seek(1.0)), false);
}

TEST(VideoPlayerLibraryTest, ThePlugInBesideTheProgramPlaysAStreamFromTheVideoService)
{
    QTemporaryDir dir;
    // Static, so it outlives the backend, which is given a pointer to it.
    static platform::FakeClock clock{QDateTime::currentDateTime()};
    video_testing::VideoBackend backend(dir.path(), &clock);
    const QString clip = dir.filePath(u"clip.mp4"_s);
    // nullopt means the clip was made; its 2 seconds are what the duration and seek checks below
    // rest on.
    ASSERT_EQ(video_testing::makeClip(clip, 2.0), std::nullopt);
    const video_testing::PublishedVideo video = video_testing::publishVideo(backend, clip);
    ASSERT_FALSE(video.playbackId.isEmpty());

    std::unique_ptr<platform::VideoPlayer> player = VideoPlayerLibrary::factory()();
    int ticks = 0;
    QObject::connect(player.get(), &platform::VideoPlayer::tick, [&] { ++ticks; });
    ASSERT_EQ(testing_support::runTask(player->open(video_testing::playbackAddress(backend, video)), 40000), true)
        << player->errorText().toStdString();
    EXPECT_EQ(player->status(), platform::VideoPlayer::Status::Ready);
    EXPECT_EQ(player->videoSize(), QSize(320, 240));
    EXPECT_NEAR(player->duration(), 2.0, 0.1);
    // play() was never called: opening alone must already provide a picture.
    EXPECT_FALSE(player->currentFrame().isNull());
    EXPECT_GT(ticks, 0);

    EXPECT_EQ(testing_support::runTask(player->seek(1.0), 20000), true);
    // The seek may miss slightly: 0.95 to 1.05 passes.
    EXPECT_NEAR(player->position(), 1.0, 0.05);
}

} // namespace
