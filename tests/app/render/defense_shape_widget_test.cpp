/*
 * Checks the box, the dragging and the selection look of DefenseShapeWidget, and the figures
 * ShapePainter draws. Positions are fractions of the canvas while boxes and sizes are pixels, so
 * the tests convert between the two. Painting tests render into a small image and probe single
 * pixels chosen to lie in the fill, on an outline or just outside it, with a tolerance where edges
 * are smoothed.
 */
#include <app/render/defense_shape_widget.h>
#include <app/render/shape_painter.h>

#include <tests/app/support/render_test_support.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The shape sits at the centre of any canvas, which keeps expected positions simple: (200, 150) on
// 400 x 300. Zone extents are left out unless given, so their fallback can be tested.
DefenseShape shape(ShapeType type, double size = 36, std::optional<double> zoneWidth = {}, std::optional<double> zoneHeight = {})
{
    return DefenseShape{.id = u"d1"_s,
                        .position = {0.5, 0.5},
                        .shapeType = type,
                        .color = QColor::fromRgba(0xFFF44336),
                        .size = size,
                        .label = QString(),
                        .zoneWidth = zoneWidth,
                        .zoneHeight = zoneHeight};
}

// For a zone each extent falls back to the size on its own: width 120 without a height gives 120 x
// 40.
TEST(DefenseShapeWidget, BoxIsTheSizeOrTheZonesOwnExtent)
{
    const struct {
        DefenseShape shape;
        QSizeF box;
    } cases[] = {
        {shape(ShapeType::circle), {36, 36}},
        {shape(ShapeType::x, 50), {50, 50}},
        // Zone extents only count for zones.
        {shape(ShapeType::square, 40, 120, 60), {40, 40}},
        {shape(ShapeType::zone, 40, 120, 60), {120, 60}},
        {shape(ShapeType::zone, 40, 120, std::nullopt), {120, 40}},
        {shape(ShapeType::zone, 40), {40, 40}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefenseShapeWidget::boxSize(c.shape), c.box);
        const QRectF box = DefenseShapeWidget::boxRect(c.shape, QSizeF(400, 300));
        EXPECT_EQ(box.center(), QPointF(200, 150));
        EXPECT_EQ(box.size(), c.box);
    }
}

TEST(DefenseShapeWidget, DragProposesTheCentre)
{
    QList<QPointF> proposed;
    DefenseShapeWidget widget({.defenseShape = shape(ShapeType::triangle),
                               .onDragUpdate = [&](QPointF p) { proposed.append(p); },
                               .canvasWidth = 400,
                               .canvasHeight = 300});
    // The centre is at (200, 150), so a grab at (190, 160) is off by (-10, 10). That offset is
    // taken away from each later pointer position, which keeps the shape from jumping to the
    // pointer.
    widget.dragStart(QPointF(190, 160));
    EXPECT_EQ(widget.grabOffset(), QPointF(-10, 10));
    widget.dragUpdate(QPointF(290, 160));
    // Less the offset this is (-30, 390), outside the 400 x 300 canvas, so the proposal is clamped
    // to (0, 1).
    widget.dragUpdate(QPointF(-40, 400));
    ASSERT_EQ(proposed.size(), 2);
    EXPECT_NEAR(proposed[0].x(), 300.0 / 400, 1e-12);
    EXPECT_NEAR(proposed[0].y(), 0.5, 1e-12);
    EXPECT_EQ(proposed[1], QPointF(0, 1));
}

// The size here is the image and the area painted into; the painter carries its own width and
// height, so a test with another size must give both.
QImage paintShape(const ShapePainter& painter, QSize size = {60, 60})
{
    return render_test::paintImage(size, Qt::white, [&](QPainter& p) { painter.paint(p, QRectF(QPointF(), QSizeF(size))); });
}

TEST(ShapePainter, EachTypeDrawsItsOutlineAndFill)
{
    const QRgb red = 0xFFD11016;
    const QRgb fill = render_test::blend(0xFFFFFFFF, red, 0.3);
    // A 60 x 60 area: c = (30, 30), r = 28.
    const QImage circle = paintShape({ShapeType::circle, QColor::fromRgba(red), QString(), 60, 60});
    EXPECT_TRUE(render_test::sameColor(circle.pixel(30, 30), fill, 3));
    // The circle's right end is at 30 + 28 = 58, so this pixel lies on the stroke. The wide
    // tolerance allows for smoothing.
    EXPECT_TRUE(render_test::sameColor(circle.pixel(57, 30), red, 40));
    EXPECT_EQ(circle.pixel(1, 1), 0xFFFFFFFFU);

    // Triangle: apex at y = 2, base at y = 30 + 22.4.
    const QImage triangle = paintShape({ShapeType::triangle, QColor::fromRgba(red), QString(), 60, 60});
    EXPECT_TRUE(render_test::sameColor(triangle.pixel(30, 40), fill, 3));
    EXPECT_TRUE(render_test::sameColor(triangle.pixel(30, 52), red, 40));
    EXPECT_EQ(triangle.pixel(30, 57), 0xFFFFFFFFU);

    // Square: side 1.8 r = 50.4, from 4.8 to 55.2.
    const QImage square = paintShape({ShapeType::square, QColor::fromRgba(red), QString(), 60, 60});
    // This point is about 31 px from the centre, beyond a circle of radius 28, so finding fill
    // here tells the square from the circle.
    EXPECT_TRUE(render_test::sameColor(square.pixel(8, 8), fill, 3));
    EXPECT_TRUE(render_test::sameColor(square.pixel(5, 30), red, 40));

    // X: two strokes, no fill.
    const QImage x = paintShape({ShapeType::x, QColor::fromRgba(red), QString(), 60, 60});
    // The strokes cross at the centre. The point 15 px above it lies between them and must stay
    // white.
    EXPECT_TRUE(render_test::sameColor(x.pixel(30, 30), red, 10));
    EXPECT_EQ(x.pixel(30, 15), 0xFFFFFFFFU);
}

TEST(ShapePainter, ZoneIsAnEllipseInsetByTwoAndWithoutExtentItIsACircle)
{
    const QRgb red = 0xFFD11016;
    const QImage zone = paintShape({ShapeType::zone, QColor::fromRgba(red), QString(), 120, 60}, QSize(120, 60));
    EXPECT_TRUE(render_test::sameColor(zone.pixel(60, 30), render_test::blend(0xFFFFFFFF, red, 0.1), 3));
    // The outline at 0.7 on the ellipse's right end (x = 118).
    EXPECT_TRUE(render_test::sameColor(zone.pixel(117, 30), render_test::blend(0xFFFFFFFF, red, 0.7), 40));
    // Inside the 120 x 60 area but outside the ellipse, so a filled rectangle would fail here.
    EXPECT_EQ(zone.pixel(117, 5), 0xFFFFFFFFU);
}

TEST(ShapePainter, LabelIsDrawnOnlyWhenNotEmpty)
{
    const QRgb red = 0xFFD11016;
    // Counts reddish pixels in a 30 x 16 window around the centre. Its corners are 17 px from the
    // centre, well inside the outline at 28, and the zone's pale fill is too far from red to
    // count, so only a label can add to the sum.
    const auto redPixels = [&](const QImage& image) {
        int count = 0;
        for (int y = 22; y < 38; ++y) {
            for (int x = 15; x < 45; ++x) {
                count += render_test::sameColor(image.pixel(x, y), red, 60) ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(redPixels(paintShape({ShapeType::zone, QColor::fromRgba(red), QString(), 60, 60})), 0);
    // A low threshold, since the exact number of pixels depends on the font and its smoothing.
    EXPECT_GT(redPixels(paintShape({ShapeType::zone, QColor::fromRgba(red), u"FS"_s, 60, 60})), 5);
}

TEST(DefenseShapeWidget, SelectedShapesGetABorderAndGlowAndDrawInsideIt)
{
    const QRgb field = 0xFFE0E0E0;
    DefenseShapeWidget plain({.defenseShape = shape(ShapeType::circle, 60), .canvasWidth = 200, .canvasHeight = 200});
    DefenseShapeWidget selected({.defenseShape = shape(ShapeType::circle, 60), .isSelected = true, .canvasWidth = 200, .canvasHeight = 200});
    DefenseShapeWidget multi({.defenseShape = shape(ShapeType::circle, 60), .isMultiSelected = true, .canvasWidth = 200, .canvasHeight = 200});
    // The widget places itself on the canvas from its position, so the image must be as large as
    // the canvas given to it, 200 x 200.
    const auto draw = [&](const DefenseShapeWidget& widget) {
        return render_test::paintImage(QSize(200, 200), QColor::fromRgba(field), [&](QPainter& painter) { widget.paint(painter); });
    };
    // Box (70, 70)-(130, 130): the corner of the box is the border's when selected, untouched
    // otherwise; outside the box the glow shows.
    EXPECT_EQ(draw(plain).pixel(71, 71), field);
    EXPECT_TRUE(render_test::sameColor(draw(selected).pixel(71, 71), 0xFFFFEB3B, 6));
    // Multi-selection has a border colour of its own, green instead of the yellow of a single
    // selection.
    EXPECT_TRUE(render_test::sameColor(draw(multi).pixel(71, 71), 0xFF4CAF50, 6));
    // This pixel is 3 px left of the box, where only the glow can change the background.
    EXPECT_NE(draw(selected).pixel(67, 100), field);
    // Inside the border the circle shrinks: r = 56 / 2 - 2 = 26 instead of 28, so its outline
    // no longer reaches 28 px from the centre.
    const QRgb red = 0xFFD11016;
    EXPECT_TRUE(render_test::sameColor(draw(plain).pixel(100 + 28, 100), red, 60));
    EXPECT_FALSE(render_test::sameColor(draw(selected).pixel(100 + 28, 100), red, 60));
    EXPECT_TRUE(render_test::sameColor(draw(selected).pixel(100 + 26, 100), red, 60));
}

} // namespace
