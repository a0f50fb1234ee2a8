/*
 * Feeds sequences of player ticks to an accumulator and checks how much watch time it credits.
 * Each tick is judged against the one before it, so the result depends on the order of the calls
 * as well as on their values. Credited time goes into a running total and a pending part; a flush
 * empties the pending part but leaves the total growing.
 */
#include <app/models/film/watch_accumulator.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Tick {
    qint64 ms;
    bool playing;
    double positionSec;
};

} // namespace

TEST(WatchAccumulator, CreditsWallClockTimeOnlyBetweenPlausiblePlayingTicks)
{
    // An interval counts only if both ticks are playing, the clock moved forward by at most 2 s,
    // and the position advanced by no more than 2.5 times that plus 0.25 s. In the watch sequence
    // the first two intervals give 1 s each. The third moves 4 s in 1.5 s, exactly the bound of
    // 2.5 x 1.5 + 0.25, and gives 1.5 s. The last one is 2.5 s long and gives nothing, so the sum
    // is 3.5.
    const struct {
        const char* name;
        std::vector<Tick> ticks;
        double credited;
    } cases[] = {
        {"two ticks a second apart at normal speed", {{0, true, 10}, {1000, true, 11}}, 1.0},
        {"at twice the speed the wall clock counts", {{0, true, 10}, {1000, true, 12}}, 1.0},
        {"at the speed bound (2.5 x 1 s + 0.25 s)", {{0, true, 10}, {1000, true, 12.75}}, 1.0},
        {"just past the speed bound", {{0, true, 10}, {1000, true, 12.76}}, 0.0},
        {"a seek of 30 s within a second", {{0, true, 10}, {1000, true, 40}}, 0.0},
        {"ticks 3 s apart", {{0, true, 10}, {3000, true, 13}}, 0.0},
        {"ticks exactly 2 s apart", {{0, true, 10}, {2000, true, 12}}, 2.0},
        {"a tick after a pause", {{0, false, 10}, {1000, true, 11}}, 0.0},
        {"a paused tick", {{0, true, 10}, {1000, false, 11}}, 0.0},
        {"a backward jump", {{0, true, 10}, {1000, true, 5}}, 0.0},
        {"a position that does not move", {{0, true, 10}, {1000, true, 10}}, 0.0},
        {"two ticks at the same moment", {{1000, true, 10}, {1000, true, 10.5}}, 0.0},
        {"a clock that went back", {{1000, true, 10}, {500, true, 10.5}}, 0.0},
        {"the watch sequence", {{0, true, 0}, {1000, true, 1}, {2000, true, 2}, {3500, true, 6}, {6000, true, 7}}, 3.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh accumulator for each case keeps the last tick of one case from forming an
        // interval with the first of the next.
        WatchAccumulator accumulator;
        for (const Tick& tick : c.ticks) {
            accumulator.tick(tick.ms, tick.playing, tick.positionSec);
        }
        EXPECT_DOUBLE_EQ(accumulator.totalSec(), c.credited);
        EXPECT_DOUBLE_EQ(accumulator.pendingSec(), c.credited);
    }
}

TEST(WatchAccumulator, KeepsTheFurthestPositionAlsoWhilePaused)
{
    WatchAccumulator accumulator;
    accumulator.tick(0, false, 42.0);
    // The later tick at 7.0 must not lower the furthest position set at 42.0.
    accumulator.tick(1000, true, 7.0);
    EXPECT_DOUBLE_EQ(accumulator.maxPositionSec(), 42.0);
}

TEST(WatchAccumulator, AFlushTakesTheTotalAndEmptiesWhatIsPending)
{
    WatchAccumulator accumulator;
    // 31 ticks make 30 intervals of one second, which is enough for a flush to be due.
    for (int s = 0; s <= 30; ++s) {
        accumulator.tick(s * 1000, true, s);
    }
    EXPECT_TRUE(accumulator.isFlushDue());
    EXPECT_DOUBLE_EQ(accumulator.takeFlush(), 30.0);
    EXPECT_DOUBLE_EQ(accumulator.pendingSec(), 0.0);
    EXPECT_FALSE(accumulator.isFlushDue());
    accumulator.tick(31000, true, 31);
    EXPECT_DOUBLE_EQ(accumulator.pendingSec(), 1.0);
    // The flush returns the total since the start, 31 s, not just the 1 s pending since the last
    // flush. Whoever stores it must replace the earlier figure rather than add to it.
    EXPECT_DOUBLE_EQ(accumulator.takeFlush(), 31.0);
}

TEST(WatchAccumulator, ABrokenStreakSkipsTheNextInterval)
{
    WatchAccumulator accumulator;
    accumulator.tick(0, true, 0);
    // The break discards the tick at 0 as a starting point, so the one at 1000 only starts a new
    // streak and just the second from 1000 to 2000 is credited.
    accumulator.breakStreak();
    accumulator.tick(1000, true, 1);
    accumulator.tick(2000, true, 2);
    EXPECT_DOUBLE_EQ(accumulator.totalSec(), 1.0);
}
