/*
 * Checks the text colour chosen for six tag colours and, separately, the brightness limit that
 * decides whether a fill counts as light.
 */
#include <app/render/tag_fg_color.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(TagFgColor, DarkTextOnYellowAndOrangeWhiteOnTheRest)
{
    const struct {
        TagColor color;
        QRgb text;
    } cases[] = {
        {TagColor::yellow, 0xDD000000}, {TagColor::orange, 0xDD000000}, {TagColor::red, 0xFFFFFFFF},
        {TagColor::blue, 0xFFFFFFFF},   {TagColor::purple, 0xFFFFFFFF}, {TagColor::green, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        // The comparison includes alpha: the dark text is black at 0xDD, not opaque.
        EXPECT_EQ(tagFgColor(c.color).rgba(), c.text) << static_cast<int>(c.color);
    }
}

TEST(TagFgColor, BrightnessOfExactly160IsDark)
{
    // (299 * 160 + 587 * 160 + 114 * 160) / 1000 = 160: not above the threshold.
    EXPECT_FALSE(isLightTagFill(QColor(160, 160, 160)));
    // The weights add up to 1000, so a grey's brightness is its channel value: 161 passes.
    EXPECT_TRUE(isLightTagFill(QColor(161, 161, 161)));
}

} // namespace
