/*
 * Checks how a local take is opened, played to its end, refused and closed. The first test plays a
 * generated clip through the player library's own factory, while the others hand in a fake player
 * so that opening and duration are under the test's control. Screen tests read the result from
 * child widgets found by object name. Controller tests drive start, togglePlay and dispose
 * directly and watch the player pointer, the error text and the reported play states.
 */
#include <app/controllers/film/local_take_player_controller.h>
#include <app/screens/film/local_take_player_screen.h>
#include <app/services/video_player_library.h>
#include <app/widgets/film/film_badge.h>

#include <tests/platform/video/video_test_support.h>
#include <tests/support/doubles/fake_video_player.h>
#include <tests/support/test_support.h>

#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(LocalTakePlayerScreenTest, AnMp4TakePlaysOnceToItsEnd)
{
    QTemporaryDir dir;
    const QString take = dir.filePath(u"take_1.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(take, 1.0), std::nullopt);
    LocalTakePlayerScreen screen(take, u"Take 1"_s, VideoPlayerLibrary::factory());
    screen.resize(900, 600);
    screen.show();
    EXPECT_EQ(screen.findChild<FilmBadge*>(u"local-take-badge"_s)->text(), u"Local · not uploaded yet"_s);
    // Opening finishes some time after show(), so the test polls for the player. If none appears,
    // the controller's error text explains the failure.
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen.controller()->player() != nullptr; }, 40000))
        << screen.controller()->errorText().toStdString();
    platform::VideoPlayer* player = screen.controller()->player();
    ASSERT_TRUE(testing_support::waitUntil([&] { return player->isAtEnd(); }, 20000));
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isLooping());
    auto* slider = screen.findChild<QSlider*>(u"local-take-slider"_s);
    // The slider counts thousandths of the duration: a clip of 1.0 gives a maximum near 1000, and
    // the tolerance accepts 900 to 1100.
    EXPECT_NEAR(slider->maximum(), 1000, 100);
    // Paused on the last frame, which starts a frame before the end.
    EXPECT_NEAR(slider->value(), slider->maximum(), 50);
    EXPECT_TRUE(screen.findChild<QLabel*>(u"local-take-time"_s)->text().endsWith(u" / 00:01"_s));
}

TEST(LocalTakePlayerScreenTest, AMissingFileSaysWhyAndTouchesNothing)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(u"film_takes/gone.mp4"_s);
    // The fake is given no failure to report, and the folder film_takes is never made, so the
    // error has to come from the path itself.
    LocalTakePlayerScreen screen(missing, u"Take 2"_s, [] { return std::make_unique<platform::FakeVideoPlayer>(); });
    screen.show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.controller()->errorText().isEmpty(); }));
    const QString text = screen.findChild<QLabel*>(u"local-take-error"_s)->text();
    EXPECT_TRUE(text.startsWith(u"Couldn't play the local take ("_s)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u")."_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(missing));
    // Trying to open a missing take must not create it as a side effect.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(LocalTakePlayerControllerTest, ClosingWhileOpeningReleasesThePlayerWithoutAnError)
{
    QTemporaryDir dir;
    const QString take = dir.filePath(u"take.mp4"_s);
    QFile file(take);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // Ownership passes to the controller, so the test keeps a QPointer, which turns null when the
    // player is destroyed.
    QPointer<platform::FakeVideoPlayer> made;
    LocalTakePlayerController::Dependencies dependencies;
    dependencies.path = take;
    dependencies.makePlayer = [&made]() -> std::unique_ptr<platform::VideoPlayer> {
        auto player = std::make_unique<platform::FakeVideoPlayer>();
        // A held open stays pending until completeOpen(), which leaves room to dispose in between.
        player->setOpenHeld(true);
        player->setDuration(0.0);
        made = player.get();
        return player;
    };
    LocalTakePlayerController controller(std::move(dependencies));
    controller.start();
    ASSERT_FALSE(made.isNull());
    EXPECT_EQ(made->openedAddress(), QUrl::fromLocalFile(take));
    controller.dispose();
    // The player must outlive dispose() while its open is pending, since it is used here. Its
    // release may come later, hence the wait that follows.
    made->completeOpen();
    EXPECT_TRUE(testing_support::waitUntil([&] { return made.isNull(); }));
    EXPECT_TRUE(controller.errorText().isEmpty());
    EXPECT_EQ(controller.player(), nullptr);
}

TEST(LocalTakePlayerControllerTest, ATakeOfNoLengthGivesASliderOfOneAtZero)
{
    QTemporaryDir dir;
    const QString take = dir.filePath(u"take.mp4"_s);
    QFile file(take);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    LocalTakePlayerController::Dependencies dependencies;
    dependencies.path = take;
    dependencies.makePlayer = []() -> std::unique_ptr<platform::VideoPlayer> {
        auto player = std::make_unique<platform::FakeVideoPlayer>();
        player->setDuration(0.0);
        return player;
    };
    // Declared before the controller so that it outlives it, because the callback writes to it by
    // reference.
    QList<bool> awake;
    dependencies.onPlayingChanged = [&awake](bool playing) { awake.append(playing); };
    LocalTakePlayerController controller(std::move(dependencies));
    controller.start();
    ASSERT_NE(controller.player(), nullptr);
    // A duration of 0.0 would give an empty range, so the maximum is kept at 1 with the value at
    // 0.
    EXPECT_EQ(controller.sliderMaximum(), 1);
    EXPECT_EQ(controller.sliderValue(), 0);
    EXPECT_EQ(awake, QList<bool>{true});
    controller.togglePlay();
    EXPECT_EQ(awake, (QList<bool>{true, false}));
    // Playing again first makes the list true, false, true. Disposing during play must then add
    // the closing false.
    controller.togglePlay();
    controller.dispose();
    EXPECT_EQ(awake, (QList<bool>{true, false, true, false}));
}

} // namespace
