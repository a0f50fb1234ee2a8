#include <app/services/film_mobile_upload.h>
#include <app/services/film_service.h>

#include <platform/auth/auth_service.h>
#include <tests/platform/video/video_test_support.h>
#include <tests/support/test_support.h>

#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The film path as the application walks it, on the real backend: a signed-in coach asks the
// film service for an upload address, the chunked uploader sends a 2 s clip, the video service
// processes it, the film service reads the video back through the access rules as ready with its
// duration, and Qt Multimedia plays it to its end from the address built with the film service's
// token; its list still is a picture.
TEST(FilmServicePlaybackTest, AnUploadedClipReadsReadyAndPlaysFromItsTokenAddress)
{
    QTemporaryDir dir;
    video_testing::VideoBackend backend(dir.path());
    ASSERT_TRUE(testing_support::runTask(backend.app().auth().signInAnonymously()).has_value());
    const QString coach = backend.app().auth().currentUser()->uid;
    backend.seedTeam(u"t1"_s, u"owner"_s, {{coach, u"coach"_s}});
    const QString clip = dir.filePath(u"clip.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 2.0), std::nullopt);

    FilmService film(backend.app());
    FilmUploadRequest request;
    request.assetType = u"game"_s;
    request.fileName = u"clip.mp4"_s;
    request.sizeBytes = QFileInfo(clip).size();
    request.teamId = u"t1"_s;
    request.title = u"Scrimmage"_s;
    const std::optional<FilmUploadTarget> target =
        testing_support::runTask(film.games().createFilmUploadUrl(request));
    ASSERT_TRUE(target.has_value());
    ASSERT_TRUE(target->videoId.has_value());

    QSignalSpy published(&backend.video(), &platform::VideoService::videoPublished);
    bool done = false;
    std::optional<QString> error;
    FilmMobileUpload::Callbacks callbacks;
    callbacks.onDone = [&done] { done = true; };
    callbacks.onError = [&error](const QString& text) { error = text; };
    FilmMobileUpload upload(clip, target->uploadUrl, 0, callbacks);
    ASSERT_TRUE(testing_support::waitUntil([&] { return done || error.has_value(); }, 60000));
    ASSERT_EQ(error, std::nullopt);
    ASSERT_TRUE(testing_support::waitUntil([&] { return published.count() > 0; }, 60000));

    const auto videos = testing_support::runTask(film.games().videosByIds(u"t1"_s, {*target->videoId}));
    ASSERT_TRUE(videos.has_value());
    ASSERT_TRUE(videos->contains(*target->videoId));
    const FilmVideo video = videos->value(*target->videoId);
    EXPECT_EQ(video.status, FilmVideoStatus::ready);
    EXPECT_EQ(video.durationSeconds, 2);
    ASSERT_TRUE(video.muxPlaybackId.has_value());

    const auto token = testing_support::runTask(film.playback().getPlaybackToken(u"t1"_s, video.id));
    ASSERT_TRUE(token.has_value());
    const video_testing::Playthrough played =
        video_testing::playToEnd(QUrl(film.playback().playbackUrl(*video.muxPlaybackId, *token)));
    EXPECT_EQ(played.error, QString());
    EXPECT_EQ(played.status, QMediaPlayer::EndOfMedia);
    EXPECT_GT(played.frames, 30);

    const auto still = testing_support::runTask(film.playback().thumbnailUrl(u"t1"_s, video));
    ASSERT_TRUE(still.has_value() && still->has_value());
    QNetworkAccessManager network;
    const auto picture = video_testing::httpSend(network, "GET", QUrl(**still));
    EXPECT_EQ(picture.status, 200);
    EXPECT_FALSE(QImage::fromData(picture.body, "JPEG").isNull());
}

} // namespace
