#include <app/render/route_painter.h>

#include <tests/app/support/render_test_support.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kRouteBackground = 0xFFFFFFFF;
constexpr QRgb kStockBlue = 0xFF2196F3;
constexpr QRgb kPlayBlue = 0xFF1078D2;
constexpr QRgb kRouteStockRed = 0xFFF44336;
constexpr QRgb kPlayRed = 0xFFD11016;

// A 400 x 200 canvas; points are given in pixels here and normalised for the route.
PlayRoute route(QList<QPointF> pixels, LineStyle style = LineStyle::solid, LineTip tip = LineTip::none, QRgb color = kStockBlue)
{
    PlayRoute r{.id = u"r1"_s, .playerId = u"p1"_s, .color = QColor::fromRgba(color), .lineStyle = style, .lineTip = tip, .strokeWidth = 4.0};
    for (const QPointF& p : pixels) {
        r.points.append(QPointF(p.x() / 400, p.y() / 200));
    }
    return r;
}

QImage paint(const RoutePainter& painter)
{
    return render_test::paintImage(QSize(400, 200), QColor::fromRgba(kRouteBackground), [&](QPainter& p) { painter.paint(p, QSizeF(400, 200)); });
}

TEST(RoutePainter, WidthsOfFlagTackleAndDrawingRoutes)
{
    EXPECT_NEAR(RoutePainter::routeWidth(4, false), 6.8, 1e-12);
    EXPECT_NEAR(RoutePainter::routeWidth(4, true), 5.1, 1e-12);
    EXPECT_NEAR(RoutePainter::routeWidth(3, false), 5.1, 1e-12);
    EXPECT_NEAR(RoutePainter::drawingWidth(false), 6.8, 1e-12);
    EXPECT_NEAR(RoutePainter::drawingWidth(true), 5.1, 1e-12);
    EXPECT_NEAR(RoutePainter::arrowLength(6.8), 30.6, 1e-12);
}

TEST(RoutePainter, SolidRouteInTheRemappedColourAndItsWidth)
{
    RoutePainter flag{.routes = {route({{50, 100}, {350, 100}})}};
    const QImage image = paint(flag);
    EXPECT_TRUE(render_test::sameColor(image.pixel(200, 100), kPlayBlue));
    EXPECT_NEAR(render_test::coveredRows(image, 200, 80, 120, kPlayBlue, kRouteBackground), 6.8, 0.25);
    RoutePainter tackle = flag;
    tackle.isTackle = true;
    EXPECT_NEAR(render_test::coveredRows(paint(tackle), 200, 80, 120, kPlayBlue, kRouteBackground), 5.1, 0.25);
}

TEST(RoutePainter, SingleAndEmptyRoutesDrawNothingEvenWhenSelected)
{
    RoutePainter painter{.routes = {route({{100, 100}}), route({})}, .selectedRouteId = u"r1"_s, .selectedSegmentIndex = 0};
    const QImage image = paint(painter);
    for (int y = 0; y < 200; y += 5) {
        for (int x = 0; x < 400; x += 5) {
            ASSERT_EQ(image.pixel(x, y), kRouteBackground) << x << "," << y;
        }
    }
}

TEST(RoutePainter, DashesRestartAtEveryPoint)
{
    // Two runs of 40 along y = 100: dashes at 0..12 and 28..40 of each.
    RoutePainter painter{.routes = {route({{100, 100}, {140, 100}, {180, 100}}, LineStyle::dashed)}};
    const QImage image = paint(painter);
    for (int x : {105, 134, 145, 174}) {
        EXPECT_TRUE(render_test::sameColor(image.pixel(x, 100), kPlayBlue)) << x;
    }
    for (int x : {120, 160}) {
        EXPECT_EQ(image.pixel(x, 100), kRouteBackground) << x;
    }
}

TEST(RoutePainter, SquigglesLeaveTheCentreLine)
{
    // One wave of 15 between x = 100 and 115: below the line first, then above.
    RoutePainter painter{.routes = {route({{100, 100}, {145, 100}}, LineStyle::squiggly)}};
    const QImage image = paint(painter);
    EXPECT_TRUE(render_test::sameColor(image.pixel(103, 104), kPlayBlue, 30));
    EXPECT_TRUE(render_test::sameColor(image.pixel(111, 96), kPlayBlue, 30));
}

TEST(RoutePainter, ArrowsAndBlocksAtTheEnd)
{
    // Arrow: the stroke stops 30.6 short of x = 300 and the head fills the rest; its base is
    // 2 * 1.75 * 6.8 = 23.8 wide.
    const QImage arrow = paint(RoutePainter{.routes = {route({{100, 100}, {300, 100}}, LineStyle::solid, LineTip::arrow)}});
    EXPECT_TRUE(render_test::sameColor(arrow.pixel(296, 100), kPlayBlue));
    EXPECT_TRUE(render_test::sameColor(arrow.pixel(275, 105), kPlayBlue, 30));
    EXPECT_EQ(arrow.pixel(305, 100), kRouteBackground);

    // Block: a bar 20 long across the end, 6.8 wide.
    const QImage block = paint(RoutePainter{.routes = {route({{100, 100}, {300, 100}}, LineStyle::solid, LineTip::block)}});
    EXPECT_TRUE(render_test::sameColor(block.pixel(300, 92), kPlayBlue));
    EXPECT_TRUE(render_test::sameColor(block.pixel(300, 108), kPlayBlue));
    EXPECT_EQ(block.pixel(300, 116), kRouteBackground);
}

TEST(RoutePainter, PerSegmentTipsColoursAndStylesWithFallbacks)
{
    PlayRoute r = route({{50, 100}, {150, 100}, {250, 100}, {350, 100}}, LineStyle::solid, LineTip::arrow);
    // The last entry none: no arrow at all, even though lineTip is an arrow; a block on segment 0.
    r.segmentTips = QList<std::optional<LineTip>>{LineTip::block, std::nullopt, std::nullopt};
    // Segment 1 red, segment 0 none (route colour); segment 2 beyond the list.
    r.segmentColors = QList<std::optional<QColor>>{std::nullopt, QColor::fromRgba(kRouteStockRed)};
    // Segment 0 dashed; the others beyond the list are solid.
    r.segmentStyles = QList<LineStyle>{LineStyle::dashed};
    const QImage image = paint(RoutePainter{.routes = {r}});

    EXPECT_TRUE(render_test::sameColor(image.pixel(55, 100), kPlayBlue));
    EXPECT_EQ(image.pixel(70, 100), kRouteBackground);  // a gap of the dashed segment 0
    EXPECT_TRUE(render_test::sameColor(image.pixel(150, 92), kPlayBlue));  // the block bar at its end
    EXPECT_TRUE(render_test::sameColor(image.pixel(200, 100), kPlayRed));
    EXPECT_TRUE(render_test::sameColor(image.pixel(300, 100), kPlayBlue));
    // No arrow: the stroke runs to the end and no head widens it.
    EXPECT_TRUE(render_test::sameColor(image.pixel(348, 100), kPlayBlue));
    EXPECT_EQ(image.pixel(330, 110), kRouteBackground);
}

TEST(RoutePainter, RouteWithoutSegmentTipsShowsItsTipOnTheLastSegmentOnly)
{
    const QImage image = paint(RoutePainter{.routes = {route({{50, 100}, {200, 100}, {350, 100}}, LineStyle::solid, LineTip::block)}});
    EXPECT_EQ(image.pixel(200, 110), kRouteBackground);
    EXPECT_TRUE(render_test::sameColor(image.pixel(350, 108), kPlayBlue));
}

TEST(RoutePainter, SelectionHighlightsAreWiderThanTheRoute)
{
    const PlayRoute r = route({{50, 100}, {200, 100}, {350, 100}});
    // Selected: a yellow highlight 6 + w wide under the route; a selected segment gets an orange
    // one 8 + w wide.
    const QImage selected = paint(RoutePainter{.routes = {r}, .selectedRouteId = u"r1"_s, .selectedSegmentIndex = 1});
    const QRgb yellowOverWhite = render_test::blend(kRouteBackground, 0xFFFFEB3B, 0.3);
    EXPECT_TRUE(render_test::sameColor(selected.pixel(100, 94), yellowOverWhite, 6)) << std::hex << selected.pixel(100, 94);
    const QRgb orangeOverYellow = render_test::blend(yellowOverWhite, 0xFFFF9800, 128.0 / 255);
    EXPECT_TRUE(render_test::sameColor(selected.pixel(300, 94), orangeOverYellow, 6)) << std::hex << selected.pixel(300, 94);
    // The segment stroke is 1 px wider and the highlight 6 px wider than the route (6.8).
    EXPECT_NEAR(render_test::coveredRows(selected, 100, 80, 120, kPlayBlue, yellowOverWhite), 7.8, 0.25);
    // The highlight's top edge lies (12.8 - 7.8) / 2 above the stroke's top edge at 96.1.
    EXPECT_NEAR(render_test::coveredRows(selected, 100, 80, 95, yellowOverWhite, kRouteBackground), 96 - (100 - 6.4), 0.25);

    // A multi-selected route gets the highlight but no segment highlight.
    const QImage multi = paint(RoutePainter{.routes = {r}, .selectedSegmentIndex = 1, .multiSelectedRouteIds = {u"r1"_s}});
    EXPECT_TRUE(render_test::sameColor(multi.pixel(300, 94), yellowOverWhite, 6));

    // A selected segment index beyond the segments highlights nothing.
    const QImage beyond = paint(RoutePainter{.routes = {r}, .selectedRouteId = u"r1"_s, .selectedSegmentIndex = 2});
    EXPECT_TRUE(render_test::sameColor(beyond.pixel(300, 94), yellowOverWhite, 6));
}

TEST(RoutePainter, RouteBeingDrawnHasNoEndMarkAndStraightModeShowsTheGuide)
{
    RoutePainter painter{.drawingPoints = QList<QPointF>{{0.25, 0.5}, {0.5, 0.5}},
                         .cursorPosition = QPointF(0.75, 0.25),
                         .selectedColor = QColor::fromRgba(kRouteStockRed),
                         .lineStyle = LineStyle::solid,
                         .drawMode = DrawMode::straight};
    const QImage image = paint(painter);
    // The drawn route in the remapped colour, to its end point (no arrow shortening).
    EXPECT_TRUE(render_test::sameColor(image.pixel(150, 100), kPlayRed));
    EXPECT_TRUE(render_test::sameColor(image.pixel(198, 100), kPlayRed));
    // The guide's ring at the cursor (300, 50) in the colour as chosen, not remapped.
    EXPECT_TRUE(render_test::sameColor(image.pixel(306, 50), kRouteStockRed, 40)) << std::hex << image.pixel(306, 50);
    EXPECT_TRUE(render_test::sameColor(image.pixel(300, 46), render_test::blend(kRouteBackground, kRouteStockRed, 0.4), 8));
    // The guide line from (200, 100) to the cursor at 0.3.
    EXPECT_TRUE(render_test::sameColor(image.pixel(250, 75), render_test::blend(kRouteBackground, kRouteStockRed, 0.3), 8));

    // Freehand mode draws no guide; one drawing point draws a guide but no route.
    painter.drawMode = DrawMode::freehand;
    EXPECT_EQ(paint(painter).pixel(300, 50), kRouteBackground);
    painter.drawMode = DrawMode::straight;
    painter.drawingPoints = QList<QPointF>{{0.25, 0.5}};
    const QImage single = paint(painter);
    EXPECT_EQ(single.pixel(150, 100), kRouteBackground);
    EXPECT_NE(single.pixel(300, 50), kRouteBackground);
}

TEST(RoutePainter, ShouldRepaintWhenAnyInputDiffers)
{
    const RoutePainter base{.routes = {route({{0, 0}, {10, 10}})}, .selectedColor = Qt::red};
    RoutePainter same = base;
    EXPECT_FALSE(same.shouldRepaint(base));

    RoutePainter other = base;
    other.routes = {route({{0, 0}, {10, 10}})};  // a fresh list, as every rebuild hands over
    EXPECT_TRUE(other.shouldRepaint(base));
    other = base;
    other.selectedSegmentIndex = 0;
    EXPECT_TRUE(other.shouldRepaint(base));
    other = base;
    other.cursorPosition = QPointF(0.5, 0.5);
    EXPECT_TRUE(other.shouldRepaint(base));
    other = base;
    other.isTackle = true;
    EXPECT_TRUE(other.shouldRepaint(base));
    other = base;
    other.selectedColor = Qt::blue;
    EXPECT_TRUE(other.shouldRepaint(base));
}

TEST(RoutePainter, RoutesReachingFarBeyondTheCanvasDrawOnlyTheirVisiblePart)
{
    // A damaged play may hold points far outside 0..1: painting stays quick and shows what lies on
    // the canvas, with the dashes and waves laid out from the route's own start.
    for (LineStyle style : {LineStyle::solid, LineStyle::dashed, LineStyle::squiggly}) {
        PlayRoute far = route({{100, 100}}, style);
        far.points.append(QPointF(1e9, 0.5));
        const QImage saved = paint(RoutePainter{.routes = {far}});
        const QImage drawing = paint(RoutePainter{.drawingPoints = QList<QPointF>{far.points}, .selectedColor = QColor::fromRgba(kStockBlue),
                                                  .lineStyle = style, .drawMode = DrawMode::straight});
        for (const QImage& image : {saved, drawing}) {
            if (style == LineStyle::dashed) {
                // Dashes of 12 with gaps of 16 from x = 100: x = 106 is inked, x = 120 is not, x = 134 is.
                EXPECT_TRUE(render_test::sameColor(image.pixel(106, 100), kPlayBlue, 10));
                EXPECT_TRUE(render_test::sameColor(image.pixel(120, 100), kRouteBackground, 3));
                EXPECT_TRUE(render_test::sameColor(image.pixel(134, 100), kPlayBlue, 10));
                EXPECT_TRUE(render_test::sameColor(image.pixel(398, 100), kPlayBlue, 10) || render_test::sameColor(image.pixel(398, 100), kRouteBackground, 3));
            } else {
                // The line, or waves of 15 crossing the centre line every 7.5 px, up to the right edge.
                for (int x : {130, 250, 392}) {
                    EXPECT_GT(render_test::coveredRows(image, x, 90, 110, kPlayBlue, kRouteBackground), 2.0) << x;
                }
            }
        }
    }
}

} // namespace
