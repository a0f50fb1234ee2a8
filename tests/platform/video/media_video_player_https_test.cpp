// The film player reading a team server's video over HTTPS: the server shows a self-signed
// certificate, which the player trusts only when it is configured for that server.

#include <platform/video/media_video_player.h>

#include <tests/platform/video/https_backend.h>
#include <tests/platform/video/numbered_video.h>
#include <tests/platform/video/published_video.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using platform::MediaVideoPlayer;
using platform::ServerTrust;

namespace {

constexpr int kFps = 30;

QCoro::Task<void> awaitSeek(MediaVideoPlayer* player, double seconds, std::shared_ptr<std::optional<bool>> answer)
{
    *answer = co_await player->seek(seconds);
}

// One numbered video (8 s at 30 frames a second, a key frame every 2 s) published once, then
// served by the backend over HTTPS with the certificate "team-server".
class MediaVideoPlayerHttpsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString error;
        const auto& certificate = testing_support::selfSignedCertificate(u"team-server"_s, &error);
        ASSERT_FALSE(certificate.certificatePath.isEmpty()) << error.toStdString();
        s_dir = new QTemporaryDir();
        s_backend = new video_testing::VideoBackend(s_dir->path());
        const QString clip = s_dir->filePath(u"numbered.mp4"_s);
        ASSERT_EQ(video_testing::runFfmpeg(numbered_video::ffmpegArguments(clip, 8, u"320x180"_s, kFps, 2.0)), std::nullopt);
        s_video = new video_testing::PublishedVideo(video_testing::publishVideo(*s_backend, clip));
        ASSERT_TRUE(video_testing::serveOverHttps(*s_backend, certificate, &error)) << error.toStdString();
    }

    static void TearDownTestSuite()
    {
        delete s_video;
        delete s_backend;
        delete s_dir;
        s_video = nullptr;
        s_backend = nullptr;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_video && !s_video->playbackId.isEmpty());
        address = video_testing::playbackAddress(*s_backend, *s_video);
        ASSERT_EQ(address.scheme(), u"https"_s);
    }

    static std::optional<ServerTrust> trustIn(const QString& certificateName)
    {
        return video_testing::trustOf(*s_backend, testing_support::selfSignedCertificate(certificateName));
    }

    static QTemporaryDir* s_dir;
    static video_testing::VideoBackend* s_backend;
    static video_testing::PublishedVideo* s_video;

    QUrl address;
};

QTemporaryDir* MediaVideoPlayerHttpsTest::s_dir = nullptr;
video_testing::VideoBackend* MediaVideoPlayerHttpsTest::s_backend = nullptr;
video_testing::PublishedVideo* MediaVideoPlayerHttpsTest::s_video = nullptr;

TEST_F(MediaVideoPlayerHttpsTest, PlaysAndSeeksFrameExactlyFromAServerWhoseCertificateIsConfigured)
{
    const std::optional<ServerTrust> trust = trustIn(u"team-server"_s);
    ASSERT_TRUE(trust);
    MediaVideoPlayer player;
    player.setServerTrust(*trust);
    ASSERT_EQ(testing_support::runTask(player.open(address), 40000), true) << player.errorText().toStdString();
    EXPECT_EQ(numbered_video::frameNumberOf(player.currentFrame()), 0);
    EXPECT_EQ(player.videoSize(), QSize(320, 180));
    EXPECT_NEAR(player.duration(), 8.0, 0.1);

    // Targets in every segment, backwards and forwards, each off its key frame.
    for (const double target : {5.5, 1.3, 7.1, 3.017, 0.5}) {
        SCOPED_TRACE(testing::Message() << "seek to " << target);
        auto answer = std::make_shared<std::optional<bool>>();
        auto waiting = awaitSeek(&player, target, answer);
        ASSERT_TRUE(testing_support::waitUntil([&] { return answer->has_value(); }, 20000));
        EXPECT_EQ(*answer, true);
        const int expected = static_cast<int>(std::floor(target * kFps + 1e-6));
        EXPECT_NEAR(numbered_video::frameNumberOf(player.currentFrame()), expected, 1);
        EXPECT_NEAR(player.position(), target, 1.0 / kFps);
    }

    // And it plays on from there.
    const int before = numbered_video::frameNumberOf(player.currentFrame());
    player.play();
    EXPECT_TRUE(testing_support::waitUntil([&] { return numbered_video::frameNumberOf(player.currentFrame()) > before + 10; }, 20000));
    EXPECT_EQ(player.status(), platform::VideoPlayer::Status::Ready);
}

// The server shows a certificate the player was not given for it: the open fails naming the
// server as not trusted (not the open's own time-out), never reading the film unverified.
TEST_F(MediaVideoPlayerHttpsTest, AServerShowingAnotherCertificateIsRefusedWithAnError)
{
    struct Case {
        const char* name;
        std::optional<ServerTrust> trust;
    };
    QUrl elsewhere = s_backend->app().server().baseUrl();
    elsewhere.setPort(elsewhere.port() == 1 ? 2 : 1);
    const Case cases[] = {
        {"no certificate configured", ServerTrust()},
        {"another certificate configured for the server", trustIn(u"another-server"_s)},
        {"its certificate configured for another address",
         ServerTrust::make(elsewhere, testing_support::selfSignedCertificate(u"team-server"_s).pem())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.trust);
        MediaVideoPlayer player;
        player.setServerTrust(*c.trust);
        const std::optional<bool> opened = testing_support::runTask(player.open(address), 40000);
        EXPECT_EQ(opened, false);
        EXPECT_EQ(player.status(), platform::VideoPlayer::Status::Failed);
        EXPECT_TRUE(player.errorText().contains(u"is not trusted"_s)) << player.errorText().toStdString();
        EXPECT_FALSE(player.errorText().contains(u"token="_s)) << player.errorText().toStdString();
        EXPECT_TRUE(player.currentFrame().isNull());
    }
}

} // namespace
