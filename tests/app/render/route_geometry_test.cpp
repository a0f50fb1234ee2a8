#include <app/render/route_geometry.h>

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace {

void expectPoint(QPointF actual, QPointF expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

TEST(DashRuns, DashesAndGapsAreCutAtTheEnd)
{
    const struct {
        double length;
        double dash;
        double gap;
        std::vector<std::pair<double, double>> dashes;
    } cases[] = {
        {40, 12, 16, {{0, 12}, {28, 40}}},
        {12, 12, 16, {{0, 12}}},
        {30, 12, 16, {{0, 12}, {28, 30}}},
        {5, 12, 16, {{0, 5}}},
        {0, 12, 16, {}},
        // The thumbnail's pattern at width 250: dashes of 3.75 with gaps of 2.5.
        {10, 3.75, 2.5, {{0, 3.75}, {6.25, 10}}},
    };
    for (const auto& c : cases) {
        const QList<QLineF> dashes = dashRuns(QPointF(10, 20), QPointF(10 + c.length, 20), c.dash, c.gap);
        ASSERT_EQ(dashes.size(), static_cast<qsizetype>(c.dashes.size())) << "length " << c.length;
        for (qsizetype i = 0; i < dashes.size(); ++i) {
            EXPECT_NEAR(dashes[i].x1() - 10, c.dashes[static_cast<size_t>(i)].first, 1e-9);
            EXPECT_NEAR(dashes[i].x2() - 10, c.dashes[static_cast<size_t>(i)].second, 1e-9);
            EXPECT_DOUBLE_EQ(dashes[i].y1(), 20);
        }
    }
}

TEST(DashRuns, FollowTheRunsDirection)
{
    // A diagonal run of length 50 (30-40-50 triangle) going up and left.
    const QList<QLineF> dashes = dashRuns(QPointF(100, 100), QPointF(70, 60), 12, 16);
    ASSERT_EQ(dashes.size(), 2);
    expectPoint(dashes[0].p2(), QPointF(100 - 0.6 * 12, 100 - 0.8 * 12));
    expectPoint(dashes[1].p1(), QPointF(100 - 0.6 * 28, 100 - 0.8 * 28));
    expectPoint(dashes[1].p2(), QPointF(100 - 0.6 * 40, 100 - 0.8 * 40));
}

TEST(Squiggle, WholeWavesOfTheRunFit)
{
    const struct {
        double length;
        double waveLength;
        int waves;
    } cases[] = {{14, 15, 0}, {15, 15, 1}, {29.9, 15, 1}, {45, 15, 3}, {0, 15, 0}, {9.99, 10, 0}, {10, 10, 1}, {5, 5, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(squiggleWaveCount(c.length, c.waveLength), c.waves) << c.length << " / " << c.waveLength;
    }
}

TEST(Squiggle, WavesAreQuadraticCurvesAlternatingAcrossTheRun)
{
    // A 45 px run to the right: three waves of 15, control points 5 below then 5 above.
    QPainterPath path(QPointF(0, 0));
    appendSquiggle(path, QPointF(0, 0), QPointF(45, 0), 15, 5);
    // Qt stores each quadratic as a cubic: a curve element and two data elements.
    ASSERT_EQ(path.elementCount(), 1 + 6 * 3);
    expectPoint(path.currentPosition(), QPointF(45, 0));
    // The first half wave ends at 7.5, the first full wave at 15.
    expectPoint(path.elementAt(3), QPointF(7.5, 0));
    expectPoint(path.elementAt(6), QPointF(15, 0));
    // The curve bulges toward the normal (down the screen) in the first half and up in the second.
    EXPECT_NEAR(path.pointAtPercent(1.0 / 12.0).y(), 2.5, 0.3);
    EXPECT_NEAR(path.pointAtPercent(3.0 / 12.0).y(), -2.5, 0.3);
}

TEST(Squiggle, AShortRunIsAStraightLine)
{
    QPainterPath path(QPointF(0, 0));
    appendSquiggle(path, QPointF(0, 0), QPointF(14, 0), 15, 5);
    ASSERT_EQ(path.elementCount(), 2);
    EXPECT_EQ(path.elementAt(1).type, QPainterPath::LineToElement);
    expectPoint(path.currentPosition(), QPointF(14, 0));
}

TEST(VisibleArea, OnlyDashesAndWavesReachingIntoItAreMadeWithTheRunsOwnPhase)
{
    // A run of 1000 px to the right seen through a window over x = 300..400.
    const QRectF window(300, -20, 100, 40);
    const QList<QLineF> all = dashRuns(QPointF(0, 0), QPointF(1000, 0), 12, 16);
    QList<QLineF> reaching;
    for (const QLineF& dash : all) {
        if (dash.x2() >= 300 && dash.x1() <= 400) {
            reaching.append(dash);
        }
    }
    EXPECT_EQ(dashRuns(QPointF(0, 0), QPointF(1000, 0), 12, 16, window), reaching);
    EXPECT_TRUE(dashRuns(QPointF(0, 100), QPointF(1000, 100), 12, 16, window).isEmpty());

    // Seen through the window, the squiggle is the same curve there and a straight line elsewhere.
    QPainterPath whole(QPointF(0, 0));
    appendSquiggle(whole, QPointF(0, 0), QPointF(1000, 0), 15, 5);
    QPainterPath seen(QPointF(0, 0));
    appendSquiggle(seen, QPointF(0, 0), QPointF(1000, 0), 15, 5, window);
    EXPECT_LT(seen.elementCount(), whole.elementCount() / 5);
    expectPoint(seen.currentPosition(), QPointF(1000, 0));
    // Its waves are those of the whole squiggle: every point of the shown path is one of the
    // whole path's points, and the waves cover the window.
    QList<QPointF> wholePoints;
    for (int i = 0; i < whole.elementCount(); ++i) {
        wholePoints.append(whole.elementAt(i));
    }
    double leftmostWave = 1000;
    double rightmostWave = 0;
    for (int i = 0; i < seen.elementCount(); ++i) {
        const QPointF p = seen.elementAt(i);
        EXPECT_TRUE(std::any_of(wholePoints.cbegin(), wholePoints.cend(),
                                [p](QPointF q) { return std::hypot(p.x() - q.x(), p.y() - q.y()) < 1e-6; }))
            << p.x() << "," << p.y();
        if (seen.elementAt(i).type == QPainterPath::CurveToElement) {
            leftmostWave = std::min(leftmostWave, p.x());
            rightmostWave = std::max(rightmostWave, p.x());
        }
    }
    EXPECT_LE(leftmostWave, 300);
    EXPECT_GE(rightmostWave, 400);
}

TEST(ArrowDrawnEnd, LongSegmentsStopShortAndShortOnesAreDrawnWhole)
{
    // A flag route of strokeWidth 4 is 6.8 wide, so its heads are 4.5 * 6.8 = 30.6 long.
    const double head = 4.5 * 6.8;
    const struct {
        double length;
        double drawnLength;
    } cases[] = {
        {100, 100 - 30.6},
        {30, 30},
        {head, head},
        // Just longer than the head: shortened by min(head, 0.8 d).
        {35, 35 - 28},
        {38.25, 38.25 - 30.6},
    };
    for (const auto& c : cases) {
        const QPointF end = arrowDrawnEnd(QPointF(0, 0), QPointF(0, c.length), head);
        EXPECT_NEAR(end.y(), c.drawnLength, 1e-9) << c.length;
        EXPECT_NEAR(end.x(), 0, 1e-12);
    }
}

TEST(StrokedRunsBeforeArrows, TheStrokeStopsAHeadShortOfTheTipAlongTheRoute)
{
    // Heads 10 long; routes along the x axis (bends do not change lengths along the route).
    constexpr double kHead = 10.0;
    using Run = std::optional<std::pair<double, double>>;
    const auto none = LineTip::none;
    const auto arrow = LineTip::arrow;
    const auto block = LineTip::block;
    const struct {
        const char* name;
        QList<double> corners;
        QList<LineTip> tips;
        QList<Run> runs;
    } cases[] = {
        {"long arrowed segment", {0, 100}, {arrow}, {std::pair{0.0, 90.0}}},
        {"a little longer than the head: 0.8 d", {0, 11}, {arrow}, {std::pair{0.0, 2.2}}},
        {"lone short segment is drawn whole", {0, 6}, {arrow}, {std::pair{0.0, 6.0}}},
        {"short last piece of a curve", {0, 40, 46}, {none, arrow}, {std::pair{0.0, 36.0}, Run{}}},
        {"trim spans several pieces", {0, 30, 34, 37, 40}, {none, none, none, arrow},
         {std::pair{0.0, 30.0}, Run{}, Run{}, Run{}}},
        {"stretch just over a head: 0.8 L", {0, 5, 11}, {none, arrow}, {std::pair{0.0, 2.2}, Run{}}},
        {"stretch within a head is drawn whole", {0, 4, 9}, {none, arrow}, {std::pair{0.0, 4.0}, std::pair{4.0, 9.0}}},
        {"a block bar bounds the stretch", {0, 40, 44, 48}, {block, none, arrow},
         {std::pair{0.0, 40.0}, std::pair{40.0, 44.0}, std::pair{44.0, 48.0}}},
        {"unmarked segments and a short tip list", {0, 20, 40}, {none}, {std::pair{0.0, 20.0}, std::pair{20.0, 40.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPointF> points;
        for (double x : c.corners) {
            points.append(QPointF(x, 7));
        }
        const QList<std::optional<QLineF>> runs = strokedRunsBeforeArrows(points, c.tips, kHead);
        ASSERT_EQ(runs.size(), c.runs.size());
        for (qsizetype i = 0; i < runs.size(); ++i) {
            ASSERT_EQ(runs[i].has_value(), c.runs[i].has_value()) << "segment " << i;
            if (runs[i]) {
                expectPoint(runs[i]->p1(), QPointF(c.runs[i]->first, 7));
                expectPoint(runs[i]->p2(), QPointF(c.runs[i]->second, 7));
            }
        }
    }
    EXPECT_TRUE(strokedRunsBeforeArrows({QPointF(1, 1)}, {}, kHead).isEmpty());
}

TEST(StrokedRunsBeforeArrows, AShortenedPieceKeepsItsDirection)
{
    // A bend: 30 down, then a 6-long last piece to the right; the head of 10 takes the last piece
    // and 4 of the one before.
    const QList<std::optional<QLineF>> runs =
        strokedRunsBeforeArrows({QPointF(0, 0), QPointF(0, 30), QPointF(6, 30)}, {LineTip::none, LineTip::arrow}, 10.0);
    ASSERT_EQ(runs.size(), 2);
    ASSERT_TRUE(runs[0].has_value());
    expectPoint(runs[0]->p2(), QPointF(0, 26));
    EXPECT_FALSE(runs[1].has_value());
}

TEST(ArrowHead, ByBaseHasItsBaseCentredBehindTheTip)
{
    // Route width w = 6.8: tip at the end, base 4.5 w behind, 1.75 w to each side.
    const QPolygonF head = arrowHeadByBase(QPointF(0, 0), QPointF(100, 0), 4.5 * 6.8, 1.75 * 6.8);
    ASSERT_EQ(head.size(), 3);
    expectPoint(head[0], QPointF(100, 0));
    expectPoint(head[1], QPointF(100 - 30.6, 11.9));
    expectPoint(head[2], QPointF(100 - 30.6, -11.9));
}

TEST(ArrowHead, BySidesAtThirtyDegrees)
{
    // Thumbnail arrow at width 250: sides of 5 at 30 degrees either side of a run pointing down.
    const QPolygonF head = arrowHeadBySides(QPointF(50, 0), QPointF(50, 100), 5, 30);
    ASSERT_EQ(head.size(), 3);
    expectPoint(head[0], QPointF(50, 100));
    // theta = 90 degrees: corners at 100 - 5 (cos 60, sin 60) and 100 - 5 (cos 120, sin 120).
    expectPoint(head[1], QPointF(50 - 2.5, 100 - 5 * std::sqrt(3.0) / 2));
    expectPoint(head[2], QPointF(50 + 2.5, 100 - 5 * std::sqrt(3.0) / 2));
}

TEST(BlockBar, CrossesTheEndAtRightAngles)
{
    const QLineF bar = blockBar(QPointF(0, 0), QPointF(100, 0), 10);
    expectPoint(bar.p1(), QPointF(100, 10));
    expectPoint(bar.p2(), QPointF(100, -10));
    EXPECT_NEAR(bar.length(), 20, 1e-9);

    const QLineF upward = blockBar(QPointF(0, 100), QPointF(0, 0), 3.5);
    expectPoint(upward.p1(), QPointF(3.5, 0));
    expectPoint(upward.p2(), QPointF(-3.5, 0));
}

} // namespace

namespace {

TEST(RunInside, CutsARunToTheRectangle)
{
    const QRectF rect(0, 0, 100, 50);
    const struct {
        QPointF a;
        QPointF b;
        std::optional<QLineF> inside;
    } cases[] = {
        {{10, 10}, {90, 40}, QLineF(10, 10, 90, 40)},
        {{-100, 25}, {200, 25}, QLineF(0, 25, 100, 25)},
        {{50, 25}, {1e12, 25}, QLineF(50, 25, 100, 25)},
        {{50, -1e9}, {50, 1e9}, QLineF(50, 0, 50, 50)},
        {{-10, -10}, {-10, 60}, std::nullopt},
        {{200, 0}, {300, 50}, std::nullopt},
        {{20, 20}, {20, 20}, QLineF(20, 20, 20, 20)},
    };
    for (const auto& c : cases) {
        const std::optional<QLineF> inside = runInside(c.a, c.b, rect);
        ASSERT_EQ(inside.has_value(), c.inside.has_value()) << c.a.x() << "," << c.a.y();
        if (inside) {
            expectPoint(inside->p1(), c.inside->p1(), 1e-6);
            expectPoint(inside->p2(), c.inside->p2(), 1e-6);
        }
    }
}

} // namespace
