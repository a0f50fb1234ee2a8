#include <app/render/box_shadow.h>

#include <tests/app/support/render_test_support.h>

#include <gtest/gtest.h>

namespace {

// A black shadow with blur 8 of a square whose left edge lies at x = 50 of a 100 x 100 picture.
QImage shadowOfSquare(double side)
{
    return render_test::paintImage(QSize(100, 100), Qt::white, [side](QPainter& painter) {
        BoxShadow{QColor(Qt::black), QPointF(), 8.0, 0.0}.paint(painter, QPointF(50 + side / 2, 50), BoxShadow::Shape::roundedRect,
                                                                 QSizeF(side, side));
    });
}

TEST(BoxShadow, IsBlurredAcrossTheEdgeExceptForShapesOfAbsurdSize)
{
    // An ordinary shape: the blur reaches 3 px beyond the edge.
    const QImage ordinary = shadowOfSquare(200);
    EXPECT_LT(qRed(ordinary.pixel(47, 50)), 250);
    EXPECT_GT(qRed(ordinary.pixel(53, 50)), 5);
    // A shape more than 2048 px across (only a damaged play holds one) gets an unblurred shadow
    // instead of an image of that size.
    const QImage absurd = shadowOfSquare(2100);
    EXPECT_TRUE(render_test::sameColor(absurd.pixel(47, 50), qRgb(255, 255, 255), 1));
    EXPECT_TRUE(render_test::sameColor(absurd.pixel(53, 50), qRgb(0, 0, 0), 1));
}

} // namespace
