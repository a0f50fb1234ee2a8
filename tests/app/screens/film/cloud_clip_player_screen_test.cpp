/*
 * Plays, steps, seeks and swipes through clips on a single screen and checks the labels, buttons
 * and the player behind them. open() hands the screen a scripted backend, a factory for fake
 * players and a hand-driven clock and timer. Loading a clip is asynchronous, so a test waits with
 * shows() after each move before it reads a widget. The screen owns the players and the timer,
 * while the fixture keeps plain pointers to steer them, which are good only as long as their owner
 * lives.
 */
#include <app/screens/film/cloud_clip_player_screen.h>

#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/film/hold_to_speed.h>

#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/doubles/manual_timer_source.h>
#include <tests/support/test_support.h>

#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using platform::FakeVideoPlayer;

namespace {

// A clip that is not ready gets no playback id, just as a clip still being processed has nothing
// to play.
CloudClip screenClip(const QString& id, qint64 playNumber, const QString& opponent, bool ready = true)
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

// The clip player screen on its own, over scripted tokens, fake players (12 s long) and a gesture
// layer on a fake clock.
class CloudClipPlayerScreenTest : public ::testing::Test {
public:
    // The screen holds the address of the fixture's clock and a factory that captures the fixture,
    // so it must be destroyed first. A local variable in the test body takes care of that.
    std::unique_ptr<CloudClipPlayerScreen> open(QList<CloudClip> clips, int index = 0)
    {
        CloudClipPlayerScreen::Dependencies dependencies;
        CloudClipPlayerController::Backend backend;
        // The clip's own id serves as its token, so each clip gets a different one.
        backend.playbackToken = [](QString, QString, QString clipId) -> QCoro::Task<QString> { co_return clipId; };
        backend.playbackUrl = [](QString id, QString token) -> QString { return u"http://127.0.0.1:9/"_s + id + token; };
        dependencies.backend = backend;
        FilmPlayerHookup players;
        players.makePlayer = [this]() -> std::unique_ptr<platform::VideoPlayer> {
            auto player = std::make_unique<FakeVideoPlayer>();
            // The length is set before the screen sees the player; 12.0 s becomes "00:12" on the
            // label and 12000 on the slider.
            player->setDuration(12.0);
            // Counts each player ever made. An entry may outlive its player, so tests use the size
            // and not the pointers.
            made.push_back(player.get());
            return player;
        };
        dependencies.players = players;
        dependencies.gestureClock = &clock;
        auto timer = std::make_unique<ManualTimerSource>();
        // Taken before the move below, which leaves the local pointer empty.
        timers = timer.get();
        dependencies.gestureTimer = std::move(timer);
        auto screen = std::make_unique<CloudClipPlayerScreen>(std::move(clips), index, std::move(dependencies));
        // The window has to be shown for the visibility checks to mean anything, since a child of
        // a hidden window reports that it is not visible.
        screen->resize(900, 900);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        (void)QTest::qWaitForWindowExposed(screen.get());
        screen->setFocus();
        return screen;
    }

    static FakeVideoPlayer* player(const CloudClipPlayerScreen& screen)
    {
        // The cast holds because makePlayer builds nothing but fake players. Fetch the pointer
        // again after a change of clip.
        return static_cast<FakeVideoPlayer*>(screen.controller()->player());
    }

    static bool shows(const CloudClipPlayerScreen& screen, int index, const QString& page)
    {
        // Index and page are tested together, so a page left over from the clip before does not
        // end the wait too early.
        return testing_support::waitUntil(
            [&] { return screen.controller()->index() == index && screen.videoPage() == page; });
    }

    // A negative dx drags left, to the next clip. The path is centred: in an area 900 wide, -200
    // presses at x = 550 and passes 500, 450 and 400 to end at 350.
    void swipe(HoldToSpeed* area, int dx)
    {
        const QPoint from(area->width() / 2 - dx / 2, area->height() / 2);
        QTest::mousePress(area, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) {
            // Clock and timer move in step, so the gesture layer sees one consistent time: 200 px
            // in 100 ms.
            clock.advanceMs(25);
            timers->advanceMs(25);
            const QPointF at(from.x() + dx * i / 4.0, from.y());
            // A move changes no button but carries the left one as held, which makes it a drag.
            QMouseEvent move(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(area, &move);
        }
        QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(from.x() + dx, from.y()));
    }

    platform::FakeClock clock;
    ManualTimerSource* timers = nullptr;
    std::vector<FakeVideoPlayer*> made;
};

// With no opponent the title is just "Play 4". Stepping by frame stays possible although there is
// no other clip to go to.
TEST_F(CloudClipPlayerScreenTest, OneClipShowsNoCounterAndNoClipMoves)
{
    auto screen = open({screenClip(u"a"_s, 4, QString())});
    ASSERT_TRUE(shows(*screen, 0, u"video"_s));
    EXPECT_EQ(screen->topBar()->title(), u"Play 4"_s);
    EXPECT_FALSE(screen->counterLabel()->isVisible());
    EXPECT_FALSE(screen->previousClipButton()->isEnabled());
    EXPECT_FALSE(screen->nextClipButton()->isEnabled());
    EXPECT_TRUE(screen->previousFrameButton()->isEnabled());
    EXPECT_EQ(screen->previousFrameButton()->toolTip(), u"Previous frame"_s);
    EXPECT_EQ(screen->nextClipButton()->toolTip(), u"Next clip"_s);
    EXPECT_EQ(screen->playPauseButton()->iconName(), u"pause"_s);
}

TEST_F(CloudClipPlayerScreenTest, FrameButtonsTheSliderKeysAndSwipesDriveTheClips)
{
    // The middle clip is not ready and the last has no opponent, so one walk through the list
    // meets the error page and both forms of title.
    auto screen = open({screenClip(u"a"_s, 1, u"Eagles"_s), screenClip(u"b"_s, 2, u"Eagles"_s, false),
                        screenClip(u"c"_s, 3, QString())});
    ASSERT_TRUE(shows(*screen, 0, u"video"_s));
    EXPECT_EQ(screen->topBar()->title(), u"vs Eagles · Play 1"_s);
    EXPECT_EQ(screen->counterLabel()->text(), u"1 / 3"_s);
    FakeVideoPlayer* first = player(*screen);
    // The label drops the half second, while the slider keeps it in milliseconds.
    first->showFrameAt(6.5);
    EXPECT_EQ(screen->positionLabel()->text(), u"00:06"_s);
    EXPECT_EQ(screen->durationLabel()->text(), u"00:12"_s);
    EXPECT_EQ(screen->slider()->maximum(), 12000);
    EXPECT_EQ(screen->slider()->value(), 6500);

    // A frame step also pauses. It adds 0.034 s, and the two steps back take off 0.064 s together:
    // 6.5, 6.534, 6.470.
    QTest::mouseClick(screen->nextFrameButton(), Qt::LeftButton);
    EXPECT_FALSE(first->isPlaying());
    EXPECT_NEAR(first->position(), 6.534, 1e-9);
    EXPECT_EQ(screen->playPauseButton()->iconName(), u"play_arrow"_s);
    QTest::mouseClick(screen->previousFrameButton(), Qt::LeftButton);
    QTest::mouseClick(screen->previousFrameButton(), Qt::LeftButton);
    EXPECT_NEAR(first->position(), 6.470, 1e-9);
    screen->slider()->setValue(3000);
    EXPECT_DOUBLE_EQ(first->position(), 3.0);

    // The second clip is not ready: its text, and the moves still work.
    QTest::keyClick(screen.get(), Qt::Key_Right);
    ASSERT_TRUE(shows(*screen, 1, u"error"_s));
    EXPECT_EQ(screen->errorLabel()->text(), u"This clip isn't ready yet."_s);
    EXPECT_FALSE(screen->positionRow()->isVisible());
    EXPECT_FALSE(screen->playPauseButton()->isEnabled());
    EXPECT_EQ(screen->counterLabel()->text(), u"2 / 3"_s);
    // The swipe must work on the error page too, where no video is showing.
    swipe(screen->videoArea(), -200);
    ASSERT_TRUE(shows(*screen, 2, u"video"_s));
    EXPECT_EQ(screen->topBar()->title(), u"Play 3"_s);
    EXPECT_FALSE(screen->nextClipButton()->isEnabled());
    swipe(screen->videoArea(), 200);
    ASSERT_TRUE(shows(*screen, 1, u"error"_s));
    QTest::keyClick(screen.get(), Qt::Key_Left);
    ASSERT_TRUE(shows(*screen, 0, u"video"_s));
    // Clip a, clip c and clip a again make three; clip b was visited twice but needs no player.
    EXPECT_EQ(made.size(), 3u) << "a move back loads the clip anew";
}

} // namespace
