/*
 * Checks the mapping between raw film time and the shorter collapsed time that remains once
 * removed spans are cut out. CollapsedTimeline gets the spans and the film length at construction;
 * toCollapsed and toRaw then convert in either direction, and skipTarget tells playback where to
 * jump from inside a removed span.
 */
#include <app/models/film/collapsed_timeline.h>

#include <gtest/gtest.h>

#include <optional>

TEST(CollapsedTimeline, WithoutRemovedFilmEveryTimeMapsToItself)
{
    const CollapsedTimeline timeline({}, 100);
    EXPECT_DOUBLE_EQ(timeline.visibleDuration(), 100);
    for (double t : {0.0, 0.25, 37.5, 99.999, 100.0}) {
        EXPECT_DOUBLE_EQ(timeline.toCollapsed(t), t);
        EXPECT_DOUBLE_EQ(timeline.toRaw(t), t);
        EXPECT_EQ(timeline.skipTarget(t), std::nullopt);
    }
}

TEST(CollapsedTimeline, OneRemovedSpanInTheMiddle)
{
    const CollapsedTimeline timeline({{20, 30}}, 100);
    EXPECT_DOUBLE_EQ(timeline.removedSec(), 10);
    EXPECT_DOUBLE_EQ(timeline.visibleDuration(), 90);
    // The whole span from 20 to 30 falls onto the single collapsed time 20, and later times shift
    // by 10, so 40 becomes 30. Times outside the film are held to its ends.
    const struct {
        double raw;
        double collapsed;
    } toCollapsed[] = {{10, 10}, {20, 20}, {25, 20}, {30, 20}, {40, 30}, {100, 90}, {-5, 0}, {150, 90}};
    for (const auto& c : toCollapsed) {
        EXPECT_DOUBLE_EQ(timeline.toCollapsed(c.raw), c.collapsed) << c.raw;
    }
    // Collapsed 20 could mean any raw time from 20 to 30; the end is chosen, so that a seek lands
    // on visible film.
    const struct {
        double collapsed;
        double raw;
    } toRaw[] = {{20, 30}, {19.5, 19.5}, {95, 100}, {30, 40}, {0, 0}, {-1, 0}};
    for (const auto& c : toRaw) {
        EXPECT_DOUBLE_EQ(timeline.toRaw(c.collapsed), c.raw) << c.collapsed;
    }
    EXPECT_EQ(timeline.skipTarget(20), std::optional<double>(30));
    EXPECT_EQ(timeline.skipTarget(29.99), std::optional<double>(30));
    // A span includes its start but not its end, so a jump to 30 does not trigger another jump.
    EXPECT_EQ(timeline.skipTarget(30), std::nullopt);
    EXPECT_EQ(timeline.skipTarget(19.99), std::nullopt);
}

TEST(CollapsedTimeline, SpansAreClampedToTheFilmMergedAndDroppedWhenOutside)
{
    // Clamping gives 0 to 5, which merges with 4 to 8, and 90 to 100. The span past the end and
    // the empty one at 50 disappear. Removed are 8 + 10 seconds, leaving 82.
    const CollapsedTimeline timeline({{90, 120}, {150, 160}, {-10, 5}, {4, 8}, {50, 50}}, 100);
    EXPECT_EQ(timeline.removedSpans(), (QList<TimeSpan>{{0, 8}, {90, 100}}));
    EXPECT_DOUBLE_EQ(timeline.visibleDuration(), 82);
    EXPECT_DOUBLE_EQ(timeline.toRaw(0), 8);
    EXPECT_DOUBLE_EQ(timeline.toRaw(82), 100);
    EXPECT_DOUBLE_EQ(timeline.toCollapsed(95), 82);
}

TEST(CollapsedTimeline, EverySecondRemovedLeavesNothingVisible)
{
    const CollapsedTimeline timeline({{0, 60}}, 60);
    EXPECT_DOUBLE_EQ(timeline.visibleDuration(), 0);
    EXPECT_DOUBLE_EQ(timeline.toCollapsed(30), 0);
    // With nothing visible, a collapsed time can only resolve to the end of the film.
    EXPECT_DOUBLE_EQ(timeline.toRaw(10), 60);
}

TEST(CollapsedTimeline, RoundTripsVisibleTimesAcrossSeveralSpans)
{
    const CollapsedTimeline timeline({{10, 20}, {30, 35}, {60, 61}}, 120);
    // Times inside a span or at its start are left out because they cannot survive the trip: 10
    // collapses to 10 and comes back as 20.
    for (double raw : {0.0, 9.5, 20.0, 25.0, 35.0, 59.0, 61.0, 119.0}) {
        EXPECT_DOUBLE_EQ(timeline.toRaw(timeline.toCollapsed(raw)), raw) << raw;
    }
}
