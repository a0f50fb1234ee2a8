// The floating route editor's decisions: when it shows, its title, the values it marks and what each
// control changes.

#include <app/widgets/canvas/mini_route_editor_model.h>

#include <tests/app/widgets/canvas/canvas_test_fixture.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using canvas_test::player;
using canvas_test::route;

namespace {

// Checks a model that is rebuilt from the play provider on every query, so each test follows the
// same loop: change the selection, call a static action on the provider, then read a new model or
// the stored routes. The model takes its routes from the multi-selection or, when that is empty,
// from the single selection. An optional without a value means the editor is hidden. Every test
// starts from the same two routes, which differ in line style and tip so that a mixed selection
// can be told from a uniform one.
constexpr int kWide = 1280;

class MiniRouteEditorModelTest : public canvas_test::StoreFixture {
protected:
    // Route a has three points and so two segments, which lets tests tell its last segment (index
    // 1) from an earlier one (index 0). Route b has a single segment.
    MiniRouteEditorModelTest()
    {
        Play play = canvas_test::play();
        play.players = {player(u"p1"_s, {0.2, 0.5})};
        PlayRoute dashed = route(u"a"_s, {{0.2, 0.5}, {0.2, 0.3}, {0.4, 0.3}});
        dashed.lineStyle = LineStyle::dashed;
        dashed.lineTip = LineTip::arrow;
        PlayRoute solid = route(u"b"_s, {{0.6, 0.5}, {0.6, 0.2}});
        solid.lineTip = LineTip::block;
        play.routes = {dashed, solid};
        open(play);
    }

    std::optional<MiniRouteEditorModel> model(int windowWidth = kWide) const { return MiniRouteEditorModel::from(provider, windowWidth); }
    // Looks the route up by position on each call, so it sees the latest edit. It relies on the
    // order set in the constructor, and routeB() must not be called once a route has been removed.
    const PlayRoute& routeA() const { return current().routes.at(0); }
    const PlayRoute& routeB() const { return current().routes.at(1); }
};

// The limit is strict: a window exactly 900 wide still hides the editor, and 901 is the first
// width that shows it.
TEST_F(MiniRouteEditorModelTest, ShowsOnlyInWindowsWiderThan900)
{
    provider.selectRoute(u"a"_s);
    EXPECT_FALSE(model(900).has_value());
    ASSERT_TRUE(model(901).has_value());
    EXPECT_EQ(model(901)->title, u"Route"_s);
}

TEST_F(MiniRouteEditorModelTest, TitlesAndWhatIsEdited)
{
    EXPECT_FALSE(model().has_value());
    provider.selectSegment(u"a"_s, 1, {0.3, 0.3});
    EXPECT_EQ(model()->title, u"Segment"_s);
    provider.toggleRouteSelection(u"a"_s);
    provider.toggleRouteSelection(u"b"_s);
    // Routes of the multi-selection win over the single selection.
    ASSERT_TRUE(model().has_value());
    EXPECT_TRUE(model()->fromMultiSelection);
    EXPECT_EQ(model()->routes.size(), 2);
    // The selected segment index is still set: a segment title.
    EXPECT_EQ(model()->title, u"Segment"_s);
    // Drops the segment index as well as the multi-selection. If a and b were still in it, the two
    // toggles below would take them out again instead of adding them.
    provider.clearSelection();
    provider.toggleRouteSelection(u"a"_s);
    provider.toggleRouteSelection(u"b"_s);
    EXPECT_EQ(model()->title, u"Routes (2)"_s);
    EXPECT_FALSE(model()->anchor.has_value());
}

TEST_F(MiniRouteEditorModelTest, AMixedSelectionOrAMissingRouteShowsNothing)
{
    provider.toggleRouteSelection(u"a"_s);
    provider.togglePlayerSelection(u"p1"_s);
    EXPECT_FALSE(model().has_value());
    provider.clearSelection();
    provider.selectRoute(u"gone"_s);
    EXPECT_FALSE(model().has_value());
    // A single route with something else multi-selected is not edited either.
    provider.selectRoute(u"a"_s);
    provider.togglePlayerSelection(u"p1"_s);
    EXPECT_FALSE(model().has_value());
}

TEST_F(MiniRouteEditorModelTest, ASingleRouteIsAnchoredAtTheClickOrItsMiddlePoint)
{
    provider.selectRoute(u"a"_s, QPointF(0.25, 0.35));
    EXPECT_EQ(model()->anchor, QPointF(0.25, 0.35));
    // Selecting again without a click point forgets the earlier one, so the anchor falls back to
    // the second of the three points, (0.2, 0.3).
    provider.selectRoute(u"a"_s);
    EXPECT_EQ(model()->anchor, QPointF(0.2, 0.3));
    // For a segment the click at (0.9, 0.9) is ignored: the anchor is halfway between (0.2, 0.3)
    // and (0.4, 0.3), which is (0.3, 0.3).
    provider.selectSegment(u"a"_s, 1, {0.9, 0.9});
    EXPECT_EQ(model()->anchor, QPointF(0.3, 0.3));
}

TEST_F(MiniRouteEditorModelTest, ARouteAloneInTheMultiSelectionIsEditedAsAGroup)
{
    provider.toggleRouteSelection(u"b"_s);
    ASSERT_TRUE(model().has_value());
    EXPECT_TRUE(model()->fromMultiSelection);
    EXPECT_EQ(model()->title, u"Route"_s);
    EXPECT_FALSE(model()->anchor.has_value());
    MiniRouteEditorModel::chooseStyle(provider, LineStyle::squiggly);
    EXPECT_EQ(routeB().lineStyle, LineStyle::squiggly);
    MiniRouteEditorModel::chooseColor(provider, QColor::fromRgba(0xFF4CAF50));
    EXPECT_EQ(routeB().color.rgba(), 0xFF4CAF50);
    // A group edit recolours the routes but leaves the provider's own selected colour alone.
    EXPECT_NE(provider.selectedColor().rgba(), 0xFF4CAF50);
    MiniRouteEditorModel::close(provider);
    EXPECT_TRUE(provider.multiSelectedRouteIds().isEmpty());
}

TEST_F(MiniRouteEditorModelTest, RoutesOfDifferentStylesMarkNoStyleAndAChoiceSetsAll)
{
    provider.toggleRouteSelection(u"a"_s);
    provider.toggleRouteSelection(u"b"_s);
    EXPECT_FALSE(model()->currentStyle.has_value());
    EXPECT_FALSE(model()->currentTip.has_value());
    // No colour is marked for the group, although the fixture sets none on either route.
    EXPECT_FALSE(model()->currentColor.has_value());
    MiniRouteEditorModel::chooseStyle(provider, LineStyle::solid);
    EXPECT_EQ(routeA().lineStyle, LineStyle::solid);
    EXPECT_EQ(routeB().lineStyle, LineStyle::solid);
    EXPECT_EQ(model()->currentStyle, LineStyle::solid);
    MiniRouteEditorModel::chooseTip(provider, LineTip::none);
    EXPECT_EQ(routeA().lineTip, LineTip::none);
    EXPECT_EQ(routeB().lineTip, LineTip::none);
}

TEST_F(MiniRouteEditorModelTest, ASegmentsStyleAlsoBecomesTheRoutesButItsTipStaysItsOwn)
{
    provider.selectSegment(u"a"_s, 0, {0.2, 0.4});
    MiniRouteEditorModel::chooseStyle(provider, LineStyle::squiggly);
    // Only entry 0 changes; segment 1 keeps the dashed style it had from the route.
    EXPECT_EQ(routeA().segmentStyles, (QList<LineStyle>{LineStyle::squiggly, LineStyle::dashed}));
    EXPECT_EQ(routeA().lineStyle, LineStyle::squiggly);
    EXPECT_EQ(provider.selectedLineStyle(), LineStyle::squiggly);

    // Segment 0 is not the last one, so the route's own tip stays an arrow.
    MiniRouteEditorModel::chooseTip(provider, LineTip::block);
    EXPECT_EQ(routeA().segmentTips, (QList<std::optional<LineTip>>{LineTip::block, LineTip::arrow}));
    EXPECT_EQ(routeA().lineTip, LineTip::arrow);
    provider.selectSegment(u"a"_s, 1, {0.3, 0.3});
    // On the last segment the choice also reaches the route's tip, and "none" is stored in the
    // segment list as an empty entry.
    MiniRouteEditorModel::chooseTip(provider, LineTip::none);
    EXPECT_EQ(routeA().segmentTips, (QList<std::optional<LineTip>>{LineTip::block, std::nullopt}));
    EXPECT_EQ(routeA().lineTip, LineTip::none);

    MiniRouteEditorModel::chooseColor(provider, QColor::fromRgba(0xFFF44336));
    ASSERT_TRUE(routeA().segmentColors.has_value());
    EXPECT_EQ(routeA().segmentColors->at(1), QColor::fromRgba(0xFFF44336));
    EXPECT_EQ(model()->currentColor, 0xFFF44336);
    // Unlike a style, a segment's colour is not copied to the route.
    EXPECT_EQ(routeA().color.rgba(), 0xFF000000);
}

TEST_F(MiniRouteEditorModelTest, ASegmentWithoutItsOwnTipShowsTheRoutesTipOnlyWhenLast)
{
    // Route a has no per-segment tips (made by hand, not read from storage).
    Play play = current();
    play.routes[0].segmentTips.reset();
    // The edit above was made on a copy, so the play has to be opened again before the provider
    // sees it.
    open(play);
    provider.selectSegment(u"a"_s, 1, {0.3, 0.3});
    EXPECT_EQ(model()->currentTip, LineTip::arrow);
    EXPECT_EQ(model()->currentStyle, LineStyle::dashed);
    EXPECT_EQ(model()->currentColor, 0xFF000000);
    provider.selectSegment(u"a"_s, 0, {0.2, 0.4});
    EXPECT_EQ(model()->currentTip, LineTip::none);
}

TEST_F(MiniRouteEditorModelTest, TheCrossClearsTheSingleSelectionAndDeleteRemovesTheRoute)
{
    provider.selectSegment(u"b"_s, 0, {0.6, 0.3});
    MiniRouteEditorModel::close(provider);
    EXPECT_FALSE(provider.selectedRouteId().has_value());
    EXPECT_FALSE(provider.selectedSegmentIndex().has_value());
    // Closing dropped the selection, and remove acts on the selected route, so b has to be
    // selected again first.
    provider.selectRoute(u"b"_s);
    MiniRouteEditorModel::remove(provider);
    EXPECT_EQ(current().routes.size(), 1);
    EXPECT_FALSE(model().has_value());
}

} // namespace
