// The toolbars' decisions without a window: which tools and which options panel show for the
// editing state, the zone stepper's arithmetic and the segment style shown.

#include <app/controllers/designer/editor_toolbar_model.h>

#include <app/providers/play_provider.h>

#include <tests/app/widgets/canvas/canvas_test_fixture.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Model = EditorToolbarModel;
using Panel = EditorToolbarModel::Panel;
using Variant = EditorToolbarModel::Variant;

namespace {

// The fixture's provider holds the open play and the editing state. Model::from answers a value
// computed from that state, so a test derives it again after each change it wants to see.
class EditorToolbarModelTest : public canvas_test::StoreFixture {
protected:
    // A play with a player p1, a route r1 of three points, a triangle d1 and a zone z1.
    static Play sample(PlayType type = PlayType::play)
    {
        Play play = canvas_test::play(type);
        play.players = {canvas_test::player(u"p1"_s, {0.5, 0.6})};
        // Three points make two segments, with indices 0 and 1. The tests use 1 as the last valid
        // index and 2 as one too far.
        play.routes = {canvas_test::route(u"r1"_s, {{0.5, 0.6}, {0.5, 0.4}, {0.6, 0.3}}, u"p1"_s)};
        play.textLabels = {canvas_test::label(u"t1"_s, {0.1, 0.1})};
        // The order counts: tests reach the zone as defenseShapes[1], and d1 stands for a selected
        // shape that is not a zone.
        play.defenseShapes = {canvas_test::shape(u"d1"_s, {0.3, 0.3}, ShapeType::triangle), canvas_test::shape(u"z1"_s, {0.6, 0.3}, ShapeType::zone)};
        return play;
    }

    static QStringList captions(const Model& model)
    {
        QStringList result;
        for (const Model::Tool& tool : model.tools) {
            result.append(tool.caption);
        }
        return result;
    }
};

TEST_F(EditorToolbarModelTest, ToolsInOrderWithTheirCaptionsAndNoRouteOrDefenseToolInAFormation)
{
    // The variants offer the same tools and differ in the captions: "Add Player" in the horizontal
    // bar is "Player" in the vertical one. A formation drops the route and defense tools, which
    // leaves four of six.
    open(sample());
    EXPECT_EQ(captions(Model::from(provider.editor(), Variant::horizontal)),
              (QStringList{u"Select"_s, u"Add Player"_s, u"Draw Route"_s, u"Add Text"_s, u"Defense"_s, u"Delete"_s}));
    EXPECT_EQ(captions(Model::from(provider.editor(), Variant::vertical)),
              (QStringList{u"Select"_s, u"Player"_s, u"Route"_s, u"Text"_s, u"Defense"_s, u"Delete"_s}));
    open(sample(PlayType::formation));
    EXPECT_EQ(captions(Model::from(provider.editor(), Variant::horizontal)), (QStringList{u"Select"_s, u"Add Player"_s, u"Add Text"_s, u"Delete"_s}));
    // With no play loaded every tool shows.
    PlayProvider empty(preferences, clock, uuids);
    EXPECT_EQ(Model::from(empty.editor(), Variant::vertical).tools.size(), 6);
}

TEST_F(EditorToolbarModelTest, TheOptionsPanelFollowsTheToolAndTheSelection)
{
    // Shape and zone are both selected as defense shapes, and a segment is selected within its
    // route. They are apart here because each can lead to another panel.
    enum class Select { nothing, player, route, segment, text, shape, zone };
    // The two variants differ in one row: a selected segment keeps the route options in the
    // horizontal toolbar and gets its own panel in the vertical one. Edit Label needs a selected
    // player; the Add Player tool alone shows the player options without it.
    const struct {
        PlayType type;
        EditorTool tool;
        Select select;
        Panel horizontal;
        Panel vertical;
        bool editLabel;
    } cases[] = {
        {PlayType::play, EditorTool::select, Select::nothing, Panel::colorPicker, Panel::colorPicker, false},
        {PlayType::play, EditorTool::addText, Select::nothing, Panel::colorPicker, Panel::colorPicker, false},
        {PlayType::play, EditorTool::addPlayer, Select::nothing, Panel::playerOptions, Panel::playerOptions, false},
        {PlayType::play, EditorTool::select, Select::player, Panel::playerOptions, Panel::playerOptions, true},
        {PlayType::play, EditorTool::drawRoute, Select::nothing, Panel::routeOptions, Panel::routeOptions, false},
        {PlayType::play, EditorTool::select, Select::route, Panel::routeOptions, Panel::routeOptions, false},
        {PlayType::play, EditorTool::select, Select::segment, Panel::routeOptions, Panel::segmentOptions, false},
        {PlayType::play, EditorTool::addDefense, Select::nothing, Panel::defenseOptions, Panel::defenseOptions, false},
        {PlayType::play, EditorTool::select, Select::shape, Panel::defenseOptions, Panel::defenseOptions, false},
        {PlayType::play, EditorTool::select, Select::zone, Panel::zoneSize, Panel::zoneSize, false},
        // A selected text label leaves the choice at the colour picker.
        {PlayType::play, EditorTool::select, Select::text, Panel::colorPicker, Panel::colorPicker, false},
        // A formation: the colour picker, with Edit Label while a player is selected, whatever the tool.
        {PlayType::formation, EditorTool::addDefense, Select::nothing, Panel::colorPicker, Panel::colorPicker, false},
        {PlayType::formation, EditorTool::drawRoute, Select::nothing, Panel::colorPicker, Panel::colorPicker, false},
        {PlayType::formation, EditorTool::select, Select::player, Panel::playerOptions, Panel::playerOptions, true},
        {PlayType::formation, EditorTool::select, Select::route, Panel::colorPicker, Panel::colorPicker, false},
    };
    for (const auto& c : cases) {
        // The enums print as numbers, which together name the failing row.
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.type) << " tool " << static_cast<int>(c.tool) << " select "
                                          << static_cast<int>(c.select));
        // Each row opens a new play, so that neither the tool nor the selection of the row before
        // decides its panel.
        open(sample(c.type));
        switch (c.select) {
        case Select::nothing:
            break;
        case Select::player:
            provider.selectPlayer(u"p1"_s);
            break;
        case Select::route:
            provider.selectRoute(u"r1"_s);
            break;
        case Select::segment:
            provider.selectSegment(u"r1"_s, 1, {0.5, 0.5});
            break;
        case Select::text:
            provider.selectText(u"t1"_s);
            break;
        case Select::shape:
            provider.selectDefense(u"d1"_s);
            break;
        case Select::zone:
            provider.selectDefense(u"z1"_s);
            break;
        }
        // No row joins a selection with another tool, so setting the tool after the selection
        // cannot disturb it. Rows with the select tool rely on open() and the selection for it.
        if (c.tool != EditorTool::select) {
            provider.setTool(c.tool);
        }
        const Model horizontal = Model::from(provider.editor(), Variant::horizontal);
        const Model vertical = Model::from(provider.editor(), Variant::vertical);
        EXPECT_EQ(horizontal.panel, c.horizontal);
        EXPECT_EQ(vertical.panel, c.vertical);
        EXPECT_EQ(horizontal.showEditLabel, c.editLabel);
        EXPECT_EQ(vertical.showEditLabel, c.editLabel);
    }
}

TEST_F(EditorToolbarModelTest, ZoneStepsByTenWithinFortyAndTwoHundred)
{
    // A step adds ten times the direction and then clamps to 40 to 200: 45 - 10 = 35 becomes 40,
    // and 195 + 10 = 205 becomes 200. At a limit the value stays. Fractions survive, as 100.7 goes
    // to 110.7 and not to a round ten.
    const struct {
        double value;
        int direction;
        double expected;
    } cases[] = {
        {45.0, -1, 40.0}, {40.0, -1, 40.0}, {195.0, 1, 200.0}, {200.0, 1, 200.0}, {100.0, 1, 110.0}, {100.7, 1, 110.7}, {80.0, -1, 70.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Compared with a tolerance of a few units in the last place, because 100.7 and 110.7 have
        // no exact binary form.
        EXPECT_DOUBLE_EQ(Model::steppedZoneValue(c.value, c.direction), c.expected);
    }
}

TEST_F(EditorToolbarModelTest, AZoneShowsWholeNumbersAndStepsOneDimensionKeepingTheOtherAsStored)
{
    Play play = sample();
    // Without stored sizes a zone counts as 100 wide and 80 high.
    play.defenseShapes[1].zoneWidth.reset();
    play.defenseShapes[1].zoneHeight.reset();
    open(play);
    provider.selectDefense(u"z1"_s);
    Model model = Model::from(provider.editor(), Variant::horizontal);
    ASSERT_TRUE(model.zone.has_value());
    EXPECT_EQ(model.zone->shownWidth(), 100);
    EXPECT_EQ(model.zone->shownHeight(), 80);
    Model::stepZone(provider.editor(), Model::Dimension::width, 1);
    // Stepping the width starts from that default and stores 110. The height, not stored before,
    // is now written too, at its default of 80.
    EXPECT_EQ(current().defenseShapes[1].zoneWidth, 110.0);
    EXPECT_EQ(current().defenseShapes[1].zoneHeight, 80.0);
    // One undo step per press.
    EXPECT_EQ(provider.undoStack().size(), 1);

    // The shown numbers are cut off, not rounded: 79.9 shows as 79. The step works on the stored
    // value, so the height becomes 79.9 - 10 = 69.9 and not 69, and the width keeps its 100.7.
    play.defenseShapes[1].zoneWidth = 100.7;
    play.defenseShapes[1].zoneHeight = 79.9;
    open(play);
    provider.selectDefense(u"z1"_s);
    model = Model::from(provider.editor(), Variant::vertical);
    EXPECT_EQ(model.zone->shownWidth(), 100);
    EXPECT_EQ(model.zone->shownHeight(), 79);
    Model::stepZone(provider.editor(), Model::Dimension::height, -1);
    EXPECT_DOUBLE_EQ(*current().defenseShapes[1].zoneWidth, 100.7);
    EXPECT_DOUBLE_EQ(*current().defenseShapes[1].zoneHeight, 69.9);

    // Without a selected zone a step changes nothing.
    provider.selectDefense(u"d1"_s);
    // The whole undo stack is compared, so an entry for a step that did nothing would show as
    // well.
    const QStringList before = provider.undoStack();
    Model::stepZone(provider.editor(), Model::Dimension::width, 1);
    EXPECT_EQ(provider.undoStack(), before);
}

TEST_F(EditorToolbarModelTest, TheSegmentPanelShowsTheSegmentsOwnStyleOrTheRoutes)
{
    Play play = sample();
    // The route has no styles per segment at this point, so segment 1 reads as the route's dashed.
    play.routes[0].lineStyle = LineStyle::dashed;
    open(play);
    provider.selectSegment(u"r1"_s, 1, {0.5, 0.5});
    Model model = Model::from(provider.editor(), Variant::vertical);
    EXPECT_EQ(model.segmentIndex, 1);
    EXPECT_EQ(model.segmentStyle, LineStyle::dashed);

    // With a list of its own, segment 1 is squiggly although the route stays dashed. Index 2 lies
    // beyond the two entries and gives dashed again.
    play.routes[0].segmentStyles = QList<LineStyle>{LineStyle::solid, LineStyle::squiggly};
    open(play);
    provider.selectSegment(u"r1"_s, 1, {0.5, 0.5});
    EXPECT_EQ(Model::from(provider.editor(), Variant::vertical).segmentStyle, LineStyle::squiggly);
    // A per-segment list too short for the index falls back to the route's style.
    EXPECT_EQ(Model::effectiveSegmentStyle(play.routes[0], 2), LineStyle::dashed);

    // The route is gone: the panel shows nothing.
    provider.deleteRoute(u"r1"_s);
    // The segment can be selected although its route no longer exists. The panel follows the
    // selection and stays the segment's, so whoever draws it must cope with an empty style.
    provider.selectSegment(u"r1"_s, 1, {0.5, 0.5});
    model = Model::from(provider.editor(), Variant::vertical);
    EXPECT_EQ(model.panel, Panel::segmentOptions);
    EXPECT_FALSE(model.segmentStyle.has_value());
}

TEST_F(EditorToolbarModelTest, PalettesHighlightTheValueTheyStore)
{
    EXPECT_EQ(Model::palette(Variant::horizontal).size(), 11);
    EXPECT_EQ(Model::palette(Variant::vertical).size(), 9);
    // The initial colour is the horizontal palette's first; the vertical palette does not hold it.
    EXPECT_EQ(Model::from(provider.editor(), Variant::horizontal).currentColor, Model::palette(Variant::horizontal).at(0));
    EXPECT_FALSE(Model::palette(Variant::vertical).contains(Model::from(provider.editor(), Variant::vertical).currentColor));
    // Orange, yellow, cyan, grey and black are in both; blue, red, green and purple differ.
    int shared = 0;
    // Colours are compared as whole QRgb values, so two shades of the same hue count as different.
    // Five of the vertical palette's nine are shared, which leaves four of its own.
    for (const QRgb color : Model::palette(Variant::vertical)) {
        shared += Model::palette(Variant::horizontal).contains(color) ? 1 : 0;
    }
    EXPECT_EQ(shared, 5);
}

} // namespace
