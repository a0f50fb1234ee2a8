// Both designer toolbars in a window, driven as a coach would: tools and captions, the options
// panels, the zone stepper, the segment panel, the player-label dialog, the tutorial's anchors,
// the keyboard; and pictures of both toolbars in both themes (under the build tree's
// render_gallery).

#include <app/widgets/designer/editor_toolbar.h>
#include <app/widgets/designer/editor_toolbar_vertical.h>

#include <app/controllers/designer/play_designer_controller.h>
#include <app/providers/play_provider.h>
#include <app/providers/settings_provider.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/canvas/color_dot.h>
#include <app/widgets/canvas/mini_pill.h>
#include <app/widgets/designer/player_label_dialog.h>
#include <app/widgets/designer/toolbar_tile.h>
#include <app/widgets/kit_paint.h>

#include <tests/app/widgets/designer/designer_test_fixture.h>

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

// Runs the same checks against three layouts: a bar along the bottom, a narrow column and a wider
// landscape column. A test opens a sample play in the store, builds a toolbar with make, then
// clicks controls found by object name or calls the provider directly, and reads back both the
// play and the controls. A change the toolbar shows replaces its controls, so a control has to be
// looked up again after such a change and not kept in a pointer. The last part writes pictures of
// each layout in both themes.
enum class Kind { horizontal, vertical, landscape };

// The result ends up in test names, where gtest accepts only letters, digits and underscores, and
// in the picture file names.
std::string kindName(Kind kind)
{
    switch (kind) {
    case Kind::horizontal:
        return "horizontal";
    case Kind::vertical:
        return "vertical";
    case Kind::landscape:
        return "landscape";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a Kind is added but not handled.
    return {};
}

// A play with players p1 (labelled X) and p2, a route r1 of three points, a triangle d1 and zones.
Play samplePlay(PlayType type = PlayType::play)
{
    Play play = canvas_test::play(type);
    // Tests address these items by index as well as by identifier: p1 is players[0], p2 is
    // players[1], d1 is defenseShapes[0] and z1 is defenseShapes[1]. Keep the order when adding to
    // the sample.
    play.players = {canvas_test::player(u"p1"_s, {0.4, 0.6}), canvas_test::player(u"p2"_s, {0.6, 0.6})};
    play.players[0].label = u"X"_s;
    // Three points make two segments, with indexes 0 and 1. The segment tests count on both.
    play.routes = {canvas_test::route(u"r1"_s, {{0.4, 0.6}, {0.4, 0.4}, {0.5, 0.3}}, u"p1"_s)};
    play.defenseShapes = {canvas_test::shape(u"d1"_s, {0.3, 0.3}, ShapeType::circle), canvas_test::shape(u"z1"_s, {0.6, 0.3}, ShapeType::zone)};
    return play;
}

class ToolbarTest : public designer_test::WindowFixture {
protected:
    explicit ToolbarTest(Brightness brightness = Brightness::light, QSize windowSize = {900, 700}) : WindowFixture(brightness, windowSize) {}

    // Builds the toolbar over the shared controller and places it on the page. Call it once per
    // test: placing gives the page its layout, and a QWidget takes only one. Keys may be null, and
    // then no tutorial anchors are set.
    EditorToolbarBase* make(Kind kind, TutorialKeys* keys = nullptr)
    {
        EditorToolbarBase* toolbar = nullptr;
        switch (kind) {
        case Kind::horizontal:
            toolbar = new EditorToolbar(controller, keys);
            placeAtBottom(toolbar);
            break;
        case Kind::vertical:
            // The flag selects the landscape form. The width belongs to it: 100 for the plain
            // column, 160 for landscape.
            toolbar = new EditorToolbarVertical(controller, false, keys);
            placeAtRight(toolbar, 100);
            break;
        case Kind::landscape:
            toolbar = new EditorToolbarVertical(controller, true, keys);
            placeAtRight(toolbar, 160);
            break;
        }
        return toolbar;
    }

    // The captions of the tiles shown, in tab order.
    static QStringList tileCaptions(const EditorToolbarBase* toolbar)
    {
        QStringList captions;
        // The walk starts at the Select tile, so that tile must be present. It is there in
        // formations too.
        QWidget* first = toolbar->content()->findChild<ToolbarTile*>(u"tool_select"_s);
        QWidget* widget = first;
        // The focus chain is a ring through the whole window. The walk therefore ends when it is
        // back at the start, and counts only tiles that lie inside this toolbar's content.
        do {
            if (auto* tile = qobject_cast<ToolbarTile*>(widget); tile != nullptr && toolbar->content()->isAncestorOf(tile)) {
                captions.append(tile->caption());
            }
            widget = widget->nextInFocusChain();
        } while (widget != first);
        return captions;
    }

    // The texts of the option buttons shown.
    static QStringList optionCaptions(const EditorToolbarBase* toolbar)
    {
        QStringList captions;
        for (const MiniPill* pill : toolbar->content()->findChildren<MiniPill*>()) {
            captions.append(pill->text());
        }
        return captions;
    }

    // Collects the text of every label in the content, headings or not, so callers should test
    // with contains and not compare the whole list.
    static QStringList headings(const EditorToolbarBase* toolbar)
    {
        QStringList texts;
        for (const QLabel* label : toolbar->content()->findChildren<QLabel*>()) {
            texts.append(label->text());
        }
        return texts;
    }

    // Returns the positions of all ringed swatches, not just the first, so that two rings at once
    // or none at all show up in a comparison.
    static QList<int> currentSwatches(const EditorToolbarBase* toolbar)
    {
        QList<int> current;
        const QList<ColorDot*> dots = toolbar->content()->findChildren<ColorDot*>();
        for (qsizetype i = 0; i < dots.size(); ++i) {
            if (dots.at(i)->isCurrent()) {
                current.append(static_cast<int>(i));
            }
        }
        return current;
    }

    // The designer's commands the toolbars bind to, over the store's editor and flag library.
    PlayDesignerController controller{PlayDesignerOptions{},
                                      {&provider.editor(), &provider.library(AppMode::flag), nullptr}};
};

// Each TEST_P of this class runs once per Kind. It adds only the parameter interface, because
// ToolbarTest already brings the gtest base class.
class EachToolbarTest : public ToolbarTest, public ::testing::WithParamInterface<Kind> {};

TEST_F(ToolbarTest, CaptionsDifferBetweenTheTwoToolbars)
{
    open(samplePlay());
    auto* horizontal = make(Kind::horizontal);
    EXPECT_EQ(tileCaptions(horizontal), (QStringList{u"Select"_s, u"Add Player"_s, u"Draw Route"_s, u"Add Text"_s, u"Defense"_s,
                                                     u"Delete"_s, u"Undo"_s, u"Redo"_s}));
    // The tool is set through the provider, not by a click, so this also shows that the toolbar
    // follows changes made elsewhere.
    provider.setTool(EditorTool::drawRoute);
    // Two draw modes come first, then three line styles, then three tips. The comparison fixes the
    // order as well as the words.
    EXPECT_EQ(optionCaptions(horizontal), (QStringList{u"Freehand"_s, u"Straight"_s, u"Solid"_s, u"Dashed"_s, u"Squiggly"_s,
                                                       u"Arrow"_s, u"Block"_s, u"None"_s}));
    // The horizontal headings stand in line with their options and carry a colon and a space. The
    // vertical ones have neither, so the two texts are not interchangeable.
    EXPECT_TRUE(headings(horizontal).contains(u"Mode: "_s));
    EXPECT_TRUE(headings(horizontal).contains(u"Color: "_s));
}

TEST_F(ToolbarTest, TheVerticalToolbarUsesShortCaptions)
{
    open(samplePlay());
    auto* vertical = make(Kind::vertical);
    EXPECT_EQ(tileCaptions(vertical),
              (QStringList{u"Select"_s, u"Player"_s, u"Route"_s, u"Text"_s, u"Defense"_s, u"Delete"_s, u"Undo"_s, u"Redo"_s}));
    provider.setTool(EditorTool::drawRoute);
    EXPECT_EQ(optionCaptions(vertical),
              (QStringList{u"Free"_s, u"Straight"_s, u"Solid"_s, u"Dashed"_s, u"Squiggly"_s, u"Arrow"_s, u"Block"_s, u"None"_s}));
    EXPECT_TRUE(headings(vertical).contains(u"Mode"_s));
    EXPECT_TRUE(headings(vertical).contains(u"Color"_s));
}

TEST_P(EachToolbarTest, AFormationOffersOnlySelectPlayerTextDeleteUndoAndRedo)
{
    open(samplePlay(PlayType::formation));
    auto* toolbar = make(GetParam());
    const QStringList captions = tileCaptions(toolbar);
    // The count and the six names below belong together: six tiles, all of them named, leaves no
    // room for an extra one.
    EXPECT_EQ(captions.size(), 6);
    EXPECT_EQ(toolbar->control(u"tool_drawRoute"_s), nullptr);
    EXPECT_EQ(toolbar->control(u"tool_addDefense"_s), nullptr);
    for (const QString& name : {u"tool_select"_s, u"tool_addPlayer"_s, u"tool_addText"_s, u"tool_eraser"_s, u"undo"_s, u"redo"_s}) {
        EXPECT_NE(toolbar->control(name), nullptr) << name.toStdString();
    }
    // Even with the route or defense tool current, only the colour picker shows; Edit Label joins it
    // while a player is selected.
    provider.setTool(EditorTool::addDefense);
    EXPECT_TRUE(optionCaptions(toolbar).isEmpty());
    // The palettes differ in size: eleven swatches in the horizontal toolbar, nine in both
    // vertical forms.
    EXPECT_EQ(toolbar->content()->findChildren<ColorDot*>().size(), GetParam() == Kind::horizontal ? 11 : 9);
    click(toolbar->control(u"tool_select"_s));
    provider.selectPlayer(u"p1"_s);
    EXPECT_NE(toolbar->control(u"editLabel"_s), nullptr);
}

TEST_P(EachToolbarTest, ToolsSetTheToolAndOnlySelectKeepsTheSelection)
{
    open(samplePlay());
    auto* toolbar = make(GetParam());
    provider.selectPlayer(u"p1"_s);
    // p1 is selected before the click, so a Select tile that cleared the selection would fail on
    // the next line.
    click(toolbar->control(u"tool_select"_s));
    EXPECT_EQ(provider.selectedPlayerId(), u"p1"_s);
    EXPECT_TRUE(toolbar->control<ToolbarTile>(u"tool_select"_s)->isHighlighted());

    // Delete picks the eraser and clears the selection; the player stays on the field.
    click(toolbar->control(u"tool_eraser"_s));
    EXPECT_EQ(provider.currentTool(), EditorTool::eraser);
    EXPECT_FALSE(provider.selectedPlayerId().has_value());
    // The count proves that picking Delete removes nothing by itself, even with a player selected
    // at that moment.
    EXPECT_EQ(current().players.size(), 2);
    EXPECT_TRUE(toolbar->control<ToolbarTile>(u"tool_eraser"_s)->isHighlighted());
    EXPECT_FALSE(toolbar->control<ToolbarTile>(u"tool_select"_s)->isHighlighted());

    // Any other tool, even the current one, clears the selection.
    provider.setTool(EditorTool::addText);
    provider.selectRoute(u"r1"_s);
    provider.setTool(EditorTool::addText);
    EXPECT_FALSE(provider.selectedRouteId().has_value());
    click(toolbar->control(u"tool_addPlayer"_s));
    EXPECT_EQ(provider.currentTool(), EditorTool::addPlayer);
}

TEST_P(EachToolbarTest, UndoAndRedoWorkOnlyWhileTheirStacksHoldSomething)
{
    open(samplePlay());
    auto* toolbar = make(GetParam());
    EXPECT_FALSE(toolbar->control(u"undo"_s)->isEnabled());
    EXPECT_FALSE(toolbar->control(u"redo"_s)->isEnabled());
    // The click lands on a disabled button and must change nothing. The sample's two players are
    // still there.
    click(toolbar->control(u"undo"_s));
    EXPECT_EQ(current().players.size(), 2);

    // Adding a player makes one undo step, so the count goes from 2 to 3, back to 2 on undo and to
    // 3 again on redo.
    provider.addPlayer({0.5, 0.5});
    ASSERT_TRUE(toolbar->control(u"undo"_s)->isEnabled());
    click(toolbar->control(u"undo"_s));
    EXPECT_EQ(current().players.size(), 2);
    // One undo empties the stack, so Undo goes grey at the same time as Redo becomes available.
    EXPECT_FALSE(toolbar->control(u"undo"_s)->isEnabled());
    ASSERT_TRUE(toolbar->control(u"redo"_s)->isEnabled());
    click(toolbar->control(u"redo"_s));
    EXPECT_EQ(current().players.size(), 3);
}

TEST_P(EachToolbarTest, ZoneStepperStaysWithinFortyAndTwoHundred)
{
    // A press moves a side by 10 and then holds it within 40 to 200: 45 - 10 = 35 becomes 40, a
    // second press leaves 40, and 195 + 10 = 205 becomes 200. An unset zone counts as 100 by 80,
    // and the first press stores both sides, giving 110 by 80. The label drops the fraction while
    // the play keeps it: 100.7 shows as 100 and becomes 110.7, shown as 110. The shown values are
    // those of the width label, also in the height case.
    const struct {
        std::optional<double> width;
        std::optional<double> height;
        QString button;
        int presses;
        QString shownBefore;
        std::optional<double> widthAfter;
        std::optional<double> heightAfter;
        QString shownAfter;
    } cases[] = {
        {45.0, 60.0, u"zoneWidthMinus"_s, 1, u"45"_s, 40.0, 60.0, u"40"_s},
        {45.0, 60.0, u"zoneWidthMinus"_s, 2, u"45"_s, 40.0, 60.0, u"40"_s},
        {195.0, 60.0, u"zoneWidthPlus"_s, 1, u"195"_s, 200.0, 60.0, u"200"_s},
        {std::nullopt, std::nullopt, u"zoneWidthPlus"_s, 1, u"100"_s, 110.0, 80.0, u"110"_s},
        {100.7, 60.0, u"zoneWidthPlus"_s, 1, u"100"_s, 110.7, 60.0, u"110"_s},
        {120.0, 45.0, u"zoneHeightMinus"_s, 1, u"120"_s, 120.0, 40.0, u"120"_s},
    };
    // One toolbar serves all the cases. It is made before the first play is opened, so it also has
    // to follow each newly opened play.
    auto* toolbar = make(GetParam());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button.toStdString() + " " + c.shownBefore.toStdString());
        Play play = samplePlay();
        play.defenseShapes[1].zoneWidth = c.width;
        play.defenseShapes[1].zoneHeight = c.height;
        open(play);
        // Every case opens a fresh play, so the zone is selected again to bring its size panel up.
        provider.selectDefense(u"z1"_s);
        ASSERT_NE(toolbar->control<QLabel>(u"zoneWidth"_s), nullptr);
        EXPECT_EQ(toolbar->control<QLabel>(u"zoneWidth"_s)->text(), c.shownBefore);
        // Only the case without stored sizes checks the height label, which must then show the
        // default of 80.
        if (!c.height) {
            EXPECT_EQ(toolbar->control<QLabel>(u"zoneHeight"_s)->text(), u"80"_s);
        }
        for (int i = 0; i < c.presses; ++i) {
            // The button is looked up for every press, because the press before it changed a shown
            // value and may have replaced the control.
            click(toolbar->control(c.button));
        }
        EXPECT_EQ(current().defenseShapes[1].zoneWidth, c.widthAfter);
        // The height is compared in the width cases too, so a press that changed the wrong side
        // would be caught.
        EXPECT_EQ(current().defenseShapes[1].zoneHeight, c.heightAfter);
        EXPECT_EQ(toolbar->control<QLabel>(u"zoneWidth"_s)->text(), c.shownAfter);
    }
}

TEST_P(EachToolbarTest, StepperButtonsSayWhatTheyDo)
{
    open(samplePlay());
    auto* toolbar = make(GetParam());
    provider.selectDefense(u"z1"_s);
    // The stepper buttons are 32 pixels square in the horizontal toolbar and 28 in the vertical
    // ones.
    const int size = GetParam() == Kind::horizontal ? 32 : 28;
    for (const auto& [name, tip] : {std::pair{u"zoneWidthMinus"_s, u"Decrease width"_s}, std::pair{u"zoneWidthPlus"_s, u"Increase width"_s},
                                    std::pair{u"zoneHeightMinus"_s, u"Decrease height"_s}, std::pair{u"zoneHeightPlus"_s, u"Increase height"_s}}) {
        auto* button = toolbar->control<AppIconButton>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), tip);
        EXPECT_EQ(button->sizeHint(), QSize(size, size));
    }
}

TEST_P(EachToolbarTest, ChoosingAShapeSetsTheNextShapeAndLeavesTheSelectedOneAlone)
{
    open(samplePlay());
    auto* toolbar = make(GetParam());
    provider.selectDefense(u"d1"_s);
    // The current tool shape (triangle) is highlighted, not the selected circle.
    EXPECT_TRUE(toolbar->control<MiniPill>(u"shape_triangle"_s)->isSelected());
    EXPECT_FALSE(toolbar->control<MiniPill>(u"shape_circle"_s)->isSelected());
    click(toolbar->control(u"shape_x"_s));
    EXPECT_EQ(provider.selectedShapeType(), ShapeType::x);
    // The selected shape keeps its form. This differs from routes, where a style choice does
    // change the selected one.
    EXPECT_EQ(current().defenseShapes[0].shapeType, ShapeType::circle);
    EXPECT_TRUE(toolbar->control<MiniPill>(u"shape_x"_s)->isSelected());
}

TEST_P(EachToolbarTest, RouteOptionsSetTheCurrentStylesAndRestyleASelectedRoute)
{
    open(samplePlay());
    auto* toolbar = make(GetParam());
    click(toolbar->control(u"tool_drawRoute"_s));
    // The mode and tip options are part of the route options, so the draw tool has to be picked
    // before they can be found.
    click(toolbar->control(u"mode_straight"_s));
    EXPECT_EQ(provider.selectedDrawMode(), DrawMode::straight);
    EXPECT_TRUE(toolbar->control<MiniPill>(u"mode_straight"_s)->isSelected());
    click(toolbar->control(u"tip_block"_s));
    EXPECT_EQ(provider.selectedLineTip(), LineTip::block);
    // With a route selected, the style chosen next is written to the route in the play. The two
    // choices above had nothing selected to change.
    provider.selectRoute(u"r1"_s);
    click(toolbar->control(u"style_squiggly"_s));
    EXPECT_EQ(current().routes[0].lineStyle, LineStyle::squiggly);
    EXPECT_TRUE(toolbar->control<MiniPill>(u"style_squiggly"_s)->isSelected());
}

TEST_P(EachToolbarTest, SwatchesRingTheCurrentColourOnly)
{
    open(samplePlay());
    auto* toolbar = make(GetParam());
    // The initial colour is the horizontal palette's first swatch; the vertical palette lacks it.
    EXPECT_EQ(currentSwatches(toolbar), GetParam() == Kind::horizontal ? QList<int>{0} : QList<int>{});
    click(toolbar->control(u"swatch_3"_s));
    // One literal serves every layout, so both palettes must hold this colour at index 3.
    EXPECT_EQ(provider.selectedColor().rgba(), 0xFFFF9800);
    EXPECT_EQ(currentSwatches(toolbar), QList<int>{3});
    // A selected player takes the colour.
    provider.selectPlayer(u"p2"_s);
    click(toolbar->control(u"swatch_1"_s));
    // The expected colour is read from the palette of the toolbar under test, as an index need not
    // mean the same colour in both palettes. p2 is players[1].
    EXPECT_EQ(current().players[1].color, QColor::fromRgba(EditorToolbarModel::palette(GetParam() == Kind::horizontal
                                                                                          ? EditorToolbarModel::Variant::horizontal
                                                                                          : EditorToolbarModel::Variant::vertical)
                                                               .at(1)));
    // Covers the ringed swatch along with the others: being current must not change the diameter.
    for (const ColorDot* dot : toolbar->content()->findChildren<ColorDot*>()) {
        EXPECT_EQ(dot->look().diameter, 24);
    }
}

TEST_P(EachToolbarTest, TheLabelDialogEditsTheSelectedPlayersLabelUpToFiveCharacters)
{
    open(samplePlay());
    auto* toolbar = make(GetParam());
    // Edit Label exists only while a player is selected. Without one, the lookup gives null.
    EXPECT_EQ(toolbar->control(u"editLabel"_s), nullptr);
    provider.selectPlayer(u"p1"_s);
    click(toolbar->control(u"editLabel"_s));
    auto* dialog = waitForOverlay<PlayerLabelDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->accessibleName(), u"Player Label"_s);
    EXPECT_EQ(dialog->field()->text(), u"X"_s);
    // Only the vertical toolbar's dialog puts the caret in the field at once.
    EXPECT_EQ(dialog->field()->lineEdit()->hasFocus(), GetParam() != Kind::horizontal);
    // The horizontal toolbar's dialog opens without the caret in the field, so the focus is set
    // here for all three layouts.
    dialog->field()->lineEdit()->setFocus();
    // Selecting the old text makes the first key replace the X. Otherwise the five places would be
    // filled from "XSLOT".
    dialog->field()->lineEdit()->selectAll();
    // Six letters are typed and the field takes five, so the final R is dropped and SLOTW remains.
    QTest::keyClicks(dialog->field()->lineEdit(), u"SLOTWR"_s);
    EXPECT_EQ(dialog->field()->text(), u"SLOTW"_s);
    QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
    // The label is written after the dialog hands back its result, which may need a turn of the
    // event loop, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return current().players[0].label == u"SLOTW"_s; }));
    ASSERT_TRUE(waitForOverlayGone<PlayerLabelDialog>());

    // Cancel changes nothing; Save with nobody selected any more just closes.
    click(toolbar->control(u"editLabel"_s));
    // Each opening is fetched anew. The earlier pointer belongs to a dialog that is leaving or
    // already gone.
    dialog = waitForOverlay<PlayerLabelDialog>();
    dialog->field()->setText(u"QB"_s);
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitForOverlayGone<PlayerLabelDialog>());
    EXPECT_EQ(current().players[0].label, u"SLOTW"_s);
    click(toolbar->control(u"editLabel"_s));
    dialog = waitForOverlay<PlayerLabelDialog>();
    dialog->field()->setText(u"QB"_s);
    // The selection goes while the dialog is still open, so when Save is clicked there is no
    // selected player to take "QB".
    provider.clearSelection();
    click(dialog->actionButton());
    ASSERT_TRUE(waitForOverlayGone<PlayerLabelDialog>());
    EXPECT_EQ(current().players[0].label, u"SLOTW"_s);
}

TEST_P(EachToolbarTest, TutorialKeysMarkOneControlEach)
{
    TutorialKeys keys;
    open(samplePlay());
    auto* toolbar = make(GetParam(), &keys);
    // Counts the widgets in the whole window that carry a label, not just those in the current
    // content. An old control that kept its key after a rebuild would raise the count to 2.
    const auto carriers = [&](const QString& label) {
        int count = 0;
        for (const QWidget* widget : window.window()->findChildren<QWidget*>()) {
            count += widget->property(TutorialKeys::kProperty).toString() == label ? 1 : 0;
        }
        return count;
    };
    // These anchors sit on controls with a fixed object name. Edit Label and the options panel are
    // checked apart from them, because one depends on the selection and the other is a container.
    const QList<std::pair<TutorialKeys::Anchor, QString>> anchors{
        {TutorialKeys::Anchor::player, u"tool_addPlayer"_s}, {TutorialKeys::Anchor::route, u"tool_drawRoute"_s},
        {TutorialKeys::Anchor::text, u"tool_addText"_s},     {TutorialKeys::Anchor::defense, u"tool_addDefense"_s},
        {TutorialKeys::Anchor::undo, u"undo"_s}};
    // Edit Label has to be on screen for its key to have a carrier.
    provider.selectPlayer(u"p1"_s);
    // The two rounds set different draw modes, so at least one of them is a real change whichever
    // mode was current before.
    for (int round = 0; round < 2; ++round) {
        // A rebuild moves each key to the new control.
        provider.setSelectedDrawMode(round == 0 ? DrawMode::straight : DrawMode::freehand);
        for (const auto& [anchor, name] : anchors) {
            EXPECT_EQ(carriers(TutorialKeys::label(anchor)), 1) << name.toStdString();
            EXPECT_EQ(keys.view(anchor), toolbar->control(name));
        }
        EXPECT_EQ(carriers(u"tut_editLabel"_s), 1);
        EXPECT_EQ(keys.view(TutorialKeys::Anchor::editLabel), toolbar->control(u"editLabel"_s));
        // The options panel: the swatches and Edit Label lie in it.
        EXPECT_EQ(carriers(u"tut_options"_s), 1);
        QWidget* options = keys.view(TutorialKeys::Anchor::options);
        ASSERT_NE(options, nullptr);
        // The panel is recognised by what lies inside it: it must enclose both a swatch and Edit
        // Label.
        EXPECT_TRUE(options->isAncestorOf(toolbar->control(u"swatch_0"_s)));
        EXPECT_TRUE(options->isAncestorOf(toolbar->control(u"editLabel"_s)));
    }
    provider.clearSelection();
    EXPECT_EQ(carriers(u"tut_editLabel"_s), 0);
    // The key must let go of a control that has disappeared: the lookup gives null, not the old
    // button.
    EXPECT_EQ(keys.view(TutorialKeys::Anchor::editLabel), nullptr);
    // In a formation the route and defense keys are absent.
    open(samplePlay(PlayType::formation));
    EXPECT_EQ(carriers(u"tut_route"_s), 0);
    EXPECT_EQ(carriers(u"tut_defense"_s), 0);
    // The player key is still in place, so the two zero counts are not caused by the keys having
    // been lost altogether.
    EXPECT_EQ(carriers(u"tut_player"_s), 1);
    // Without keys no control carries one.
    toolbar->setTutorialKeys(nullptr);
    QApplication::processEvents();
    for (const QString& label : {u"tut_player"_s, u"tut_text"_s, u"tut_undo"_s}) {
        EXPECT_EQ(carriers(label), 0);
    }
}

TEST_P(EachToolbarTest, KeyboardReachesEveryControlAndKeepsTheFocusAcrossRebuilds)
{
    open(samplePlay());
    // This one change enables Undo and leaves Redo disabled, which decides the tab order expected
    // below.
    provider.addPlayer({0.2, 0.2});
    auto* toolbar = make(GetParam());
    toolbar->control(u"tool_select"_s)->setFocus(Qt::TabFocusReason);
    // Tab walks the tools, Undo (Redo is disabled: skipped) and the swatches.
    QStringList visited;
    // The name is noted before Tab is pressed, so eight rounds record the starting tile and seven
    // moves: six tools, Undo and the first swatch.
    for (int i = 0; i < 8; ++i) {
        visited.append(QApplication::focusWidget()->objectName());
        press(Qt::Key_Tab);
    }
    EXPECT_EQ(visited, (QStringList{u"tool_select"_s, u"tool_addPlayer"_s, u"tool_drawRoute"_s, u"tool_addText"_s,
                                    u"tool_addDefense"_s, u"tool_eraser"_s, u"undo"_s, u"swatch_0"_s}));

    // Enter on a tool picks it; the rebuilt toolbar keeps the focus on that tool, visibly.
    toolbar->control(u"tool_drawRoute"_s)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return provider.currentTool() == EditorTool::drawRoute; }));
    // Asked for again after the key press, since the tile that had the focus was replaced when the
    // tool changed.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), u"tool_drawRoute"_s);
    // The name alone would also match the old tile, so the focused widget must lie in the current
    // content as well.
    EXPECT_TRUE(toolbar->content()->isAncestorOf(focused));
    EXPECT_TRUE(kit_paint::hasVisibleFocus(focused));

    // Space on an option works the same; Undo pressed until it is disabled hands the focus on.
    toolbar->control(u"style_dashed"_s)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(provider.selectedLineStyle(), LineStyle::dashed);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u"style_dashed"_s);
    toolbar->control(u"undo"_s)->setFocus(Qt::TabFocusReason);
    // One press is enough. The added player is the only undo step, and picking a tool and a line
    // style with nothing selected adds none.
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !provider.canUndo(); }));
    // Undo is now disabled and cannot hold the focus. Redo has just been enabled and takes it, so
    // a keyboard user is not thrown out of the toolbar.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u"redo"_s);
}

TEST_P(EachToolbarTest, ADragOnTheCanvasLeavesTheControlsAsTheyAre)
{
    open(samplePlay());
    auto* toolbar = make(GetParam());
    // Kept only to compare addresses. It is not used as a widget again, because a rebuild may have
    // deleted it.
    QWidget* select = toolbar->control(u"tool_select"_s);
    // Twenty small moves stand for a drag, taking p2 from y 0.6 up to 0.4.
    for (int step = 1; step <= 20; ++step) {
        provider.updatePlayerPosition(u"p2"_s, {0.6, 0.6 - step * 0.01});
    }
    // The same address means that no rebuild took place. Rebuilding on each move would replace
    // every control for a change the toolbar does not show.
    EXPECT_EQ(toolbar->control(u"tool_select"_s), select);
    // A change the toolbar shows builds it anew.
    provider.setTool(EditorTool::addText);
    EXPECT_NE(toolbar->control(u"tool_select"_s), select);
    EXPECT_TRUE(toolbar->control<ToolbarTile>(u"tool_addText"_s)->isHighlighted());
}

TEST_F(ToolbarTest, TheLabelDialogHandsTheFocusBackToEditLabel)
{
    open(samplePlay());
    auto* toolbar = make(Kind::vertical);
    provider.selectPlayer(u"p1"_s);
    toolbar->control(u"editLabel"_s)->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    auto* dialog = waitForOverlay<PlayerLabelDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->field()->lineEdit()->hasFocus());
    // Nothing is selected in the field, so the Y is added behind the existing X and gives XY.
    QTest::keyClicks(dialog->field()->lineEdit(), u"Y"_s);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return current().players[0].label == u"XY"_s; }));
    ASSERT_TRUE(waitUntil([&] {
        // The button is matched by name and by its place in the current content, not by pointer,
        // so the check holds even if saving the label has replaced it.
        const QWidget* focused = QApplication::focusWidget();
        return focused != nullptr && focused->objectName() == u"editLabel"_s && toolbar->content()->isAncestorOf(focused);
    }));
}

TEST_F(ToolbarTest, TheSegmentPanelStylesOneSegmentAndClearCloses)
{
    Play play = samplePlay();
    // The dashed style is set on the whole route. The segment has no style of its own yet, so its
    // panel must show the route's.
    play.routes[0].lineStyle = LineStyle::dashed;
    open(play);
    auto* toolbar = make(Kind::vertical);
    // Segments count from 0 here and from 1 in the heading, so index 1 reads "Segment 2". The
    // point given is the middle between (0.4, 0.4) and (0.5, 0.3).
    provider.selectSegment(u"r1"_s, 1, {0.45, 0.35});
    ASSERT_NE(toolbar->control<QLabel>(u"segmentHeading"_s), nullptr);
    EXPECT_EQ(toolbar->control<QLabel>(u"segmentHeading"_s)->text(), u"Segment 2"_s);
    EXPECT_TRUE(toolbar->control<MiniPill>(u"segmentStyle_dashed"_s)->isSelected());
    // No colour picker and no tips in the segment panel.
    EXPECT_TRUE(toolbar->content()->findChildren<ColorDot*>().isEmpty());
    EXPECT_EQ(toolbar->control(u"tip_arrow"_s), nullptr);
    click(toolbar->control(u"segmentStyle_squiggly"_s));
    ASSERT_TRUE(current().routes[0].segmentStyles.has_value());
    // The first change to a segment creates a list with one style per segment: segment 0 is filled
    // with the route's dashed, segment 1 gets squiggly.
    EXPECT_EQ(*current().routes[0].segmentStyles, (QList<LineStyle>{LineStyle::dashed, LineStyle::squiggly}));
    EXPECT_TRUE(toolbar->control<MiniPill>(u"segmentStyle_squiggly"_s)->isSelected());
    // Clear looks like the style options but is an action, so it must not appear selected.
    EXPECT_FALSE(toolbar->control<MiniPill>(u"segmentClear"_s)->isSelected());
    click(toolbar->control(u"segmentClear"_s));
    EXPECT_FALSE(provider.selectedRouteId().has_value());
    EXPECT_EQ(toolbar->control(u"segmentHeading"_s), nullptr);
    // With the selection gone the colour picker is back, showing the nine swatches of the vertical
    // palette.
    EXPECT_EQ(toolbar->content()->findChildren<ColorDot*>().size(), 9);

    // The horizontal toolbar has no segment panel: the route options show.
    auto* horizontal = new EditorToolbar(controller);
    // The page's layout already belongs to the vertical toolbar, so the second one is only given a
    // parent and is not placed.
    horizontal->setParent(page);
    provider.selectSegment(u"r1"_s, 0, {0.4, 0.5});
    EXPECT_EQ(horizontal->control(u"segmentHeading"_s), nullptr);
    EXPECT_NE(horizontal->control(u"style_solid"_s), nullptr);
}

TEST_F(ToolbarTest, TheVerticalToolbarKeepsItsScrollPositionAcrossRebuilds)
{
    // The height of 420 is chosen so that the route options do not fit and the column has to
    // scroll.
    window.window()->resize(900, 420);
    open(samplePlay());
    auto* toolbar = make(Kind::vertical);
    provider.setTool(EditorTool::drawRoute);
    // The scroll range is worked out when the layout runs, so pending events are handled before it
    // is read.
    QApplication::processEvents();
    auto* scroll = toolbar->control<QScrollArea>(u"toolbarScroll"_s);
    ASSERT_NE(scroll, nullptr);
    // If everything fitted, the position would be 0 before and after, and the test would prove
    // nothing.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // The far end is clearly different from 0, where a newly built scroll area starts.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const int position = scroll->verticalScrollBar()->value();
    QWidget* swatch = toolbar->control(u"swatch_4"_s);
    // Makes sure the swatch can be seen at this scroll position, so the click is one a coach could
    // make.
    ASSERT_TRUE(scroll->viewport()->rect().contains(swatch->mapTo(scroll->viewport(), swatch->rect().center())));
    click(swatch);
    EXPECT_EQ(provider.selectedColor().rgba(), 0xFF9C27B0);
    // The scroll area is looked up again, because choosing a colour builds the toolbar anew and
    // the earlier pointer may be stale.
    EXPECT_EQ(toolbar->control<QScrollArea>(u"toolbarScroll"_s)->verticalScrollBar()->value(), position);
}

// The wide layout's 100-wide column is as tall as the window; at 1280 by 800 with a title bar (780
// high inside) every options panel fits in it without scrolling, the route options (the tallest)
// included.
class WideWindowToolbarTest : public ToolbarTest {
protected:
    WideWindowToolbarTest() : ToolbarTest(Brightness::light, {1280, 780}) {}
};

TEST_F(WideWindowToolbarTest, TheVerticalToolbarFitsAWindowSevenHundredEightyHigh)
{
    open(samplePlay());
    auto* toolbar = make(Kind::vertical);
    // Each entry sets the tool first and the selection second, because setting any tool other than
    // Select clears the selection.
    const struct {
        const char* panel;
        std::function<void()> show;
    } panels[] = {
        {"route options", [this] { provider.setTool(EditorTool::drawRoute); }},
        {"selected route", [this] { provider.setTool(EditorTool::select); provider.selectRoute(u"r1"_s); }},
        {"defense options", [this] { provider.setTool(EditorTool::addDefense); }},
        {"zone size", [this] { provider.setTool(EditorTool::select); provider.selectDefense(u"z1"_s); }},
        {"player options", [this] { provider.setTool(EditorTool::select); provider.selectPlayer(u"p1"_s); }},
    };
    for (const auto& panel : panels) {
        SCOPED_TRACE(panel.panel);
        panel.show();
        // The panel must be laid out before the scroll range below means anything.
        QApplication::processEvents();
        // Confirms that the column really has the height under test. In a taller one the check
        // below would pass too easily.
        ASSERT_EQ(toolbar->height(), 780);
        auto* scroll = toolbar->control<QScrollArea>(u"toolbarScroll"_s);
        ASSERT_NE(scroll, nullptr);
        // A maximum of 0 means the content needs no scrolling. On failure the message gives the
        // height the content asks for.
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "content " << scroll->widget()->sizeHint().height();
    }
}

// The suffix names the layout, so a failing run can be told apart by horizontal, vertical or
// landscape and not by a number.
INSTANTIATE_TEST_SUITE_P(Toolbars, EachToolbarTest, ::testing::Values(Kind::horizontal, Kind::vertical, Kind::landscape),
                         [](const ::testing::TestParamInfo<Kind>& tested) { return kindName(tested.param); });

// Pictures of each toolbar in each theme, in the states a coach meets most.
class ToolbarPictureTest : public ToolbarTest, public ::testing::WithParamInterface<std::tuple<Kind, Brightness>> {
protected:
    // The window needs its theme while it is being built. gtest sets the parameter before it
    // creates the fixture, so the constructor may read it.
    ToolbarPictureTest() : ToolbarTest(std::get<1>(GetParam())) {}
};

TEST_P(ToolbarPictureTest, RendersTheToolsAndEachOptionsPanel)
{
    const Kind kind = std::get<0>(GetParam());
    const QString theme = std::get<1>(GetParam()) == Brightness::dark ? u"dark"_s : u"light"_s;
    // Together with what snapshot adds, the dark vertical toolbar with a player selected is
    // written as designer_toolbar_vertical_dark_player.png.
    const QString prefix = u"toolbar_"_s + QString::fromStdString(kindName(kind)) + u"_"_s + theme;
    open(samplePlay());
    // Leaves one step on the undo stack, so the pictures show Undo enabled beside a disabled Redo.
    provider.addPlayer({0.5, 0.8});
    auto* toolbar = make(kind);
    const AppTheme& appTheme = AppTheme::forBrightness(std::get<1>(GetParam()));

    provider.selectPlayer(u"p1"_s);
    QImage image = snapshot(prefix + u"_player"_s);
    // The bar is painted in the theme's surface colour.
    const QPoint inside = toolbar->mapTo(window.window(), QPoint(2, toolbar->height() - 3));
    // The pixel lies 2 from the left edge and 3 from the bottom, in the margin away from the
    // controls. It is the only one compared; the pictures are otherwise just written out.
    EXPECT_TRUE(render_test::sameColor(image.pixel(inside), appTheme.colors.surface.rgb()));

    provider.setTool(EditorTool::drawRoute);
    snapshot(prefix + u"_route"_s);
    provider.selectDefense(u"z1"_s);
    snapshot(prefix + u"_zone"_s);
    // The horizontal toolbar has no segment panel and would show the route options here, so it
    // gets no such picture.
    if (kind != Kind::horizontal) {
        provider.selectSegment(u"r1"_s, 1, {0.45, 0.35});
        snapshot(prefix + u"_segment"_s);
    }
}

// Three layouts by two themes make six runs, and each writes files of its own.
INSTANTIATE_TEST_SUITE_P(Pictures, ToolbarPictureTest,
                         ::testing::Combine(::testing::Values(Kind::horizontal, Kind::vertical, Kind::landscape),
                                            ::testing::Values(Brightness::light, Brightness::dark)),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, Brightness>>& tested) {
                             // Gives names such as verticalDark or landscapeLight.
                             return kindName(std::get<0>(tested.param)) + (std::get<1>(tested.param) == Brightness::dark ? "Dark" : "Light");
                         });

} // namespace
