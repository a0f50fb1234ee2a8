/*
 * Runs TapePlayerScreen over scripted backend reads and fake video players, and checks its labels,
 * slider and controller while keys, mouse and frames move the tape along. The fixture's open()
 * builds the backend, shows the screen and keeps a pointer to each player it hands out. Players
 * and title cards appear asynchronously, so the tests first wait for the controller to reach the
 * state they need. Playback is moved on by showing a frame at a chosen second, while held presses
 * and title cards run in real time. The last test stands apart and covers how several holders
 * share one display keep-awake switch.
 */
#include <app/screens/film/tape_player_screen.h>

#include <app/providers/display_keep_awake.h>
#include <app/widgets/film/hold_to_speed.h>

#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/test_support.h>

#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using platform::FakeVideoPlayer;

namespace {

// The cuts all lie on video g1, the single video the scripted backend knows, so plays made here
// can share one player.
FilmCut screenCut(const QString& id, double start, double end)
{
    FilmCut made;
    made.id = id;
    made.teamId = u"T1"_s;
    made.gameId = u"G1"_s;
    made.videoId = u"g1"_s;
    made.startSec = start;
    made.endSec = end;
    return made;
}

// The tape player screen on its own, over scripted reads and fake players (60 s long).
class TapePlayerScreenTest : public ::testing::Test {
public:
    // The cuts are returned whatever ids are asked for, and there are no takes or annotations, so
    // the plays come from the game video alone. The status applies to that video and decides
    // whether anything can be played.
    std::unique_ptr<TapePlayerScreen> open(const QList<TapeSection>& sections, QList<FilmCut> cuts,
                                           FilmVideoStatus status = FilmVideoStatus::ready)
    {
        FilmTape tape;
        tape.id = u"tape1"_s;
        tape.title = u"Third downs"_s;
        tape = tape.copyWithSections(sections);
        TapePlayerController::Backend backend;
        backend.cutsByIds = [cuts](QStringList) -> QCoro::Task<QList<FilmCut>> { co_return cuts; };
        backend.takesForTape = [](QString) -> QCoro::Task<QList<FilmTapeTake>> { co_return {}; };
        backend.videosByIds = [status](QString, QStringList) -> QCoro::Task<QMap<QString, FilmVideo>> {
            FilmVideo film;
            film.id = u"g1"_s;
            film.status = status;
            film.muxPlaybackId = u"pb"_s;
            co_return QMap<QString, FilmVideo>{{u"g1"_s, film}};
        };
        backend.annotationsForGame = [](QString, QString) -> QCoro::Task<QList<FilmAnnotation>> { co_return {}; };
        backend.playbackToken = [](QString, QString) -> QCoro::Task<QString> { co_return u"tok"_s; };
        backend.playbackUrl = [](QString id, QString token) -> QString { return u"http://127.0.0.1:9/"_s + id + token; };
        TapePlayerScreen::Dependencies dependencies;
        dependencies.backend = backend;
        // Ownership goes to the caller, and players keeps raw pointers for counting. They are
        // valid only as long as the screen keeps the players.
        dependencies.makePlayer = [this]() -> std::unique_ptr<platform::VideoPlayer> {
            auto player = std::make_unique<FakeVideoPlayer>();
            player->setDuration(60.0);
            players.push_back(player.get());
            return player;
        };
        auto screen = std::make_unique<TapePlayerScreen>(u"T1"_s, tape, 0, std::move(dependencies));
        screen->resize(1000, 700);
        screen->show();
        // Activating the window and focusing the screen prepare it for key presses. The result of
        // the exposure wait is dropped on purpose, so a platform that never reports exposure does
        // not fail the test at this point.
        QApplication::setActiveWindow(screen.get());
        (void)QTest::qWaitForWindowExposed(screen.get());
        screen->setFocus();
        return screen;
    }

    // An empty string means the label is missing, hidden or blank. isVisibleTo() asks about
    // visibility relative to the screen, so the answer does not depend on the screen's own window
    // being shown.
    static QString text(QWidget* screen, const QString& name)
    {
        auto* label = screen->findChild<QLabel*>(name);
        return label != nullptr && label->isVisibleTo(screen) ? label->text() : QString();
    }

    std::vector<FakeVideoPlayer*> players;
};

TEST_F(TapePlayerScreenTest, KeysDriveThePlayAndTheSliderFollowsIt)
{
    auto screen = open({TapeSection{u"s1"_s, QString(), {u"c1"_s, u"c2"_s}}},
                       {screenCut(u"c1"_s, 10, 20), screenCut(u"c2"_s, 30, 40)});
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->controller()->currentPlayer() != nullptr; }));
    // The cast holds because makePlayer creates nothing but FakeVideoPlayer objects.
    auto* player = static_cast<FakeVideoPlayer*>(screen->controller()->currentPlayer());
    EXPECT_EQ(text(screen.get(), u"tape-counter"_s), u"1 / 2"_s);
    EXPECT_EQ(text(screen.get(), u"tape-section-label"_s), u"Section 1 of 1"_s);
    EXPECT_EQ(text(screen.get(), u"tape-play-name"_s), u"Play 1"_s);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(screen->findChild<QLabel*>(u"tape-big-play"_s)->isVisible());

    player->showFrameAt(15.0);
    auto* slider = screen->findChild<QSlider*>(u"tape-scrub"_s);
    // The play runs from 10 to 20 s, so a frame at 15 s is halfway, 500 on a slider that counts to
    // 1000. The time label is relative too: 15 − 10 gives 00:05.
    EXPECT_EQ(slider->value(), 500);
    EXPECT_EQ(text(screen.get(), u"tape-time"_s), u"00:05"_s);

    QTest::keyClick(screen.get(), Qt::Key_Space);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(screen->findChild<QLabel*>(u"tape-big-play"_s)->isVisible());
    QTest::keyClick(screen.get(), Qt::Key_J);
    // J takes the position from 15 back to 10, the start of the play.
    EXPECT_DOUBLE_EQ(player->position(), 10.0);
    QTest::keyClick(screen.get(), Qt::Key_L);
    EXPECT_TRUE(player->isPlaying());
    // The first L starts the paused player at double speed, and the second doubles that to 4. K
    // below pauses and also resets the rate to 1, so the next start is at normal speed.
    EXPECT_DOUBLE_EQ(player->rate(), 2.0);
    QTest::keyClick(screen.get(), Qt::Key_L);
    EXPECT_DOUBLE_EQ(player->rate(), 4.0);
    QTest::keyClick(screen.get(), Qt::Key_K);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->rate(), 1.0);

    // Moving the slider seeks inside the play; the end of the play moves on to the next one.
    slider->setValue(250);
    // 250 of 1000 is a quarter of the 10 s play, so the seek goes to 10 + 2.5 = 12.5 s of the
    // video.
    EXPECT_DOUBLE_EQ(player->position(), 12.5);
    QTest::mouseClick(screen->findChild<QWidget*>(u"tape-play-pause"_s), Qt::LeftButton);
    EXPECT_TRUE(player->isPlaying());
    // 20.0 is the end of c1. Reaching it moves to c2 and seeks the same player to 30.0, where that
    // play starts, skipping the video between them.
    player->showFrameAt(20.0);
    EXPECT_EQ(text(screen.get(), u"tape-counter"_s), u"2 / 2"_s);
    EXPECT_EQ(text(screen.get(), u"tape-play-name"_s), u"Play 2"_s);
    EXPECT_DOUBLE_EQ(player->position(), 30.0);
    // Two plays of one game video share its player.
    EXPECT_EQ(players.size(), 1u);
}

TEST_F(TapePlayerScreenTest, AHeldPressOnTheRightOfTheVideoSpeedsItUp)
{
    auto screen = open({TapeSection{u"s1"_s, QString(), {u"c1"_s}}}, {screenCut(u"c1"_s, 0, 50)});
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->controller()->currentPlayer() != nullptr; }));
    auto* player = static_cast<FakeVideoPlayer*>(screen->controller()->currentPlayer());
    auto* hold = screen->findChild<HoldToSpeed*>(u"tape-hold"_s);
    ASSERT_NE(hold, nullptr);
    ASSERT_TRUE(hold->isVisible());
    const QPoint right = hold->holdZoneRect().center();
    QTest::mousePress(hold, Qt::LeftButton, {}, right);
    // The speed-up begins only after the press has been held for a while, so this waits in real
    // time, for up to two seconds.
    ASSERT_TRUE(testing_support::waitUntil([&] { return player->rate() > 1.0; }, 2000));
    QTest::mouseRelease(hold, Qt::LeftButton, {}, right);
    EXPECT_DOUBLE_EQ(player->rate(), 1.0);
    // The player still runs after the release, so a long press is not also taken as a tap that
    // pauses.
    EXPECT_TRUE(player->isPlaying());
}

TEST_F(TapePlayerScreenTest, ATitleCardShowsItsSectionAndATapHoldsIt)
{
    auto screen = open({TapeSection{u"s1"_s, u"Openers"_s, {u"c1"_s}}, TapeSection{u"s2"_s, u" Red zone "_s, {u"c2"_s}}},
                       {screenCut(u"c1"_s, 0, 5), screenCut(u"c2"_s, 5, 9)});
    // The first section has a title, so its card comes before the first play. No play has started
    // yet, which is why the counter reads 0 / 2.
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->controller()->isTitleCard(); }));
    EXPECT_EQ(text(screen.get(), u"tape-title-heading"_s), u"Section 1 of 2"_s);
    EXPECT_EQ(text(screen.get(), u"tape-title-text"_s), u"Openers"_s);
    EXPECT_EQ(text(screen.get(), u"tape-counter"_s), u"0 / 2"_s);
    EXPECT_FALSE(screen->findChild<QLabel*>(u"tape-big-play"_s)->isVisible());
    QTest::mouseClick(screen->findChild<QWidget*>(u"tape-title-card"_s), Qt::LeftButton);
    EXPECT_TRUE(screen->controller()->isHeld());
    EXPECT_TRUE(screen->findChild<QLabel*>(u"tape-big-play"_s)->isVisible());
    // This is a real wait, to show that a held card does not move on by itself. The second tap
    // lets go of the hold, and the first play then follows.
    QTest::qWait(2300);
    EXPECT_TRUE(screen->controller()->isTitleCard());
    QTest::mouseClick(screen->findChild<QWidget*>(u"tape-title-card"_s), Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen->controller()->isTitleCard(); }, 3000));
    EXPECT_EQ(text(screen.get(), u"tape-counter"_s), u"1 / 2"_s);
}

TEST_F(TapePlayerScreenTest, ATapeWithNothingReadySaysSo)
{
    auto screen = open({TapeSection{u"s1"_s, u"Openers"_s, {u"c1"_s}}}, {screenCut(u"c1"_s, 0, 5)},
                       FilmVideoStatus::processing);
    // The only video is still processing, so no player can be expected; the controller's error
    // text is what shows that loading has ended.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen->controller()->errorText().isEmpty(); }));
    EXPECT_EQ(text(screen.get(), u"tape-player-error"_s), u"Nothing on this tape is ready to play yet."_s);
    // The way back stays.
    auto* back = screen->findChild<QWidget*>(u"topBarBack"_s);
    if (back != nullptr) {
        EXPECT_TRUE(back->isVisible());
    }
}

// The switch counts holders and calls the host only when the count leaves or reaches zero. The
// callback's coroutine starts on the call itself, so sent can be read straight after each set().
TEST(DisplayKeepAwakeTest, TheHostHearsTrueWithTheFirstHolderAndFalseWhenTheLastLetsGo)
{
    QList<bool> sent;
    DisplayKeepAwake awake([&sent](bool disabled) -> QCoro::Task<void> {
        sent.append(disabled);
        co_return;
    });
    {
        DisplayKeepAwakeHold tape(&awake);
        DisplayKeepAwakeHold take(&awake);
        tape.set(true);
        // Setting the same holder twice must count once; otherwise its single set(false) would
        // leave the display held.
        tape.set(true);
        take.set(true);
        EXPECT_EQ(sent, QList<bool>{true});
        tape.set(false);
        // One of two holders has let go, so nothing new is sent until the other does too.
        EXPECT_EQ(sent, QList<bool>{true});
        take.set(false);
        EXPECT_EQ(sent, (QList<bool>{true, false}));
        // Left on when the scope ends. The holds are destroyed in reverse order: take sends the
        // final false, and tape, already off, adds nothing.
        take.set(true);
    }
    // The holder that went still playing let go.
    EXPECT_EQ(sent, (QList<bool>{true, false, true, false}));
    EXPECT_EQ(awake.holders(), 0);
}

} // namespace
