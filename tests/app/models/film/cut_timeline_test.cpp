#include <app/models/film/cut_timeline.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using film_test::cut;

TEST(NearestMarker, PicksTheClosestWithinTwelvePixelsAndTheEarlierOnATie)
{
    // 100 s over 1000 px: one second is 10 px.
    const struct {
        QList<double> markers;
        double t;
        std::optional<double> chosen;
    } cases[] = {
        {{49.5, 50.5}, 50, 49.5}, // 5 px either side: the earlier in the list
        {{50.5, 49.5}, 50, 50.5},
        {{51.3}, 50, std::nullopt}, // 13 px away
        {{51.1}, 50, 51.1}, // 11 px away
        {{48.9, 50.6, 51.0}, 50, 50.6},
        {{}, 50, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearestMarker(c.markers, c.t, 100, 1000), c.chosen) << c.t;
    }
    EXPECT_EQ(nearestMarker({50}, 50, 0, 1000), std::nullopt);
    EXPECT_EQ(nearestMarker({50}, 50, 100, 0), std::nullopt);
}

TEST(CutTimelineTap, MarkerThenCutThenSeek)
{
    const CollapsedTimeline timeline({}, 100);
    const QList<FilmCut> cuts{cut(u"a"_s, 10, 30), cut(u"b"_s, 20, 40), cut(u"c"_s, 60, 70)};
    using Kind = CutTimelineTap::Kind;
    const struct {
        QList<double> markers;
        double x;
        CutTimelineTap tap;
    } cases[] = {
        {{49.5, 50.5}, 500, {Kind::marker, 49.5, -1}},
        {{51.3}, 500, {Kind::seek, 50, -1}}, // 13 px away: between blocks, a seek
        {{76.3}, 650, {Kind::playCut, 0, 2}}, // 13 px away: the cut under the tap
        {{}, 250, {Kind::playCut, 0, 0}}, // a and b overlap: the first in list order
        {{}, 350, {Kind::playCut, 0, 1}},
        {{}, 1200, {Kind::seek, 100, -1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cutTimelineTapAt(timeline, c.markers, cuts, c.x, 1000), c.tap) << c.x;
    }
}

TEST(CutTimelineTap, WorksInCollapsedTimeAndAnswersMarkersWithTheirRawTime)
{
    // [20, 30] removed: x 250 of 900 px is collapsed 25 s, raw 35 s.
    const CollapsedTimeline timeline({{20, 30}}, 100);
    const CutTimelineTap tap = cutTimelineTapAt(timeline, {35.4}, {}, 250, 900);
    EXPECT_EQ(tap.kind, CutTimelineTap::Kind::marker);
    EXPECT_DOUBLE_EQ(tap.rawSec, 35.4);
    // A tap at the seam of the removed span seeks to its end, never inside it.
    const CutTimelineTap seam = cutTimelineTapAt(timeline, {}, {}, 200, 900);
    EXPECT_EQ(seam.kind, CutTimelineTap::Kind::seek);
    EXPECT_DOUBLE_EQ(seam.rawSec, 30);
}

TEST(CutTimelineTap, NothingHappensWhenNoFilmIsVisible)
{
    const CollapsedTimeline timeline({{0, 50}}, 50);
    EXPECT_EQ(cutTimelineTapAt(timeline, {10}, {cut(u"a"_s, 0, 50)}, 100, 1000).kind, CutTimelineTap::Kind::none);
    EXPECT_EQ(cutTimelineDragAt(timeline, 100, 1000), std::nullopt);
    EXPECT_EQ(cutTimelineDragAt(CollapsedTimeline({}, 100), -40, 1000), std::optional<double>(0));
}
