/*
 * Checks how a pointer stroke turns into a stored route: start, add points, then end with a given
 * player or confirm to pick the nearest one. Ending simplifies the points, stores the route in the
 * current styles and records a single undo step. The stroke is state of the provider, not of the
 * play, so a tool change or another play can drop it before it is stored. The tests share one
 * provider from the fixture and read results back from the open play.
 */
#include <tests/app/providers/play_editing_fixture.h>

using namespace Qt::StringLiterals;

namespace {

class PlayDrawingTest : public PlayEditingTest {
protected:
    // Draws a whole stroke and ends it with the given player.
    void draw(const QList<QPointF>& points, const std::optional<QString>& playerId = std::nullopt)
    {
        // Needs at least one point, because QList::first() has no answer for an empty list.
        provider->startDrawing(points.first());
        for (qsizetype i = 1; i < points.size(); ++i) {
            provider->addDrawingPoint(points.at(i));
        }
        provider->endDrawing(playerId);
    }

    // Points into the open play, which must hold a route; fetch it again after the next stroke
    // instead of keeping the reference.
    const PlayRoute& lastRoute() const { return open().routes.last(); }
};

} // namespace

TEST_F(PlayDrawingTest, AStrokeBecomesARouteInTheCurrentStyles)
{
    openSample();
    const QColor purple = QColor::fromRgba(0xFF7700AA);
    provider->setSelectedColor(purple);
    provider->setSelectedLineStyle(LineStyle::squiggly);
    provider->setSelectedLineTip(LineTip::block);
    provider->setSelectedDrawMode(DrawMode::straight);
    draw({{0.2, 0.6}, {0.2, 0.3}}, u"p1"_s);

    const PlayRoute& route = lastRoute();
    EXPECT_EQ(open().routes.size(), 4);
    EXPECT_EQ(route.playerId, u"p1"_s);
    EXPECT_EQ(route.points, (QList<QPointF>{{0.2, 0.6}, {0.2, 0.3}}));
    EXPECT_EQ(route.color, purple);
    EXPECT_EQ(route.lineStyle, LineStyle::squiggly);
    EXPECT_EQ(route.lineTip, LineTip::block);
    EXPECT_EQ(route.strokeWidth, 4.0);
    // A new route is styled as a whole, so the optional per-segment lists stay unset.
    EXPECT_FALSE(route.segmentStyles || route.segmentTips || route.segmentColors);
    EXPECT_FALSE(provider->isDrawing());
    EXPECT_TRUE(provider->drawingPoints().isEmpty());
    // The whole stroke is one undo step; neither its points nor the style setters add their own.
    EXPECT_EQ(provider->undoStack().size(), 1);

    draw({{0.5, 0.5}, {0.6, 0.5}});
    EXPECT_EQ(lastRoute().playerId, QString());
}

TEST_F(PlayDrawingTest, EachModeSimplifiesWithItsOwnTolerance)
{
    struct Case {
        DrawMode mode;
        QList<QPointF> stroke;
        qsizetype expectedPoints;
    };
    const Case cases[] = {
        {DrawMode::straight, {{0, 0}, {0.5, 0.01}, {1, 0}}, 2},
        {DrawMode::straight, {{0, 0}, {0.5, 0.016}, {1, 0}}, 3},
        {DrawMode::freehand, {{0, 0}, {0.5, 0.01}, {1, 0}}, 10},
        {DrawMode::freehand, {{0, 0}, {0.5, 0.003}, {1, 0}}, 2},
        {DrawMode::freehand, {{0.1, 0.2}, {0.7, 0.9}}, 2},
        {DrawMode::straight, {{0.1, 0.2}, {0.7, 0.9}}, 2},
    };
    openSample();
    for (const Case& c : cases) {
        provider->setSelectedDrawMode(c.mode);
        draw(c.stroke);
        const QList<QPointF>& points = lastRoute().points;
        EXPECT_EQ(points.size(), c.expectedPoints) << enumName(c.mode).data() << ' ' << c.stroke.size();
        EXPECT_EQ(points.first(), c.stroke.first());
        EXPECT_EQ(points.last(), c.stroke.last());
    }
}

TEST_F(PlayDrawingTest, AStrokeTooShortForARouteStoresNothing)
{
    openSample();
    provider->startDrawing({0.3, 0.3});
    // The preview point is not part of the stroke, so a single real point remains when the stroke
    // ends.
    provider->updatePreviewPoint({0.35, 0.3});
    EXPECT_EQ(provider->previewPoint(), std::optional<QPointF>(QPointF(0.35, 0.3)));
    provider->endDrawing(u"p1"_s);
    EXPECT_EQ(open().routes.size(), 3);
    EXPECT_FALSE(provider->canUndo() || provider->hasUnsavedChanges() || provider->isDrawing());
    EXPECT_FALSE(provider->previewPoint().has_value());

    // Ending when nothing is drawn changes nothing either.
    provider->endDrawing();
    provider->confirmDrawing();
    EXPECT_EQ(open().routes.size(), 3);
    EXPECT_FALSE(provider->canUndo());
}

TEST_F(PlayDrawingTest, PointsCountOnlyWhileAStrokeIsInProgress)
{
    openSample();
    provider->updatePreviewPoint({0.4, 0.4});
    provider->addDrawingPoint({0.4, 0.4});
    EXPECT_EQ(changes->count(), 0);
    EXPECT_FALSE(provider->previewPoint().has_value());
    EXPECT_TRUE(provider->drawingPoints().isEmpty());

    provider->startDrawing({0.1, 0.1});
    provider->addDrawingPoint({0.2, 0.1});
    // A second start discards the unfinished stroke, leaving just the new first point.
    provider->startDrawing({0.5, 0.5});
    EXPECT_EQ(provider->drawingPoints(), QList<QPointF>{QPointF(0.5, 0.5)});

    provider->updateCursorPosition(QPointF(0.6, 0.5));
    EXPECT_EQ(provider->cursorPosition(), std::optional<QPointF>(QPointF(0.6, 0.5)));
    provider->updateCursorPosition(std::nullopt);
    EXPECT_FALSE(provider->cursorPosition().has_value());
    provider->cancelDrawing();
    EXPECT_FALSE(provider->isDrawing());
}

TEST_F(PlayDrawingTest, ConfirmingAttachesTheRouteToTheNearestPlayerWithinReach)
{
    Play play = samplePlay();
    play.players = {player(u"far"_s, {0.5, 0.5}), player(u"a"_s, {0.25, 0.2}), player(u"b"_s, {0.15, 0.2}),
                    player(u"near"_s, {0.2, 0.23})};
    provider->editor().loadPlay(play);
    struct Case {
        QPointF start;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {{0.2, 0.2}, u"near"_s},      // 0.03 beats 0.05 and 0.05
        {{0.2, 0.15}, u"a"_s},        // a and b tie at 0.0707: the first wins
        {{0.5, 0.599}, u"far"_s},     // 0.099 away
        {{0.5, 0.625}, std::nullopt}, // 0.125 away
    };
    for (const Case& c : cases) {
        EXPECT_EQ(provider->nearestPlayerId(c.start), c.expected) << c.start.x() << ',' << c.start.y();
        provider->startDrawing(c.start);
        // The end lies 0.2 further down, so the cases show that the start point picks the player:
        // from (0.2, 0.15) the end (0.2, 0.35) would be closer to "near" than to "a".
        provider->addDrawingPoint(c.start + QPointF(0, 0.2));
        provider->confirmDrawing();
        EXPECT_EQ(open().routes.last().playerId, c.expected.value_or(QString()));
    }
    // The stroke out of reach is stored too, with an empty player id.
    EXPECT_EQ(open().routes.size(), 3 + 4);
}

TEST_F(PlayDrawingTest, AStrokeNeverOutlivesItsToolOrItsPlay)
{
    openSample();
    provider->setTool(EditorTool::drawRoute);
    provider->startDrawing({0.1, 0.1});
    provider->addDrawingPoint({0.3, 0.1});
    // Choosing the tool that is already active must not interrupt the stroke.
    provider->setTool(EditorTool::drawRoute);
    EXPECT_TRUE(provider->isDrawing());
    provider->setTool(EditorTool::select);
    EXPECT_FALSE(provider->isDrawing());
    EXPECT_TRUE(provider->drawingPoints().isEmpty());
    // The late end of that drag stores nothing.
    provider->confirmDrawing();
    EXPECT_EQ(open().routes.size(), 3);

    provider->startDrawing({0.1, 0.1});
    provider->addDrawingPoint({0.3, 0.1});
    // Opening another play drops the stroke, so its points can't end up in the wrong play.
    provider->editor().loadPlay(samplePlay(u"other"_s));
    EXPECT_FALSE(provider->isDrawing());
    provider->endDrawing();
    EXPECT_EQ(open().routes.size(), 3);
    EXPECT_FALSE(provider->canUndo());
}
