/*
 * Checks how a pointer position over a video layer maps to a playback speed, and how speeds and
 * jumps are labelled. The layer's size and the aspect ratio give the video width, the width gives
 * a zone at the right edge, and the position within that zone picks the speed.
 */
#include <app/models/film/hold_speed.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
const QList<double> kFilmHoldSpeeds{2, 4, 8};
}

TEST(HoldZone, QuarterOfAFullWidthVideoOrTheMarginPlusTwelvePercent)
{
    // 562.5 x 16 / 9 = 1000, so the video fills the layer and the zone is a quarter of it, 250.
    const double fullWidth = holdVideoWidth(1000, 562.5, 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(fullWidth, 1000);
    EXPECT_DOUBLE_EQ(holdZoneWidth(1000, fullWidth), 250);
    const double letterboxed = holdVideoWidth(1000, 300, 16.0 / 9.0);
    EXPECT_NEAR(letterboxed, 533.33, 0.01);
    // The video is 300 x 16 / 9 = 533.33 wide, which leaves a margin of (1000 - 533.33) / 2 =
    // 233.33 on each side. 12% of the video adds 64.
    EXPECT_NEAR(holdZoneWidth(1000, letterboxed), 233.33 + 64, 0.01);
    // An aspect ratio of 0 falls back to the full layer width.
    EXPECT_DOUBLE_EQ(holdVideoWidth(1000, 300, 0), 1000);
    EXPECT_DOUBLE_EQ(holdZoneWidth(0, 500), 0);
    EXPECT_DOUBLE_EQ(holdZoneWidth(1000, 1400), 250); // wider than the layer: the layer's width
}

TEST(HoldSpeedForPosition, BandsFromTheRightEdge)
{
    const struct {
        double layerHeight;
        double fromRight;
        double speed;
    } cases[] = {
        {562.5, 50, 8}, {562.5, 120, 4}, {562.5, 200, 2}, {562.5, 260, 0},
        {300, 50, 8},   {300, 100, 4},   {300, 250, 2},   {300, 300, 0},
    };
    // The last speed in the list lies nearest the edge. At height 562.5 the rows fit three equal
    // bands of 250 / 3 = 83.3: 50 gives 8, 120 gives 4, 200 gives 2, and 260 is outside the zone.
    for (const auto& c : cases) {
        const double video = holdVideoWidth(1000, c.layerHeight, 16.0 / 9.0);
        EXPECT_EQ(holdSpeedForPosition(kFilmHoldSpeeds, 1000 - c.fromRight, 1000, video), c.speed)
            << c.layerHeight << " " << c.fromRight;
    }
}

TEST(HoldSpeedForPosition, NeverInTheLeftHalfNorOutsideTheLayer)
{
    // A narrow video leaves a zone wider than half the layer; the left half still never holds.
    EXPECT_EQ(holdSpeedForPosition(kFilmHoldSpeeds, 450, 1000, 100), 0);
    EXPECT_EQ(holdSpeedForPosition(kFilmHoldSpeeds, 1001, 1000, 1000), 0);
    EXPECT_EQ(holdSpeedForPosition(kFilmHoldSpeeds, 1000, 1000, 1000), 8);
    EXPECT_EQ(holdSpeedForPosition({}, 990, 1000, 1000), 0);
    EXPECT_EQ(holdSpeedForPosition(kFilmHoldSpeeds, 990, 0, 1000), 0);
    // List order decides, not size: 0.25 comes last, so it is the speed at the edge.
    EXPECT_EQ(holdSpeedForPosition({0.5, 0.25}, 990, 1000, 1000), 0.25);
}

TEST(SpeedLabel, WholeSpeedsAsIntegersOthersShortestWithoutLeadingZero)
{
    const struct {
        double speed;
        QString text;
    } cases[] = {{8, u"8x"_s}, {2, u"2x"_s}, {0.5, u".5x"_s}, {1.5, u"1.5x"_s}, {0.25, u".25x"_s}};
    for (const auto& c : cases) {
        EXPECT_EQ(speedLabel(c.speed), c.text);
    }
    EXPECT_EQ(jumpBackLabel(5), u"-5s"_s);
    EXPECT_EQ(jumpBackLabel(10), u"-10s"_s);
}
