/*
 * Checks that a stroke's next point is pulled onto the horizontal or vertical through the last
 * point when it lies close enough to that axis, and that pixel positions become fractions of the
 * surface held to 0..1.
 */
#include <app/render/stroke_axis_snap.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

enum class Snap { horizontal, vertical, unchanged };

// The sine is negated because y grows downwards, so angles turn counter-clockwise as seen on
// screen.
QPointF atAngle(QPointF from, double degrees, double length)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    return from + QPointF(length * std::cos(radians), -length * std::sin(radians));
}

TEST(StrokeAxisSnap, SnapsUpToSevenDegreesHorizontalFromEightyThreeVerticalAndLeavesTheRest)
{
    const QPointF last(0.5, 0.5);
    const struct {
        double degrees;
        Snap expected;
    } cases[] = {
        {0.0, Snap::horizontal}, {7.0, Snap::horizontal}, {7.01, Snap::unchanged}, {45.0, Snap::unchanged},
        {82.99, Snap::unchanged}, {83.0, Snap::vertical}, {90.0, Snap::vertical},
        // Every quadrant is measured by its angle to the nearer axis.
        {180.0 - 7.0, Snap::horizontal}, {180.0 + 83.0, Snap::vertical}, {360.0 - 45.0, Snap::unchanged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        // A length of 0.2 from the middle keeps each point within 0.3..0.7. At 173 degrees the
        // nearer horizontal is 7 degrees away, so only y changes to that of the last point.
        const QPointF q = atAngle(last, c.degrees, 0.2);
        const QPointF snapped = StrokeAxisSnap::snap(q, last);
        switch (c.expected) {
        case Snap::horizontal:
            EXPECT_EQ(snapped, QPointF(q.x(), last.y()));
            break;
        case Snap::vertical:
            EXPECT_EQ(snapped, QPointF(last.x(), q.y()));
            break;
        case Snap::unchanged:
            EXPECT_EQ(snapped, q);
            break;
        }
    }
}

TEST(StrokeAxisSnap, ClampsPixelsIntoTheSurface)
{
    // -20 / 1000 is below 0 and becomes 0; 900 / 800 = 1.125 becomes 1.
    EXPECT_EQ(StrokeAxisSnap::clampedNormalised({-20, 900}, 1000, 800), QPointF(0.0, 1.0));
    EXPECT_EQ(StrokeAxisSnap::clampedNormalised({250, 200}, 1000, 800), QPointF(0.25, 0.25));
}

} // namespace
