/*
 * Drives the hold-to-speed layer with mouse events while a fake clock and a manual timer stand in
 * for real time. make() builds the layer and routes its callbacks into one list of strings, the
 * press, move and release helpers act on it, and wait() moves time on. The tests compare that
 * list, and the badges the layer shows, with what a hold, a double click or a tap should give.
 * make() has to run before the other helpers, since it creates the layer and sets the timer
 * pointer.
 */
#include <app/widgets/film/film_badge.h>
#include <app/widgets/film/hold_to_speed.h>

#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/manual_timer_source.h>

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A hold-to-speed layer over a plain child, 1000 × 563 (a 16:9 video fills it), on a fake clock.
class HoldToSpeedTest : public ::testing::Test {
protected:
    // Builds a new layer and replaces the one before, so a test may call it several times. The
    // callbacks in the options are overwritten, and an aspect ratio of zero or less becomes 16:9.
    // The clock and the list of calls carry on from one layer to the next.
    void make(HoldToSpeed::Options options = {}, QSize size = {1000, 563})
    {
        options.aspectRatio = options.aspectRatio > 0 ? options.aspectRatio : 16.0 / 9.0;
        options.onSpeed = [this](double s) { calls.append(u"speed %1"_s.arg(s)); };
        options.onRelease = [this] { calls.append(u"release"_s); };
        options.onJumpBack = [this](double s) { calls.append(u"jump %1"_s.arg(s)); };
        options.onTap = [this](QPointF) { calls.append(u"tap"_s); };
        options.onSwipe = [this](double) { calls.append(u"swipe"_s); };
        auto timer = std::make_unique<ManualTimerSource>();
        // Taken before the move below hands the timer to the layer; the pointer is good until the
        // next make().
        timers = timer.get();
        layer = std::make_unique<HoldToSpeed>(options, new QWidget(), clock, std::move(timer));
        layer->resize(size);
        layer->show();
    }
    // Moves the clock and the timer on together, 10 ms at a time.
    void wait(int ms)
    {
        // A wait that is no multiple of ten rounds up: 255 takes 26 steps, 260 ms. The clock moves
        // before the timer, so a callback that fires already reads the new time.
        for (int step = 0; step < ms; step += 10) {
            clock.advanceMs(10);
            timers->advanceMs(10);
        }
    }
    void press(double x) { QTest::mousePress(layer.get(), Qt::LeftButton, {}, QPoint(int(x), 100)); }
    void moveTo(double x)
    {
        // A move has no button of its own but reports the left one as held, as in a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 100), layer->mapToGlobal(QPointF(x, 100)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(layer.get(), &move);
    }
    void release(double x) { QTest::mouseRelease(layer.get(), Qt::LeftButton, {}, QPoint(int(x), 100)); }
    // The call itself moves time on by 100 ms, between the two clicks.
    void doubleClick(double x)
    {
        press(x);
        release(x);
        wait(100);
        press(x);
        release(x);
    }
    FilmBadge* badge(const QString& key) const { return layer->findChild<FilmBadge*>(key); }

    platform::FakeClock clock;
    ManualTimerSource* timers = nullptr;
    std::unique_ptr<HoldToSpeed> layer;
    QStringList calls;
};

} // namespace

TEST_F(HoldToSpeedTest, ZonesOf250OnAFullWidthVideoAnd297WhenLetterboxed)
{
    // At 1000 × 300 a 16:9 picture is 533.33 wide, which leaves bars of 233.33 at the sides; the
    // zone of 297.33 reaches 64 into the picture. At 1000 × 563 the picture fills the width and
    // the zone is 250.
    const struct {
        QSize size;
        double zone;
        // Pairs of the distance from the right edge and the speed expected there; 0 stands for a
        // press outside the zone, which counts as a tap even after 250 ms.
        QList<std::pair<int, double>> pressFromRight;
    } cases[] = {
        {{1000, 563}, 250, {{50, 8}, {120, 4}, {200, 2}, {260, 0}}},
        {{1000, 300}, 297.33, {{50, 8}, {100, 4}, {250, 2}, {300, 0}}},
    };
    for (const auto& c : cases) {
        make({}, c.size);
        EXPECT_NEAR(layer->zoneWidth(), c.zone, 0.01);
        for (const auto& [fromRight, speed] : c.pressFromRight) {
            calls.clear();
            press(1000 - fromRight);
            wait(250);
            release(1000 - fromRight);
            const QStringList expected = speed > 0 ? QStringList{u"speed %1"_s.arg(speed), u"release"_s}
                                                   : QStringList{u"tap"_s};
            EXPECT_EQ(calls, expected) << c.size.height() << " " << fromRight;
        }
    }
}

TEST_F(HoldToSpeedTest, AHoldDraggedIntoThePictureKeepsItsSpeedAndReleasesOnce)
{
    make();
    // 950 is 50 from the right edge, where the speed is 8. The moves below end up 60, 140 and 500
    // from it, the last well past the zone of 250.
    press(950);
    wait(250);
    EXPECT_EQ(layer->speed(), 8);
    ASSERT_NE(badge(u"hold-speed-badge"_s), nullptr);
    EXPECT_TRUE(badge(u"hold-speed-badge"_s)->isVisible());
    EXPECT_EQ(badge(u"hold-speed-badge"_s)->text(), u"8x"_s);
    moveTo(940); // same band: nothing
    moveTo(860); // middle band
    moveTo(500); // out of the zone: keeps 4
    EXPECT_EQ(layer->speed(), 4);
    release(500);
    EXPECT_EQ(calls, (QStringList{u"speed 8"_s, u"speed 4"_s, u"release"_s}));
    EXPECT_FALSE(badge(u"hold-speed-badge"_s)->isVisible());
}

TEST_F(HoldToSpeedTest, TwoDoubleClicks500MsApartShowMinusTenUntil900MsAfterTheSecond)
{
    make();
    doubleClick(40);
    wait(400); // the second double click comes 500 ms after the first
    doubleClick(40);
    // Each double click reports its own 5 seconds; the badge shows their sum.
    EXPECT_EQ(calls, (QStringList{u"jump 5"_s, u"jump 5"_s}));
    FilmBadge* jump = badge(u"jump-back-badge"_s);
    ASSERT_NE(jump, nullptr);
    EXPECT_TRUE(jump->isVisible());
    EXPECT_EQ(jump->text(), u"-10s"_s);
    // Together with the 10 ms further down this makes 900, so the badge is checked on both sides
    // of its end.
    wait(890);
    EXPECT_TRUE(jump->isVisible());
    wait(10);
    EXPECT_FALSE(jump->isVisible());
    EXPECT_EQ(layer->jumpBackSec(), 0);
}

TEST_F(HoldToSpeedTest, ASingleClickInTheLeftZoneReachesTheLayerBelowAfterTheInterval)
{
    make();
    press(40);
    release(40);
    // Nothing yet: the click could still be the first half of a double click.
    EXPECT_TRUE(calls.isEmpty());
    wait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 10);
    EXPECT_EQ(calls, (QStringList{u"tap"_s}));
}

TEST_F(HoldToSpeedTest, AnOpaqueLayerKeepsTapsInItsZonesButNotOutside)
{
    HoldToSpeed::Options options;
    options.opaque = true;
    make(options);
    press(950);
    release(950);
    press(500);
    release(500);
    // The one tap comes from the press at 500; the one at 950 lies in the zone and is kept.
    EXPECT_EQ(calls, (QStringList{u"tap"_s}));
}

TEST_F(HoldToSpeedTest, DisabledItHoldsNothingJumpsNowhereAndShowsNoBadge)
{
    HoldToSpeed::Options options;
    options.enabled = false;
    make(options);
    EXPECT_EQ(layer->zoneWidth(), 0);
    press(950);
    wait(400);
    release(950);
    doubleClick(40);
    wait(1000);
    // Looks for single entries and not for an empty list, since the clicks may still come through
    // as taps.
    EXPECT_FALSE(calls.contains(u"speed 8"_s));
    EXPECT_FALSE(calls.contains(u"jump 5"_s));
    EXPECT_FALSE(calls.contains(u"release"_s));
    EXPECT_FALSE(badge(u"hold-speed-badge"_s)->isVisible());
    EXPECT_FALSE(badge(u"jump-back-badge"_s)->isVisible());
}
