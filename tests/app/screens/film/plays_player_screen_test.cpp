/*
 * Drives the plays player screen with keys, clicks and drags, then checks its labels, buttons, row
 * list and the player behind it. The fixture's open() turns rows into a shown screen whose film
 * reads answer at once, whose players are fakes and whose gestures run on a clock and a timer
 * moved by hand. A test waits on playing() for the row it expects before it reads the screen or
 * asks player() for the fake. Gesture steps advance clock and timer by the same amount, which
 * needs open() to have run first.
 */
#include <app/screens/film/plays_player_screen.h>

#include <app/widgets/app_icon_button.h>
#include <app/widgets/film/hold_to_speed.h>
#include <app/widgets/film/plays_player_list_row.h>

#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/doubles/manual_timer_source.h>
#include <tests/support/test_support.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using platform::FakeVideoPlayer;

namespace {

// The game id is derived from the opponent, so two rows against "Eagles" share the game
// "G-Eagles". With no name given, the screen falls back to the row's number, as in "Play 2".
PlayRow screenRow(const QString& cutId, const QString& videoId, double start, double end, int number,
                  const QString& opponent, std::optional<QString> side = std::nullopt, const QString& name = {})
{
    PlayRow row;
    row.cut.id = cutId;
    row.cut.teamId = u"T1"_s;
    row.cut.gameId = u"G-"_s + opponent;
    row.cut.videoId = videoId;
    row.cut.startSec = start;
    row.cut.endSec = end;
    row.cut.side = std::move(side);
    row.cut.name = name;
    row.game.id = row.cut.gameId;
    row.game.opponent = opponent;
    row.number = number;
    return row;
}

// The plays player screen on its own, over scripted reads, fake players (60 s long) and a gesture
// layer on a fake clock.
class PlaysPlayerScreenTest : public ::testing::Test {
public:
    // The default `playable` set makes v1 and v2 ready, so a row with another video id is a row
    // without film.
    std::unique_ptr<PlaysPlayerScreen> open(QList<PlayRow> rows, int from = 0, QSet<QString> playable = {u"v1"_s, u"v2"_s})
    {
        PlaysPlayerController::Backend backend;
        backend.videosByIds = [playable](QString, QStringList ids) -> QCoro::Task<QMap<QString, FilmVideo>> {
            QMap<QString, FilmVideo> out;
            for (const QString& id : ids) {
                // An id outside the set is left out of the map rather than returned with another
                // status, so the screen sees a missing film, not a failed read.
                if (playable.contains(id)) {
                    FilmVideo film;
                    film.id = id;
                    film.status = FilmVideoStatus::ready;
                    film.muxPlaybackId = u"pb-"_s + id;
                    out.insert(id, film);
                }
            }
            co_return out;
        };
        backend.playbackToken = [](QString, QString) -> QCoro::Task<QString> { co_return u"tok"_s; };
        backend.playbackUrl = [](QString id, QString token) -> QString { return u"http://127.0.0.1:9/"_s + id + token; };
        PlaysPlayerScreen::Dependencies dependencies;
        dependencies.backend = backend;
        FilmPlayerHookup players;
        players.makePlayer = [this]() -> std::unique_ptr<platform::VideoPlayer> {
            auto player = std::make_unique<FakeVideoPlayer>();
            player->setDuration(60.0);
            // A borrowed pointer: the player itself is handed over with the return below, so an
            // entry is good only as long as its owner keeps that player.
            made.push_back(player.get());
            return player;
        };
        dependencies.players = players;
        dependencies.gestureClock = &clock;
        auto timer = std::make_unique<ManualTimerSource>();
        // The raw pointer has to be taken before the move below, which hands the timer source to
        // the screen's dependencies. Tests fire timeouts through it while the screen is alive.
        timers = timer.get();
        dependencies.gestureTimer = std::move(timer);
        auto screen = std::make_unique<PlaysPlayerScreen>(u"T1"_s, std::move(rows), from, std::move(dependencies));
        screen->resize(900, 1000);
        screen->show();
        // The window is made active and exposed before setFocus(), since a widget in an inactive
        // window does not receive the keyboard focus right away.
        QApplication::setActiveWindow(screen.get());
        (void)QTest::qWaitForWindowExposed(screen.get());
        screen->setFocus();
        return screen;
    }

    static FakeVideoPlayer* player(const PlaysPlayerScreen& screen)
    {
        // The cast holds because makePlayer above creates nothing but FakeVideoPlayer. A null
        // current player stays null.
        return static_cast<FakeVideoPlayer*>(screen.controller()->currentPlayer());
    }

    // Waits until the row's film is on screen.
    static bool playing(const PlaysPlayerScreen& screen, int index)
    {
        // The index alone is not enough, as it can change before the film is there. The current
        // player must also be the pool's live one for this row's video, and the stop point must be
        // set. The player alone would not do either: two rows cut from the same video can't be
        // told apart by it.
        return testing_support::waitUntil([&] {
            return screen.controller()->index() == index && screen.controller()->currentPlayer() != nullptr &&
                   screen.controller()->currentPlayer() ==
                       screen.controller()->pool().livePlayer(screen.rows().at(index).cut.videoId) &&
                   screen.controller()->stopPoint().has_value();
        });
    }

    // A horizontal drag over the video from x0 to x1 in `steps` moves, `stepMs` apart.
    void drag(HoldToSpeed* area, int x0, int x1, int steps, int stepMs)
    {
        // The press and release happen without moving the clock, so the gesture lasts exactly
        // steps * stepMs. From 100 to -100 around the middle in 4 moves of 25 ms, that is 200 px
        // in 100 ms.
        const int y = area->height() / 2;
        QTest::mousePress(area, Qt::LeftButton, {}, QPoint(x0, y));
        for (int i = 1; i <= steps; ++i) {
            // Time passes before each move is sent, so the move is seen at its new time. The clock
            // goes first, so a timeout fired by the timer source already finds the clock advanced.
            clock.advanceMs(stepMs);
            timers->advanceMs(stepMs);
            // Integer arithmetic, multiplied before dividing, so the last step lands exactly on x1
            // whatever `steps` is.
            const QPointF at(x0 + (x1 - x0) * i / steps, y);
            // A move event names no button as its cause but carries the left one as held, which is
            // what marks it as part of a drag.
            QMouseEvent move(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(area, &move);
        }
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(x1, y));
    }

    // Stands still unless a test advances it, so the speed of a drag doesn't depend on how fast
    // the machine runs. As a fixture member it outlives the screen, which is local to the test
    // body and holds a pointer to it.
    platform::FakeClock clock;
    // Null until open() has run, and replaced by each further call.
    ManualTimerSource* timers = nullptr;
    std::vector<FakeVideoPlayer*> made;
};

TEST_F(PlaysPlayerScreenTest, ShowsThePlayItsGameTheTimeAndTheListAndKeysDriveIt)
{
    // The first two rows share a video and the third has its own, so stepping covers both a move
    // within a film and a change of film. Name and side are each left out somewhere to show the
    // labels without them.
    auto screen = open({screenRow(u"c1"_s, u"v1"_s, 10.0, 20.0, 1, u"Eagles"_s, u"O"_s, u"Trips right"_s),
                        screenRow(u"c2"_s, u"v1"_s, 30.0, 38.0, 2, u"Eagles"_s),
                        screenRow(u"c3"_s, u"v2"_s, 5.0, 9.0, 1, u"Owls"_s, u"ST"_s)});
    ASSERT_TRUE(playing(*screen, 0));
    EXPECT_EQ(screen->page(), u"content"_s);
    EXPECT_EQ(screen->counterLabel()->text(), u"1 / 3"_s);
    EXPECT_EQ(screen->playNameLabel()->text(), u"Trips right"_s);
    EXPECT_EQ(screen->gameLabel()->text(), u"vs Eagles · O"_s);
    EXPECT_FALSE(screen->previousButton()->isEnabled());
    EXPECT_TRUE(screen->nextButton()->isEnabled());
    EXPECT_EQ(screen->playPauseButton()->iconName(), u"pause"_s);
    const QList<PlaysPlayerListRow*> rows = screen->listRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(1)->name(), u"Play 2"_s);
    EXPECT_EQ(rows.at(2)->gameLabel()->text(), u"vs Owls"_s);
    EXPECT_TRUE(rows.at(0)->isCurrent());

    // The label counts from the play's start and drops the fraction: 13.5 - 10.0 = 3.5 s reads
    // 00:03.
    player(*screen)->showFrameAt(13.5);
    EXPECT_EQ(screen->timeLabel()->text(), u"00:03"_s);

    QTest::keyClick(screen.get(), Qt::Key_Space);
    EXPECT_FALSE(player(*screen)->isPlaying());
    EXPECT_EQ(screen->playPauseButton()->iconName(), u"play_arrow"_s);
    // From 13.5 the film goes back to 10.0, the start of this play, and not to the start of the
    // film.
    QTest::keyClick(screen.get(), Qt::Key_J);
    EXPECT_DOUBLE_EQ(player(*screen)->position(), 10.0);
    // The player was paused by Space, so L is expected both to double the rate and to start
    // playback again. K then undoes both.
    QTest::keyClick(screen.get(), Qt::Key_L);
    EXPECT_DOUBLE_EQ(player(*screen)->rate(), 2.0);
    EXPECT_TRUE(player(*screen)->isPlaying());
    QTest::keyClick(screen.get(), Qt::Key_K);
    EXPECT_FALSE(player(*screen)->isPlaying());
    EXPECT_DOUBLE_EQ(player(*screen)->rate(), 1.0);

    QTest::keyClick(screen.get(), Qt::Key_Left);
    EXPECT_EQ(screen->controller()->index(), 0) << "Left at the first row does nothing";
    QTest::keyClick(screen.get(), Qt::Key_Right);
    ASSERT_TRUE(playing(*screen, 1));
    EXPECT_EQ(screen->counterLabel()->text(), u"2 / 3"_s);
    EXPECT_EQ(screen->playNameLabel()->text(), u"Play 2"_s);
    EXPECT_EQ(screen->gameLabel()->text(), u"vs Eagles"_s);
    EXPECT_TRUE(screen->listRows().at(1)->isCurrent());
    EXPECT_FALSE(screen->listRows().at(0)->isCurrent());

    // The click goes straight to the last row, without the arrow keys, and ends on the other
    // video.
    QTest::mouseClick(screen->listRows().at(2), Qt::LeftButton);
    ASSERT_TRUE(playing(*screen, 2));
    EXPECT_FALSE(screen->nextButton()->isEnabled());
    QTest::keyClick(screen.get(), Qt::Key_Right);
    EXPECT_EQ(screen->controller()->index(), 2) << "Right at the last row does nothing";
    QTest::mouseClick(screen->previousButton(), Qt::LeftButton);
    ASSERT_TRUE(playing(*screen, 1));
}

TEST_F(PlaysPlayerScreenTest, FastDragsStepRowsSlowDragsDoNot)
{
    auto screen = open({screenRow(u"c1"_s, u"v1"_s, 0.0, 5.0, 1, u"Eagles"_s),
                        screenRow(u"c2"_s, u"v1"_s, 5.0, 10.0, 2, u"Eagles"_s)});
    ASSERT_TRUE(playing(*screen, 0));
    HoldToSpeed* area = screen->videoArea();
    ASSERT_TRUE(area->isVisible());
    const int middle = area->width() / 2;
    // The entries run in order on one screen, so each starts from the row the one before it left.
    // `index` is the row expected after the drag, not a change.
    const struct {
        int dx;
        int steps;
        int stepMs;
        int index;
    } drags[] = {
        {-200, 10, 100, 0}, // 20 px a 100 ms: 200 px/s is not above it
        {-200, 4, 25, 1},   // 2000 px/s leftwards: the next row
        {-150, 3, 25, 1},   // at the last row nothing follows
        {150, 10, 100, 1},  // 150 px/s rightwards
        {150, 3, 25, 0},    // 2000 px/s rightwards: the previous row
    };
    for (const auto& d : drags) {
        // The signed speed in px/s, so a failure names its entry: -200 * 1000 / (4 * 25) = -2000.
        SCOPED_TRACE(d.dx * 1000 / (d.steps * d.stepMs));
        // The path is centred on the middle of the video: a dx of -200 runs from middle + 100 to
        // middle - 100.
        drag(area, middle - d.dx / 2, middle + d.dx / 2, d.steps, d.stepMs);
        ASSERT_TRUE(playing(*screen, d.index));
    }
    EXPECT_DOUBLE_EQ(player(*screen)->rate(), 1.0) << "no drag turned into a hold";
}

TEST_F(PlaysPlayerScreenTest, AHeldPressOnTheRightSpeedsUpAndATapPauses)
{
    auto screen = open({screenRow(u"c1"_s, u"v1"_s, 0.0, 20.0, 1, u"Eagles"_s)});
    ASSERT_TRUE(playing(*screen, 0));
    HoldToSpeed* area = screen->videoArea();
    const QRect zone = area->holdZoneRect();
    ASSERT_FALSE(zone.isEmpty());
    // Five pixels inside the right edge of the zone, where the speed is expected to reach 8.0.
    const QPoint fastest(zone.right() - 5, zone.center().y());
    QTest::mousePress(area, Qt::LeftButton, {}, fastest);
    // The press must outlast the hold delay without any movement; 300 ms is enough for that here.
    clock.advanceMs(300);
    timers->advanceMs(300);
    EXPECT_DOUBLE_EQ(player(*screen)->rate(), 8.0);
    // Letting go restores the normal rate and leaves the film playing, so the release of a hold
    // must not count as a tap.
    QTest::mouseRelease(area, Qt::LeftButton, {}, fastest);
    EXPECT_DOUBLE_EQ(player(*screen)->rate(), 1.0);
    EXPECT_TRUE(player(*screen)->isPlaying());

    // A second passes between the two gestures, so the click below stands apart from the hold.
    clock.advanceMs(1000);
    timers->advanceMs(1000);
    QTest::mouseClick(area, Qt::LeftButton, {}, area->rect().center());
    EXPECT_FALSE(player(*screen)->isPlaying());
}

TEST_F(PlaysPlayerScreenTest, WithNoPlayableFilmTheScreenSaysSo)
{
    // Neither v9 nor v8 is in the default playable set, so the film read returns an empty map for
    // both rows.
    auto screen = open({screenRow(u"c1"_s, u"v9"_s, 0.0, 5.0, 1, u"Eagles"_s),
                        screenRow(u"c2"_s, u"v8"_s, 0.0, 5.0, 2, u"Eagles"_s)});
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->page() == u"error"_s; }));
    EXPECT_EQ(screen->errorLabel()->text(), u"This play's film isn't ready."_s);
    // The counter has moved to the second row: the screen went past the first row without film and
    // gave up at the last one.
    EXPECT_EQ(screen->counterLabel()->text(), u"2 / 2"_s);
    // No player was even created, as there was no film to open.
    EXPECT_TRUE(made.empty());
}

} // namespace
