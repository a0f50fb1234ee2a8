#include <app/render/thumbnail_metrics.h>

#include <gtest/gtest.h>

namespace {

TEST(ThumbnailMetrics, ReferenceWidthHalfWidthAndFloors)
{
    const struct {
        double width;
        double radius, outline, routeWidth, arrow, block, dash, gap, wave, amplitude, shapeRadius, zone, text;
    } cases[] = {
        // s = 1: a route of strokeWidth 4 is 6.8 wide (no tackle factor); shape of size 36 has r 18.
        {500, 14.95, 4.0, 6.8, 10, 7, 7.5, 5, 10, 3, 18, 18, 16},
        // s = 0.5.
        {250, 7.475, 2.0, 3.4, 5, 3.5, 3.75, 2.5, 5, 1.5, 9, 9, 8},
        // s = 0.04: every clamp at its floor (dashes and waves have none).
        {20, 2.3, 0.5, 1.0, 5, 3, 0.3, 0.2, 0.4, 0.12, 4, 6, 6},
        // s = 4: every clamp at its ceiling.
        {2000, 14.95, 4.0, 8.0, 15, 10, 30, 20, 40, 12, 20, 40, 20},
    };
    for (const auto& c : cases) {
        const ThumbnailMetrics m = ThumbnailMetrics::forWidth(c.width);
        SCOPED_TRACE(c.width);
        EXPECT_NEAR(m.playerRadius, c.radius, 1e-9);
        EXPECT_NEAR(m.playerOutline, c.outline, 1e-9);
        EXPECT_NEAR(m.routeWidth(4.0), c.routeWidth, 1e-9);
        EXPECT_NEAR(m.arrowSide, c.arrow, 1e-9);
        EXPECT_NEAR(m.blockHalfLength, c.block, 1e-9);
        EXPECT_NEAR(m.dashLength, c.dash, 1e-9);
        EXPECT_NEAR(m.gapLength, c.gap, 1e-9);
        EXPECT_NEAR(m.waveLength, c.wave, 1e-9);
        EXPECT_NEAR(m.waveAmplitude, c.amplitude, 1e-9);
        EXPECT_NEAR(m.shapeRadius(36), c.shapeRadius, 1e-9);
        EXPECT_NEAR(m.zoneHalfAxis(36), c.zone, 1e-9);
        EXPECT_NEAR(m.textSize(16), c.text, 1e-9);
    }
}

TEST(ThumbnailMetrics, ShapeOutlineIsClamped)
{
    EXPECT_NEAR(ThumbnailMetrics::forWidth(500).shapeOutline, 1.5, 1e-12);
    EXPECT_NEAR(ThumbnailMetrics::forWidth(20).shapeOutline, 0.5, 1e-12);
    EXPECT_NEAR(ThumbnailMetrics::forWidth(1000).shapeOutline, 2.5, 1e-12);
}

} // namespace
