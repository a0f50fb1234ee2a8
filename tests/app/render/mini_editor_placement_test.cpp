// Where the floating editors stand on a 1020 x 800 surface, edges included.

#include <app/render/mini_editor_placement.h>

#include <gtest/gtest.h>

namespace {

constexpr QSizeF kSurface(1020, 800);

TEST(MiniEditorPlacement, TheRouteEditorStandsBelowItsAnchorClampedAndFlippedNearTheEdges)
{
    const struct {
        const char* what;
        QPointF anchor;
        QRectF expected;
    } cases[] = {
        // left = 0.5 * 1020 - 210 = 300; top = 0.5 * 800 + 20 = 420.
        {"middle", {0.5, 0.5}, {300, 420, 420, 80}},
        // 969 - 210 = 759 is clamped to 1020 - 432 = 588, so the card ends 12 px inside.
        {"right edge", {0.95, 0.5}, {588, 420, 420, 80}},
        {"left edge", {0.05, 0.5}, {12, 420, 420, 80}},
        // 720 + 20 + 80 > 788: it flips to 720 - 100 = 620.
        {"bottom", {0.5, 0.9}, {300, 620, 420, 80}},
        // 687 + 100 = 787 still fits below.
        {"just fits below", {0.5, 687.0 / 800.0}, {300, 707, 420, 80}},
        {"top", {0.5, 0.0}, {300, 20, 420, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRectF placed = MiniEditorPlacement::routeEditor(c.anchor, kSurface, 80);
        EXPECT_NEAR(placed.left(), c.expected.left(), 1e-9);
        EXPECT_NEAR(placed.top(), c.expected.top(), 1e-9);
        EXPECT_DOUBLE_EQ(placed.width(), c.expected.width());
        EXPECT_DOUBLE_EQ(placed.height(), c.expected.height());
    }
    // A flipped top never leaves the surface: clamped to 12 at the top and H - 92 at the bottom.
    EXPECT_DOUBLE_EQ(MiniEditorPlacement::routeEditor({0.5, 0.05}, {1020, 100}, 80).top(), 12.0);
}

TEST(MiniEditorPlacement, TheShadeEditorStandsBelowThePlayerAndOpensAboveNearTheBottom)
{
    const struct {
        const char* what;
        QPointF player;
        QPointF topLeft;
    } cases[] = {
        {"middle", {0.5, 0.5}, {400, 424}},
        // 1009.8 - 110 is clamped to 1020 - 232 = 788: the card ends 12 px inside the right edge.
        {"right edge", {0.99, 0.5}, {788, 424}},
        {"left edge", {0.0, 0.5}, {12, 424}},
        // 760 + 24 + 56 > 788: above the player at 760 - 80 = 680.
        {"bottom", {0.5, 0.95}, {400, 680}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRectF placed = MiniEditorPlacement::shadeEditor(c.player, kSurface, 56);
        EXPECT_NEAR(placed.left(), c.topLeft.x(), 1e-9);
        EXPECT_NEAR(placed.top(), c.topLeft.y(), 1e-9);
        EXPECT_DOUBLE_EQ(placed.width(), 220.0);
        EXPECT_LE(placed.right(), kSurface.width() - 12.0);
    }
}

TEST(MiniEditorPlacement, BottomPlacementIsCentredEightAboveTheBottomWithinItsWidth)
{
    EXPECT_EQ(MiniEditorPlacement::bottom(kSurface, 340, 50), QRectF(340, 742, 340, 50));
    EXPECT_EQ(MiniEditorPlacement::bottom(kSurface, 420, 90), QRectF(300, 702, 420, 90));
    // A narrow surface keeps 20 px on each side.
    EXPECT_EQ(MiniEditorPlacement::bottom({300, 400}, 340, 50), QRectF(20, 342, 260, 50));
}

TEST(MiniEditorPlacement, TheRouteAnchorIsTheSegmentsMiddleTheClickOrTheMiddlePoint)
{
    PlayRoute route{.points = {{0.1, 0.1}, {0.3, 0.1}, {0.3, 0.5}}};
    EXPECT_EQ(MiniEditorPlacement::routeAnchor(route, 1, QPointF(0.9, 0.9)), QPointF(0.3, 0.3));
    // An index past the last segment falls back to the click, then to point n div 2.
    EXPECT_EQ(MiniEditorPlacement::routeAnchor(route, 2, QPointF(0.9, 0.9)), QPointF(0.9, 0.9));
    EXPECT_EQ(MiniEditorPlacement::routeAnchor(route, std::nullopt, QPointF(0.9, 0.9)), QPointF(0.9, 0.9));
    EXPECT_EQ(MiniEditorPlacement::routeAnchor(route, std::nullopt, std::nullopt), QPointF(0.3, 0.1));
    route.points = {{0.4, 0.4}};
    EXPECT_EQ(MiniEditorPlacement::routeAnchor(route, std::nullopt, std::nullopt), std::nullopt);
}

} // namespace
