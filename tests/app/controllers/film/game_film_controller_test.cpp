/*
 * Feeds a game film controller made-up values for the videos, cuts, drawings and tapes, moves a
 * fake player frame by frame, and checks what the screen would show: rows, selection, filters,
 * seeks, command states. The fixture builds the controller on a playback service with numbered
 * tokens, a player factory with one-shot failures and a timer moved by hand, so no test waits for
 * real time or a network. Opening a film runs asynchronously, so tests wait until the controller
 * has a player before they use it. The later tests hand the same cuts to two controllers, by
 * different routes, and expect equal results.
 */
#include <app/controllers/film/game_cuts_model.h>
#include <app/controllers/film/game_film_controller.h>
#include <app/models/film/film_downs.h>
#include <app/services/film_playback_service.h>

#include <tests/app/controllers/film/film_key_press.h>
#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/doubles/manual_timer_source.h>
#include <tests/support/test_support.h>

#include <QAction>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using platform::FakeVideoPlayer;

namespace {

// Builds a cut of the fixture's one team, game and video. A deleted cut is an ordinary list entry
// with its flag set, so tests pass it in beside the live ones and expect it to be missing from the
// visible cuts but still present in the controller's full list.
FilmCut gameCut(const QString& id, double start, double end, std::optional<QString> side = std::nullopt,
            QStringList tags = {}, bool deleted = false)
{
    FilmCut made;
    made.id = id;
    made.teamId = u"T1"_s;
    made.gameId = u"G1"_s;
    made.videoId = u"v1"_s;
    made.startSec = start;
    made.endSec = end;
    made.side = std::move(side);
    made.tags = std::move(tags);
    made.deleted = deleted;
    return made;
}

// Sets no more than the id and the moment in the film, which is what decides when a drawing fires.
// Its content stays at the default, since the tests look at whether and when it is shown.
FilmAnnotation gameDrawing(const QString& id, double time)
{
    FilmAnnotation made;
    made.id = id;
    made.timeSec = time;
    return made;
}

// The playback id is "pb-" plus the video id, so v1 is streamed as pb-v1, which the address check
// in the first test relies on. Without a duration the video leaves the length unknown until the
// player reports its own.
FilmVideo gameVideo(const QString& id, FilmVideoStatus status, std::optional<qint64> duration = std::nullopt)
{
    FilmVideo made;
    made.id = id;
    made.gameId = u"G1"_s;
    made.gameIds = {u"G1"_s};
    made.status = status;
    made.muxPlaybackId = u"pb-"_s + id;
    made.durationSeconds = duration;
    return made;
}

// Keeps the list's order, so comparing two results checks the order of the cuts as well as which
// ones are there.
QStringList cutIdsOf(const QList<FilmCut>& cuts)
{
    QStringList out;
    for (const FilmCut& c : cuts) {
        out.append(c.id);
    }
    return out;
}

// Answers every confirmation as the test says.
class GameFilmPrompts : public ScreenPrompts {
public:
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        // The prompt is recorded before the answer is returned, so a test can look at what was
        // asked whichever way it was answered.
        asked.append(prompt);
        co_return answer;
    }
    // A null action stands for a menu closed without a choice.
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt) override { co_return nullptr; }
    bool answer = true;
    QList<ConfirmPrompt> asked;
};

// The controller over fake players (100 s long), a scripted token function and a manual drawing
// timer; the tests feed the stream events themselves.
// The rows a screen shows, one line per row, so that a failure prints them readably.
std::string rowsOf(const GameFilmController& screen)
{
    QStringList rows;
    const GameCutsModel& model = *screen.cutsModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        rows.append(model.data(index, Qt::DisplayRole).toString() + u" | "_s
                    + model.data(index, GameCutsModel::SubtitleRole).toString() + u" | "_s
                    + model.data(index, GameCutsModel::IdRole).toString()
                    + (model.data(index, GameCutsModel::SelectedRole).toBool() ? u" | selected"_s : QString()));
    }
    return rows.join(u'\n').toStdString();
}

// Owns the controller and keeps plain pointers to what was handed over to it: the players and the
// timer. Those pointers are good only as long as their owner keeps the object. After another make
// or a reload, use player() or the newest entry of players rather than a pointer taken earlier.
class GameFilmControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FilmPlaybackService::Backend backend;
        // Each call gives a new token: tok1, tok2, and so on. The token in an opened address
        // therefore tells whether the service asked again or reused the one it had. The count
        // belongs to the fixture, so it runs on when make replaces the controller.
        backend.callTokenFunction = [this](QVariantMap) -> QCoro::Task<QVariantMap> {
            ++tokenCalls;
            co_return QVariantMap{{u"token"_s, u"tok%1"_s.arg(tokenCalls)}};
        };
        backend.streamBase = [] { return u"http://127.0.0.1:9/stream/"_s; };
        backend.imageBase = [] { return u"http://127.0.0.1:9/image/"_s; };
        playback = std::make_shared<FilmPlaybackService>(std::move(backend), nullptr);
    }

    // Replaces any earlier controller with a new one on the same playback service and points timer
    // at the new controller's timer. The role is given last, once the prompts are set. No video
    // has arrived yet, so there is no player after this call.
    void make(bool editor = true)
    {
        GameFilmController::Dependencies deps;
        deps.game.id = u"G1"_s;
        deps.teamId = u"T1"_s;
        deps.playback = playback;
        // Runs whenever the controller opens a film, so a test must set holdNextOpen or
        // nextOpenFailure before the value or command that starts the load. The player is set up
        // completely before it is returned, because the controller may open it right away.
        deps.makePlayer = [this]() -> std::unique_ptr<platform::VideoPlayer> {
            auto player = std::make_unique<FakeVideoPlayer>();
            player->setDuration(100.0);
            // std::exchange takes the flag and resets it in one step, so it holds a single open.
            // The failure below works the same way, which lets a retry succeed without the test
            // having to undo anything.
            player->setOpenHeld(std::exchange(holdNextOpen, false));
            if (!nextOpenFailure.isEmpty()) {
                player->setOpenFailure(std::exchange(nextOpenFailure, QString()));
            }
            // Recorded before ownership passes to the controller. This gives tests a way to reach
            // a player that is still opening, while the controller's own player() is null, and a
            // count of how often a film was opened.
            players.push_back(player.get());
            return player;
        };
        auto manual = std::make_unique<ManualTimerSource>();
        timer = manual.get();
        deps.annotationTimer = std::move(manual);
        controller = std::make_unique<GameFilmController>(std::move(deps));
        controller->setPrompts(&prompts);
        controller->memberLoaded(editor);
    }

    // A ready film, loaded.
    FakeVideoPlayer* load(bool editor = true)
    {
        make(editor);
        controller->videosChanged({gameVideo(u"v1"_s, FilmVideoStatus::ready)});
        // The token and the open are awaited, so the player is not there when videosChanged
        // returns. If it never comes, this expectation fails and load returns null.
        EXPECT_TRUE(testing_support::waitUntil([&] { return controller->player() != nullptr; }));
        return player();
    }

    // The cast holds because the factory in make creates nothing but fake players. It gives null
    // while no film is loaded.
    FakeVideoPlayer* player() const { return static_cast<FakeVideoPlayer*>(controller->player()); }

    std::shared_ptr<FilmPlaybackService> playback;
    std::unique_ptr<GameFilmController> controller;
    std::vector<FakeVideoPlayer*> players;
    ManualTimerSource* timer = nullptr;
    GameFilmPrompts prompts;
    int tokenCalls = 0;
    QString nextOpenFailure;
    bool holdNextOpen = false;
};

// Walks one controller through the values a film goes through, then builds one per role. Before
// the first value the body is waiting; an empty list is a real answer and means upload. An errored
// video shares the processing body.
TEST_F(GameFilmControllerTest, TheBodyFollowsTheFilmAndTheRole)
{
    make();
    EXPECT_EQ(controller->body(), GameFilmController::Body::waiting);
    controller->videosChanged({});
    EXPECT_EQ(controller->body(), GameFilmController::Body::upload);
    controller->videosChanged({gameVideo(u"v1"_s, FilmVideoStatus::processing)});
    EXPECT_EQ(controller->body(), GameFilmController::Body::processing);
    controller->videosChanged({gameVideo(u"v1"_s, FilmVideoStatus::errored)});
    EXPECT_EQ(controller->body(), GameFilmController::Body::processing);
    controller->videosChanged({gameVideo(u"v1"_s, FilmVideoStatus::ready)});
    EXPECT_EQ(controller->body(), GameFilmController::Body::player);
    ASSERT_TRUE(testing_support::waitUntil([&] { return controller->player() != nullptr; }));
    EXPECT_EQ(player()->openedAddress(), QUrl(u"http://127.0.0.1:9/stream/pb-v1.m3u8?token=tok1"_s));
    // The same video again loads nothing.
    controller->videosChanged({gameVideo(u"v1"_s, FilmVideoStatus::ready)});
    // Gives a wrongly started second load time to create its player. Without this the count below
    // would be 1 simply because the load had not run yet.
    testing_support::runUntilIdle();
    EXPECT_EQ(players.size(), 1u);
    controller->videosFailed();
    EXPECT_EQ(controller->body(), GameFilmController::Body::filmError);

    // Roles: editors get who-watched and removal, players the viewer buttons.
    const struct {
        bool editor;
        bool whoWatched;
        bool viewerButtons;
    } roles[] = {{true, true, false}, {false, false, true}};
    for (const auto& role : roles) {
        make(role.editor);
        // The visibility is checked without waiting for the player, so it has to follow from the
        // role and the ready video alone, not from a finished open.
        controller->videosChanged({gameVideo(u"v1"_s, FilmVideoStatus::ready)});
        EXPECT_EQ(controller->command(u"whoWatched"_s)->isVisible(), role.whoWatched) << role.editor;
        EXPECT_EQ(controller->command(u"removeFilm"_s)->isVisible(), role.whoWatched) << role.editor;
        EXPECT_EQ(controller->command(u"watchRawFilm"_s)->isVisible(), role.viewerButtons) << role.editor;
        EXPECT_EQ(controller->command(u"watchTeachTape"_s)->isVisible(), role.viewerButtons) << role.editor;
    }
}

// Filters, the chain's downs and play-all on one list of five cuts, of which x is deleted. The
// clear text counts live cuts only: side O passes a and d out of a, b, c and d, hence 2/4,
// although x has side O too.
TEST_F(GameFilmControllerTest, FiltersNarrowTheListAndClearTheSelection)
{
    load();
    controller->cutsChanged({gameCut(u"a"_s, 0, 5, u"O"_s, {u"red_zone"_s}), gameCut(u"b"_s, 5, 10, u"D"_s),
                             gameCut(u"c"_s, 10, 15, std::nullopt, {u"flag"_s}), gameCut(u"d"_s, 15, 20, u"O"_s),
                             gameCut(u"x"_s, 20, 25, u"O"_s, {}, true)});
    EXPECT_EQ(controller->sideChips(), (QStringList{u"O"_s, u"D"_s}));
    // The plays' downs along the chain (each offense or defense play here is a 1st down) filter too.
    EXPECT_EQ(controller->tagChips(), (QStringList{u"red_zone"_s, u"down_1"_s, u"flag"_s}));
    EXPECT_EQ(controller->playAllToolTip(), u"Play all cuts"_s);
    EXPECT_TRUE(controller->clearText().isEmpty());

    // Selecting b also sets a time to stop at. The filter that follows must drop both; a stop time
    // left behind would later pause the film at the end of a play that is no longer selected.
    controller->playCut(1);
    ASSERT_EQ(controller->selectedIndex(), 1);
    controller->toggleSideFilter(u"O"_s);
    EXPECT_EQ(cutIdsOf(controller->visibleCuts()), (QStringList{u"a"_s, u"d"_s}));
    EXPECT_EQ(controller->selectedIndex(), -1);
    EXPECT_FALSE(controller->stopAt().has_value());
    EXPECT_EQ(controller->playAllToolTip(), u"Play filtered cuts"_s);
    EXPECT_EQ(controller->clearText(), u"Clear · 2/4"_s);

    // Play-all plays only the side's cuts and ends paused on the last with the flag cleared.
    controller->playVisible();
    EXPECT_TRUE(controller->isPlayingAll());
    EXPECT_EQ(player()->position(), 0.0);
    // With side O on, the visible cuts are a (0 to 5) and d (15 to 20). The frame at 5.0 is the
    // end of a, so the controller selects index 1, which is d in the filtered list, and seeks to
    // 15.0, passing over b and c. The frame at 20.0 ends the last cut and with it the run.
    player()->showFrameAt(5.0);
    EXPECT_EQ(controller->selectedIndex(), 1);
    EXPECT_EQ(player()->position(), 15.0);
    player()->showFrameAt(20.0);
    EXPECT_FALSE(controller->isPlayingAll());
    EXPECT_FALSE(player()->isPlaying());

    // A cut without a side never passes; several tags pass a cut having any one.
    controller->clearFilters();
    controller->toggleTag(u"red_zone"_s);
    controller->toggleTag(u"flag"_s);
    EXPECT_EQ(cutIdsOf(controller->visibleCuts()), (QStringList{u"a"_s, u"c"_s}));
    controller->toggleSideFilter(u"O"_s);
    EXPECT_EQ(cutIdsOf(controller->visibleCuts()), (QStringList{u"a"_s}));
    // Toggling a filter a second time removes it. After these three calls no filter is left and
    // all four live cuts are back, without a call to clearFilters.
    controller->toggleSideFilter(u"O"_s);
    controller->toggleTag(u"flag"_s);
    controller->toggleTag(u"red_zone"_s);
    EXPECT_EQ(controller->visibleCuts().size(), 4);
}

// The selection belongs to a cut's id, not to a row number. With b selected at index 1, a split of
// a puts a2 in front of it and b must be found at index 2; keeping the number would have moved the
// highlight to a2.
TEST_F(GameFilmControllerTest, TheSelectionFollowsItsCutAndGoesWhenItLeaves)
{
    load();
    controller->cutsChanged({gameCut(u"a"_s, 0, 5), gameCut(u"b"_s, 5, 10), gameCut(u"c"_s, 10, 15)});
    controller->playCut(1);
    ASSERT_EQ(controller->selectedCut()->id, u"b"_s);

    // Another coach splits the first play: the highlight stays on b, now third.
    controller->cutsChanged({gameCut(u"a"_s, 0, 2), gameCut(u"a2"_s, 2, 5), gameCut(u"b"_s, 5, 10), gameCut(u"c"_s, 10, 15)});
    EXPECT_EQ(controller->selectedIndex(), 2);
    EXPECT_EQ(controller->selectedCut()->id, u"b"_s);
    // The model keeps its own selected flag per row, so the new row is checked for having it and
    // the row at the old index for having lost it.
    EXPECT_TRUE(controller->cutsModel()->at(2).selected);
    EXPECT_FALSE(controller->cutsModel()->at(1).selected);

    // b is deleted: nothing is selected rather than its neighbour.
    controller->cutsChanged({gameCut(u"a"_s, 0, 2), gameCut(u"a2"_s, 2, 5), gameCut(u"b"_s, 5, 10, {}, {}, true),
                             gameCut(u"c"_s, 10, 15)});
    EXPECT_EQ(controller->selectedIndex(), -1);
    EXPECT_FALSE(controller->selectedCut().has_value());

    // A pending cut is selected once it is visible.
    controller->setPendingSelection(u"n"_s);
    EXPECT_EQ(controller->selectedIndex(), -1);
    // This value both brings n and drops a2, b and c. The id set as pending before it must survive
    // the value and be matched against the new visible cuts.
    controller->cutsChanged({gameCut(u"a"_s, 0, 2), gameCut(u"n"_s, 2, 5)});
    EXPECT_EQ(controller->selectedCut()->id, u"n"_s);
}

// With nothing selected, stepping works from the playhead. The cuts are a (0 to 5), b (10 to 15)
// and c (20 to 25), with gaps between them so that a playhead outside every cut can be tried as
// well. A result of -1 means the step had nowhere to go and selected nothing.
TEST_F(GameFilmControllerTest, StepCutWithoutASelectionUsesThePlayhead)
{
    FakeVideoPlayer* fake = load();
    controller->cutsChanged({gameCut(u"a"_s, 0, 5), gameCut(u"b"_s, 10, 15), gameCut(u"c"_s, 20, 25)});
    const struct {
        double playhead;
        int direction;
        qsizetype selected;
    } cases[] = {
        {12.0, -1, 0},  // inside b: the cut before it
        {7.0, -1, -1},  // between cuts: nothing
        {7.0, +1, 1},   // the first cut starting after the playhead
        {22.0, +1, -1}, // after the last cut's start: nothing
        {0.0, -1, -1},  // inside the first: no cut before it
    };
    for (const auto& c : cases) {
        controller->seek(c.playhead);
        fake->pause();
        // The step before may have left a selection, and a step with a selection counts from that
        // cut instead of from the playhead. Clearing it keeps the cases independent of their
        // order.
        controller->deselectKey();
        controller->stepCut(c.direction);
        EXPECT_EQ(controller->selectedIndex(), c.selected) << c.playhead << " " << c.direction;
    }
}

// The film is at 85 when a cut ending at 6 is chosen. The old position is already past the new
// stop time, so the controller must go by where the seek lands; judged by the old position, the
// play would stop before it began.
TEST_F(GameFilmControllerTest, AClickOnAnEarlyCutLatePlaysItAndStopsAtItsEnd)
{
    FakeVideoPlayer* fake = load();
    controller->cutsChanged({gameCut(u"a"_s, 2, 6), gameCut(u"b"_s, 80, 90)});
    controller->togglePlay();
    fake->showFrameAt(85.0);
    controller->playCut(0);
    EXPECT_EQ(fake->position(), 2.0);
    EXPECT_TRUE(fake->isPlaying());
    fake->showFrameAt(4.0);
    EXPECT_TRUE(fake->isPlaying());
    fake->showFrameAt(6.0);
    EXPECT_FALSE(fake->isPlaying());
    EXPECT_EQ(controller->selectedIndex(), 0);

    // Jumping back near the start clamps to 0 and keeps the stop time.
    controller->playCut(0);
    fake->showFrameAt(3.0);
    // 3.0 minus 5.0 would be -2.0, so the jump goes to 0. The stop time of 6.0 stays because the
    // cut is still the one being played, and the frame at 6.0 pauses again.
    controller->jumpBack(5.0);
    EXPECT_EQ(fake->position(), 0.0);
    EXPECT_EQ(controller->stopAt(), 6.0);
    fake->showFrameAt(6.0);
    EXPECT_FALSE(fake->isPlaying());
}

// The second deleted span ends at 99.97 in a film of 100 s, leaving nothing worth playing after
// it. There the controller pauses instead of seeking, which is why the count of seeks is still 1
// at the end.
TEST_F(GameFilmControllerTest, DeletedSpansAreJumpedOnceAndNearTheEndPause)
{
    FakeVideoPlayer* fake = load();
    controller->cutsChanged({gameCut(u"a"_s, 0, 10), gameCut(u"x"_s, 10, 20, {}, {}, true), gameCut(u"z"_s, 90, 99.97, {}, {}, true)});
    controller->togglePlay();
    fake->showFrameAt(10.5);
    EXPECT_EQ(fake->position(), 20.0);
    // The time shown leaves deleted spans out. At position 20.0, 10 s of deleted film lie behind,
    // giving 00:10. Of the 100 s in total, 10 s and 9.97 s are deleted, leaving 80.03 s, shown as
    // 01:20.
    EXPECT_EQ(controller->timeText(), u"00:10 / 01:20"_s);
    fake->showFrameAt(95.0);
    EXPECT_FALSE(fake->isPlaying());
    EXPECT_EQ(fake->seekRequests().size(), 1);
}

// A real decoder lands a seek near its target, not on it: wherever the player lands, the film
// playing into a deleted play is sent past it a bounded number of times and plays on.
TEST_F(GameFilmControllerTest, EnteringADeletedPlayMakesABoundedNumberOfSeeksWhereverTheSeekLands)
{
    // The landing offset is added to each seek's target, here 20.0. An offset of -0.01 lands at
    // 19.99, still inside the deleted play, and must not cause a second seek. An offset of -12.5
    // lands at 7.5, before the play begins at 10, so the film runs into it again and the limit has
    // to take effect.
    const struct {
        const char* name;
        double landing;
        bool playing;
        // Seeks the skip makes (each to the deleted play's end).
        qsizetype skips;
    } cases[] = {
        {"a frame early", -0.01, true, 1},
        {"a frame early, paused", -0.01, false, 1},
        {"half a second early", -0.5, true, 1},
        {"on the end", 0.0, true, 1},
        {"a little late", 0.3, true, 1},
        // Before the deleted play: each seek lands where the film plays into it again; after a few
        // the film plays through it rather than seek without end.
        {"before the deleted play", -12.5, true, GameFilmController::kMaxSkipSeeks},
    };
    for (const auto& c : cases) {
        // A new controller and player for each case, so the recorded seeks start empty and no skip
        // count is carried over from the case before.
        FakeVideoPlayer* fake = load();
        fake->setSeekLandingOffset(c.landing);
        controller->cutsChanged({gameCut(u"a"_s, 0, 10), gameCut(u"x"_s, 10, 20, {}, {}, true), gameCut(u"b"_s, 20, 40)});
        if (c.playing) {
            controller->togglePlay();
        }
        // The two frames lie on either side of 10.0, so the second one enters the deleted play by
        // running into it, as real playback would, rather than by a seek.
        fake->showFrameAt(9.9);
        fake->showFrameAt(10.1);
        // The film plays on (or stays) for a while, frame by frame.
        const auto playOn = [&](double seconds) {
            for (double left = seconds; left > 1e-9; left -= 0.25) {
                // The next frame is worked out from the player's current position because the
                // previous frame may have caused a seek. A paused film gets its own position
                // again, which checks that repeated frames at 19.99 do not start another skip.
                fake->showFrameAt(fake->position() + (fake->isPlaying() ? std::min(0.25, left) : 0.0));
            }
        };
        playOn(c.playing ? 30.0 : 2.0);
        // A case that is sent back before the deleted play can need longer than the 30 s above.
        // The loop ends because the controller stops seeking after its limit and lets the film run
        // through to 20.0.
        while (c.playing && fake->position() < 20.0) {
            playOn(1.0);
        }
        const double past = fake->position();
        // Another 2 s after the deleted play, so that a late seek would show up both in the count
        // and in a position other than past plus 2.
        playOn(2.0);
        EXPECT_EQ(fake->seekRequests().size(), c.skips) << c.name;
        for (double target : fake->seekRequests()) {
            EXPECT_EQ(target, 20.0) << c.name;
        }
        if (c.playing) {
            EXPECT_GE(past, 20.0) << c.name;
            EXPECT_NEAR(fake->position(), past + 2.0, 1e-6) << c.name;
        } else {
            // Paused where the seek landed.
            EXPECT_NEAR(fake->position(), 20.0 + c.landing, 1e-6) << c.name;
        }
    }
}

// One drawing at 30.0 is reached in four ways: by scrubbing while paused, by playing, by a tap on
// its marker and in drawing mode. The film's state from before decides what follows the two
// seconds: it plays on if it was playing and stays paused if it was paused.
TEST_F(GameFilmControllerTest, DrawingsPauseWhilePlayingAndShowWhilePaused)
{
    FakeVideoPlayer* fake = load();
    controller->annotationsChanged({gameDrawing(u"d1"_s, 30.0)});
    // Paused: scrubbing onto it shows it for 2 s without playing.
    controller->seek(30.05);
    fake->showFrameAt(30.05);
    ASSERT_TRUE(controller->shownAnnotation().has_value());
    EXPECT_FALSE(fake->isPlaying());
    timer->advanceMs(2000);
    EXPECT_FALSE(controller->shownAnnotation().has_value());
    EXPECT_FALSE(fake->isPlaying());

    // Playing: reaching it pauses on its exact time, shows it 2 s and plays on.
    controller->seek(29.0);
    controller->togglePlay();
    // The frame is 0.1 s ahead of the drawing and already counts as reaching it. The controller
    // pauses and moves to exactly 30.0, so the drawing appears over the picture it belongs to and
    // not over a frame just before it.
    fake->showFrameAt(29.9);
    ASSERT_TRUE(controller->shownAnnotation().has_value());
    EXPECT_FALSE(fake->isPlaying());
    EXPECT_EQ(fake->position(), 30.0);
    timer->advanceMs(2000);
    EXPECT_FALSE(controller->shownAnnotation().has_value());
    EXPECT_TRUE(fake->isPlaying());

    // A marker tap keeps it shown with no timer until the next play.
    controller->jumpToAnnotation(30.0);
    EXPECT_TRUE(controller->shownAnnotation().has_value());
    // An inactive timer shows that the drawing stays for as long as the viewer wants. The next
    // play is what takes it away.
    EXPECT_FALSE(timer->isActive());
    controller->togglePlay();
    EXPECT_FALSE(controller->shownAnnotation().has_value());

    // In drawing mode nothing fires.
    controller->startDrawing();
    controller->seek(30.0);
    fake->showFrameAt(30.0);
    EXPECT_FALSE(controller->shownAnnotation().has_value());
}

// At high speed a film moves far between two frames, so a drawing must not be lost between them.
// Holding the speed is also what sets the film playing here; togglePlay is not called.
TEST_F(GameFilmControllerTest, AtEightTimesEveryDrawingFiresOnce)
{
    FakeVideoPlayer* fake = load();
    controller->annotationsChanged(
        {gameDrawing(u"d1"_s, 10.0), gameDrawing(u"d2"_s, 11.0), gameDrawing(u"d3"_s, 12.0), gameDrawing(u"d4"_s, 13.0)});
    controller->seek(9.0);
    controller->holdSpeed(8.0);
    QStringList fired;
    // The signal can come several times while one drawing is shown. Adding an id only when it
    // differs from the last one records the changes from drawing to drawing rather than the number
    // of signals.
    QObject::connect(controller.get(), &GameFilmController::stateChanged, [&] {
        const auto& shown = controller->shownAnnotation();
        if (shown && (fired.isEmpty() || fired.last() != shown->id)) {
            fired.append(shown->id);
        }
    });
    // Ticks 0.32 s of film apart (40 ms at 8x) never land within 0.15 s of some drawings.
    double t = 9.0;
    // From 9.0 to 14.0 takes about 16 ticks plus a pause for each drawing, so 40 rounds are
    // enough. The limit also ends the loop if the film fails to play on after a drawing.
    for (int i = 0; i < 40 && t < 14.0; ++i) {
        // A paused film means a drawing is being shown. Two seconds on the timer let it play on,
        // and t is read back from the player because the pause may have moved the film to the
        // drawing's own time.
        if (!fake->isPlaying()) {
            timer->advanceMs(2000);
            t = fake->position();
            continue;
        }
        t += 0.32;
        fake->showFrameAt(t);
    }
    EXPECT_EQ(fired, (QStringList{u"d1"_s, u"d2"_s, u"d3"_s, u"d4"_s}));
}

// The two lengths are deliberately far apart, 3600 from the video and 100 from the fake player, so
// the value shows which source was used.
TEST_F(GameFilmControllerTest, TheDurationIsTheVideosUntilThePlayerKnowsIt)
{
    make();
    holdNextOpen = true;
    controller->videosChanged({gameVideo(u"v1"_s, FilmVideoStatus::ready, 3600)});
    EXPECT_EQ(controller->playerPhase(), GameFilmController::PlayerPhase::loading);
    EXPECT_EQ(controller->durationSec(), 3600.0);
    ASSERT_EQ(players.size(), 1u);
    // While the open is held the controller's player() is still null, so the waiting player is
    // reached through the list the factory fills.
    players.front()->completeOpen();
    ASSERT_TRUE(testing_support::waitUntil([&] { return controller->player() != nullptr; }));
    EXPECT_EQ(controller->durationSec(), 100.0);
}

// Follows one film through four players: a failed open, a retry by hand, and two reloads the
// controller makes by itself. A last failure comes too soon after a reload and is shown instead,
// so a stream that keeps failing does not reload without end.
TEST_F(GameFilmControllerTest, ALoadFailureOffersTryAgainWithANewTokenAndKeepsTheCuts)
{
    make();
    controller->cutsChanged({gameCut(u"a"_s, 0, 5), gameCut(u"b"_s, 5, 10)});
    // No cut has this tag. Switching it on and off again must leave both cuts visible, which is
    // checked after the retry.
    controller->toggleTag(u"nothing"_s);
    controller->toggleTag(u"nothing"_s);
    nextOpenFailure = u"403 expired token"_s;
    controller->videosChanged({gameVideo(u"v1"_s, FilmVideoStatus::ready)});
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return controller->playerPhase() == GameFilmController::PlayerPhase::failed; }));
    EXPECT_EQ(controller->playerError(), u"Couldn't load the game film. Try again."_s);
    EXPECT_TRUE(controller->command(u"retryLoad"_s)->isVisible());

    controller->command(u"retryLoad"_s)->trigger();
    ASSERT_TRUE(testing_support::waitUntil([&] { return controller->player() != nullptr; }));
    // tok2 shows that the failed open made the service drop tok1. A retry with the remembered
    // token would be refused again if that token was the cause.
    EXPECT_EQ(player()->openedAddress().query(), u"token=tok2"_s);
    EXPECT_EQ(controller->visibleCuts().size(), 2);
    EXPECT_FALSE(controller->command(u"retryLoad"_s)->isVisible());

    // A failure while playing drops the token and reloads once at the same place, playing on.
    controller->playCut(1);
    player()->showFrameAt(7.0);
    player()->failPlayback(u"403"_s);
    // The count is part of the condition because the old player may still be in place when the
    // wait begins; a check for a player alone could pass before the reload has happened.
    ASSERT_TRUE(testing_support::waitUntil([&] { return players.size() == 3 && controller->player() != nullptr; }));
    EXPECT_EQ(player()->openedAddress().query(), u"token=tok3"_s);
    EXPECT_EQ(player()->position(), 7.0);
    EXPECT_TRUE(player()->isPlaying());
    EXPECT_EQ(controller->selectedCut()->id, u"b"_s);
    // Once it has played on from there, a later failure loads it again.
    player()->showFrameAt(9.5);
    player()->failPlayback(u"stream error"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return players.size() == 4 && controller->player() != nullptr; }));
    EXPECT_EQ(player()->position(), 9.5);
    EXPECT_TRUE(player()->isPlaying());
    // A failure before it played on from there shows the error.
    player()->showFrameAt(10.0);
    player()->failPlayback(u"403"_s);
    EXPECT_EQ(controller->playerPhase(), GameFilmController::PlayerPhase::failed);
    EXPECT_EQ(players.size(), 4u);
}

// Checks the key bindings per role and then plays through a series of keys as a player without
// editing rights. The order matters, as each key starts from the state the one before it left: L
// goes from 1x to 2x to 4x, and K returns the rate to 1x and pauses.
TEST_F(GameFilmControllerTest, ShortcutsDriveTheSameOperations)
{
    FakeVideoPlayer* fake = load();
    controller->cutsChanged({gameCut(u"a"_s, 0, 5), gameCut(u"b"_s, 10, 15)});
    controller->playCut(0);
    controller->pauseKey();
    // An editor's keys also cut and edit; a player's only watch.
    const QList<QKeyCombination> editing{Qt::Key_S, Qt::CTRL | Qt::Key_Z, Qt::Key_Delete, Qt::SHIFT | Qt::Key_Left,
                                         Qt::Key_Left};
    for (QKeyCombination key : editing) {
        EXPECT_NE(commandForKey(controller->keyCommands(), key), nullptr) << key.toCombined();
    }
    controller->memberLoaded(false);
    for (QKeyCombination key : editing) {
        const QAction* command = commandForKey(controller->keyCommands(), key);
        // Left is in the list of editing keys because it trims for an editor. For a player the
        // same key steps to the previous cut, so that command is the one allowed match; the other
        // keys must find nothing.
        EXPECT_TRUE(command == nullptr || command == controller->command(u"previousCut"_s)) << key.toCombined();
    }
    const auto key = [this](QKeyCombination pressed) { film_key_press::press(controller->keyCommands(), pressed); };
    controller->deselectKey();
    key(Qt::Key_Space);
    EXPECT_TRUE(fake->isPlaying());
    key(Qt::Key_L);
    EXPECT_EQ(fake->rate(), 2.0);
    key(Qt::Key_L);
    EXPECT_EQ(fake->rate(), 4.0);
    key(Qt::Key_K);
    EXPECT_EQ(fake->rate(), 1.0);
    EXPECT_FALSE(fake->isPlaying());
    // Puts the playhead at the start of a. With nothing selected, Right takes the next cut from
    // there, and a cut that begins exactly at the playhead counts, so index 0 is chosen. The
    // second Right then goes from the selected cut to index 1.
    fake->showFrameAt(0.0);
    key(Qt::Key_Right);
    EXPECT_EQ(controller->selectedIndex(), 0);
    key(Qt::Key_Right);
    EXPECT_EQ(controller->selectedIndex(), 1);
    key(Qt::Key_Escape);
    EXPECT_EQ(controller->selectedIndex(), -1);
}

// A tape belongs to this game when it uses one of the game's cuts, deleted ones included. Tape t1
// uses only the deleted cut "gone" and still counts, while t2 uses an id the game does not have.
// No film is loaded, so the button does not depend on one.
TEST_F(GameFilmControllerTest, TheTeachTapeButtonCountsTapesUsingDeletedCutsToo)
{
    make(false);
    controller->cutsChanged({gameCut(u"a"_s, 0, 5), gameCut(u"gone"_s, 5, 10, {}, {}, true)});
    FilmTape one;
    one.id = u"t1"_s;
    one.published = true;
    one.cutIds = {u"gone"_s};
    FilmTape other;
    other.id = u"t2"_s;
    other.published = true;
    other.cutIds = {u"elsewhere"_s};
    controller->publishedTapesChanged({one, other});
    EXPECT_EQ(controller->tapesForGame().size(), 1);
    EXPECT_EQ(controller->command(u"watchTeachTape"_s)->text(), u"Watch teach tape"_s);
    EXPECT_TRUE(controller->command(u"watchTeachTape"_s)->isEnabled());
    controller->publishedTapesChanged({});
    EXPECT_EQ(controller->command(u"watchTeachTape"_s)->text(), u"No teach tape yet"_s);
    EXPECT_FALSE(controller->command(u"watchTeachTape"_s)->isEnabled());
}

} // namespace

namespace {

// What the play list shows, row by row.
QStringList shownRows(const GameCutsModel& model)
{
    // Writes out more of a row than rowsOf does: chips with a "*" for pinned ones, the viewer
    // count and the editor flag. A row that was updated but kept an old chip or flag therefore
    // shows up as a difference.
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const GameCutRow& row = model.at(i);
        QStringList chips;
        for (const CutRowChip& chip : row.chips) {
            chips.append(chip.text + (chip.pinned ? u"*"_s : QString()));
        }
        // Each arg call fills the lowest markers still left, so the calls must stay in the order
        // of the text: id, number, then title, subtitle and chips together, the viewer count, and
        // last the two flags, which are empty when not set.
        rows.append(u"%1 #%2 %3 | %4 | %5 | %6%7%8"_s.arg(row.cut.id)
                        .arg(row.number)
                        .arg(row.title(), row.subtitle, chips.join(u','))
                        .arg(row.viewerCount)
                        .arg(row.selected ? u" selected"_s : QString(), row.editor ? u" editor"_s : QString()));
    }
    return rows;
}

// Takes the cut by value, so the steps can use a renamed copy while the original stays as it was
// for later steps.
FilmCut renamed(FilmCut cut, const QString& name)
{
    cut.name = name;
    return cut;
}

} // namespace

// The rows after each value of the cuts stream are those a screen opened on that value shows, with
// the same selection, labels and filter; a split inserts its row and nothing resets the list.
TEST_F(GameFilmControllerTest, RowsAfterEachCutsValueAreThoseOfAScreenOpenedOnIt)
{
    const QHash<QString, QString> labels{{u"flag"_s, u"Flag"_s}, {u"red_zone"_s, u"Red Zone"_s}};
    const FilmCut a = gameCut(u"a"_s, 0, 5, u"O"_s, {u"down_1"_s});
    const FilmCut b = gameCut(u"b"_s, 5, 10, u"D"_s, {u"flag"_s});
    const FilmCut c = gameCut(u"c"_s, 10, 15);
    const FilmCut a1 = gameCut(u"a"_s, 0, 2, u"O"_s, {u"down_1"_s});
    const FilmCut a2 = gameCut(u"a2"_s, 2, 5);
    // The stored tags already hold down_3, matching the pin.
    FilmCut pinned = b;
    pinned.downPinned = 3;
    pinned.tags = {u"down_3"_s, u"flag"_s};
    // Differs from c in its update time alone. The cut compares as changed although nothing
    // visible does, so its row is handled as a change and must come out looking the same.
    FilmCut stamped = c;
    stamped.updatedAt = platform::Timestamp::fromMicros(1000);
    const struct {
        const char* what;
        QList<FilmCut> cuts;
        std::optional<QHash<QString, QString>> labels;
        std::optional<QString> tagFilter;
        std::optional<QString> select;
    } steps[] = {
        {"the first value", {a, b, c}, {}, {}, u"c"_s},
        {"a play renamed", {a, renamed(b, u"Trips"_s), c}, {}, {}},
        {"a split", {a1, a2, renamed(b, u"Trips"_s), c}, {}, {}},
        {"the selected play trimmed", {a1, a2, renamed(b, u"Trips"_s), gameCut(u"c"_s, 10, 16.4)}, {}, {}},
        {"a tag label renamed", {a1, a2, renamed(b, u"Trips"_s), c}, QHash<QString, QString>{{u"flag"_s, u"Flagged"_s}}, {}},
        {"a play deleted", {a1, gameCut(u"a2"_s, 2, 5, {}, {}, true), b, c}, {}, {}},
        {"restored", {a1, a2, b, c}, {}, {}},
        {"a down pinned", {a1, a2, pinned, c}, {}, {}},
        {"a play moved ahead of another", {a1, a2, gameCut(u"c"_s, 3, 4), pinned}, {}, {}},
        {"a stored time that shows nowhere", {a1, a2, pinned, stamped}, {}, {}},
        {"filtered by a tag", {a1, a2, pinned, stamped}, {}, u"flag"_s, u"b"_s},
        {"the filtered play changes", {a1, a2, renamed(pinned, u"Screen"_s), stamped}, {}, {}},
        {"a play joins the filter", {a1, a2, renamed(pinned, u"Screen"_s), gameCut(u"c"_s, 10, 15, {}, {u"flag"_s})}, {}, {}},
        {"the split undone", {a, renamed(pinned, u"Screen"_s), c}, {}, {}},
    };
    make();
    controller->tagsChanged(labels);
    // Attached after the labels are set, so it counts from the first cuts value onward. It must
    // still be empty after the filter has been switched on: even that has to reach the views as
    // single row changes, since a reset would make them lose their place.
    QSignalSpy resets(controller->cutsModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(controller->cutsModel(), &QAbstractItemModel::rowsInserted);
    QHash<QString, QString> currentLabels = labels;
    // A record of the filters switched on so far. The new controller in each step starts without
    // any, so they have to be applied to it again before its rows can be compared.
    QSet<QString> filter;
    for (const auto& step : steps) {
        if (step.labels) {
            currentLabels = *step.labels;
            controller->tagsChanged(currentLabels);
        }
        if (step.tagFilter) {
            filter.insert(*step.tagFilter);
            controller->toggleTag(*step.tagFilter);
        }
        // Read after the filter and labels have been applied, right before the value, so that only
        // rows inserted by this value count. In the split, a keeps its row with a new end and a2
        // is the one row added.
        const int insertsBefore = static_cast<int>(inserts.size());
        controller->cutsChanged(step.cuts);
        if (step.select) {
            controller->setPendingSelection(*step.select);
        }
        if (QString::fromUtf8(step.what) == u"a split"_s) {
            EXPECT_EQ(inserts.size(), insertsBefore + 1) << "a split inserts its one row";
        }

        GameFilmController::Dependencies deps;
        deps.game.id = u"G1"_s;
        deps.teamId = u"T1"_s;
        // This controller gets no playback service, player factory or video. Rows, filters and
        // selection have to work from the cuts alone, which is also why the controller under test
        // is never given a film here.
        GameFilmController fresh(std::move(deps));
        fresh.memberLoaded(true);
        fresh.tagsChanged(currentLabels);
        for (const QString& tag : std::as_const(filter)) {
            fresh.toggleTag(tag);
        }
        if (const std::optional<FilmCut> selected = controller->selectedCut()) {
            // Set before the cuts, since this controller has none yet. Its first value then brings
            // the cut and selects it, so both lists have the same row marked.
            fresh.setPendingSelection(selected->id);
        }
        fresh.cutsChanged(step.cuts);
        EXPECT_EQ(shownRows(*controller->cutsModel()), shownRows(*fresh.cutsModel())) << step.what;
        EXPECT_EQ(controller->visibleCuts(), fresh.visibleCuts()) << step.what;
    }
    EXPECT_TRUE(controller->selectedCut().has_value()) << "the selection followed its play throughout";
    EXPECT_EQ(resets.size(), 0);
}

// Cuts values handed over with their changed run show what the same values show without it: the
// same rows (titles, times, selection), the same visible cuts and the same selection, through
// changes at the start, the end, in the middle, of everything, to nothing, with deleted cuts in and
// out of the run and with filters on.
TEST_F(GameFilmControllerTest, ACutsValueWithItsChangedRunShowsWhatItShowsWithoutIt)
{
    load();
    // Moved out so that the second load does not destroy it. From here on, player() and timer
    // belong to the second controller; the first is reached through withRun, and both use the
    // fixture's playback service.
    std::unique_ptr<GameFilmController> withRun = std::move(controller);
    load();
    GameFilmController& plain = *controller;
    QList<FilmCut> cuts{gameCut(u"a"_s, 0, 5, u"O"_s, {u"red_zone"_s}), gameCut(u"b"_s, 5, 10, u"D"_s),
                        gameCut(u"c"_s, 10, 15, u"O"_s, {}, true), gameCut(u"d"_s, 15, 20, u"O"_s),
                        gameCut(u"e"_s, 20, 25, u"D"_s, {u"red_zone"_s}), gameCut(u"f"_s, 25, 30, u"O"_s)};
    // Each change works on the list the steps before it left, so its positions count earlier
    // inserts and deleted cuts as well. playCut counts visible cuts only: in the first step c is
    // deleted, so playCut(3) picks e.
    const struct {
        const char* what;
        std::function<void(QList<FilmCut>&)> change;
        std::function<void(GameFilmController&)> act;
    } steps[] = {
        {"the first value", [](QList<FilmCut>&) {}, [](GameFilmController& screen) { screen.playCut(3); }},
        {"a split in the middle",
         [](QList<FilmCut>& c) {
             c[1].endSec = 7;
             c.insert(2, gameCut(u"b2"_s, 7, 10));
         },
         {}},
        {"the first cut renamed", [](QList<FilmCut>& c) { c[0].name = u"Opener"_s; }, {}},
        {"the last cut trimmed", [](QList<FilmCut>& c) { c.last().endSec = 29; }, {}},
        {"the selected cut deleted in the run", [](QList<FilmCut>& c) { c[4].deleted = true; },
         [](GameFilmController& screen) { screen.setPendingSelection(u"n"_s); }},
        {"a deleted cut back, the pending cut new beside it",
         [](QList<FilmCut>& c) {
             c[3].deleted = false;
             c.insert(4, gameCut(u"n"_s, 14, 15, u"D"_s));
         },
         [](GameFilmController& screen) { screen.toggleTag(u"red_zone"_s); }},
        {"a cut gains the filtered tag, another loses it",
         [](QList<FilmCut>& c) {
             c[1].tags = {u"red_zone"_s};
             c[7].tags = {};
         },
         [](GameFilmController& screen) {
             screen.toggleTag(u"red_zone"_s);
             screen.toggleSideFilter(u"O"_s);
         }},
        {"a cut changes side out of the filter", [](QList<FilmCut>& c) { c[5].side = u"D"_s; },
         [](GameFilmController& screen) { screen.toggleSideFilter(u"O"_s); }},
        {"every cut replaced",
         [](QList<FilmCut>& c) { c = {gameCut(u"x"_s, 0, 40, u"O"_s), gameCut(u"y"_s, 40, 80, u"D"_s)}; },
         [](GameFilmController& screen) { screen.playCut(1); }},
        {"no cuts left", [](QList<FilmCut>& c) { c.clear(); }, {}},
        {"cuts again", [](QList<FilmCut>& c) { c = {gameCut(u"z"_s, 0, 10)}; }, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const QList<FilmCut> before = cuts;
        step.change(cuts);
        const qsizetype common = std::min(before.size(), cuts.size());
        qsizetype head = 0;
        while (head < common && before.at(head) == cuts.at(head)) {
            ++head;
        }
        qsizetype tail = 0;
        // The tail may use only what the head has left over. Going from two equal cuts to one, the
        // head is 1; without this limit the tail would be 1 as well, and the two would claim two
        // unchanged cuts in a list of one.
        while (tail < common - head && before.at(before.size() - 1 - tail) == cuts.at(cuts.size() - 1 - tail)) {
            ++tail;
        }
        // The first step changes nothing, so it reports a head of 6 to a controller that has no
        // cuts yet. It must still show the whole list, so the unchanged part cannot be taken as
        // already present.
        withRun->cutsUpdated(ListUpdate<FilmCut>{cuts, head, tail});
        plain.cutsChanged(cuts);
        EXPECT_EQ(rowsOf(*withRun), rowsOf(plain));
        EXPECT_EQ(cutIdsOf(withRun->visibleCuts()), cutIdsOf(plain.visibleCuts()));
        EXPECT_EQ(withRun->selectedIndex(), plain.selectedIndex());
        // The action comes after the comparison and sets up the filter, selection or pending cut
        // the next change has to cope with. It runs on both controllers, which must agree again
        // afterwards.
        if (step.act) {
            step.act(*withRun);
            step.act(plain);
            EXPECT_EQ(rowsOf(*withRun), rowsOf(plain));
        }
    }
    // A fixed text at the end makes sure the two lists were not merely equal by both being empty.
    // The filters have been switched off again by now and the selected cut was replaced, so z is
    // shown unmarked.
    EXPECT_EQ(rowsOf(plain), "Play 1 | 0:00 – 0:10 | z");
}

// The controller keeps its own cuts and visible cuts, brought up to each value in place. Random
// runs (plays made, changed, deleted, brought back, tagged and moved between sides, anywhere in
// the list), now and then a value without its run and a filter or selection change between
// values, show what the same values show handed over whole: the same cuts, rows, visible cuts and
// selection.
TEST_F(GameFilmControllerTest, RandomCutsValuesWithTheirChangedRunShowWhatTheyShowWithoutIt)
{
    load();
    std::unique_ptr<GameFilmController> withRun = std::move(controller);
    load();
    GameFilmController& plain = *controller;
    const QStringList sides{u"O"_s, u"D"_s, u"ST"_s};
    // A fixed seed gives the same sequence in each run, so a failure at a given step can be
    // repeated. Adding or removing a random draw changes everything that follows it.
    QRandomGenerator random(1217);
    int made = 0;
    // Ids come from a counter and are never used twice, so a removed cut cannot be mistaken for a
    // new one. About one cut in four has no side, one in three has the tag and one in six starts
    // out deleted.
    const auto randomCut = [&](double start) {
        const std::optional<QString> side =
            random.bounded(4) == 0 ? std::nullopt : std::optional(sides.at(random.bounded(int(sides.size()))));
        const QStringList tags = random.bounded(3) == 0 ? QStringList{u"red_zone"_s} : QStringList{};
        return gameCut(u"r%1"_s.arg(++made), start, start + 1.0, side, tags, random.bounded(6) == 0);
    };
    QList<FilmCut> cuts;
    for (int i = 0; i < 20; ++i) {
        cuts.append(randomCut(double(i * 2)));
    }
    withRun->cutsUpdated(ListUpdate<FilmCut>{cuts, 0, 0});
    plain.cutsChanged(cuts);
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        const QList<FilmCut> before = cuts;
        // The upper bound is exclusive, so the added 1 makes the end of the list a possible place.
        // There nothing can be removed, since the smaller of 2 and the remaining 0 leaves 0 as the
        // only draw, and the step can only append.
        const qsizetype from = random.bounded(int(cuts.size()) + 1);
        const qsizetype removed = random.bounded(int(std::min<qsizetype>(2, cuts.size() - from)) + 1);
        const int changed = random.bounded(3);
        cuts.remove(from, removed);
        for (qsizetype at = from; at < std::min(from + changed, cuts.size()); ++at) {
            switch (random.bounded(4)) {
            case 0:
                cuts[at].deleted = !cuts.at(at).deleted;
                break;
            case 1:
                cuts[at].tags = cuts.at(at).tags.isEmpty() ? QStringList{u"red_zone"_s} : QStringList{};
                break;
            case 2:
                cuts[at].side = sides.at(random.bounded(int(sides.size())));
                break;
            default:
                cuts[at].endSec += 0.25;
            }
        }
        const int added = random.bounded(3);
        for (int i = 0; i < added; ++i) {
            // New cuts go in where others were removed, so one step can remove, change and add in
            // the same run. With from at 7 the new cuts start at 14.0 and 14.1.
            cuts.insert(from + i, randomCut(from * 2.0 + i * 0.1));
        }
        const qsizetype common = std::min(before.size(), cuts.size());
        qsizetype head = 0;
        while (head < common && before.at(head) == cuts.at(head)) {
            ++head;
        }
        qsizetype tail = 0;
        while (tail < common - head && before.at(before.size() - 1 - tail) == cuts.at(cuts.size() - 1 - tail)) {
            ++tail;
        }
        if (random.bounded(8) == 0) {
            // No known unchanged cuts at either end: the value counts as changed from first to
            // last, and the controller must find out by itself what stayed the same.
            head = 0;
            tail = 0;
        }
        withRun->cutsUpdated(ListUpdate<FilmCut>{cuts, head, tail});
        plain.cutsChanged(cuts);
        ASSERT_EQ(cutIdsOf(withRun->cuts()), cutIdsOf(cuts));
        // The cuts as shown: with the downs of the chain, derived again only around each run.
        ASSERT_TRUE(withRun->cuts() == withDerivedDownTags(cuts));
        ASSERT_TRUE(plain.cuts() == withDerivedDownTags(cuts));
        ASSERT_EQ(rowsOf(*withRun), rowsOf(plain));
        ASSERT_EQ(cutIdsOf(withRun->visibleCuts()), cutIdsOf(plain.visibleCuts()));
        ASSERT_EQ(withRun->selectedIndex(), plain.selectedIndex());
        // The filter actions are toggles and last over the following steps, so many runs reach a
        // filtered list. The third takes the remainder of the step by the number of visible cuts
        // and is skipped when there are none, since a remainder by zero is undefined.
        const std::function<void(GameFilmController&)> acts[] = {
            [](GameFilmController& screen) { screen.toggleTag(u"red_zone"_s); },
            [](GameFilmController& screen) { screen.toggleSideFilter(u"O"_s); },
            [&](GameFilmController& screen) {
                if (!screen.visibleCuts().isEmpty()) {
                    screen.playCut(step % screen.visibleCuts().size());
                }
            },
        };
        if (random.bounded(4) == 0) {
            // Drawn once and used for both; a separate draw for each controller would give them
            // different actions.
            const auto& act = acts[random.bounded(3)];
            act(*withRun);
            act(plain);
            ASSERT_EQ(rowsOf(*withRun), rowsOf(plain));
        }
    }
}

// A drag's seeks come faster than seeks land: while one is in flight only the latest target
// waits, and letting go sends it at once instead of after the seek in flight.
TEST_F(GameFilmControllerTest, LettingGoOfADragSendsItsLatestTargetAtOnceAndOnlyThat)
{
    for (const bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        FakeVideoPlayer* fake = load();
        if (playing) {
            controller->togglePlay();
        }
        // From here on a seek stays in flight until landSeek is called, which makes the time
        // between sending and landing last as long as the test needs.
        fake->setSeeksHeld(true);
        // Seeks made while loading or starting to play are left out of the comparison by looking
        // only at those issued after this point.
        const qsizetype before = fake->seeksIssued().size();
        for (const double target : {10.0, 20.0, 30.0, 40.0}) {
            // The seek to 10.0 goes out because nothing is in flight. 20.0 and 30.0 are each
            // replaced by the target after them while waiting, so neither is ever sent, and 40.0
            // is the one left for endScrub.
            controller->seek(target);
        }
        EXPECT_EQ(fake->seeksIssued().mid(before), (QList<double>{10.0}));
        controller->endScrub();
        EXPECT_EQ(fake->seeksIssued().mid(before), (QList<double>{10.0, 40.0}));
        // Nothing waits any more: letting go again sends nothing.
        controller->endScrub();
        EXPECT_EQ(fake->seeksIssued().mid(before), (QList<double>{10.0, 40.0}));
        // One landing is enough to end at 40.0: the later seek takes the place of the one to 10.0,
        // which never shows up as a position. The film must also still be playing or paused as it
        // was before the drag.
        fake->landSeek();
        EXPECT_FALSE(fake->isSeeking());
        EXPECT_EQ(fake->position(), 40.0);
        EXPECT_EQ(fake->isPlaying(), playing);
        EXPECT_EQ(fake->seeksIssued().mid(before), (QList<double>{10.0, 40.0}));
    }
}

// Every key runs a command, most of them the ones the buttons are bound to, so that one rule
// enables both: an editor's arrows trim the selected play and ↑ / ↓ step plays, a player's arrows
// step plays.
TEST_F(GameFilmControllerTest, EachKeyRunsItsCommand)
{
    // An empty command name means the key must find nothing in that role. Modifiers have to match
    // exactly, so Ctrl+Shift+Z is not undo, with the keypad modifier as the exception: an arrow on
    // the keypad works like the ordinary one.
    const struct {
        const char* name;
        bool editor;
        QKeyCombination key;
        QString command;
    } cases[] = {
        {"Space", true, Qt::Key_Space, u"playPause"_s},
        {"J", true, Qt::Key_J, u"jumpBack"_s},
        {"K", true, Qt::Key_K, u"pause"_s},
        {"L", true, Qt::Key_L, u"shuttle"_s},
        {"Left trims the end", true, Qt::Key_Left, u"trimEndBack"_s},
        {"Right trims the end", true, Qt::Key_Right, u"trimEndForward"_s},
        {"Shift+Left trims the start", true, Qt::SHIFT | Qt::Key_Left, u"trimStartBack"_s},
        {"Shift+Right trims the start", true, Qt::SHIFT | Qt::Key_Right, u"trimStartForward"_s},
        {"Up", true, Qt::Key_Up, u"previousCut"_s},
        {"Down", true, Qt::Key_Down, u"nextCut"_s},
        {"S", true, Qt::Key_S, u"split"_s},
        {"Ctrl+Z", true, Qt::CTRL | Qt::Key_Z, u"undoCut"_s},
        {"Meta+Z", true, Qt::META | Qt::Key_Z, u"undoCut"_s},
        {"Delete", true, Qt::Key_Delete, u"deleteSelected"_s},
        {"Backspace", true, Qt::Key_Backspace, u"deleteSelected"_s},
        {"Esc", true, Qt::Key_Escape, u"deselect"_s},
        {"keypad Left", true, Qt::KeypadModifier | Qt::Key_Left, u"trimEndBack"_s},
        {"Left of a player", false, Qt::Key_Left, u"previousCut"_s},
        {"Right of a player", false, Qt::Key_Right, u"nextCut"_s},
        {"Space of a player", false, Qt::Key_Space, u"playPause"_s},
        // Exactly the modifiers named.
        {"Ctrl+Shift+Z", true, Qt::CTRL | Qt::SHIFT | Qt::Key_Z, QString()},
        {"Z", true, Qt::Key_Z, QString()},
        {"Alt+Space", true, Qt::ALT | Qt::Key_Space, QString()},
        {"Ctrl+S", true, Qt::CTRL | Qt::Key_S, QString()},
        {"S of a player", false, Qt::Key_S, QString()},
        {"Delete of a player", false, Qt::Key_Delete, QString()},
        {"Up of a player", false, Qt::Key_Up, QString()},
    };
    load();
    controller->cutsChanged({gameCut(u"a"_s, 0, 5), gameCut(u"b"_s, 10, 15)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->memberLoaded(c.editor);
        QAction* expected = c.command.isEmpty() ? nullptr : controller->command(c.command);
        // Guards against a misspelt command name. That would give a null expected command, and a
        // key without a binding would then pass the comparison below.
        ASSERT_EQ(expected == nullptr, c.command.isEmpty());
        EXPECT_EQ(commandForKey(controller->keyCommands(), c.key), expected);
    }
    // The transport's and the list's keys run the commands the buttons run.
    controller->memberLoaded(true);
    for (const QString& name : {u"playPause"_s, u"shuttle"_s, u"pause"_s, u"nextCut"_s, u"previousCut"_s}) {
        SCOPED_TRACE(name.toStdString());
        QAction* command = controller->command(name);
        QSignalSpy triggered(command, &QAction::triggered);
        ASSERT_FALSE(command->shortcuts().isEmpty());
        // The key is taken from the command's own first shortcut, so this loop holds even if a
        // binding changes. One press must trigger the command exactly once, and the command is the
        // same object the buttons use.
        EXPECT_EQ(film_key_press::press(controller->keyCommands(), command->shortcuts().constFirst()[0]), command);
        EXPECT_EQ(triggered.size(), 1);
    }
}

// A disabled command's key runs nothing: the command's own rule decides for the button and the key.
TEST_F(GameFilmControllerTest, ADisabledCommandsKeyDoesNothing)
{
    make(true);
    // A ready film whose player is still opening: the editing commands are shown, not enabled.
    holdNextOpen = true;
    controller->videosChanged({gameVideo(u"v1"_s, FilmVideoStatus::ready)});
    controller->cutsChanged({gameCut(u"a"_s, 0, 5), gameCut(u"b"_s, 10, 15)});
    const struct {
        const char* name;
        QKeyCombination key;
        QString command;
    } cases[] = {
        // No player yet: no transport, no split, no trim.
        {"Space", Qt::Key_Space, u"playPause"_s},
        {"J", Qt::Key_J, u"jumpBack"_s},
        {"S", Qt::Key_S, u"split"_s},
        {"Right", Qt::Key_Right, u"trimEndForward"_s},
        // Nothing split on this screen, nothing selected.
        {"Ctrl+Z", Qt::CTRL | Qt::Key_Z, u"undoCut"_s},
        {"Delete", Qt::Key_Delete, u"deleteSelected"_s},
        {"Esc", Qt::Key_Escape, u"deselect"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QAction* command = controller->command(c.command);
        ASSERT_NE(command, nullptr);
        EXPECT_FALSE(command->isEnabled());
        // Looking up a key and pressing it are separate steps. The lookup still finds the command
        // while it is disabled, which shows that the binding exists; the press then returns null
        // and triggers nothing because the command is not enabled.
        EXPECT_EQ(commandForKey(controller->keyCommands(), c.key), command);
        QSignalSpy triggered(command, &QAction::triggered);
        EXPECT_EQ(film_key_press::press(controller->keyCommands(), c.key), nullptr);
        EXPECT_EQ(triggered.size(), 0);
    }
    // Still no player, so the open stayed held through all the cases and none of them was checked
    // in a different state than intended.
    EXPECT_EQ(controller->player(), nullptr);
    EXPECT_EQ(controller->selectedIndex(), -1);
}
