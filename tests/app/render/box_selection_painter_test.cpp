/*
 * Checks the selection rectangle that BoxSelectionPainter spans between two normalised corners,
 * its painted colours, and when it asks for a repaint.
 */
#include <app/render/box_selection_painter.h>

#include <tests/app/support/render_test_support.h>

#include <gtest/gtest.h>

namespace {

TEST(BoxSelectionPainter, SpansTheCornersInEitherOrderFilledAndOutlinedInBlue)
{
    // Corners given bottom-right first: the rectangle still runs from the smaller to the larger.
    const BoxSelectionPainter painter{{0.75, 0.75}, {0.25, 0.25}};
    // Corners scale with the canvas: 0.25 of 200 x 100 gives (50, 25), and the span of 0.5 gives
    // 100 x 50.
    EXPECT_EQ(painter.rect({200, 100}), QRectF(50, 25, 100, 50));

    const QImage image = render_test::paintImage({200, 100}, Qt::white, [&](QPainter& p) { painter.paint(p, {200, 100}); });
    const QRgb blue = BoxSelectionPainter::kBlue;
    // The centre of the rectangle shows the fill, blue at 0.2 over white, away from the outline.
    EXPECT_TRUE(render_test::sameColor(image.pixel(100, 50), render_test::blend(qRgb(255, 255, 255), blue, 0.2)));
    // The 2 px outline straddles the edge at x = 50.
    EXPECT_TRUE(render_test::sameColor(image.pixel(50, 50), qRgb(qRed(blue), qGreen(blue), qBlue(blue)), 40));
    EXPECT_EQ(image.pixel(20, 50), qRgb(255, 255, 255));
}

TEST(BoxSelectionPainter, RepaintsWhenEitherCornerMoves)
{
    const BoxSelectionPainter a{{0.1, 0.1}, {0.5, 0.5}};
    // Equal corners in a separate painter need no repaint: the values are compared, not the
    // objects.
    EXPECT_FALSE(a.shouldRepaint(BoxSelectionPainter{{0.1, 0.1}, {0.5, 0.5}}));
    EXPECT_TRUE(a.shouldRepaint(BoxSelectionPainter{{0.1, 0.1}, {0.5, 0.6}}));
    EXPECT_TRUE(a.shouldRepaint(BoxSelectionPainter{{0.2, 0.1}, {0.5, 0.5}}));
}

} // namespace
