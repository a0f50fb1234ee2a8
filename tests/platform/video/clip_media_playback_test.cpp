/*
 * Plays clips cut from a film and checks that their pictures, access and lifetime follow the cuts
 * they were made from. The suite publishes one numbered film to a shared backend; each test then
 * writes cut documents, runs the clip maker, reads the resulting clip document and fetches the
 * media with a token. Since every frame shows its number, a picture can be traced back to its
 * moment in the source. The backend and its documents persist between the tests, which therefore
 * use different cut ids.
 */
#include <platform/film/clip_maker.h>
#include <platform/video/media_video_player.h>

#include <tests/platform/video/numbered_video.h>
#include <tests/platform/video/published_video.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using platform::MediaVideoPlayer;

namespace {

// The frame at t seconds has number t * kFps, so 12.0 s is frame 360; the expected numbers in the
// tests come from this.
constexpr int kFps = 30;
constexpr double kFrameSeconds = 1.0 / kFps;

// A 60 s film whose frames show their numbers, uploaded to a backend of its own, with a game and
// its cuts; the backend's clip maker makes their clips and the video service their media.
class ClipMediaPlaybackTest : public ::testing::Test {
protected:
    // A failed assertion here only leaves this function, with s_film still null; SetUp then fails
    // each test before it can touch the film.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        s_backend = new video_testing::VideoBackend(s_dir->path(), &sharedClock());
        const QString film = s_dir->filePath(u"numbered.mp4"_s);
        // runFfmpeg returns an empty optional on success, otherwise what went wrong.
        ASSERT_EQ(video_testing::runFfmpeg(numbered_video::ffmpegArguments(film, 60, u"640x360"_s, kFps, 2)), std::nullopt);
        s_film = new video_testing::PublishedVideo(video_testing::publishVideo(*s_backend, film));
        s_backend->setDocument(u"teams/team1/games/G1"_s, {{u"teamId"_s, u"team1"_s}, {u"opponent"_s, u"Hawks"_s}});
    }

    // Deleted in reverse order of creation: the film and the backend go before the folder that
    // holds their files.
    static void TearDownTestSuite()
    {
        delete s_film;
        delete s_backend;
        delete s_dir;
        s_film = nullptr;
        s_backend = nullptr;
        s_dir = nullptr;
    }

    // A static local, because the backend keeps working with the clock's address; it is created on
    // first use and outlives the backend, which TearDownTestSuite deletes.
    static platform::FakeClock& sharedClock()
    {
        static platform::FakeClock clock{QDateTime::currentDateTime()};
        return clock;
    }

    void SetUp() override { ASSERT_TRUE(s_film && !s_film->playbackId.isEmpty()); }

    // Writing an id again replaces that cut, which is how a test moves its end. Deletion is a flag
    // on the document, not its removal, so the clip maker can still see the cut and act on it.
    static void writeCut(const QString& id, double start, double end, bool deleted = false)
    {
        s_backend->setDocument(u"filmCuts/"_s + id, {{u"teamId"_s, u"team1"_s},
                                                     {u"gameId"_s, u"G1"_s},
                                                     {u"videoId"_s, s_film->videoId},
                                                     {u"startSec"_s, start},
                                                     {u"endSec"_s, end},
                                                     {u"deleted"_s, deleted}});
    }

    // Makes the game's clips now and waits until every encode has ended.
    static void makeClips()
    {
        platform::ClipMaker& maker = s_backend->app().clips();
        // The task's end doesn't mean the encodes have ended, hence the separate wait for a maker
        // that is neither making nor busy. A failed assertion returns only from this helper, so
        // tests also check the clip's status or id themselves.
        ASSERT_TRUE(testing_support::runTask(maker.makeGame(u"team1"_s, u"G1"_s), 60000));
        ASSERT_TRUE(testing_support::waitUntil([&maker] { return !maker.isMaking() && maker.isIdle(); }, 120000));
    }

    static QVariantMap clip(const QString& id) { return s_backend->document(u"teams/team1/games/G1/clips/"_s + id); }

    // Asks as the given user. On refusal the outcome has no result and carries a code instead, so
    // result must be checked before it is read.
    static video_testing::FunctionOutcome clipToken(const QString& clipId, const QString& uid)
    {
        return s_backend->call(u"getFilmPlaybackToken"_s,
                               {{u"teamId"_s, u"team1"_s}, {u"gameId"_s, u"G1"_s}, {u"clipId"_s, clipId}, {u"type"_s, u"video"_s}},
                               uid);
    }

    static QUrl address(const QString& playbackId, const QString& token)
    {
        return QUrl(s_backend->video().streamBase() + playbackId + u".m3u8?token="_s + token);
    }

    static QTemporaryDir* s_dir;
    static video_testing::VideoBackend* s_backend;
    static video_testing::PublishedVideo* s_film;
};

QTemporaryDir* ClipMediaPlaybackTest::s_dir = nullptr;
video_testing::VideoBackend* ClipMediaPlaybackTest::s_backend = nullptr;
video_testing::PublishedVideo* ClipMediaPlaybackTest::s_film = nullptr;

} // namespace

TEST_F(ClipMediaPlaybackTest, AClipOfASpanPlaysThatSpanFromItsFirstFrameForItsLength)
{
    // 7.5 s at 30 frames a second is 225 frames, numbers 360 to 584 of the source.
    writeCut(u"c1"_s, 12.0, 19.5);
    makeClips();
    const QVariantMap made = clip(u"c1"_s);
    ASSERT_EQ(made.value(u"status"_s).toString(), u"ready"_s);
    const QString playbackId = made.value(u"muxPlaybackId"_s).toString();
    ASSERT_FALSE(playbackId.isEmpty());
    // The clip has media of its own and is not the film played from an offset.
    EXPECT_NE(playbackId, s_film->playbackId);

    const auto token = clipToken(u"c1"_s, u"player"_s);
    ASSERT_TRUE(token.result) << token.message.toStdString();
    MediaVideoPlayer player;
    ASSERT_EQ(testing_support::runTask(player.open(address(playbackId, token.result->value(u"token"_s).toString())), 40000),
              true)
        << player.errorText().toStdString();
    // The length may be off by one frame at most.
    EXPECT_NEAR(player.duration(), 7.5, kFrameSeconds);
    // The source frame at 12.0 s is number 360: the clip's first picture is that one, not a
    // neighbour.
    EXPECT_EQ(numbered_video::frameNumberOf(player.currentFrame()), 360);
    // The position of the first picture is measured, not taken to be 0, and serves as the base for
    // the seek below.
    const double first = player.position();
    player.play();
    ASSERT_TRUE(testing_support::waitUntil([&player] { return player.isAtEnd(); }, 30000));
    // The span's last frame is 584, since 19.5 s is frame 585 and lies outside; 580 leaves a
    // little slack for the picture shown at the end.
    EXPECT_GE(numbered_video::frameNumberOf(player.currentFrame()), 580) << "played through to the span's end";
    // Every moment of the clip shows the source's picture of that moment.
    ASSERT_EQ(testing_support::runTask(player.seek(first + 150 * kFrameSeconds), 20000), true);
    // 150 frames after the first is 5 s into the clip: 360 + 150 = 510, the source's picture at
    // 17.0 s.
    EXPECT_EQ(numbered_video::frameNumberOf(player.currentFrame()), 510);
}

TEST_F(ClipMediaPlaybackTest, OnlyMembersGetATokenAndOneClipsTokenOpensNoOtherClip)
{
    // Two neighbouring clips of the same film and game, so only the clip itself can make the
    // difference when a token is refused.
    writeCut(u"a"_s, 2.0, 4.0);
    writeCut(u"b"_s, 4.0, 6.0);
    makeClips();
    ASSERT_EQ(clip(u"a"_s).value(u"status"_s).toString(), u"ready"_s);
    ASSERT_EQ(clip(u"b"_s).value(u"status"_s).toString(), u"ready"_s);

    const auto stranger = clipToken(u"a"_s, u"stranger"_s);
    EXPECT_FALSE(stranger.result);
    EXPECT_EQ(stranger.code, u"permission-denied"_s);

    const auto tokenA = clipToken(u"a"_s, u"player"_s);
    ASSERT_TRUE(tokenA.result);
    const QString a = tokenA.result->value(u"token"_s).toString();
    QNetworkAccessManager network;
    // The same token is sent to both clips: its own answers 200, the other 403.
    EXPECT_EQ(video_testing::httpSend(network, "GET", address(clip(u"a"_s).value(u"muxPlaybackId"_s).toString(), a)).status, 200);
    EXPECT_EQ(video_testing::httpSend(network, "GET", address(clip(u"b"_s).value(u"muxPlaybackId"_s).toString(), a)).status, 403);
}

TEST_F(ClipMediaPlaybackTest, AFailedEncodeLeavesTheLastGoodMediaPlayingAndADeletedCutTakesTheMediaAlong)
{
    writeCut(u"f"_s, 30.0, 33.0);
    makeClips();
    const QString good = clip(u"f"_s).value(u"muxPlaybackId"_s).toString();
    ASSERT_FALSE(good.isEmpty());

    // The film's media vanish (the video names a playback id nothing plays under): the next
    // encode fails.
    QVariantMap video = s_backend->document(u"teams/team1/videos/"_s + s_film->videoId);
    // The local copy of the video document is changed and written back whole, and is used again
    // below to restore the real id.
    video.insert(u"muxPlaybackId"_s, u"missingmissingmissingmissingmissing00000"_s);
    s_backend->setDocument(u"teams/team1/videos/"_s + s_film->videoId, video);
    // The end moves from 33 to 34 s, so the cut no longer matches the clip already made and calls
    // for a new encode.
    writeCut(u"f"_s, 30.0, 34.0);
    makeClips();
    EXPECT_EQ(clip(u"f"_s).value(u"status"_s).toString(), u"errored"_s);
    // The failed encode changes the status but leaves the earlier playback id in the document, so
    // viewers keep the 30 to 33 s clip.
    EXPECT_EQ(clip(u"f"_s).value(u"muxPlaybackId"_s).toString(), good);
    const auto token = clipToken(u"f"_s, u"player"_s);
    ASSERT_TRUE(token.result) << token.message.toStdString();
    QNetworkAccessManager network;
    // Kept for the whole test: the same address and token are tried again after the deletion, so a
    // changed answer comes from the media and not from the request.
    const QUrl playing = address(good, token.result->value(u"token"_s).toString());
    EXPECT_EQ(video_testing::httpSend(network, "GET", playing).status, 200);

    // The film's real id is put back first, so the deletion runs with the source in order.
    video.insert(u"muxPlaybackId"_s, s_film->playbackId);
    s_backend->setDocument(u"teams/team1/videos/"_s + s_film->videoId, video);
    writeCut(u"f"_s, 30.0, 34.0, true);
    makeClips();
    EXPECT_FALSE(s_backend->exists(u"teams/team1/games/G1/clips/f"_s));
    // The document is already gone at this point, but the media may follow a little later, so the
    // address is polled until it answers 404.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return video_testing::httpSend(network, "GET", playing).status == 404; }, 10000))
        << "the deleted clip's media are gone";
}
