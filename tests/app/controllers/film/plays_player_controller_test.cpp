/*
 * Walks through lists of plays, each a time range in a game video, and checks seeking, stopping,
 * moving on, the limit on live players and the watch sessions that are stored. A test fills the
 * fixture's scripted videos and failures first, then calls make(), which builds and starts the
 * controller, and settle(), which waits until the film of the current row is ready. From there
 * showFrameAt() on the fake player stands for time passing: the frame that reaches the stop point
 * ends the play. The backend functions read the fixture's fields when they are called, so changes
 * made later also count.
 */
#include <app/controllers/film/plays_player_controller.h>

#include <tests/app/controllers/film/film_key_press.h>
#include <tests/app/services/film_team_fixture.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/test_support.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;
using platform::FakeVideoPlayer;

namespace {

// Game id and opponent are derived from the video id, so the text "vs Eagles v2" tells which video
// a row belongs to. Start and end are seconds in the video.
PlayRow playRow(const QString& cutId, const QString& videoId, double start, double end, int number = 1,
                std::optional<QString> side = std::nullopt)
{
    PlayRow row;
    row.cut.id = cutId;
    row.cut.teamId = u"T1"_s;
    row.cut.gameId = u"g-"_s + videoId;
    row.cut.videoId = videoId;
    row.cut.startSec = start;
    row.cut.endSec = end;
    row.cut.side = std::move(side);
    row.game.id = row.cut.gameId;
    row.game.opponent = u"Eagles "_s + videoId;
    row.number = number;
    return row;
}

// The playback id is set whatever the status is, so a video made with another status fails on the
// status alone.
FilmVideo readyVideo(const QString& id, FilmVideoStatus status = FilmVideoStatus::ready)
{
    FilmVideo made;
    made.id = id;
    made.status = status;
    made.muxPlaybackId = u"pb-"_s + id;
    return made;
}

// The controller over scripted reads and fake players (60 s long), on an embedded backend for the
// watch sessions.
class PlaysPlayerControllerTest : public FilmTeamFixture {
public:
    PlaysPlayerController::Backend scriptedBackend()
    {
        PlaysPlayerController::Backend made;
        made.videosByIds = [this](QString, QStringList ids) -> QCoro::Task<QMap<QString, FilmVideo>> {
            ++videoReads;
            if (videosFail) {
                throw std::runtime_error("videos unreadable");
            }
            QMap<QString, FilmVideo> out;
            for (const QString& id : ids) {
                // An id that is not known is left out of the answer and raises no error. That is
                // how a deleted video looks to the controller.
                if (videos.contains(id)) {
                    out.insert(id, videos.value(id));
                }
            }
            co_return out;
        };
        made.playbackToken = [this](QString, QString videoId) -> QCoro::Task<QString> {
            // The function is a coroutine through its co_return, so the exception reaches the
            // controller when it awaits the token.
            if (tokenFailures.contains(videoId)) {
                throw std::runtime_error("no token");
            }
            co_return u"tok-"_s + videoId;
        };
        made.playbackUrl = [](QString playbackId, QString token) -> QString {
            return u"http://127.0.0.1:9/"_s + playbackId + u".m3u8?token="_s + token;
        };
        return made;
    }

    void make(QList<PlayRow> rows, int from = 0, bool record = false)
    {
        // Gives each row a ready video unless the test has put one in or named the id in unknown.
        // Both must therefore be set before make(). The loop also has to run before rows is moved
        // away below.
        for (const PlayRow& row : rows) {
            if (!videos.contains(row.cut.videoId) && !unknown.contains(row.cut.videoId)) {
                videos.insert(row.cut.videoId, readyVideo(row.cut.videoId));
            }
        }
        PlaysPlayerController::Dependencies deps;
        deps.teamId = u"T1"_s;
        deps.rows = std::move(rows);
        deps.from = from;
        deps.backend = scriptedBackend();
        deps.makePlayer = [this]() -> std::unique_ptr<platform::VideoPlayer> {
            auto player = std::make_unique<FakeVideoPlayer>();
            // Longer than the plays in these tests, so a play ends at its own stop point and not
            // at the end of the film.
            player->setDuration(60.0);
            player->setOpenHeld(holdOpens);
            players.push_back(player.get());
            return player;
        };
        // A recorder is added on request only. It reads the fixture's fake clock, which the test
        // moves along with the frames.
        if (record) {
            WatchSessionRecorder::Options options;
            options.app = &app();
            options.clock = &clock;
            deps.recorder = std::make_unique<WatchSessionRecorder>(std::move(options));
        }
        // The last write is handed over while the controller is being destroyed, so it has to run
        // on outside of it. The counter tells how often something was handed over.
        deps.keepWrite = [this](QCoro::Task<void> write) {
            ++keptWrites;
            detachTask(std::move(write), nullptr, u"write: "_s);
        };
        deps.lifecycle = &lifecycle;
        controller = std::make_unique<PlaysPlayerController>(std::move(deps));
        messages = std::make_unique<QSignalSpy>(controller.get(), &PlaysPlayerController::messageRequested);
        controller->start();
        // A failed ASSERT returns from make() and not from the test that called it, which is why
        // tests check settle() themselves.
        ASSERT_TRUE(testing_support::waitUntil(
            [&] { return controller->isLoaded() || !controller->errorText().isEmpty(); }));
    }

    // The cast holds because makePlayer creates nothing but fakes. The result is null while no
    // film is shown.
    FakeVideoPlayer* current() const { return static_cast<FakeVideoPlayer*>(controller->currentPlayer()); }

    // Waits until the current row's film is on screen (or the text that says it has none).
    bool settle()
    {
        return testing_support::waitUntil([&] {
            if (!controller->errorText().isEmpty()) {
                return true;
            }
            // After a move the index already names the new row while the old film may still be
            // current. So the wait asks for three things: a live player for the row's video, that
            // player being the current one, and a stop point. A play that has ended on the last
            // row has no stop point, so settle() would not succeed there.
            const QString videoId = controller->rows().at(controller->index()).cut.videoId;
            const platform::VideoPlayer* own = controller->pool().livePlayer(videoId);
            return own != nullptr && controller->currentPlayer() == own && controller->stopPoint().has_value();
        });
    }

    QStringList messageTexts() const
    {
        QStringList out;
        for (const QList<QVariant>& call : *messages) {
            out.append(call.at(0).value<ScreenMessage>().text);
        }
        return out;
    }

    QMap<QString, FilmVideo> videos;
    QSet<QString> unknown;
    QSet<QString> tokenFailures;
    bool videosFail = false;
    bool holdOpens = false;
    int videoReads = 0;
    int keptWrites = 0;
    // The clock and the lifecycle are handed over by address. They are declared before the
    // controller so that they are destroyed after it.
    platform::FakeClock clock{QDateTime(QDate(2026, 3, 1), QTime(18, 0))};
    AppLifecycle lifecycle;
    std::vector<FakeVideoPlayer*> players;
    std::unique_ptr<PlaysPlayerController> controller;
    std::unique_ptr<QSignalSpy> messages;
};

TEST_F(PlaysPlayerControllerTest, StartsAtTheClampedRowAtThePlaysStartAndStopsAtItsEnd)
{
    // Start rows outside the list are brought to the nearest end: -3 gives row 0 and 7 gives row 2
    // of three.
    const struct {
        int from;
        int index;
        QString counter;
    } cases[] = {{-3, 0, u"1 / 3"_s}, {1, 1, u"2 / 3"_s}, {7, 2, u"3 / 3"_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        players.clear();
        make({playRow(u"c1"_s, u"v1"_s, 2.0, 6.0, 1), playRow(u"c2"_s, u"v1"_s, 10.25, 14.0, 2),
              playRow(u"c3"_s, u"v2"_s, 30.0, 33.5, 3, u"D"_s)},
             c.from);
        ASSERT_TRUE(settle());
        EXPECT_EQ(controller->index(), c.index);
        EXPECT_EQ(controller->counterText(), c.counter);
        const PlayRow& row = controller->rows().at(c.index);
        // Exactly one seek, straight to the start of the play; a seek to 0 first would show up in
        // this list.
        EXPECT_EQ(current()->seekRequests(), QList<double>{row.cut.startSec});
        EXPECT_EQ(current()->rates().value(0), 1.0);
        EXPECT_TRUE(current()->isPlaying());
        EXPECT_EQ(controller->stopPoint(), std::optional<double>(row.cut.endSec));
        EXPECT_EQ(controller->playName(), u"Play %1"_s.arg(c.index + 1));
        EXPECT_EQ(controller->rowsModel()->current(), c.index);
        EXPECT_EQ(current()->openedAddress().toString(),
                  u"http://127.0.0.1:9/pb-"_s + row.cut.videoId + u".m3u8?token=tok-"_s + row.cut.videoId);
    }
    // The loop ends on the third row, the one with a side, so the line has both the opponent and
    // "D".
    EXPECT_EQ(controller->gameLine(), u"vs Eagles v2 · D"_s);
}

TEST_F(PlaysPlayerControllerTest, TwoRowsOfOneVideoShareOnePlayerAndMovingBetweenThemOnlySeeks)
{
    make({playRow(u"c1"_s, u"v1"_s, 2.0, 6.0), playRow(u"c2"_s, u"v1"_s, 10.0, 14.0),
          playRow(u"c3"_s, u"v2"_s, 0.0, 5.0)});
    ASSERT_TRUE(settle());
    FakeVideoPlayer* shared = current();
    // The next row's video loads meanwhile: the shared one and v2.
    ASSERT_TRUE(testing_support::waitUntil([&] { return players.size() == 1u; }));
    shared->showFrameAt(3.0);
    controller->next();
    ASSERT_TRUE(settle());
    EXPECT_EQ(current(), shared);
    // The list of seeks keeps growing, so it shows the whole path: to 2.0 at the start and to 10.0
    // for the second play. Together with one open and no pause it proves that the film was not
    // loaded again.
    EXPECT_EQ(shared->seekRequests(), (QList<double>{2.0, 10.0}));
    EXPECT_EQ(shared->pauseCount(), 0) << "the player is not paused in between";
    EXPECT_EQ(shared->openCount(), 1);
    controller->previous();
    ASSERT_TRUE(settle());
    EXPECT_EQ(current(), shared);
    EXPECT_EQ(shared->seekRequests(), (QList<double>{2.0, 10.0, 2.0}));
    // Each move made one player at most: v1's, then v2's (preloaded from the second row).
    ASSERT_TRUE(testing_support::waitUntil([&] { return players.size() == 2u; }));
    EXPECT_EQ(shared->openCount(), 1);
}

TEST_F(PlaysPlayerControllerTest, WalkingRightAcrossTenVideosNeverKeepsMoreThanFourPlayers)
{
    QList<PlayRow> rows;
    for (int i = 0; i < 10; ++i) {
        // One video per row, so each step needs a different player and old ones have to be given
        // up to stay within four.
        rows.append(playRow(u"c%1"_s.arg(i), u"v%1"_s.arg(i), 1.0, 4.0, i + 1));
    }
    make(rows);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(settle());
        EXPECT_EQ(controller->index(), i);
        EXPECT_LE(controller->pool().liveCount(), 4);
        controller->next();
    }
    // Quick moves: each press before the film of the last came in.
    controller->playRow(0);
    controller->playRow(3);
    controller->playRow(7);
    ASSERT_TRUE(settle());
    EXPECT_EQ(controller->index(), 7);
    EXPECT_EQ(controller->pool().livePlayer(u"v7"_s), controller->currentPlayer());
    // The peak also covers the moments between the checks, where a new player could exist before
    // an old one was released.
    EXPECT_LE(controller->pool().peakCount(), 4);
    controller->dispose();
    EXPECT_EQ(controller->pool().liveCount(), 0);
}

TEST_F(PlaysPlayerControllerTest, TheEndOfAPlayMovesOnOnceAndTheLastOnePausesAgainOnThePlayAfterIt)
{
    make({playRow(u"c1"_s, u"v1"_s, 2.0, 6.0), playRow(u"c2"_s, u"v2"_s, 10.0, 14.0)});
    ASSERT_TRUE(settle());
    FakeVideoPlayer* first = current();
    // A frame short of 6.0 changes nothing. The frame at 6.0 moves the index at once, while the
    // film of the next row is awaited below.
    first->showFrameAt(5.9);
    EXPECT_EQ(controller->index(), 0);
    first->showFrameAt(6.0);
    EXPECT_EQ(controller->index(), 1);
    first->showFrameAt(6.1); // late ticks of the old film change nothing
    EXPECT_EQ(controller->index(), 1);
    ASSERT_TRUE(settle());
    FakeVideoPlayer* last = current();
    EXPECT_NE(last, first);
    EXPECT_FALSE(first->isPlaying());
    // There is no row after this one, so the end pauses the film, keeps the index and clears the
    // stop point.
    last->showFrameAt(14.0);
    EXPECT_EQ(controller->index(), 1);
    EXPECT_FALSE(last->isPlaying());
    EXPECT_FALSE(controller->stopPoint().has_value());

    // Play is followed by a pause within the same call, so isPlaying() is false before and after.
    // The two counts show that the film was started at all.
    const int plays = last->playCount();
    const int pauses = last->pauseCount();
    controller->togglePlay();
    EXPECT_EQ(last->playCount(), plays + 1);
    EXPECT_EQ(last->pauseCount(), pauses + 1) << "the stop point lies behind the position: the next tick pauses";
    EXPECT_FALSE(last->isPlaying());
    EXPECT_EQ(controller->index(), 1);
}

TEST_F(PlaysPlayerControllerTest, TheTimeLabelStaysWithinThePlayAndJumpBackStopsAtItsStart)
{
    make({playRow(u"c1"_s, u"v1"_s, 10.0, 15.5)});
    ASSERT_TRUE(settle());
    const struct {
        double position;
        // The play lasts 5.5 s and the label counts from its start. 3.0 is held at zero and 40.0
        // at the full length. 2.9996 s reads as 3, but 5.5 s reads as 5: a tiny shortfall is made
        // good, while half a second is not rounded up.
        QString label;
    } cases[] = {{3.0, u"00:00"_s}, {10.0, u"00:00"_s}, {12.9996, u"00:03"_s}, {15.4, u"00:05"_s}, {40.0, u"00:05"_s}};
    // Paused, because a frame past 15.5 during playback would be the end of the play.
    current()->pause();
    for (const auto& c : cases) {
        current()->showFrameAt(c.position);
        EXPECT_EQ(controller->timeText(), c.label) << c.position;
    }
    const struct {
        double position;
        // The jump is 5 s, as 18.25 to 13.25 shows. From 13.0 it would land at 8.0, before the
        // play, and is held at 10.0. Exactly at the start it still seeks to 10.0, but from 9.0 it
        // does nothing.
        std::optional<double> target;
    } jumps[] = {{13.0, 10.0}, {18.25, 13.25}, {9.0, std::nullopt}, {10.0, 10.0}};
    for (const auto& j : jumps) {
        current()->showFrameAt(j.position);
        const qsizetype before = current()->seekRequests().size();
        controller->jumpBack(PlaysPlayerController::kJumpBackSec);
        if (j.target) {
            ASSERT_EQ(current()->seekRequests().size(), before + 1);
            EXPECT_DOUBLE_EQ(current()->seekRequests().last(), *j.target);
        } else {
            EXPECT_EQ(current()->seekRequests().size(), before) << "before the play's start nothing happens";
        }
    }
}

TEST_F(PlaysPlayerControllerTest, PreviousAtTheFirstAndNextAtTheLastDoNothingAndSwipesStepAtTheirVelocities)
{
    make({playRow(u"c1"_s, u"v1"_s, 0.0, 5.0), playRow(u"c2"_s, u"v1"_s, 5.0, 10.0)});
    ASSERT_TRUE(settle());
    EXPECT_FALSE(controller->canGoPrevious());
    controller->previous();
    film_key_press::press(controller->keyCommands(), Qt::Key_Left);
    EXPECT_EQ(controller->index(), 0);
    const struct {
        double velocity;
        int index;
    } swipes[] = {{-150.0, 0}, {-200.0, 0}, {-201.0, 1}, {-900.0, 1}, {199.0, 1}, {250.0, 0}};
    for (const auto& s : swipes) {
        controller->swipe(s.velocity);
        ASSERT_TRUE(settle());
        EXPECT_EQ(controller->index(), s.index) << s.velocity;
    }
    controller->next();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(controller->canGoNext());
    film_key_press::press(controller->keyCommands(), Qt::Key_Right);
    EXPECT_EQ(controller->index(), 1);
}

TEST_F(PlaysPlayerControllerTest, KeysPauseShuttleAndTheHoldSpeedUp)
{
    make({playRow(u"c1"_s, u"v1"_s, 0.0, 5.0)});
    ASSERT_TRUE(settle());
    FakeVideoPlayer* player = current();
    const auto key = [this](Qt::Key pressed) { film_key_press::press(controller->keyCommands(), pressed); };
    key(Qt::Key_K);
    EXPECT_FALSE(player->isPlaying());
    player->showFrameAt(2.0);
    key(Qt::Key_L);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->rate(), 2.0);
    EXPECT_EQ(controller->stopPoint(), std::optional<double>(5.0));
    // The first press gave 2.0. Doubling without a limit would make 16.0 of three more, but the
    // rate ends at 8.0.
    key(Qt::Key_L);
    key(Qt::Key_L);
    key(Qt::Key_L);
    EXPECT_EQ(player->rate(), 8.0);
    key(Qt::Key_Space);
    EXPECT_FALSE(player->isPlaying());
    // The hold starts a paused film as well. Letting go returns to normal speed, not to the 8.0
    // reached with the key before.
    controller->holdSpeed(4.0);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->rate(), 4.0);
    controller->holdRelease();
    EXPECT_EQ(player->rate(), 1.0);
}

TEST_F(PlaysPlayerControllerTest, WithoutPlayableFilmAfterThePlayItPausesAtItsEndAndSaysSo)
{
    // Missing from the videos, not ready, without a playback id, token failing, failing to open.
    videos.insert(u"v3"_s, readyVideo(u"v3"_s, FilmVideoStatus::processing));
    FilmVideo noPlayback = readyVideo(u"v4"_s);
    // The status stays ready, so the missing playback id is the one reason this video cannot be
    // played.
    noPlayback.muxPlaybackId.reset();
    videos.insert(u"v4"_s, noPlayback);
    unknown = {u"v2"_s};
    tokenFailures = {u"v5"_s};
    make({playRow(u"c1"_s, u"v1"_s, 0.0, 5.0), playRow(u"c2"_s, u"v2"_s, 0.0, 5.0),
          playRow(u"c3"_s, u"v3"_s, 0.0, 5.0), playRow(u"c4"_s, u"v4"_s, 0.0, 5.0),
          playRow(u"c5"_s, u"v5"_s, 0.0, 5.0)});
    ASSERT_TRUE(settle());
    FakeVideoPlayer* first = current();
    // At the end the controller looks for the next row with film, finds none in rows 2 to 5 and
    // returns to the first one with a message.
    first->showFrameAt(5.0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !messageTexts().isEmpty(); }));
    EXPECT_EQ(messageTexts(), QStringList{QString::fromUtf16(PlaysPlayerController::kFilmNotReady)});
    EXPECT_EQ(messages->at(0).at(0).value<ScreenMessage>().durationMs, 4000);
    EXPECT_EQ(controller->index(), 0) << "back to the play that was playing";
    EXPECT_EQ(controller->currentPlayer(), first);
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(controller->errorText().isEmpty());

    // Next in the middle of the play: it plays to its end and pauses there.
    controller->playRow(0);
    ASSERT_TRUE(settle());
    first->showFrameAt(2.0);
    // The search fails as before, but the play is still running: the film goes on and pauses at
    // 5.0 without a second search or message.
    controller->next();
    ASSERT_TRUE(testing_support::waitUntil([&] { return messageTexts().size() == 2; }));
    EXPECT_EQ(controller->index(), 0);
    EXPECT_TRUE(first->isPlaying());
    first->showFrameAt(5.0);
    EXPECT_FALSE(first->isPlaying());
    EXPECT_EQ(controller->index(), 0);
    EXPECT_EQ(messageTexts().size(), 2) << "the end itself asks nothing again";
    // None of the four rows without film got as far as a player.
    EXPECT_EQ(players.size(), 1u);
}

TEST_F(PlaysPlayerControllerTest, NothingPlayableOrNothingReadableShowsItsText)
{
    const struct {
        const char* name;
        bool videosFail;
        QString text;
    } cases[] = {{"no film", false, u"This play's film isn't ready."_s}, {"no read", true, u"Couldn't load the plays."_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before make(), since the videos are read while the controller starts. When the read
        // fails it throws before it looks at the ids, so the unknown list has a say in the first
        // case alone.
        videosFail = c.videosFail;
        unknown = {u"v1"_s, u"v2"_s};
        videos.clear();
        make({playRow(u"c1"_s, u"v1"_s, 0.0, 5.0), playRow(u"c2"_s, u"v2"_s, 0.0, 5.0)});
        ASSERT_TRUE(testing_support::waitUntil([&] { return !controller->errorText().isEmpty(); }));
        EXPECT_EQ(controller->errorText(), c.text);
        EXPECT_EQ(controller->currentPlayer(), nullptr);
        EXPECT_FALSE(controller->hasShownPlayer());
    }
}

TEST_F(PlaysPlayerControllerTest, ClosingFlushesOneSessionPerCutWithSourceCut)
{
    // The stored length of 60 s matches the duration of the fake players.
    for (const QString& film : {u"v1"_s, u"v2"_s}) {
        seed(u"teams/T1/videos/"_s + film, {{u"teamId"_s, u"T1"_s}, {u"durationSeconds"_s, 60}});
    }
    // Signed in before the controller exists, because the sessions are stored under this user's
    // uid.
    signInAs("player");
    make({playRow(u"c1"_s, u"v1"_s, 0.0, 4.0), playRow(u"c2"_s, u"v1"_s, 10.0, 14.0),
          playRow(u"c3"_s, u"v2"_s, 20.0, 24.0)},
         0, true);
    // No next() is needed: the fourth frame falls on the end of the play, for c2 at 10 + 4 = 14,
    // and moves to the following row. On the third row it pauses the film. Player and start are
    // read before the frames, since the current row changes with the last of them.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(settle());
        FakeVideoPlayer* player = current();
        const double start = controller->rows().at(i).cut.startSec;
        for (double at = 1.0; at <= 4.0; at += 1.0) {
            // The clock moves one second before each frame that lies one second further on, so the
            // time that passes and the film that is seen agree.
            clock.advanceMs(1000);
            player->showFrameAt(start + at);
        }
    }
    ASSERT_EQ(controller->index(), 2);
    EXPECT_FALSE(current()->isPlaying());

    // Going inactive hands over the first write, and destroying the controller the second. Three
    // sessions come out of two writes, so the count of writes is not the count of sessions.
    lifecycle.setState(AppLifecycle::State::inactive);
    EXPECT_EQ(keptWrites, 1) << "inactive counts as paused";
    controller.reset();
    EXPECT_EQ(keptWrites, 2);
    ASSERT_TRUE(testing_support::waitUntil([&] { return count(u"filmWatch/T1/sessions"_s) == 3; }));
    QMap<QString, double> seconds;
    const platform::QuerySnapshot sessions =
        testing_support::runTask(backend().collection(u"filmWatch/T1/sessions"_s).get()).value_or(platform::QuerySnapshot());
    for (const platform::DocumentSnapshot& session : sessions) {
        EXPECT_EQ(session.data().value(u"source"_s).toString(), u"cut"_s);
        EXPECT_EQ(session.data().value(u"uid"_s).toString(), uid("player"));
        // Keyed by cut, so the order in which the documents arrive does not matter: keys() returns
        // them sorted. Three documents and three different keys mean one session per cut.
        seconds.insert(session.data().value(u"cutId"_s).toString(), session.data().value(u"secondsWatched"_s).toDouble());
    }
    EXPECT_EQ(seconds.keys(), (QStringList{u"c1"_s, u"c2"_s, u"c3"_s}));
    for (const double watched : seconds) {
        // Four seconds were played of each cut. The bound is loose and leaves open how the first
        // and last frame are counted.
        EXPECT_GT(watched, 2.0);
    }
}

} // namespace
