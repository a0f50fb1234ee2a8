/*
 * Checks how the drawing sizes of a diagram are derived from its height. forHeight turns the
 * height into the unit g, a 300th of it, and the fixed sizes follow from g; routeWidth,
 * shapeHalfSize, zoneRadius and textSize scale a caller's size by the same g. The table goes from
 * a height small enough to reach the floors to one large enough to reach the ceilings, and a
 * second test feeds in sizes and a height that are not finite.
 */
#include <app/render/pdf/diagram_metrics.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(DiagramMetrics, SizesAreMultiplesOfGWithinTheirRanges)
{
    const struct {
        double height;
        double g, radius, outline, labelSize, arrow, block, dash, gap, wave, amplitude, shapeOutline;
        double routeWidth, shapeHalf, zone, text;
    } cases[] = {
        // g = 1: route of strokeWidth 2 is 3.4 wide, shape of size 36 has half size 10 (ceiling).
        {300, 1.0, 10.35, 1.5, 8.7975, 8, 5, 7.5, 5, 10, 3, 1.2, 3.4, 10, 18, 8},
        // g = 0.5.
        {150, 0.5, 5.175, 0.75, 4.39875, 4, 2.5, 3.75, 2.5, 5, 1.5, 0.75, 1.7, 9, 9, 8},
        // The wristband cell at 100 %: H = 66.24, g = 0.2208.
        {66.24, 0.2208, 2.3, 0.3312, 2.5, 2.5, 2.0, 1.656, 1.104, 2.208, 0.6624, 0.3312, 0.75072, 3.9744,
         3.9744, 3.5328},
        // g = 0.05: every clamp at its floor (dashes and waves have none).
        {15, 0.05, 2.3, 0.3, 2.5, 2.5, 2, 0.375, 0.25, 0.5, 0.15, 0.3, 0.4, 2, 3, 2.5},
        // g = 3: every clamp at its ceiling.
        {900, 3.0, 12, 1.5, 10, 8, 6, 22.5, 15, 30, 9, 1.2, 4, 10, 18, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // Worked for height 150: g = 150 / 300 = 0.5, so a stroke of 2 gives 2 x 1.7 x 0.5 = 1.7
        // and a shape of 36 gives 36 x 0.5 x 0.5 = 9. At g = 0.05 the same shape comes to 0.9 and
        // is raised to 2.
        const DiagramMetrics m = DiagramMetrics::forHeight(c.height);
        EXPECT_NEAR(m.g, c.g, 1e-12);
        EXPECT_NEAR(m.playerRadius, c.radius, 1e-9);
        EXPECT_NEAR(m.playerOutline, c.outline, 1e-9);
        EXPECT_NEAR(m.playerLabelSize, c.labelSize, 1e-9);
        EXPECT_NEAR(m.arrowSize, c.arrow, 1e-9);
        EXPECT_NEAR(m.blockHalfLength, c.block, 1e-9);
        EXPECT_NEAR(m.dashLength, c.dash, 1e-9);
        EXPECT_NEAR(m.gapLength, c.gap, 1e-9);
        EXPECT_NEAR(m.waveLength, c.wave, 1e-9);
        EXPECT_NEAR(m.waveAmplitude, c.amplitude, 1e-9);
        EXPECT_NEAR(m.shapeOutline, c.shapeOutline, 1e-9);
        EXPECT_NEAR(m.routeWidth(2.0), c.routeWidth, 1e-9);
        EXPECT_NEAR(m.shapeHalfSize(36.0), c.shapeHalf, 1e-9);
        EXPECT_NEAR(m.zoneRadius(36.0), c.zone, 1e-9);
        EXPECT_NEAR(m.textSize(16.0), c.text, 1e-9);
    }
}

TEST(DiagramMetrics, ASizeThatIsNotAFiniteNumberCountsAsOneHundred)
{
    const DiagramMetrics m = DiagramMetrics::forHeight(30);  // g = 0.1
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        EXPECT_NEAR(m.routeWidth(bad), 4.0, 1e-9);      // 100 x 1.7 x 0.1 = 17, clamped
        EXPECT_NEAR(m.shapeHalfSize(bad), 5.0, 1e-9);   // 100 x 0.1 x 0.5
        EXPECT_NEAR(m.zoneRadius(bad), 5.0, 1e-9);
        EXPECT_NEAR(m.textSize(bad), 8.0, 1e-9);        // 10, clamped
    }
    // A height that is not a number gives g = 0 instead of passing NaN on, and the radius then
    // rests on its floor of 2.3, as it does at g = 0.05.
    const DiagramMetrics flat = DiagramMetrics::forHeight(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(flat.g, 0.0);
    EXPECT_EQ(flat.playerRadius, 2.3);
}

} // namespace
