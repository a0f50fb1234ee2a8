// The canvas' picks as a tap meets them: play order, the radii of each kind, and what a formation
// keeps out of reach.

#include <app/render/canvas_hit_test.h>

#include <tests/app/widgets/canvas/canvas_test_fixture.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using canvas_test::label;
using canvas_test::player;
using canvas_test::route;
using canvas_test::shape;
using Hit = CanvasHitTest::Hit;
using Kind = CanvasHitTest::Kind;

namespace {

// A 1000 x 800 canvas: a normalised point (x, y) lies at (1000 x, 800 y).
constexpr QSizeF kCanvas(1000, 800);

Play field()
{
    Play play = canvas_test::play();
    // Two players 40 px apart on a horizontal line at y = 400.
    play.players = {player(u"p1"_s, {0.50, 0.5}), player(u"p2"_s, {0.54, 0.5})};
    // A two-segment route far from them: (100, 100) -> (300, 100) -> (300, 300).
    play.routes = {route(u"r1"_s, {{0.1, 0.125}, {0.3, 0.125}, {0.3, 0.375}}), route(u"r2"_s, {{0.8, 0.125}})};
    play.textLabels = {label(u"t1"_s, {0.1, 0.75})};
    play.defenseShapes = {shape(u"d1"_s, {0.8, 0.75})};
    return play;
}

TEST(CanvasHitTest, EachKindIsFoundWithinItsRadiusAndNotAtIt)
{
    const Play play = field();
    const struct {
        const char* what;
        QPointF tap;
        std::optional<Hit> expected;
    } cases[] = {
        {"between two players within 25 px of both: the first", {520, 400}, Hit{Kind::player, u"p1"_s}},
        {"24.9 px right of the second player", {564.9, 400}, Hit{Kind::player, u"p2"_s}},
        {"25.01 px right of the second player", {565.01, 400}, std::nullopt},
        {"18 px from the first segment", {200, 118}, Hit{Kind::segment, u"r1"_s, 0}},
        {"19.99 px from the second segment", {319.99, 200}, Hit{Kind::segment, u"r1"_s, 1}},
        {"20.01 px from the second segment", {320.01, 200}, std::nullopt},
        {"14 px from a one-point route", {814, 100}, Hit{Kind::routePoint, u"r2"_s}},
        {"15.01 px from a one-point route", {815.01, 100}, std::nullopt},
        {"29.9 px from a label's corner", {129.9, 600}, Hit{Kind::text, u"t1"_s}},
        {"30.01 px from a label's corner", {130.01, 600}, std::nullopt},
        {"19 px from a shape's centre", {819, 600}, Hit{Kind::defense, u"d1"_s}},
        {"20.01 px from a shape's centre", {820.01, 600}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CanvasHitTest::elementPick(play, c.tap, kCanvas), c.expected);
    }
}

TEST(CanvasHitTest, ASegmentWinsOverTheRoutePointsAndPlayersOverEverything)
{
    Play play = field();
    // A player standing on the route's first point.
    play.players.append(player(u"p3"_s, {0.1, 0.125}));
    EXPECT_EQ(CanvasHitTest::elementPick(play, {105, 100}, kCanvas), (Hit{Kind::player, u"p3"_s}));
    play.players.removeLast();
    // At the first point itself the segment is at distance 0: the segment, not the route.
    EXPECT_EQ(CanvasHitTest::elementPick(play, {100, 100}, kCanvas), (Hit{Kind::segment, u"r1"_s, 0}));
}

TEST(CanvasHitTest, AFormationKeepsRoutesAndShapesOutOfReach)
{
    Play play = field();
    play.type = PlayType::formation;
    EXPECT_EQ(CanvasHitTest::elementPick(play, {200, 118}, kCanvas), std::nullopt);
    EXPECT_EQ(CanvasHitTest::elementPick(play, {814, 100}, kCanvas), std::nullopt);
    EXPECT_EQ(CanvasHitTest::elementPick(play, {819, 600}, kCanvas), std::nullopt);
    EXPECT_EQ(CanvasHitTest::eraserPick(play, {200, 118}, kCanvas), std::nullopt);
    EXPECT_EQ(CanvasHitTest::eraserPick(play, {819, 600}, kCanvas), std::nullopt);
    // Players and labels stay within reach.
    EXPECT_EQ(CanvasHitTest::elementPick(play, {520, 400}, kCanvas), (Hit{Kind::player, u"p1"_s}));
    EXPECT_EQ(CanvasHitTest::eraserPick(play, {129, 600}, kCanvas), (Hit{Kind::text, u"t1"_s}));
}

TEST(CanvasHitTest, TheEraserSkipsSingleRoutePoints)
{
    const Play play = field();
    EXPECT_EQ(CanvasHitTest::eraserPick(play, {814, 100}, kCanvas), std::nullopt);
    EXPECT_EQ(CanvasHitTest::eraserPick(play, {200, 118}, kCanvas), (Hit{Kind::segment, u"r1"_s, 0}));
}

TEST(CanvasHitTest, ARightClickMeasuresInNormalisedUnitsOnRoutesOfTwoOrMorePoints)
{
    const Play play = field();
    // 0.0199 below the first segment (y = 0.125) picks it; 0.0201 does not.
    EXPECT_EQ(CanvasHitTest::secondarySegmentPick(play.routes, {0.2, 0.1449}), (Hit{Kind::segment, u"r1"_s, 0}));
    EXPECT_EQ(CanvasHitTest::secondarySegmentPick(play.routes, {0.2, 0.1451}), std::nullopt);
    // The one-point route has no segment.
    EXPECT_EQ(CanvasHitTest::secondarySegmentPick(play.routes, {0.8, 0.125}), std::nullopt);
}

TEST(CanvasHitTest, ASegmentIsMeasuredToItsEndsNotItsLine)
{
    const QList<PlayRoute> routes{route(u"r"_s, {{0.1, 0.5}, {0.2, 0.5}})};
    // On the line through the segment but 25 px beyond its end.
    EXPECT_EQ(CanvasHitTest::segmentPick(routes, {225, 400}, kCanvas), std::nullopt);
    EXPECT_EQ(CanvasHitTest::segmentPick(routes, {219, 400}, kCanvas), (Hit{Kind::segment, u"r"_s, 0}));
}

} // namespace
