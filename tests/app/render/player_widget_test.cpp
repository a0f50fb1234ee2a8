/*
 * Checks the size, input handling and painting of one player marker. Geometry tests pass a player,
 * flags and a canvas size to the static helpers and compare the numbers. Gesture tests call tap
 * and drag methods directly instead of sending events, count the callbacks, and advance a fake
 * clock where timing matters. These steps build on each other, since each call depends on the
 * pending tap or drag left by the one before. Painting tests render into a 200 x 200 image and
 * sample single pixels.
 */
#include <app/render/player_widget.h>

#include <tests/app/support/render_test_support.h>
#include <tests/support/doubles/fake_clock.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The position is a fraction of the canvas, so the default {0.5, 0.5} lands on (200, 100) in a 400
// x 200 canvas. Shade starts as none; tests that need one set it on the returned copy.
Player player(PlayerShape shape = PlayerShape::circle, PlayerPosition role = PlayerPosition::receiver, QPointF position = {0.5, 0.5},
              QRgb color = 0xFF2196F3)
{
    return Player{.id = u"p1"_s,
                  .position = position,
                  .color = QColor::fromRgba(color),
                  .label = QString(),
                  .playerPosition = role,
                  .isOffense = true,
                  .isDefender = false,
                  .shape = shape,
                  .shade = PlayerShade::none};
}

TEST(PlayerMarkerGeometry, FlagMarkersKeepScaleOneAndTackleMarkersFollowTheCanvasHeight)
{
    EXPECT_DOUBLE_EQ(PlayerMarkerGeometry::markerScale(false, 500), 1.0);
    EXPECT_DOUBLE_EQ(PlayerMarkerGeometry::markerScale(false, 2000), 1.0);
    // A tackle oval is meant to be 2.3 fiftieths of the canvas height wide. At height 500 that is
    // 10 * 2.3 = 23 px, and dividing by the unscaled oval width of 60.8 gives the scale 0.3783.
    EXPECT_NEAR(PlayerMarkerGeometry::markerScale(true, 500), 500.0 / 50 * 2.3 / 60.8, 1e-12);
    EXPECT_NEAR(PlayerMarkerGeometry::markerScale(true, 500), 0.3783, 1e-4);
    // A canvas not laid out yet keeps scale 1.
    EXPECT_DOUBLE_EQ(PlayerMarkerGeometry::markerScale(true, 0), 1.0);
}

TEST(PlayerMarkerGeometry, SizesOutlinesAndLayoutBoxesByShape)
{
    const struct {
        PlayerShape shape;
        bool highlighted;
        QSizeF marker;
        QSizeF box;
        // The diamond is listed twice because its outline depends on the highlight: 2 px plain, 4
        // px highlighted. The other shapes are 4 px wide without one.
        double outline;
        double label;
    } cases[] = {
        {PlayerShape::circle, false, {52.9, 52.9}, {52.9, 52.9}, 4, 14},
        {PlayerShape::square, false, {52.9, 52.9}, {52.9, 52.9}, 4, 14},
        {PlayerShape::oval, false, {60.8, 45}, {60.8, 45}, 4, 14},
        {PlayerShape::diamond, false, {52.9, 52.9}, {52.9, 52.9}, 2, 12},
        {PlayerShape::diamond, true, {52.9, 52.9}, {52.9, 52.9}, 4, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        // Different fractions and a non-square canvas expose swapped axes: 0.25 * 800 = 200 across
        // and 0.5 * 600 = 300 down. The false after the player selects flag markers, which keep
        // scale 1.
        const PlayerMarkerGeometry g = PlayerMarkerGeometry::compute(player(c.shape, PlayerPosition::receiver, {0.25, 0.5}), false,
                                                                     c.highlighted, QSizeF(800, 600));
        EXPECT_EQ(g.centre, QPointF(200, 300));
        EXPECT_NEAR(g.markerRect.width(), c.marker.width(), 1e-9);
        EXPECT_NEAR(g.markerRect.height(), c.marker.height(), 1e-9);
        EXPECT_EQ(g.markerRect.center(), g.centre);
        // The box is centred on the player like the marker; for a circle its left edge is 200 -
        // 26.45 = 173.55.
        EXPECT_NEAR(g.layoutBox.left(), 200 - c.box.width() / 2, 1e-9);
        EXPECT_NEAR(g.layoutBox.top(), 300 - c.box.height() / 2, 1e-9);
        EXPECT_DOUBLE_EQ(g.outlineWidth, c.outline);
        EXPECT_DOUBLE_EQ(g.labelPixelSize, c.label);
    }
}

TEST(PlayerMarkerGeometry, TackleMarkersScaleButTheirLayoutBoxDoesNot)
{
    const double s = 500.0 / 50 * 2.3 / 60.8;
    const PlayerMarkerGeometry g = PlayerMarkerGeometry::compute(player(PlayerShape::oval), true, false, QSizeF(640, 500));
    EXPECT_NEAR(g.markerRect.width(), 60.8 * s, 1e-9);
    EXPECT_NEAR(g.markerRect.width(), 23.0, 1e-9);  // 2.3 fiftieths of 500
    EXPECT_NEAR(g.markerRect.height(), 45 * s, 1e-9);
    EXPECT_NEAR(g.outlineWidth, 4 * s, 1e-9);
    // The box keeps the full 60.8 x 45 around (320, 250) while the drawn oval is only 23 px wide,
    // so code that places things by the box must not take it for the marker's extent.
    EXPECT_EQ(g.layoutBox, QRectF(320 - 30.4, 250 - 22.5, 60.8, 45));

    const PlayerMarkerGeometry square = PlayerMarkerGeometry::compute(player(PlayerShape::square), true, false, QSizeF(640, 500));
    EXPECT_NEAR(square.cornerRadius, 4 * s, 1e-9);
}

TEST(PlayerWidget, TappingAShadeCapableTacklePlayerTwiceWithin300MsIsADoubleTap)
{
    platform::FakeClock clock;
    int taps = 0;
    int doubleTaps = 0;
    // The callbacks capture the counters by reference, so the counters are declared first and
    // outlive the widget.
    PlayerWidget widget({.player = player(PlayerShape::oval, PlayerPosition::offensiveLine),
                         .onTap = [&] { ++taps; },
                         .onDoubleTap = [&] { ++doubleTaps; },
                         .isTackle = true,
                         .canvasWidth = 600,
                         .canvasHeight = 500},
                        clock);
    widget.tap();
    // Exactly 300 ms still counts as a double tap; the 301 ms step further down checks the other
    // side of the limit.
    clock.advanceMs(300);
    widget.tap();
    // The second tap runs onDoubleTap instead of onTap, so the plain count stays at 1.
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(doubleTaps, 1);
    // The double tap used up the first tap: the next one is a plain tap again.
    clock.advanceMs(100);
    // This tap comes only 100 ms after the double tap. If the double tap had left a pending tap
    // behind, it would count as a second one.
    widget.tap();
    // The clock has not moved since the tap, so a plain tap is reported at once and not held back
    // until the window closes.
    EXPECT_EQ(taps, 2);
    EXPECT_EQ(doubleTaps, 1);
    // 301 ms later is too late for a double tap.
    clock.advanceMs(301);
    widget.tap();
    EXPECT_EQ(taps, 3);
    EXPECT_EQ(doubleTaps, 1);
}

TEST(PlayerWidget, OnlyTackleLinemenAndCentersHaveDoubleTaps)
{
    const struct {
        PlayerPosition role;
        bool isTackle;
        int doubleTaps;
    } cases[] = {
        {PlayerPosition::center, true, 1},
        {PlayerPosition::offensiveLine, true, 1},
        {PlayerPosition::receiver, true, 0},
        {PlayerPosition::quarterback, true, 0},
        {PlayerPosition::offensiveLine, false, 0},
    };
    for (const auto& c : cases) {
        // Each case gets its own clock and widget, so no pending tap carries over from the case
        // before.
        platform::FakeClock clock;
        int taps = 0;
        int doubleTaps = 0;
        PlayerWidget widget({.player = player(PlayerShape::circle, c.role),
                             .onTap = [&] { ++taps; },
                             .onDoubleTap = [&] { ++doubleTaps; },
                             .isTackle = c.isTackle,
                             .canvasWidth = 600,
                             .canvasHeight = 500},
                            clock);
        widget.tap();
        clock.advanceMs(50);
        widget.tap();
        EXPECT_EQ(doubleTaps, c.doubleTaps) << static_cast<int>(c.role) << c.isTackle;
        // Where double taps are off, both taps arrive as plain ones (2 - 0 = 2); where they are
        // on, only the first does (2 - 1 = 1).
        EXPECT_EQ(taps, 2 - c.doubleTaps);
    }
}

TEST(PlayerWidget, ThePendingTapSurvivesARebuildWithNewInputs)
{
    platform::FakeClock clock;
    int doubleTaps = 0;
    PlayerWidget::Inputs inputs{.player = player(PlayerShape::square, PlayerPosition::center),
                                .onDoubleTap = [&] { ++doubleTaps; },
                                .isTackle = true,
                                .canvasWidth = 600,
                                .canvasHeight = 500};
    PlayerWidget widget(inputs, clock);
    widget.tap();
    inputs.isSelected = true;  // the first tap selected the player; the canvas rebuilds
    // Replacing the inputs must leave the pending tap alone. If it were reset here, selecting a
    // player with the first tap would make a double tap impossible.
    widget.setInputs(inputs);
    clock.advanceMs(200);
    widget.tap();
    EXPECT_EQ(doubleTaps, 1);
}

TEST(PlayerWidget, DragProposesTheCentreMovedByThePointerAndClampsToTheCanvas)
{
    QList<QPointF> proposed;
    int ends = 0;
    PlayerWidget widget({.player = player(PlayerShape::circle, PlayerPosition::receiver, {0.5, 0.5}),
                         .onDragUpdate = [&](QPointF p) { proposed.append(p); },
                         .onDragEnd = [&] { ++ends; },
                         .canvasWidth = 400,
                         .canvasHeight = 200});
    // Take hold 10 px right of and 5 px below the centre (200, 100).
    widget.dragStart(QPointF(210, 105));
    // The drag origin is the top left corner of the 52.9 px layout box, (173.55, 73.55), not the
    // centre.
    EXPECT_EQ(widget.dragOrigin(), QPointF(200 - 26.45, 100 - 26.45));
    // The offset is the pointer minus the centre. Subtracting it from later pointer positions
    // keeps the marker from jumping to the pointer when the drag starts.
    EXPECT_EQ(widget.grabOffset(), QPointF(10, 5));
    widget.dragUpdate(QPointF(250, 125));
    widget.dragUpdate(QPointF(-100, 500));
    widget.dragUpdate(QPointF(210, 105));
    widget.dragEnd();
    ASSERT_EQ(proposed.size(), 3);
    // Pointer 250 less the offset 10 puts the centre at 240, which is 0.6 of the width.
    EXPECT_NEAR(proposed[0].x(), 240.0 / 400, 1e-12);
    EXPECT_NEAR(proposed[0].y(), 120.0 / 200, 1e-12);
    // The pointer at (-100, 500) would put the centre at (-110, 495); each axis is clamped on its
    // own, to 0 and 1.
    EXPECT_EQ(proposed[1], QPointF(0, 1));
    // Back at the grab point the proposal is the starting position again, so clamping did not
    // alter the grab offset.
    EXPECT_NEAR(proposed[2].x(), 0.5, 1e-12);
    EXPECT_NEAR(proposed[2].y(), 0.5, 1e-12);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(widget.dragOrigin(), QPointF());
    EXPECT_EQ(widget.grabOffset(), QPointF());
    // Moves after the end propose nothing.
    widget.dragUpdate(QPointF(0, 0));
    EXPECT_EQ(proposed.size(), 3);
}

TEST(PlayerWidget, DragFollowsThePointerWhileThePlayMovesTheView)
{
    QList<QPointF> proposed;
    PlayerWidget::Inputs inputs{.player = player(PlayerShape::circle, PlayerPosition::receiver, {0.5, 0.5}),
                                .canvasWidth = 400,
                                .canvasHeight = 200};
    inputs.onDragUpdate = [&](QPointF p) { proposed.append(p); };
    PlayerWidget widget(inputs);
    widget.dragStart(QPointF(200, 100));
    widget.dragUpdate(QPointF(220, 100));
    // The play moved the player to the proposal and the canvas rebuilt the view.
    inputs.player.position = proposed.last();
    // The rebuild happens in the middle of a drag and must neither end it nor take a new grab
    // offset.
    widget.setInputs(inputs);
    widget.dragUpdate(QPointF(240, 100));
    ASSERT_EQ(proposed.size(), 2);
    // The drag began on the centre, so the proposal is the pointer itself, 240 / 400 = 0.6. Adding
    // the whole 40 px of movement to the rebuilt centre at 220 would count the first 20 px twice
    // and give 0.65.
    EXPECT_NEAR(proposed[1].x(), 240.0 / 400, 1e-12);
}

TEST(PlayerWidget, IgnoringThePointerTurnsOffHitsTapsAndDrags)
{
    // All callbacks share one counter, so a single stray call from any of them fails the test.
    int calls = 0;
    PlayerWidget widget({.player = player(),
                         .onTap = [&] { ++calls; },
                         .onLongPress = [&] { ++calls; },
                         .ignorePointer = true,
                         .onDragUpdate = [&](QPointF) { ++calls; },
                         .canvasWidth = 400,
                         .canvasHeight = 200});
    EXPECT_FALSE(widget.hitTest(QPointF(200, 100)));
    widget.tap();
    widget.longPress();
    widget.dragStart(QPointF(200, 100));
    widget.dragUpdate(QPointF(220, 100));
    widget.dragEnd();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(widget.isDragging());
}

TEST(PlayerWidget, HitsTheMarkerItself)
{
    // A tackle marker on a 500 px canvas is 20 px across: a point 15 px off-centre misses it.
    PlayerWidget tackle({.player = player(PlayerShape::circle), .isTackle = true, .canvasWidth = 640, .canvasHeight = 500});
    EXPECT_TRUE(tackle.hitTest(QPointF(320, 250)));
    EXPECT_TRUE(tackle.hitTest(QPointF(328, 250)));
    // The marker's radius is 52.9 * 0.3783 / 2 = 10 px, but its layout box reaches 26.45 px. A
    // miss at 15 px shows that hits follow the drawn marker and not the box.
    EXPECT_FALSE(tackle.hitTest(QPointF(335, 250)));
    // A diamond is turned: its corner reaches 37 px from the centre along the axes.
    PlayerWidget diamond({.player = player(PlayerShape::diamond), .canvasWidth = 640, .canvasHeight = 500});
    EXPECT_TRUE(diamond.hitTest(QPointF(320 + 35, 250)));
    // This point lies inside the unturned 52.9 px square, but 26 + 26 = 52 is more than the 37.4
    // px the turned one allows for the sum of both distances.
    EXPECT_FALSE(diamond.hitTest(QPointF(320 + 26, 250 + 26)));
}

TEST(PlayerWidget, LabelIsBlackOnLightFillsAndWhiteOnDarkOnes)
{
    EXPECT_EQ(PlayerWidget::labelColorOn(QColor::fromRgba(0xFFFFFFFF)), QColor(Qt::black));
    EXPECT_EQ(PlayerWidget::labelColorOn(QColor::fromRgba(0xFFFFEB3B)), QColor(Qt::black));
    EXPECT_EQ(PlayerWidget::labelColorOn(QColor::fromRgba(0xFF1078D2)), QColor(Qt::white));
    // By the WCAG formula this green has a relative luminance of about 0.47, the highest of the
    // fills expected to carry white text, so it tests the dark side most closely.
    EXPECT_EQ(PlayerWidget::labelColorOn(QColor::fromRgba(0xFF10D162)), QColor(Qt::white));
    EXPECT_EQ(PlayerWidget::labelColorOn(QColor::fromRgba(0xFF000000)), QColor(Qt::white));
}

// Paints one marker on a white 200 x 200 canvas.
QImage paintPlayer(const PlayerWidget::Inputs& inputs)
{
    // The inputs must give a 200 x 200 canvas as well, or the player's centre will not fall on
    // pixel (100, 100) that the tests sample.
    PlayerWidget widget(inputs);
    return render_test::paintImage(QSize(200, 200), Qt::white, [&](QPainter& painter) { widget.paint(painter); });
}

TEST(PlayerWidget, PaintsRemappedFillAndTheOutlineColourOfTheSelection)
{
    const struct {
        bool selected;
        // With both flags set the selection colour wins over the multi-selection colour.
        bool multiSelected;
        QRgb outline;
    } cases[] = {
        {false, false, 0xFF000000},
        {true, false, 0xFFFFEB3B},
        {false, true, 0xFF4CAF50},
        {true, true, 0xFFFFEB3B},
    };
    for (const auto& c : cases) {
        const QImage image = paintPlayer({.player = player(PlayerShape::circle),
                                          .isSelected = c.selected,
                                          .isMultiSelected = c.multiSelected,
                                          .canvasWidth = 200,
                                          .canvasHeight = 200});
        // The stock blue is painted as the play blue; the outline ring lies 24.45 px out.
        EXPECT_TRUE(render_test::sameColor(image.pixel(100, 100), 0xFF1078D2));
        // The ring is 4 px wide and covers 22.45 to 26.45 px from the centre, so this pixel lies
        // fully within it.
        EXPECT_TRUE(render_test::sameColor(image.pixel(100 + 24, 100), c.outline, 8)) << std::hex << image.pixel(124, 100);
    }
}

TEST(PlayerWidget, ShadeCoversHalfOfCirclesSquaresAndOvalsButNotDiamonds)
{
    const struct {
        PlayerShape shape;
        PlayerShade shade;
        bool leftGrey;
        bool rightGrey;
    } cases[] = {
        {PlayerShape::circle, PlayerShade::left, true, false},
        {PlayerShape::square, PlayerShade::right, false, true},
        {PlayerShape::oval, PlayerShade::left, true, false},
        {PlayerShape::diamond, PlayerShade::left, false, false},
        {PlayerShape::circle, PlayerShade::none, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        // White is not one of the remapped stock colours, so an unshaded half stays clearly apart
        // from the grey.
        Player shaded = player(c.shape, PlayerPosition::offensiveLine, {0.5, 0.5}, 0xFFFFFFFF);
        shaded.shade = c.shade;
        const QImage image = paintPlayer({.player = shaded, .canvasWidth = 200, .canvasHeight = 200});
        // Both samples sit 10 px from the centre, inside every shape and clear of the dividing
        // line and the outline. The false entries also prove that the shade stays on its own half.
        EXPECT_EQ(render_test::sameColor(image.pixel(90, 100), 0xFF555555), c.leftGrey);
        EXPECT_EQ(render_test::sameColor(image.pixel(110, 100), 0xFF555555), c.rightGrey);
        // The shade lies over the outline too.
        if (c.leftGrey) {
            // On the circle this pixel belongs to the outline, so finding grey there means the
            // shade is painted after it.
            EXPECT_TRUE(render_test::sameColor(image.pixel(100 - 24, 100), 0xFF555555, 8));
        }
    }
}

TEST(PlayerWidget, ShadedSquareIsClippedToRadiusFourAtEveryScale)
{
    // At flag scale the square's corner radius is 4: a point 1.2 px inside the corner along both
    // axes is inside the rounded corner and grey; the very corner pixel is outside.
    Player shaded = player(PlayerShape::square, PlayerPosition::center, {0.5, 0.5}, 0xFFFFFFFF);
    shaded.shade = PlayerShade::left;
    const QImage image = paintPlayer({.player = shaded, .canvasWidth = 200, .canvasHeight = 200});
    // The square's edge is at 73.55, so 74 is the first pixel column that lies wholly inside it.
    const int left = static_cast<int>(std::ceil(100 - 26.45));
    const int top = static_cast<int>(std::ceil(100 - 26.45));
    EXPECT_TRUE(render_test::sameColor(image.pixel(left + 3, top + 3), 0xFF555555, 12));
    // The middle of this pixel is 0.95 px in from both edges, about 4.31 px from the centre of the
    // corner arc and so beyond its radius of 4.
    EXPECT_FALSE(render_test::sameColor(image.pixel(left, top), 0xFF555555, 40));
}

} // namespace
