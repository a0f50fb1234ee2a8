#include <app/render/play_render_style.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(RemapPlayColor, MapsTheFourStockColoursAndLeavesEverythingElse)
{
    const struct {
        QRgb in;
        QRgb out;
    } cases[] = {
        {0xFF2196F3, 0xFF1078D2}, {0xFFF44336, 0xFFD11016}, {0xFF4CAF50, 0xFF10D162}, {0xFF9C27B0, 0xFF9910D2},
        // Already a play colour, a translucent stock colour and an unrelated colour stay as they are.
        {0xFF1078D2, 0xFF1078D2}, {0x802196F3, 0x802196F3}, {0xFFFF9800, 0xFFFF9800}, {0xFF000000, 0xFF000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(remapPlayColor(QColor::fromRgba(c.in)).rgba(), c.out) << std::hex << c.in;
    }
}

TEST(RelativeLuminance, FollowsTheWcagDefinition)
{
    EXPECT_DOUBLE_EQ(relativeLuminance(Qt::black), 0.0);
    EXPECT_NEAR(relativeLuminance(Qt::white), 1.0, 1e-12);
    // sRGB 0x80 grey: ((0.50196 + 0.055) / 1.055)^2.4 = 0.21586.
    EXPECT_NEAR(relativeLuminance(QColor(128, 128, 128)), 0.21586, 1e-5);
    // Yellow 0xFFFFEB3B is light, the play blue is dark.
    EXPECT_GT(relativeLuminance(QColor::fromRgba(0xFFFFEB3B)), 0.5);
    EXPECT_LT(relativeLuminance(QColor::fromRgba(0xFF1078D2)), 0.5);
}

} // namespace
