// The take recorder's stage on real film: a clip published to the embedded video service and
// streamed over HLS by the player plug-in, and the stage's rules over scripted players.

#include <app/controllers/film/take_recorder_stage.h>
#include <app/services/video_player_library.h>

#include <tests/platform/video/published_video.h>
#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/test_support.h>

#include <QPointer>
#include <QTemporaryDir>

#include <stdexcept>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

RecorderItem recorderPlay(const QString& cutId, const QString& videoId, double start, double end)
{
    FilmCut cut;
    cut.id = cutId;
    cut.videoId = videoId;
    cut.startSec = start;
    cut.endSec = end;
    return RecorderItem{TapeSection{u"s1"_s, u"Openers"_s, {cutId}}, 0, 1, cut};
}

// Leaving the cut empty makes the item an intro. Its title of two spaces counts as no title: the
// stage shows "Untitled section", and the section index 1 reads as "Section 2".
RecorderItem recorderIntro()
{
    return RecorderItem{TapeSection{u"s1"_s, u"  "_s, {}}, 1, 3, std::nullopt};
}

FilmVideo readyRecorderVideo(const QString& id, const QString& playbackId)
{
    FilmVideo video;
    video.id = id;
    video.status = FilmVideoStatus::ready;
    video.muxPlaybackId = playbackId;
    return video;
}

// Counts the players alive that a factory made.
struct PlayerCensus {
    int alive = 0;
    int made = 0;

    // Calls the inner factory and counts what comes out: made only grows, while alive drops when a
    // player's destroyed signal fires. The lambdas hold a plain pointer to the census, so it must
    // outlive the players; the test declares it before the stage, which is therefore destroyed
    // first.
    platform::VideoPlayerFactory wrap(platform::VideoPlayerFactory inner)
    {
        return [this, inner] {
            std::unique_ptr<platform::VideoPlayer> player = inner();
            ++alive;
            ++made;
            QObject::connect(player.get(), &QObject::destroyed, [this] { --alive; });
            return player;
        };
    }
};

// Three loads use one clip: c0 is overtaken by c1 while still loading, then c2 reuses c1's player.
// A full load asks for a token and makes a player, reuse does neither, so the token count stays at
// 2 after the third load and two players are made in total.
TEST(TakeRecorderStageHlsTest, TwoCutsOfOneVideoShareAPlayerAndPlaybackStopsAtTheEndAtHalfSpeed)
{
    QTemporaryDir dir;
    video_testing::VideoBackend backend(dir.path());
    const QString clip = dir.filePath(u"clip.mp4"_s);
    // An empty optional means that the clip was made. Its 6 s reach past the last cut, which ends
    // at 4.0, so a stop there comes from the stage and not from the film running out.
    ASSERT_EQ(video_testing::makeClip(clip, 6.0), std::nullopt);
    const video_testing::PublishedVideo video = video_testing::publishVideo(backend, clip);
    ASSERT_FALSE(video.playbackId.isEmpty());

    int tokenRequests = 0;
    PlayerCensus census;
    TakeRecorderStage::Dependencies d;
    d.teamId = u"team1"_s;
    d.videos.insert(video.videoId, readyRecorderVideo(video.videoId, video.playbackId));
    video_testing::VideoBackend* server = &backend;
    d.playbackToken = [server, &tokenRequests](QString teamId, QString videoId) -> QCoro::Task<QString> {
        ++tokenRequests;
        const auto token = server->call(u"getFilmPlaybackToken"_s,
                                        {{u"teamId"_s, teamId}, {u"videoId"_s, videoId}, {u"type"_s, u"video"_s}},
                                        u"player"_s);
        co_return token.result ? token.result->value(u"token"_s).toString() : QString();
    };
    const QString streamBase = backend.video().streamBase();
    d.playbackUrl = [streamBase](QString playbackId, QString token) -> QString {
        return streamBase + playbackId + u".m3u8?token="_s + token;
    };
    d.makePlayer = census.wrap(VideoPlayerLibrary::factory());
    TakeRecorderStage stage(std::move(d));

    // Two quick loads: the first is overtaken, and only the second's player stays alive.
    auto first = std::make_shared<std::optional<bool>>();
    // Captures nothing, because a coroutine reaches captures through the lambda object, which may
    // be gone when it resumes; parameters are copied into its frame. The shared pointer keeps the
    // result slot alive in the same way. The returned task can be dropped at the call, since QCoro
    // starts it at once and lets it run on.
    auto runLoad = [](TakeRecorderStage* s, RecorderItem item, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<void> {
        *out = co_await s->loadItem(std::move(item));
    };
    runLoad(&stage, recorderPlay(u"c0"_s, video.videoId, 0.5, 1.0), first);
    const std::optional<bool> second = testing_support::runTask(stage.loadItem(recorderPlay(u"c1"_s, video.videoId, 1.0, 2.5)), 60000);
    ASSERT_TRUE(testing_support::waitUntil([&] { return first->has_value(); }, 60000));
    EXPECT_EQ(*first, std::optional(false));
    ASSERT_EQ(second, std::optional(true));
    EXPECT_EQ(census.alive, 1);
    ASSERT_NE(stage.player(), nullptr);
    EXPECT_NEAR(stage.positionSec(), 1.0, 0.05);
    EXPECT_EQ(tokenRequests, 2);

    // The next play of the same video only seeks.
    platform::VideoPlayer* shared = stage.player();
    ASSERT_EQ(testing_support::runTask(stage.loadItem(recorderPlay(u"c2"_s, video.videoId, 3.0, 4.0)), 30000), std::optional(true));
    EXPECT_EQ(stage.player(), shared);
    EXPECT_EQ(tokenRequests, 2);
    EXPECT_EQ(census.made, 2);
    EXPECT_NEAR(stage.positionSec(), 3.0, 0.05);
    EXPECT_EQ(stage.stopPoint(), std::optional(4.0));

    // Held at half speed it plays to the play's end and pauses there by itself.
    stage.holdSpeed(0.5);
    // Holding a speed also starts a paused player. Going from 3.0 to 4.0 at rate 0.5 takes about 2
    // s of real time, so the wait below has ample room.
    EXPECT_TRUE(stage.isPlaying());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !stage.isPlaying(); }, 20000));
    EXPECT_NEAR(stage.positionSec(), 4.0, 0.1);
    EXPECT_DOUBLE_EQ(shared->rate(), 0.5);
    stage.holdRelease();
    EXPECT_DOUBLE_EQ(shared->rate(), 1.0);
}

class TakeRecorderStageTest : public ::testing::Test {
protected:
    // Sets up one video per outcome: v1 loads, v2 has a playback id but is still processing, and
    // v3 is ready but its token request throws. Calling it again replaces the stage. The factory
    // appends to players, so players.at(0) is the first player made.
    TakeRecorderStage& make()
    {
        TakeRecorderStage::Dependencies d;
        d.teamId = u"team1"_s;
        d.videos.insert(u"v1"_s, readyRecorderVideo(u"v1"_s, u"pb1"_s));
        FilmVideo processing = readyRecorderVideo(u"v2"_s, u"pb2"_s);
        processing.status = FilmVideoStatus::processing;
        d.videos.insert(u"v2"_s, processing);
        d.videos.insert(u"v3"_s, readyRecorderVideo(u"v3"_s, u"pb3"_s));
        d.playbackToken = [](QString, QString videoId) -> QCoro::Task<QString> {
            if (videoId == u"v3"_s) {
                throw std::runtime_error("permission-denied");
            }
            co_return u"tok"_s;
        };
        d.playbackUrl = [](QString playbackId, QString token) -> QString { return u"https://s.test/"_s + playbackId + token; };
        d.makePlayer = [this] {
            auto player = std::make_unique<platform::FakeVideoPlayer>();
            player->setDuration(60);
            players.append(player.get());
            return player;
        };
        stage = std::make_unique<TakeRecorderStage>(std::move(d));
        return *stage;
    }

    bool load(const RecorderItem& item) { return testing_support::runTask(stage->loadItem(item)).value_or(false); }

    // The stage owns the players. A QPointer turns null when its player is destroyed, so a test
    // can still ask about one that the stage may have dropped.
    QList<QPointer<platform::FakeVideoPlayer>> players;
    std::unique_ptr<TakeRecorderStage> stage;
};

TEST_F(TakeRecorderStageTest, ToggleRestartsNearTheEndAndBeforeTheStart)
{
    TakeRecorderStage& s = make();
    ASSERT_TRUE(load(recorderPlay(u"c1"_s, u"v1"_s, 10, 20)));
    platform::FakeVideoPlayer* player = players.at(0);
    // With a cut from 10 to 20, 19.96 is 0.04 s short of the end and counts as finished, so play
    // starts again at 10.0, as it does from 21.0 and 9.0. From 15.0 it goes on without a seek.
    const struct {
        const char* name;
        double at;
        double restartsAt; // negative: no seek
    } cases[] = {
        {"inside the play", 15.0, -1},
        {"within 0.05 s of the end", 19.96, 10.0},
        {"past the end", 21.0, 10.0},
        {"before the start", 9.0, 10.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->pause();
        // Moves the player itself, because the stage keeps its own seeks inside the cut: 21.0
        // would become 20.0, as 99 does further down. The seeks are counted after this one, so a
        // difference can only come from the toggle.
        ASSERT_TRUE(testing_support::runTask(player->seek(c.at)));
        const qsizetype seeks = player->seekRequests().size();
        s.togglePlay();
        testing_support::runUntilIdle();
        EXPECT_TRUE(player->isPlaying());
        if (c.restartsAt < 0) {
            EXPECT_EQ(player->seekRequests().size(), seeks);
        } else {
            EXPECT_EQ(player->seekRequests().last(), c.restartsAt);
        }
        EXPECT_EQ(s.stopPoint(), std::optional(20.0));
    }
    // Playing past the stop point pauses by itself, also after a jump back.
    player->showFrameAt(20.0);
    EXPECT_FALSE(player->isPlaying());
    s.jumpBack(5);
    testing_support::runUntilIdle();
    EXPECT_EQ(player->seekRequests().last(), 15.0);
    s.seek(99);
    testing_support::runUntilIdle();
    EXPECT_EQ(player->seekRequests().last(), 20.0);
}

TEST_F(TakeRecorderStageTest, ALoadErrorShowsItsTextAndLeavesTheEarlierPlayerPausedAndUnused)
{
    TakeRecorderStage& s = make();
    ASSERT_TRUE(load(recorderPlay(u"c1"_s, u"v1"_s, 10, 20)));
    s.togglePlay();
    const QPointer<platform::FakeVideoPlayer> player = players.at(0);
    ASSERT_TRUE(player->isPlaying());
    s.telestration()->addStroke(AnnotationStroke{});
    const struct {
        const char* name;
        RecorderItem item;
        QString error;
    } cases[] = {
        {"a video still processing", recorderPlay(u"c2"_s, u"v2"_s, 0, 5), QString::fromUtf16(TakeRecorderStage::kFilmNotReady)},
        {"a video missing", recorderPlay(u"c3"_s, u"gone"_s, 0, 5), QString::fromUtf16(TakeRecorderStage::kFilmNotReady)},
        {"a refused token", recorderPlay(u"c4"_s, u"v3"_s, 0, 5), QString::fromUtf16(TakeRecorderStage::kFilmLoadFailed)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(load(c.item));
        EXPECT_EQ(s.loadError(), std::optional(c.error));
        EXPECT_EQ(s.player(), nullptr);
        EXPECT_TRUE(s.telestration()->strokes().isEmpty());
        s.togglePlay();
        s.holdSpeed(0.5);
        // The stage may keep the old player or destroy it, and the test allows both. If it still
        // lives, neither the toggle nor the held speed may start it.
        if (player != nullptr) {
            EXPECT_FALSE(player->isPlaying());
        }
    }
    // An intro after it shows the title card.
    EXPECT_TRUE(load(recorderIntro()));
    EXPECT_FALSE(s.loadError());
    EXPECT_EQ(s.titleHeading(), u"Section 2"_s);
    EXPECT_EQ(s.titleText(), u"Untitled section"_s);
    EXPECT_EQ(s.positionSec(), 0.0);
}

TEST_F(TakeRecorderStageTest, APlayWithNoLengthShowsASecondLongSliderAndPausesAtOnce)
{
    TakeRecorderStage& s = make();
    ASSERT_TRUE(load(recorderPlay(u"c1"_s, u"v1"_s, 7, 7)));
    // Start and end are both 7, which would leave the slider no range, so its maximum is set one
    // second later, at 8.0. The stop point is still 7.0, so the first frame shown there pauses the
    // player.
    EXPECT_EQ(s.sliderMin(), 7.0);
    EXPECT_EQ(s.sliderMax(), 8.0);
    EXPECT_EQ(s.sliderValue(), 7.0);
    EXPECT_EQ(s.elapsedText(), u"00:00"_s);
    s.togglePlay();
    players.at(0)->showFrameAt(7.0);
    EXPECT_FALSE(players.at(0)->isPlaying());
}

TEST_F(TakeRecorderStageTest, DrawingKeepsANewListPerStrokeAndClearsOnLoad)
{
    TakeRecorderStage& s = make();
    ASSERT_TRUE(load(recorderIntro()));
    AnnotationStroke a;
    a.points = {0.1, 0.1, 0.2, 0.2};
    AnnotationStroke b = a;
    // The second colour tells which stroke undo takes away: the one left has #FFEB3B, a stroke's
    // default colour, so a stayed and b went.
    b.color = u"#2196F3"_s;
    s.telestration()->addStroke(a);
    s.telestration()->addStroke(b);
    EXPECT_EQ(s.telestration()->strokes().size(), 2);
    s.telestration()->undoStroke();
    EXPECT_EQ(s.telestration()->strokes().size(), 1);
    EXPECT_EQ(s.telestration()->strokes().at(0).color, u"#FFEB3B"_s);
    s.telestration()->setTool(u"arrow"_s);
    s.telestration()->setColor(u"#F44336"_s);
    EXPECT_EQ(s.telestration()->drawing().tool, u"arrow"_s);
    EXPECT_EQ(s.telestration()->drawing().color, u"#F44336"_s);
    s.telestration()->clearStrokes();
    EXPECT_TRUE(s.telestration()->strokes().isEmpty());
    s.telestration()->addStroke(a);
    ASSERT_TRUE(load(recorderPlay(u"c1"_s, u"v1"_s, 1, 2)));
    EXPECT_TRUE(s.telestration()->strokes().isEmpty());
}

} // namespace
