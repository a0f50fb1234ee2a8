/*
 * Drives the clip player over a list of clips with scripted playback tokens and fake video
 * players, so loads, ends and failures happen when a test says so. Each load asks for a token,
 * turns it into an address and opens a new player from the factory; the tests then move the fake's
 * position and watch how the controller reacts. Sessions go to an embedded backend only when a
 * test asks for recording. Loads are asynchronous, so tests wait for a player or an error text
 * before checking anything.
 */
#include <app/controllers/film/cloud_clip_player_controller.h>

#include <tests/app/controllers/film/film_key_press.h>
#include <tests/app/services/film_team_fixture.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/test_support.h>

#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
using platform::FakeVideoPlayer;

namespace {

// A clip that isn't ready also has no playback id, so both signs of an unplayable clip agree.
CloudClip clipOf(const QString& id, qint64 playNumber, const QString& opponent = {}, bool ready = true)
{
    CloudClip clip;
    clip.id = id;
    clip.teamId = u"T1"_s;
    clip.gameId = u"g1"_s;
    clip.opponent = opponent;
    clip.playNumber = playNumber;
    clip.status = ready ? u"ready"_s : u"processing"_s;
    if (ready) {
        clip.muxPlaybackId = u"pb-"_s + id;
    }
    return clip;
}

// The controller over scripted tokens and fake players (8 s long), on an embedded backend for the
// watch sessions.
class CloudClipPlayerControllerTest : public FilmTeamFixture {
public:
    // Replaces any controller from an earlier call, so a table test can call it once per case. The
    // request and player lists aren't cleared and keep growing across calls. Set holdOpens first,
    // since the factory reads it for each player it makes.
    void make(QList<CloudClip> clips, int index = 0, bool record = false)
    {
        CloudClipPlayerController::Dependencies deps;
        deps.clips = std::move(clips);
        deps.index = index;
        deps.backend.playbackToken = [this](QString teamId, QString gameId, QString clipId) -> QCoro::Task<QString> {
            tokenRequests.append(teamId + u"/"_s + gameId + u"/"_s + clipId);
            // The set is looked up on each request, so a test can make a clip fail and later let
            // it load. The throw happens inside a coroutine and reaches the controller when it
            // awaits the token.
            if (tokenFailures.contains(clipId)) {
                throw std::runtime_error("no token");
            }
            co_return u"tok-"_s + clipId;
        };
        deps.backend.playbackUrl = [](QString playbackId, QString token) -> QString {
            return u"http://127.0.0.1:9/"_s + playbackId + u".m3u8?token="_s + token;
        };
        deps.makePlayer = [this]() -> std::unique_ptr<platform::VideoPlayer> {
            auto player = std::make_unique<FakeVideoPlayer>();
            player->setDuration(8.0);
            player->setOpenHeld(holdOpens);
            // A QPointer turns null when its player is deleted, which lets tests check that the
            // controller has let go of a player it owned.
            players.append(QPointer<FakeVideoPlayer>(player.get()));
            return player;
        };
        if (record) {
            WatchSessionRecorder::Options options;
            options.app = &app();
            options.clock = &clock;
            deps.recorder = std::make_unique<WatchSessionRecorder>(std::move(options));
        }
        controller = std::make_unique<CloudClipPlayerController>(std::move(deps));
        controller->start();
    }

    // The cast holds because the factory makes nothing but fakes; it gives null while no clip is
    // loaded.
    FakeVideoPlayer* current() const { return static_cast<FakeVideoPlayer*>(controller->player()); }

    // Waits until the clip shown has its player or its text.
    bool settle()
    {
        // An error text satisfies this as well as a player, so callers still have to check which
        // of the two they got.
        return testing_support::waitUntil(
            [&] { return controller->player() != nullptr || !controller->errorText().isEmpty(); });
    }

    QStringList tokenRequests;
    QSet<QString> tokenFailures;
    bool holdOpens = false;
    platform::FakeClock clock{QDateTime(QDate(2026, 3, 1), QTime(18, 0))};
    QList<QPointer<FakeVideoPlayer>> players;
    // Declared last so that it is destroyed first: its factory and token callbacks use the lists
    // above, and its recorder points at the clock.
    std::unique_ptr<CloudClipPlayerController> controller;
};

TEST_F(CloudClipPlayerControllerTest, TitlesCountersAndTheClipButtonsFollowTheList)
{
    const struct {
        // The opponent joins the title only when the clip has one, and a list of one clip shows no
        // counter. Index 1 of three clips reads "2 / 3", with moves open both ways.
        QList<CloudClip> clips;
        int index;
        QString title;
        QString counter;
        bool previous;
        bool next;
    } cases[] = {
        {{clipOf(u"a"_s, 7)}, 0, u"Play 7"_s, QString(), false, false},
        {{clipOf(u"a"_s, 1), clipOf(u"b"_s, 2, u"Eagles"_s), clipOf(u"c"_s, 3)}, 1, u"vs Eagles · Play 2"_s,
         u"2 / 3"_s, true, true},
        {{clipOf(u"a"_s, 1), clipOf(u"b"_s, 2)}, 1, u"Play 2"_s, u"2 / 2"_s, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        make(c.clips, c.index);
        ASSERT_TRUE(settle());
        EXPECT_EQ(controller->title(), c.title);
        EXPECT_EQ(controller->counterText(), c.counter);
        EXPECT_EQ(controller->canGoPrevious(), c.previous);
        EXPECT_EQ(controller->canGoNext(), c.next);
        EXPECT_TRUE(current()->isPlaying());
        EXPECT_EQ(current()->openedAddress().toString(), u"http://127.0.0.1:9/pb-%1.m3u8?token=tok-%1"_s.arg(
                                                             c.clips.at(c.index).id));
    }
    EXPECT_EQ(tokenRequests.last(), u"T1/g1/b"_s);
}

TEST_F(CloudClipPlayerControllerTest, TheEndOfAClipLoadsTheNextOnceAndTheLastStaysAtItsEnd)
{
    make({clipOf(u"a"_s, 1), clipOf(u"b"_s, 2)});
    ASSERT_TRUE(settle());
    QPointer<FakeVideoPlayer> first = current();
    first->showFrameAt(8.0); // the player's end: paused on the last frame
    EXPECT_TRUE(controller->hasEnded());
    EXPECT_EQ(controller->index(), 0) << "not within the tick";
    // A second end report before the move has happened must not start another load or skip a clip;
    // the player count below would show it.
    first->showFrameAt(8.0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return controller->index() == 1 && controller->player() != nullptr; }));
    testing_support::runUntilIdle();
    EXPECT_EQ(controller->index(), 1);
    EXPECT_EQ(players.size(), 2) << "one load for the next clip";
    EXPECT_TRUE(first.isNull()) << "one player at a time";

    FakeVideoPlayer* last = current();
    // With no clip after this one, the end must keep the player and its last frame. The slider
    // counts milliseconds, so 8.0 s puts it at 8000.
    last->showFrameAt(8.0);
    testing_support::runUntilIdle();
    EXPECT_EQ(controller->index(), 1);
    EXPECT_EQ(controller->player(), last);
    EXPECT_TRUE(last->isAtEnd());
    EXPECT_EQ(controller->sliderValue(), controller->sliderMaximum());
    EXPECT_EQ(controller->sliderMaximum(), 8000);
}

TEST_F(CloudClipPlayerControllerTest, FrameStepsPauseFirstReachTheNextFrameOfA30FpsClipAndStayWithinIt)
{
    make({clipOf(u"a"_s, 1)});
    ASSERT_TRUE(settle());
    FakeVideoPlayer* player = current();
    // Expected targets lie one millisecond past the frame's start, rounded to whole milliseconds:
    // from 2.0, frame 60, one step forward is 61/30 = 2.0333, so 2.034. Results are held between 0
    // and 8.0. The start 5.2333 is 156.999 frames and must count as frame 157; cutting it down to
    // 156 would make the step land on the same frame again.
    const struct {
        double from;
        int frames;
        double to;
    } steps[] = {{2.0, 1, 2.034},     {2.0, -1, 1.968},      {0.01, -1, 0.0},
                 {7.99, 1, 8.0},      {4.0, 3, 4.101},       {1.467, 1, 1.501},
                 {1.5, 1, 1.534},     {1.5, -1, 1.468},      {5.2333, 1, 5.268}};
    for (const auto& s : steps) {
        // Playing again before each step makes the pause count and the stopped state prove that
        // this step paused the player.
        player->play();
        player->showFrameAt(s.from);
        const int pauses = player->pauseCount();
        controller->frameStep(s.frames);
        EXPECT_EQ(player->pauseCount(), pauses + 1);
        EXPECT_FALSE(player->isPlaying());
        EXPECT_NEAR(player->seekRequests().last(), s.to, 1e-9) << s.from << " " << s.frames;
    }
    // Seeks go out in whole milliseconds: 1234.4 becomes 1.234 s, shown as 00:01.
    controller->seekToMs(1234.4);
    EXPECT_NEAR(player->seekRequests().last(), 1.234, 1e-9);
    EXPECT_EQ(controller->positionText(), u"00:01"_s);
    EXPECT_EQ(controller->durationText(), u"00:08"_s);
}

TEST_F(CloudClipPlayerControllerTest, TwoQuickMovesLeaveOnlyTheLastClipsPlayer)
{
    // Held opens keep all three loads pending at once, so the test can choose the order in which
    // they end.
    holdOpens = true;
    make({clipOf(u"a"_s, 1), clipOf(u"b"_s, 2), clipOf(u"c"_s, 3)});
    ASSERT_TRUE(testing_support::waitUntil([&] { return players.size() == 1; }));
    controller->move(1);
    controller->move(1);
    ASSERT_TRUE(testing_support::waitUntil([&] { return players.size() == 3; }));
    EXPECT_EQ(controller->index(), 2);
    // The last load ends first, the earlier ones after it.
    players.at(2)->completeOpen();
    ASSERT_TRUE(testing_support::waitUntil([&] { return controller->player() != nullptr; }));
    EXPECT_EQ(controller->player(), players.at(2).data());
    // These loads were overtaken by later moves. Their late success must not replace the clip
    // shown, and their players have to be deleted.
    players.at(0)->completeOpen();
    players.at(1)->completeOpen();
    EXPECT_TRUE(testing_support::waitUntil([&] { return players.at(0).isNull() && players.at(1).isNull(); }));
    EXPECT_EQ(controller->player(), players.at(2).data());
    EXPECT_TRUE(players.at(2)->isPlaying());
}

TEST_F(CloudClipPlayerControllerTest, AClipThatCannotPlaySaysWhyAndTheMovesStillWork)
{
    tokenFailures = {u"c"_s};
    make({clipOf(u"a"_s, 1, {}, false), clipOf(u"b"_s, 2), clipOf(u"c"_s, 3)});
    ASSERT_TRUE(settle());
    EXPECT_EQ(controller->errorText(), u"This clip isn't ready yet."_s);
    EXPECT_EQ(controller->player(), nullptr);
    EXPECT_EQ(controller->counterText(), u"1 / 3"_s);
    // The clip's own status settles this case, so no token is requested for it.
    EXPECT_TRUE(tokenRequests.isEmpty());
    film_key_press::press(controller->keyCommands(), Qt::Key_Right);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(controller->errorText().isEmpty());
    EXPECT_NE(controller->player(), nullptr);
    controller->swipe(-300.0);
    // Waits for the text alone, because settle() would also accept a player.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !controller->errorText().isEmpty(); }));
    EXPECT_EQ(controller->errorText(), u"Couldn't load this clip. Try again."_s);
    EXPECT_EQ(controller->player(), nullptr);

    // Away and back: the clip loads again.
    tokenFailures.clear();
    controller->swipe(300.0);
    ASSERT_TRUE(settle());
    controller->move(1);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(controller->errorText().isEmpty());
    EXPECT_EQ(controller->index(), 2);
    // One request failed and one succeeded: a failure isn't remembered, and coming back to the
    // clip asks for a new token.
    EXPECT_EQ(tokenRequests.count(u"T1/g1/c"_s), 2);
    // A swipe to the right goes back, and from index 2 there is a clip to go back to, so it is the
    // low speed that stops this one.
    controller->swipe(150.0);
    EXPECT_EQ(controller->index(), 2) << "a slow swipe moves nothing";
}

TEST_F(CloudClipPlayerControllerTest, SessionsAreWrittenPerClipWithSourceClip)
{
    for (const QString& id : {u"a"_s, u"b"_s}) {
        seed(u"teams/T1/games/g1/clips/"_s + id,
             {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"durationSeconds"_s, 8}, {u"status"_s, u"ready"_s}});
    }
    signInAs("player");
    make({clipOf(u"a"_s, 1), clipOf(u"b"_s, 2)}, 0, true);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(testing_support::waitUntil([&] { return controller->index() == i && controller->player() != nullptr; }));
        FakeVideoPlayer* player = current();
        // Clock and position advance together by one second, as in normal playback. The last step,
        // 8.0, is also the clip's end, which moves the controller on to b for the second pass.
        for (double at = 1.0; at <= 8.0; at += 1.0) {
            clock.advanceMs(1000);
            player->showFrameAt(at);
        }
    }
    // The sessions are counted after the controller is gone, so both must reach the backend
    // without it.
    controller.reset();
    ASSERT_TRUE(testing_support::waitUntil([&] { return count(u"filmWatch/T1/sessions"_s) == 2; }));
    const platform::QuerySnapshot sessions =
        testing_support::runTask(backend().collection(u"filmWatch/T1/sessions"_s).get()).value_or(platform::QuerySnapshot());
    QStringList clips;
    for (const platform::DocumentSnapshot& session : sessions) {
        EXPECT_EQ(session.data().value(u"source"_s).toString(), u"clip"_s);
        // Eight one-second steps were played; the bound leaves room for time that isn't counted at
        // the edges.
        EXPECT_GT(session.data().value(u"secondsWatched"_s).toDouble(), 5.0);
        clips.append(session.data().value(u"cutId"_s).toString());
    }
    // Sorted so the check doesn't depend on the order in which the query returns the sessions.
    clips.sort();
    EXPECT_EQ(clips, (QStringList{u"a"_s, u"b"_s}));
}

} // namespace
