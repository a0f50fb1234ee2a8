/*
 * Checks the simplifier against a plain recursive Ramer-Douglas-Peucker, and the Chaikin smoothing
 * against points worked out by hand. The reference measures with the class's own
 * perpendicularDistance, and that function is checked separately against known distances. The
 * random strokes use a fixed seed, so a failing stroke number can be reproduced.
 */
#include <app/utils/stroke_simplifier.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The textbook recursive form, the definition the simplifier must match point for point.
QList<QPointF> recursiveReference(const QList<QPointF>& points, qsizetype a, qsizetype b, double tolerance)
{
    if (b - a < 2) {
        return {points.at(a), points.at(b)};
    }
    double largest = 0.0;
    qsizetype index = a;
    for (qsizetype i = a + 1; i < b; ++i) {
        const double distance = StrokeSimplifier::perpendicularDistance(points.at(i), points.at(a), points.at(b));
        // Strictly greater keeps the first of equal maxima. Another choice would split elsewhere
        // and could keep different points.
        if (distance > largest) {
            largest = distance;
            index = i;
        }
    }
    // When every distance is 0, index is still a. Returning here, for any tolerance of 0 or more,
    // stops the recursion from repeating the same range.
    if (largest <= tolerance) {
        return {points.at(a), points.at(b)};
    }
    QList<QPointF> result = recursiveReference(points, a, index, tolerance);
    // The split point ends the first half and begins the second, so mid(1) drops its second copy.
    result.append(recursiveReference(points, index, b, tolerance).mid(1));
    return result;
}

void expectNear(const QList<QPointF>& actual, const QList<QPointF>& expected)
{
    // A size mismatch leaves this helper before the loop can index past the end of expected.
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual.at(i).x(), expected.at(i).x(), 1e-12) << i;
        EXPECT_NEAR(actual.at(i).y(), expected.at(i).y(), 1e-12) << i;
    }
}

} // namespace

TEST(StrokeSimplifier, DistanceIsMeasuredToTheSegmentNotTheLine)
{
    struct Case {
        QPointF point, start, end;
        double expected;
    };
    const Case cases[] = {
        {{0.5, 0.1}, {0, 0}, {1, 0}, 0.1},     // above the middle
        {{2.0, 0.0}, {0, 0}, {1, 0}, 1.0},     // beyond the end: measured to the end
        {{-3.0, 4.0}, {0, 0}, {1, 0}, 5.0},    // before the start: measured to the start
        {{3.0, 4.0}, {1, 1}, {1, 1}, std::sqrt(13.0)}, // a segment of no length
        {{0, 1}, {0, 0}, {2, 2}, std::sqrt(0.5)},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(StrokeSimplifier::perpendicularDistance(c.point, c.start, c.end), c.expected);
    }
}

TEST(StrokeSimplifier, TolerancesDecideWhetherTheMiddlePointStays)
{
    // The middle point is 0.01 from the chord and the bent one below 0.016, so the freehand
    // tolerance must be under 0.01 and the straight one from 0.01 to below 0.016.
    const QList<QPointF> stroke{{0, 0}, {0.5, 0.01}, {1, 0}};
    EXPECT_EQ(StrokeSimplifier::simplify(stroke, StrokeSimplifier::kStraightTolerance), (QList<QPointF>{{0, 0}, {1, 0}}));
    EXPECT_EQ(StrokeSimplifier::simplify(stroke, StrokeSimplifier::kFreehandTolerance), stroke);
    const QList<QPointF> bent{{0, 0}, {0.5, 0.016}, {1, 0}};
    EXPECT_EQ(StrokeSimplifier::simplify(bent, StrokeSimplifier::kStraightTolerance), bent);
    // A stroke that doubles back is not collapsed onto its chord.
    const QList<QPointF> back{{0, 0}, {1, 0}, {0.5, 0}};
    // (1, 0) lies on the line through both ends but 0.5 beyond the segment, so a distance to the
    // line would be 0 and lose the point.
    EXPECT_EQ(StrokeSimplifier::simplify(back, 0.015), back);
    // Short lists come back as they are.
    for (const QList<QPointF>& shortList : {QList<QPointF>{}, QList<QPointF>{{0.3, 0.3}}, QList<QPointF>{{0, 0}, {0, 0}}}) {
        EXPECT_EQ(StrokeSimplifier::simplify(shortList, 0.015), shortList);
    }
}

TEST(StrokeSimplifier, MatchesTheRecursiveDefinitionOnRandomStrokes)
{
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> step(-0.02, 0.02);
    for (int stroke = 0; stroke < 200; ++stroke) {
        QList<QPointF> points{{0.5, 0.5}};
        const int count = 3 + stroke * 3;
        for (int i = 1; i < count; ++i) {
            points.append(points.last() + QPointF(step(random), step(random)));
        }
        // Repeated points make equal distances: the first of equal maxima must win.
        if (stroke % 5 == 0) {
            points.insert(count / 2, points.at(count / 2));
        }
        for (const double tolerance : {StrokeSimplifier::kFreehandTolerance, StrokeSimplifier::kStraightTolerance}) {
            EXPECT_EQ(StrokeSimplifier::simplify(points, tolerance),
                      recursiveReference(points, 0, points.size() - 1, tolerance))
                << stroke;
        }
        // For the first stroke count is 3, so the range runs from 1 to 1. The reference then
        // returns that point twice, and simplifyRange must do the same.
        EXPECT_EQ(StrokeSimplifier::simplifyRange(points, 1, count / 2, 0.004), recursiveReference(points, 1, count / 2, 0.004));
    }
}

TEST(StrokeSimplifier, ChaikinCutsCornersAndKeepsTheEnds)
{
    const QList<QPointF> corner{{0, 0}, {0.4, 0}, {0.4, 0.4}};
    // The cuts fall at a quarter and three quarters of each side. The first side gives (0.1, 0)
    // and (0.3, 0), and the one next to the end is replaced by the end itself.
    expectNear(StrokeSimplifier::smoothWithChaikin(corner, 1), {{0, 0}, {0.3, 0}, {0.4, 0.1}, {0.4, 0.4}});
    for (const qsizetype n : {3, 4, 7}) {
        QList<QPointF> points;
        for (qsizetype i = 0; i < n; ++i) {
            points.append({0.1 * i, 0.3 * (i % 2)});
        }
        const QList<QPointF> smooth = StrokeSimplifier::smoothWithChaikin(points);
        // One pass turns n points into 2n - 2, so the default must be three passes: 3 points
        // become 4, 6, then 10, which is 8 * 3 - 14.
        EXPECT_EQ(smooth.size(), 8 * n - 14);
        EXPECT_EQ(smooth.first(), points.first());
        EXPECT_EQ(smooth.last(), points.last());
    }
    const QList<QPointF> two{{0, 0}, {1, 1}};
    EXPECT_EQ(StrokeSimplifier::smoothWithChaikin(two), two);
}
