// The canvas' decisions driven without a window: pointer gestures in canvas pixels on a 1000 x 800
// canvas (a normalised point (x, y) lies at (1000 x, 800 y)), checked through the playbook store.

#include <app/widgets/canvas/play_canvas_controller.h>

#include <tests/app/widgets/canvas/canvas_test_fixture.h>
#include <tests/support/doubles/manual_timer_source.h>

#include <QLineF>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;
using canvas_test::label;
using canvas_test::player;
using canvas_test::route;
using canvas_test::shape;

namespace {

constexpr int kControllerLongPressMs = 500;
constexpr QSizeF kCanvas(1000, 800);

QPointF px(QPointF normalised)
{
    return {normalised.x() * kCanvas.width(), normalised.y() * kCanvas.height()};
}

class PlayCanvasControllerTest : public canvas_test::StoreFixture {
protected:
    PlayCanvasControllerTest()
    {
        auto timer = std::make_unique<ManualTimerSource>();
        longPressTimer = timer.get();
        controller = std::make_unique<PlayCanvasController>(provider, clock, std::move(timer), kControllerLongPressMs);
        controller->setCanvasSize(kCanvas);
        controller->setTextRequestHandler([this](QPointF p) {
            textRequests.append(p);
            toolWhenAsked = provider.currentTool();
        });
        QObject::connect(&provider, &PlayProvider::changed, [this] { controller->invalidate(); });
    }

    // A sample play: players p1 (200, 400) and p2 (700, 400), a two-segment route r1 from p1 up and
    // right, a label and a shape far from everything.
    static Play sample(PlayType type = PlayType::play)
    {
        Play play = canvas_test::play(type);
        play.players = {player(u"p1"_s, {0.2, 0.5}), player(u"p2"_s, {0.7, 0.5})};
        play.routes = {route(u"r1"_s, {{0.2, 0.5}, {0.2, 0.25}, {0.4, 0.25}}, u"p1"_s)};
        play.textLabels = {label(u"t1"_s, {0.05, 0.9})};
        play.defenseShapes = {shape(u"d1"_s, {0.9, 0.1})};
        return play;
    }

    void click(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        controller->pointerPress(at, Qt::LeftButton, modifiers);
        controller->pointerRelease(at, Qt::LeftButton, modifiers);
    }

    // A drag through the pixel points: press at the first, move through the rest, release at the
    // last.
    void drag(const QList<QPointF>& path)
    {
        controller->pointerPress(path.constFirst(), Qt::LeftButton, Qt::NoModifier);
        for (qsizetype i = 1; i < path.size(); ++i) {
            controller->pointerMove(path.at(i), Qt::LeftButton);
        }
        controller->pointerRelease(path.constLast(), Qt::LeftButton, Qt::NoModifier);
    }

    std::unique_ptr<PlayCanvasController> controller;
    ManualTimerSource* longPressTimer = nullptr;
    QList<QPointF> textRequests;
    EditorTool toolWhenAsked = EditorTool::select;
};

// ---- Taps ----

TEST_F(PlayCanvasControllerTest, WithNoPlayOpenNothingReacts)
{
    drag({{100, 100}, {300, 300}});
    click({100, 100});
    controller->pointerPress({100, 100}, Qt::RightButton, Qt::NoModifier);
    EXPECT_FALSE(provider.isBoxSelecting());
    EXPECT_FALSE(provider.boxSelectionStart().has_value());
    EXPECT_FALSE(controller->lastTapDownPosition().has_value());
    EXPECT_FALSE(controller->isGestureActive());
}

TEST_F(PlayCanvasControllerTest, ASelectTapOnEmptyFieldClearsBothSelections)
{
    open(sample());
    provider.selectPlayer(u"p2"_s);
    provider.togglePlayerSelection(u"p1"_s);
    provider.toggleTextSelection(u"t1"_s);
    click({500, 700});
    EXPECT_FALSE(provider.selectedPlayerId().has_value());
    EXPECT_FALSE(provider.hasMultiSelection());
    EXPECT_TRUE(provider.multiSelectedPlayerIds().isEmpty());
}

TEST_F(PlayCanvasControllerTest, TwoSmallPlayersWithinReachOfATapSelectTheFirstInTheList)
{
    // Tackle markers on an 800 px canvas are 32 px wide: a tap 20 px from both centres misses both
    // views and the canvas picks the first player within 25 px.
    Play play = sample();
    play.isTackle = true;
    play.players = {player(u"first"_s, {0.50, 0.5}), player(u"second"_s, {0.54, 0.5})};
    openTackle(play);
    click({520, 400});
    EXPECT_EQ(provider.selectedPlayerId(), u"first"_s);
}

TEST_F(PlayCanvasControllerTest, ATapNearASegmentSelectsTheSegmentAndNearALonePointTheRoute)
{
    Play play = sample();
    play.routes.append(route(u"dot"_s, {{0.6, 0.8}}));
    open(play);
    // 18 px right of r1's first segment (x = 200, y 200..400).
    click({218, 300});
    EXPECT_EQ(provider.selectedRouteId(), u"r1"_s);
    EXPECT_EQ(provider.selectedSegmentIndex(), 0);
    EXPECT_EQ(provider.clickPosition(), QPointF(0.218, 0.375));
    // 14 px from the single point of a one-point route.
    click({614, 640});
    EXPECT_EQ(provider.selectedRouteId(), u"dot"_s);
    EXPECT_FALSE(provider.selectedSegmentIndex().has_value());
    EXPECT_EQ(provider.clickPosition(), QPointF(0.614, 0.8));
}

TEST_F(PlayCanvasControllerTest, EachToolDispatchesTheTapItsWay)
{
    open(sample());
    provider.setTool(EditorTool::addPlayer);
    click({500, 700});
    click({550, 700});
    ASSERT_EQ(current().players.size(), 4);
    EXPECT_EQ(current().players.at(2).position, QPointF(0.5, 0.875));
    EXPECT_EQ(provider.currentTool(), EditorTool::addPlayer);

    provider.setTool(EditorTool::addDefense);
    click({100, 100});
    ASSERT_EQ(current().defenseShapes.size(), 2);
    EXPECT_EQ(current().defenseShapes.at(1).position, QPointF(0.1, 0.125));
    EXPECT_EQ(provider.currentTool(), EditorTool::select);

    provider.setTool(EditorTool::eraser);
    click({300, 212});  // 12 px below r1's second segment
    EXPECT_TRUE(current().routes.isEmpty());
    EXPECT_EQ(provider.currentTool(), EditorTool::eraser);
}

TEST_F(PlayCanvasControllerTest, AddTextAsksForTheTextAndIsBackToSelectWhileTheDialogIsOpen)
{
    open(sample());
    provider.setTool(EditorTool::addText);
    click({400, 600});
    ASSERT_EQ(textRequests, (QList<QPointF>{QPointF(0.4, 0.75)}));
    // The dialog is asked for first, then the tool returns to select without waiting for it.
    EXPECT_EQ(toolWhenAsked, EditorTool::addText);
    EXPECT_EQ(provider.currentTool(), EditorTool::select);
    EXPECT_EQ(current().textLabels.size(), 1);
}

TEST_F(PlayCanvasControllerTest, AFormationKeepsRoutesAndShapesOutOfTheCanvasReach)
{
    open(sample(PlayType::formation));
    // A drag with drawRoute starts no stroke.
    provider.setTool(EditorTool::drawRoute);
    drag({{500, 600}, {500, 500}, {500, 400}});
    EXPECT_FALSE(provider.isDrawing());
    EXPECT_EQ(current().routes.size(), 1);
    // addDefense places nothing and keeps the tool.
    provider.setTool(EditorTool::addDefense);
    click({500, 600});
    EXPECT_EQ(current().defenseShapes.size(), 1);
    EXPECT_EQ(provider.currentTool(), EditorTool::addDefense);
    // A right click on a segment does nothing.
    controller->pointerPress({200, 300}, Qt::RightButton, Qt::NoModifier);
    EXPECT_FALSE(provider.selectedRouteId().has_value());
    // A shape 19 px off its centre (outside its 36 px box) is not picked or erased by the canvas.
    provider.setTool(EditorTool::select);
    click({919, 80});
    EXPECT_FALSE(provider.selectedDefenseId().has_value());
    provider.setTool(EditorTool::eraser);
    click({919, 80});
    EXPECT_EQ(current().defenseShapes.size(), 1);
    // The same tap outside a formation picks the shape.
    open(sample());
    provider.setTool(EditorTool::select);
    click({919, 80});
    EXPECT_EQ(provider.selectedDefenseId(), u"d1"_s);
}

// ---- Double taps and right clicks ----

TEST_F(PlayCanvasControllerTest, TwoDrawRouteTapsOnASegmentWithin300MsAndUnder30PxSelectIt)
{
    const struct {
        qint64 gapMs;
        double apartPx;
        bool selects;
    } cases[] = {{300, 29, true}, {301, 29, false}, {300, 30, false}, {0, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gapMs << " ms, " << c.apartPx << " px");
        open(sample());
        provider.setTool(EditorTool::drawRoute);
        // Both taps within 20 px of r1's second segment (y = 200, x 200..400).
        click({250, 205});
        clock.advanceMs(c.gapMs);
        click({250 + c.apartPx, 205});
        if (c.selects) {
            EXPECT_EQ(provider.selectedRouteId(), u"r1"_s);
            EXPECT_EQ(provider.selectedSegmentIndex(), 1);
            EXPECT_EQ(provider.currentTool(), EditorTool::select);
            EXPECT_FALSE(controller->lastTapTime().has_value());
        } else {
            EXPECT_FALSE(provider.selectedRouteId().has_value());
            EXPECT_EQ(provider.currentTool(), EditorTool::drawRoute);
        }
        clock.advanceMs(1000);
    }
}

TEST_F(PlayCanvasControllerTest, ATripleTapSelectsOnceAndStartsAFreshDoubleTap)
{
    open(sample());
    provider.setTool(EditorTool::drawRoute);
    click({250, 205});
    click({250, 205});
    provider.setTool(EditorTool::drawRoute);
    click({250, 205});
    // The third tap is a first tap again.
    EXPECT_EQ(provider.currentTool(), EditorTool::drawRoute);
    EXPECT_TRUE(controller->lastTapTime().has_value());
}

TEST_F(PlayCanvasControllerTest, ARightClickSelectsASegmentWithAnyToolAndSwitchesToSelect)
{
    for (const EditorTool tool : {EditorTool::select, EditorTool::addPlayer, EditorTool::drawRoute, EditorTool::addText,
                                  EditorTool::addDefense, EditorTool::eraser}) {
        SCOPED_TRACE(static_cast<int>(tool));
        open(sample());
        provider.setTool(tool);
        // 15 px (0.015 of the width) right of r1's first segment.
        controller->pointerPress({215, 300}, Qt::RightButton, Qt::NoModifier);
        EXPECT_EQ(provider.selectedRouteId(), u"r1"_s);
        EXPECT_EQ(provider.selectedSegmentIndex(), 0);
        EXPECT_EQ(provider.currentTool(), EditorTool::select);
        EXPECT_EQ(current().players.size(), 2);
    }
}

// ---- Strokes ----

TEST_F(PlayCanvasControllerTest, AStraightDragOf003AddsNoCornerButTheReleaseMakesATwoPointRoute)
{
    open(sample());
    provider.setSelectedDrawMode(DrawMode::straight);
    provider.setTool(EditorTool::drawRoute);
    controller->pointerPress(px({0.5, 0.8}), Qt::LeftButton, Qt::NoModifier);
    controller->pointerMove(px({0.53, 0.8}), Qt::LeftButton);
    EXPECT_EQ(provider.drawingPoints(), (QList<QPointF>{{0.5, 0.8}}));
    EXPECT_EQ(provider.cursorPosition(), QPointF(0.53, 0.8));
    controller->pointerRelease(px({0.53, 0.8}), Qt::LeftButton, Qt::NoModifier);
    ASSERT_EQ(current().routes.size(), 2);
    EXPECT_EQ(current().routes.at(1).points, (QList<QPointF>{{0.5, 0.8}, {0.53, 0.8}}));
    EXPECT_FALSE(provider.cursorPosition().has_value());
    EXPECT_FALSE(provider.isDrawing());
}

TEST_F(PlayCanvasControllerTest, AStraightStrokeSnapsToTheAxesAndAddsACornerEvery004)
{
    open(sample());
    provider.setSelectedDrawMode(DrawMode::straight);
    provider.setTool(EditorTool::drawRoute);
    // Right along a line 5 degrees off horizontal (snapped), then up along one 85 degrees (snapped).
    const QPointF start(0.5, 0.9);
    const double slope = std::tan(5.0 * std::numbers::pi / 180.0);
    controller->pointerPress(px(start), Qt::LeftButton, Qt::NoModifier);
    controller->pointerMove(px(start + QPointF(0.02, -0.02 * slope)), Qt::LeftButton);
    controller->pointerMove(px(start + QPointF(0.05, -0.05 * slope)), Qt::LeftButton);
    EXPECT_EQ(provider.drawingPoints().size(), 2);
    EXPECT_DOUBLE_EQ(provider.drawingPoints().at(1).y(), 0.9);
    const QPointF corner = provider.drawingPoints().at(1);
    controller->pointerMove(px(corner + QPointF(0.1 / std::tan(85.0 * std::numbers::pi / 180.0), -0.1)), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(provider.drawingPoints().constLast().x(), corner.x());
    controller->pointerRelease(px({0.6, 0.8}), Qt::LeftButton, Qt::NoModifier);
    ASSERT_EQ(current().routes.size(), 2);
    const QList<QPointF> points = current().routes.at(1).points;
    ASSERT_EQ(points.size(), 3);
    EXPECT_DOUBLE_EQ(points.at(1).y(), points.at(0).y());
    EXPECT_DOUBLE_EQ(points.at(2).x(), points.at(1).x());
}

TEST_F(PlayCanvasControllerTest, AStrokeStartingWithin01OfAPlayerIsAttachedToIt)
{
    const struct {
        double startX;
        QString playerId;
    } cases[] = {{0.799, u"p2"_s}, {0.8, QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startX);
        open(sample());
        provider.setTool(EditorTool::drawRoute);
        // p2 is at (0.7, 0.5); the stroke starts 0.099 or 0.1 to its right and runs down.
        const QPointF start(c.startX, 0.5);
        drag({px(start), px(start + QPointF(0.0, 0.05)), px(start + QPointF(0.05, 0.1))});
        ASSERT_EQ(current().routes.size(), 2);
        EXPECT_EQ(current().routes.at(1).playerId, c.playerId);
    }
}

TEST_F(PlayCanvasControllerTest, AStrokeStartsOnAPlayerInRouteDrawingMode)
{
    open(sample());
    provider.setTool(EditorTool::drawRoute);
    // Pressing on p1's marker starts a stroke instead of dragging the player.
    drag({px({0.2, 0.5}), px({0.25, 0.45}), px({0.3, 0.35})});
    EXPECT_EQ(current().players.at(0).position, QPointF(0.2, 0.5));
    ASSERT_EQ(current().routes.size(), 2);
    EXPECT_EQ(current().routes.at(1).playerId, u"p1"_s);
}

TEST_F(PlayCanvasControllerTest, AStrokeNeverStaysHalfOpen)
{
    // Released outside the canvas: confirmed, with the points clamped to the surface.
    open(sample());
    provider.setTool(EditorTool::drawRoute);
    drag({{500, 700}, {700, 760}, {1200, 900}});
    ASSERT_EQ(current().routes.size(), 2);
    EXPECT_EQ(current().routes.at(1).points.constLast(), QPointF(1.0, 1.0));
    EXPECT_FALSE(provider.isDrawing());

    // The pointer lost mid-stroke (window or focus gone): confirmed like a release.
    controller->pointerPress({500, 700}, Qt::LeftButton, Qt::NoModifier);
    controller->pointerMove({600, 700}, Qt::LeftButton);
    controller->pointerMove({700, 650}, Qt::LeftButton);
    controller->pointerCancel();
    EXPECT_EQ(current().routes.size(), 3);
    EXPECT_FALSE(provider.isDrawing());
    EXPECT_FALSE(controller->isGestureActive());

    // A tool change mid-stroke cancels it; the rest of the drag starts nothing.
    provider.setSelectedDrawMode(DrawMode::straight);
    controller->pointerPress({500, 700}, Qt::LeftButton, Qt::NoModifier);
    controller->pointerMove({600, 700}, Qt::LeftButton);
    ASSERT_TRUE(provider.isDrawing());
    provider.setTool(EditorTool::select);
    controller->pointerMove({700, 700}, Qt::LeftButton);
    controller->pointerRelease({700, 700}, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(current().routes.size(), 3);
    EXPECT_FALSE(provider.isDrawing());
    EXPECT_FALSE(provider.isBoxSelecting());
    EXPECT_FALSE(provider.cursorPosition().has_value());

    // Another play opened mid-stroke: nothing is added to either play.
    provider.setTool(EditorTool::drawRoute);
    controller->pointerPress({500, 700}, Qt::LeftButton, Qt::NoModifier);
    controller->pointerMove({600, 700}, Qt::LeftButton);
    open(sample());
    controller->pointerMove({700, 700}, Qt::LeftButton);
    controller->pointerRelease({700, 700}, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(current().routes.size(), 1);
    EXPECT_FALSE(provider.isDrawing());
    EXPECT_FALSE(provider.cursorPosition().has_value());
}

TEST_F(PlayCanvasControllerTest, HoverReportsThePreviewPointOnlyWhileAStrokeIsInProgress)
{
    open(sample());
    provider.setTool(EditorTool::drawRoute);
    controller->pointerMove({500, 400}, Qt::NoButton);
    EXPECT_FALSE(provider.previewPoint().has_value());
    provider.startDrawing({0.1, 0.1});
    controller->pointerMove({1500, 400}, Qt::NoButton);
    EXPECT_EQ(provider.previewPoint(), QPointF(1.0, 0.5));
}

// ---- Selection rectangle and element views ----

TEST_F(PlayCanvasControllerTest, ASelectDragOnTheFieldDrawsARectangleThatSelects)
{
    open(sample());
    provider.selectPlayer(u"p2"_s);
    controller->pointerPress({100, 100}, Qt::LeftButton, Qt::NoModifier);
    controller->pointerMove({300, 300}, Qt::LeftButton);
    EXPECT_FALSE(provider.selectedPlayerId().has_value());
    EXPECT_TRUE(provider.isBoxSelecting());
    EXPECT_EQ(provider.boxSelectionStart(), QPointF(0.1, 0.125));
    controller->pointerMove({450, 450}, Qt::LeftButton);
    EXPECT_EQ(provider.boxSelectionEnd(), QPointF(0.45, 0.5625));
    controller->pointerRelease({450, 450}, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(provider.isBoxSelecting());
    EXPECT_EQ(provider.multiSelectedPlayerIds(), QStringList{u"p1"_s});
    EXPECT_EQ(provider.multiSelectedRouteIds(), QStringList{u"r1"_s});
}

TEST_F(PlayCanvasControllerTest, ElementTapsGoToTheViewsFirst)
{
    open(sample());
    // A tap on p2's marker, off its centre: the view's tap selects it.
    click({715, 410});
    EXPECT_EQ(provider.selectedPlayerId(), u"p2"_s);
    // Shift with the select tool toggles the multi-selection instead.
    click({715, 410}, Qt::ShiftModifier);
    click({200, 400}, Qt::ShiftModifier);
    EXPECT_EQ(provider.multiSelectedPlayerIds(), (QStringList{u"p2"_s, u"p1"_s}));
    EXPECT_EQ(provider.selectedPlayerId(), u"p2"_s);
    // With the addPlayer tool a tap on a player selects it and switches to select.
    provider.setTool(EditorTool::addPlayer);
    click({200, 400});
    EXPECT_EQ(provider.selectedPlayerId(), u"p1"_s);
    EXPECT_EQ(provider.currentTool(), EditorTool::select);
    EXPECT_EQ(current().players.size(), 2);
    // The eraser deletes the element tapped, with its routes.
    provider.setTool(EditorTool::eraser);
    click({200, 400});
    EXPECT_EQ(current().players.size(), 1);
    EXPECT_TRUE(current().routes.isEmpty());
}

TEST_F(PlayCanvasControllerTest, ALongPressOnAnElementTogglesItsMultiSelection)
{
    open(sample());
    for (const bool expected : {true, false}) {
        controller->pointerPress({700, 400}, Qt::LeftButton, Qt::NoModifier);
        longPressTimer->advanceMs(kControllerLongPressMs);
        controller->pointerRelease({700, 400}, Qt::LeftButton, Qt::NoModifier);
        EXPECT_EQ(provider.isPlayerMultiSelected(u"p2"_s), expected);
        EXPECT_FALSE(provider.selectedPlayerId().has_value());
    }
    // A long press on the field is no gesture: the release is still a tap.
    provider.togglePlayerSelection(u"p2"_s);
    controller->pointerPress({500, 700}, Qt::LeftButton, Qt::NoModifier);
    longPressTimer->advanceMs(kControllerLongPressMs);
    controller->pointerRelease({500, 700}, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(provider.multiSelectedPlayerIds().isEmpty());
}

TEST_F(PlayCanvasControllerTest, DraggingAPlayerFollowsThePointerAcrossEveryRebuild)
{
    open(sample());
    // Taken 10 px right of its centre; that grip is kept while the play changes under it.
    controller->pointerPress({710, 400}, Qt::LeftButton, Qt::NoModifier);
    for (const QPointF at : {QPointF(720, 410), QPointF(760, 450), QPointF(810, 500)}) {
        controller->pointerMove(at, Qt::LeftButton);
        EXPECT_EQ(current().players.at(1).position, QPointF((at.x() - 10) / 1000, at.y() / 800)) << at.x();
    }
    controller->pointerRelease({810, 500}, Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(provider.isGroupDragging());
    // Past the edge, the position stops at 1.
    drag({{800, 500}, {1500, 500}});
    EXPECT_EQ(current().players.at(1).position.x(), 1.0);
}

TEST_F(PlayCanvasControllerTest, DraggingAMultiSelectedElementMovesTheGroupOnlyWhenItHasTwoOrMore)
{
    open(sample());
    provider.togglePlayerSelection(u"p2"_s);
    // Alone in the multi-selection: only p2 moves, with no undo step.
    drag({{700, 400}, {750, 400}});
    EXPECT_EQ(current().players.at(1).position, QPointF(0.75, 0.5));
    EXPECT_EQ(current().players.at(0).position, QPointF(0.2, 0.5));
    EXPECT_FALSE(provider.canUndo());

    provider.toggleTextSelection(u"t1"_s);
    drag({{750, 400}, {760, 380}, {850, 320}});
    EXPECT_EQ(current().players.at(1).position, QPointF(0.85, 0.4));
    EXPECT_EQ(current().textLabels.at(0).position, QPointF(0.15, 0.8));
    EXPECT_EQ(current().players.at(0).position, QPointF(0.2, 0.5));
    EXPECT_FALSE(provider.isGroupDragging());
    // The whole group drag is one undo step.
    provider.undo();
    EXPECT_EQ(current().players.at(1).position, QPointF(0.75, 0.5));
    EXPECT_EQ(current().textLabels.at(0).position, QPointF(0.05, 0.9));
}

TEST_F(PlayCanvasControllerTest, ASecondTapOnATackleLinemanOpensItsShade)
{
    Play play = sample();
    play.isTackle = true;
    play.players = {player(u"lt"_s, {0.5, 0.5}, PlayerPosition::offensiveLine), player(u"wr"_s, {0.8, 0.5})};
    openTackle(play);
    click({500, 400});
    clock.advanceMs(300);
    click({500, 400});
    EXPECT_EQ(provider.shadingPlayerId(), u"lt"_s);
    // The next tap anywhere closes it.
    click({300, 700});
    EXPECT_FALSE(provider.shadingPlayerId().has_value());
    // A skill player tapped twice is selected twice, never shaded.
    click({800, 400});
    click({800, 400});
    EXPECT_FALSE(provider.shadingPlayerId().has_value());
    EXPECT_EQ(provider.selectedPlayerId(), u"wr"_s);
}

} // namespace
