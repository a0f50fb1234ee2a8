/*
 * Drives the gesture arbiter with hand-fed times and positions and compares the gestures it
 * reports, in order, with a text log. The arbiter runs no clock of its own here: it gives a
 * deadline, and the fixture advances it to that deadline as simulated time passes. Presses, moves
 * and releases carry their own times, so a test has to feed them in rising order.
 */
#include <app/widgets/film/film_gesture_arbiter.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Zone = FilmGestureArbiter::Zone;

namespace {

// An arbiter with a 400 ms double-click interval whose gestures are written to a log.
class ArbiterFixture : public ::testing::Test {
protected:
    // The lambdas write to `log` through `this`, so `log` is declared before `arbiter` and
    // outlives it. The last two settings are the hold time, 250 ms, and the span a swipe's
    // velocity is taken over, 100 ms.
    ArbiterFixture()
        : arbiter(FilmGestureArbiter::Settings{400, 5.0, 10.0, 250, 100},
                  FilmGestureArbiter::Handlers{
                      [this](QPointF p, Zone) { log.append(u"tap %1"_s.arg(p.x())); },
                      [this](QPointF p) { log.append(u"double %1"_s.arg(p.x())); },
                      [this](QPointF p) { log.append(u"holdStart %1"_s.arg(p.x())); },
                      [this](QPointF p) { log.append(u"holdMove %1"_s.arg(p.x())); },
                      [this] { log.append(u"holdEnd"_s); },
                      [this](double v, Zone) { log.append(u"swipe %1"_s.arg(v)); },
                  })
    {
    }

    // Moves time on as the owner does: to each deadline that falls due, then to `ms`.
    void advanceTo(qint64 ms)
    {
        // The deadline is read anew on each round, because advancing can clear it or leave a later
        // one.
        while (arbiter.deadlineMs() && *arbiter.deadlineMs() <= ms) {
            now = *arbiter.deadlineMs();
            arbiter.advanceTo(now);
        }
        now = ms;
    }
    void click(double x, Zone zone, qint64 at)
    {
        // Deadlines due by this press fire first, so an expired tap is logged ahead of the new
        // click. `at` must not lie before `now`.
        advanceTo(at);
        arbiter.press({x, 10}, zone, now);
        arbiter.release({x, 10}, now + 60);
        now += 60;
    }

    QStringList log;
    qint64 now = 0;
    FilmGestureArbiter arbiter;
};

} // namespace

TEST_F(ArbiterFixture, AClickOutsideTheZonesIsATapAtOnce)
{
    click(500, Zone::none, 0);
    click(500, Zone::hold, 100); // released before the hold time
    EXPECT_EQ(log, (QStringList{u"tap 500"_s, u"tap 500"_s}));
}

TEST_F(ArbiterFixture, ASingleClickInTheLeftZoneTapsOnceTheIntervalHasPassed)
{
    click(40, Zone::jumpBack, 0);
    // The interval runs from the press at 0, not the release at 60, and 400 itself still counts as
    // inside it.
    advanceTo(400);
    EXPECT_TRUE(log.isEmpty());
    advanceTo(401);
    EXPECT_EQ(log, (QStringList{u"tap 40"_s}));
}

TEST_F(ArbiterFixture, TwoClicksWithinTheIntervalAreOneDoubleTapAndNoTap)
{
    click(40, Zone::jumpBack, 0);
    click(42, Zone::jumpBack, 300);
    advanceTo(2000);
    EXPECT_EQ(log, (QStringList{u"double 42"_s}));
    // A third click starts afresh.
    click(42, Zone::jumpBack, 2100);
    click(42, Zone::jumpBack, 2300);
    EXPECT_EQ(log.last(), u"double 42"_s);
    EXPECT_EQ(log.size(), 2);
}

TEST_F(ArbiterFixture, ClicksTooFarApartInTimeOrPlaceAreTwoTaps)
{
    click(40, Zone::jumpBack, 0);
    click(40, Zone::jumpBack, 500);
    advanceTo(1000);
    click(40, Zone::jumpBack, 2000);
    click(60, Zone::jumpBack, 2100); // 20 px away
    advanceTo(3000);
    EXPECT_EQ(log, (QStringList{u"tap 40"_s, u"tap 40"_s, u"tap 40"_s, u"tap 60"_s}));
}

TEST_F(ArbiterFixture, APressHeldStillInTheRightZoneHoldsAndEndsOnceWithoutATap)
{
    arbiter.press({950, 10}, Zone::hold, 0);
    advanceTo(249);
    EXPECT_TRUE(log.isEmpty());
    advanceTo(250);
    EXPECT_EQ(log, (QStringList{u"holdStart 950"_s}));
    // Once the hold has begun, moving 450 px is reported as a hold move, and the release gives
    // neither swipe nor tap.
    arbiter.move({500, 40}, 400);
    arbiter.release({500, 40}, 450);
    EXPECT_EQ(log, (QStringList{u"holdStart 950"_s, u"holdMove 500"_s, u"holdEnd"_s}));
    EXPECT_FALSE(arbiter.isPressed());
}

TEST_F(ArbiterFixture, MovingPastTheDragDistanceFirstMakesADragNotAHold)
{
    arbiter.press({950, 10}, Zone::hold, 0);
    arbiter.move({955, 10}, 50); // within the distance
    // 20 px from the press makes this a drag at 100 ms, so the hold due at 250 ms must no longer
    // start.
    arbiter.move({930, 10}, 100);
    advanceTo(600);
    arbiter.release({900, 10}, 600);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().startsWith(u"swipe"_s));
}

TEST_F(ArbiterFixture, ASwipeCarriesTheVelocityOfItsLast100Ms)
{
    // Slow for a second, then 300 px in the last 100 ms: 3000 px/s to the right.
    arbiter.press({100, 10}, Zone::none, 0);
    for (int t = 100; t <= 1000; t += 100) {
        arbiter.move({100.0 + t / 50.0, 10}, t);
    }
    // The window runs from 1000 to 1100, where x goes from 120 to 420: 300 px in 0.1 s. Averaged
    // over the whole press it would be about 291 px/s.
    arbiter.move({270, 10}, 1050);
    arbiter.release({420, 10}, 1100);
    EXPECT_EQ(log, (QStringList{u"swipe 3000"_s}));
    log.clear();
    arbiter.press({600, 10}, Zone::none, 2000);
    arbiter.move({500, 12}, 2050);
    // 200 px to the left in 0.1 s: the sign gives the direction.
    arbiter.release({400, 12}, 2100);
    EXPECT_EQ(log, (QStringList{u"swipe -2000"_s}));
}

TEST_F(ArbiterFixture, AVerticalDragIsNoSwipeAndNoTap)
{
    arbiter.press({500, 10}, Zone::none, 0);
    arbiter.move({502, 80}, 50);
    arbiter.release({502, 120}, 100);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ArbiterFixture, CancelEndsAHoldOnceAndForgetsAPress)
{
    arbiter.press({950, 10}, Zone::hold, 0);
    advanceTo(300);
    arbiter.cancel();
    // The hold began at 250 and cancel has already logged its end, so this late release must add
    // nothing.
    arbiter.release({950, 10}, 400);
    arbiter.press({500, 10}, Zone::none, 500);
    arbiter.cancel();
    arbiter.release({500, 10}, 520);
    EXPECT_EQ(log, (QStringList{u"holdStart 950"_s, u"holdEnd"_s}));
}
