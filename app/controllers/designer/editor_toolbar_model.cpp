/*
 * Turns the editing state into a plain value that a toolbar can draw, and steps a zone's size back
 * through the editor. from() reads the editor once, lets choosePanel pick the options panel, and
 * fills the segment and zone fields only for the panel that shows them. The result is a snapshot,
 * so it has to be built again after the editor changes. Captions and icon names come from switches
 * and small tables that fall back to an empty string. stepZone alone writes to the editor.
 */
#include "editor_toolbar_model.h"

#include <app/models/play_colors.h>
#include <app/providers/play_editor.h>

#include <algorithm>
#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Panel = EditorToolbarModel::Panel;

// The pointer leads into the editor's current play, so it must not be kept across a call that
// changes the play. Null covers no play, no selection, an id no longer in the play and a shape
// that isn't a zone.
const DefenseShape* selectedZone(const PlayEditor& provider)
{
    const std::optional<Play>& play = provider.currentPlay();
    const std::optional<QString>& id = provider.selectedDefenseId();
    if (!play || !id) {
        return nullptr;
    }
    for (const DefenseShape& shape : play->defenseShapes) {
        if (shape.id == *id) {
            return shape.shapeType == ShapeType::zone ? &shape : nullptr;
        }
    }
    return nullptr;
}

// Null is possible even with a route id selected, when the play holds no route of that id; as with
// selectedZone, the pointer is for immediate use only.
const PlayRoute* selectedRoute(const PlayEditor& provider)
{
    const std::optional<Play>& play = provider.currentPlay();
    const std::optional<QString>& id = provider.selectedRouteId();
    if (!play || !id) {
        return nullptr;
    }
    for (const PlayRoute& route : play->routes) {
        if (route.id == *id) {
            return &route;
        }
    }
    return nullptr;
}

template <typename T>
using ToolbarCaption = std::pair<T, const char*>;

constexpr std::array<ToolbarCaption<LineStyle>, 3> kToolbarStyleCaptions{
    {{LineStyle::solid, "Solid"}, {LineStyle::dashed, "Dashed"}, {LineStyle::squiggly, "Squiggly"}}};
constexpr std::array<ToolbarCaption<LineTip>, 3> kToolbarTipCaptions{
    {{LineTip::arrow, "Arrow"}, {LineTip::block, "Block"}, {LineTip::none, "None"}}};
constexpr std::array<ToolbarCaption<ShapeType>, 5> kToolbarShapeCaptions{{{ShapeType::triangle, "Triangle"},
                                                                          {ShapeType::circle, "Circle"},
                                                                          {ShapeType::square, "Square"},
                                                                          {ShapeType::x, "X"},
                                                                          {ShapeType::zone, "Zone"}}};

template <typename T, std::size_t N>
QString toolbarCaption(const std::array<ToolbarCaption<T>, N>& captions, T value)
{
    // A linear search is enough for tables this small; a value with no entry gives an empty
    // caption.
    for (const auto& [each, caption] : captions) {
        if (each == value) {
            return QString::fromLatin1(caption);
        }
    }
    return {};
}

Panel choosePanel(const PlayEditor& provider, EditorToolbarModel::Variant variant)
{
    const std::optional<Play>& play = provider.currentPlay();
    const EditorTool tool = provider.currentTool();
    // The addPlayer tool counts like a selected player here, so its options show before a player
    // has been placed.
    const bool colorsOnly = !provider.selectedPlayerId() && tool != EditorTool::addPlayer;
    // Tested first, so that a route or defense selection can't bring up its panel while a
    // formation is edited.
    if (play && play->type == PlayType::formation) {
        return colorsOnly ? Panel::colorPicker : Panel::playerOptions;
    }
    // Routes go before defense: with the drawRoute tool and a defense shape selected at once, the
    // route options win.
    if (tool == EditorTool::drawRoute || provider.selectedRouteId()) {
        // The optional is tested for presence, not for its number, so segment 0 counts as
        // selected.
        const bool segment = variant == EditorToolbarModel::Variant::vertical && provider.selectedSegmentIndex();
        return segment ? Panel::segmentOptions : Panel::routeOptions;
    }
    if (tool == EditorTool::addDefense || provider.selectedDefenseId()) {
        return selectedZone(provider) != nullptr ? Panel::zoneSize : Panel::defenseOptions;
    }
    return colorsOnly ? Panel::colorPicker : Panel::playerOptions;
}

} // namespace

EditorToolbarModel EditorToolbarModel::from(const PlayEditor& provider, Variant variant)
{
    EditorToolbarModel model;
    const std::optional<Play>& play = provider.currentPlay();
    const bool formation = play && play->type == PlayType::formation;
    // If the current tool is one of those left out for a formation, no entry is highlighted.
    for (const EditorTool tool : kTools) {
        if (formation && (tool == EditorTool::drawRoute || tool == EditorTool::addDefense)) {
            continue;
        }
        model.tools.append(Tool{tool, toolCaption(tool, variant), toolIconName(tool), provider.currentTool() == tool});
    }
    model.canUndo = provider.canUndo();
    model.canRedo = provider.canRedo();
    model.panel = choosePanel(provider, variant);
    // The panel alone isn't enough: the addPlayer tool shows the player options with no player
    // selected, and then there is no label to edit.
    model.showEditLabel = model.panel == Panel::playerOptions && provider.selectedPlayerId().has_value();
    model.currentColor = provider.selectedColor().rgba();
    model.drawMode = provider.selectedDrawMode();
    model.lineStyle = provider.selectedLineStyle();
    model.lineTip = provider.selectedLineTip();
    model.shapeType = provider.selectedShapeType();
    if (model.panel == Panel::segmentOptions) {
        model.segmentIndex = provider.selectedSegmentIndex();
        // choosePanel gives segmentOptions only with an index present, so the dereference below
        // holds. A missing route leaves the index set and the style empty.
        if (const PlayRoute* route = selectedRoute(provider)) {
            model.segmentStyle = effectiveSegmentStyle(*route, *model.segmentIndex);
        }
    }
    if (model.panel == Panel::zoneSize) {
        // The dereference relies on choosePanel having found the same zone; the editor must not
        // change between the two calls.
        model.zone = zoneOf(*selectedZone(provider));
    }
    return model;
}

const QList<QRgb>& EditorToolbarModel::palette(Variant variant)
{
    return variant == Variant::horizontal ? play_colors::horizontalToolbarPalette() : play_colors::verticalToolbarPalette();
}

QString EditorToolbarModel::toolCaption(EditorTool tool, Variant variant)
{
    const bool horizontal = variant == Variant::horizontal;
    // Without a default label, a compiler that checks switches over enums can point out a new tool
    // that has no caption; the return after the switch covers values outside the enum.
    switch (tool) {
    case EditorTool::select:
        return u"Select"_s;
    case EditorTool::addPlayer:
        return horizontal ? u"Add Player"_s : u"Player"_s;
    case EditorTool::drawRoute:
        return horizontal ? u"Draw Route"_s : u"Route"_s;
    case EditorTool::addText:
        return horizontal ? u"Add Text"_s : u"Text"_s;
    case EditorTool::addDefense:
        return u"Defense"_s;
    case EditorTool::eraser:
        return u"Delete"_s;
    }
    return {};
}

QString EditorToolbarModel::toolIconName(EditorTool tool)
{
    switch (tool) {
    case EditorTool::select:
        return u"touch_app"_s;
    case EditorTool::addPlayer:
        return u"person_add"_s;
    case EditorTool::drawRoute:
        return u"gesture"_s;
    case EditorTool::addText:
        return u"text_fields"_s;
    case EditorTool::addDefense:
        return u"shield"_s;
    case EditorTool::eraser:
        return u"delete"_s;
    }
    return {};
}

QString EditorToolbarModel::drawModeCaption(DrawMode mode, Variant variant)
{
    if (mode == DrawMode::straight) {
        return u"Straight"_s;
    }
    return variant == Variant::horizontal ? u"Freehand"_s : u"Free"_s;
}

QString EditorToolbarModel::styleCaption(LineStyle style)
{
    return toolbarCaption(kToolbarStyleCaptions, style);
}

QString EditorToolbarModel::tipCaption(LineTip tip)
{
    return toolbarCaption(kToolbarTipCaptions, tip);
}

QString EditorToolbarModel::shapeCaption(ShapeType shape)
{
    return toolbarCaption(kToolbarShapeCaptions, shape);
}

LineStyle EditorToolbarModel::effectiveSegmentStyle(const PlayRoute& route, int index)
{
    // The list of styles may be shorter than the route. With one stored entry, dashed, segment 0
    // is dashed and segment 1 takes the route's own style.
    if (route.segmentStyles && index >= 0 && index < route.segmentStyles->size()) {
        return route.segmentStyles->at(index);
    }
    return route.lineStyle;
}

EditorToolbarModel::Zone EditorToolbarModel::zoneOf(const DefenseShape& shape)
{
    // Each dimension falls back on its own: a stored width of 150 with no height gives 150 by 80.
    return Zone{shape.id, shape.zoneWidth.value_or(kDefaultZoneWidth), shape.zoneHeight.value_or(kDefaultZoneHeight)};
}

double EditorToolbarModel::steppedZoneValue(double value, int direction)
{
    // Only the sign of the direction counts, and 0 steps up. 195 stepped up gives 205, held to
    // 200; a stored 30 stepped down gives 20 and is pulled up to 40.
    return std::clamp(value + (direction < 0 ? -kZoneStep : kZoneStep), kZoneMin, kZoneMax);
}

void EditorToolbarModel::stepZone(PlayEditor& provider, Dimension dimension, int direction)
{
    const DefenseShape* shape = selectedZone(provider);
    if (shape == nullptr) {
        return;
    }
    // The size and id are copied out first, so nothing reads through the shape pointer once the
    // update has begun to change the play.
    const Zone zone = zoneOf(*shape);
    const QString id = zone.shapeId;
    // The untouched dimension is sent with its default filled in: widening a zone with no stored
    // size sends 110 and 80.
    if (dimension == Dimension::width) {
        provider.updateZoneDimensions(id, steppedZoneValue(zone.width, direction), zone.height);
    } else {
        provider.updateZoneDimensions(id, zone.width, steppedZoneValue(zone.height, direction));
    }
}
