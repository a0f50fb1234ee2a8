// The pickers' palettes: the colours a coach can give players, routes and shapes, in the order
// each picker shows them. Plays store these values, so a change here changes what new plays hold.

#include <app/models/play_colors.h>

#include <gtest/gtest.h>

namespace {

TEST(PlayColorsTest, EachPickerOffersItsColoursInItsOrder)
{
    const struct {
        const char* picker;
        const QList<QRgb>& (*palette)();
        QList<QRgb> colors;
    } cases[] = {
        {"horizontal toolbar", play_colors::horizontalToolbarPalette,
         {0xFF1078D2, 0xFFD11016, 0xFF10D162, 0xFFFF9800, 0xFF9910D2, 0xFFFFEB3B, 0xFF00BCD4, 0xFF9E9E9E, 0xFFE91E63,
          0xFF000000, 0xFFFFFFFF}},
        {"vertical toolbar", play_colors::verticalToolbarPalette,
         {0xFF2196F3, 0xFFF44336, 0xFF4CAF50, 0xFFFF9800, 0xFF9C27B0, 0xFFFFEB3B, 0xFF00BCD4, 0xFF9E9E9E, 0xFF000000}},
        {"player editor", play_colors::playerEditorPalette,
         {0xFF000000, 0xFF2196F3, 0xFFF44336, 0xFF4CAF50, 0xFFFF9800, 0xFF9C27B0, 0xFF9E9E9E, 0xFFFFEB3B}},
        {"route editor", play_colors::routeEditorPalette,
         {0xFF000000, 0xFF2196F3, 0xFFF44336, 0xFF4CAF50, 0xFFFF9800, 0xFF9C27B0, 0xFFFFFFFF}},
        {"defense editor", play_colors::defenseEditorPalette,
         {0xFFF44336, 0xFFFF9800, 0xFFFFEB3B, 0xFF2196F3, 0xFF4CAF50, 0xFF9C27B0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picker);
        EXPECT_EQ(c.palette(), c.colors);
    }
}

} // namespace
