#pragma once

#include <app/models/enum_traits.h>
#include <app/models/play_enums.h>

#include <QList>
#include <QRgb>
#include <QString>

#include <array>
#include <optional>

class PlayEditor;
struct DefenseShape;
struct PlayRoute;

// What the designer's toolbars show, decided from the editing state (PlayEditor) alone, for the horizontal bar of the
// portrait layout and the vertical panel of the wide and landscape layouts.
//
// - Tools in the order Select, Player, Route, Text, Defense, Delete; Route and Defense are left out
//   while the edited play is a formation. The tool that is current is highlighted.
// - The options panel, first rule that holds: a formation shows the colour picker while no player
//   is selected and the tool is not addPlayer, else the player options; the drawRoute tool or a
//   selected route shows the route options (on the vertical panel the segment panel instead, while
//   a segment is selected); the addDefense tool or a selected defense shape shows the defense
//   options (the zone size when the selected shape is a zone); no selected player and a tool other
//   than addPlayer shows the colour picker; otherwise the player options. The player options are
//   the colour picker with, while a player is selected, Edit Label.
// - The zone size steps one dimension by 10 within 40..200 from the stored value (100 wide and 80
//   high when not stored) and keeps the other dimension as stored; the values are shown with their
//   fractions dropped.
struct EditorToolbarModel {
    enum class Variant { horizontal, vertical };
    enum class Panel { colorPicker, playerOptions, routeOptions, segmentOptions, defenseOptions, zoneSize };
    enum class Dimension { width, height };

    static constexpr double kZoneStep = 10.0;
    static constexpr double kZoneMin = 40.0;
    static constexpr double kZoneMax = 200.0;
    static constexpr double kDefaultZoneWidth = 100.0;
    static constexpr double kDefaultZoneHeight = 80.0;

    // The choices of the tool row and of each option row, in display order.
    static constexpr std::array<EditorTool, 6> kTools{EditorTool::select,  EditorTool::addPlayer,  EditorTool::drawRoute,
                                                      EditorTool::addText, EditorTool::addDefense, EditorTool::eraser};
    static constexpr std::array<DrawMode, 2> kDrawModes{DrawMode::freehand, DrawMode::straight};
    static constexpr std::array<LineStyle, 3> kLineStyles{LineStyle::solid, LineStyle::dashed, LineStyle::squiggly};
    static constexpr std::array<LineTip, 3> kLineTips{LineTip::arrow, LineTip::block, LineTip::none};
    static constexpr std::array<ShapeType, 5> kShapes{ShapeType::triangle, ShapeType::circle, ShapeType::square, ShapeType::x,
                                                      ShapeType::zone};

    // The name of the designer's command that picks `value`, the prefix naming its row
    // ("tool_drawRoute", "style_dashed", "segmentStyle_solid").
    template <typename T>
    static QString choiceCommandName(const char* prefix, T value)
    {
        return QString::fromLatin1(prefix) + QString(enumName(value));
    }

    struct Tool {
        EditorTool tool = EditorTool::select;
        QString caption;
        QString iconName;
        bool highlighted = false;

        bool operator==(const Tool& other) const = default;
    };

    // The selected zone's size as stored (defaults filled in) and as shown.
    struct Zone {
        QString shapeId;
        double width = kDefaultZoneWidth;
        double height = kDefaultZoneHeight;
        int shownWidth() const { return static_cast<int>(width); }
        int shownHeight() const { return static_cast<int>(height); }

        bool operator==(const Zone& other) const = default;
    };

    QList<Tool> tools;
    bool canUndo = false;
    bool canRedo = false;
    Panel panel = Panel::colorPicker;
    bool showEditLabel = false;
    QRgb currentColor = 0;
    DrawMode drawMode = DrawMode::freehand;
    LineStyle lineStyle = LineStyle::solid;
    LineTip lineTip = LineTip::arrow;
    ShapeType shapeType = ShapeType::triangle;
    // The segment panel: the selected segment's index, and its effective style when the selected
    // route exists (else the panel is empty).
    std::optional<int> segmentIndex;
    std::optional<LineStyle> segmentStyle;
    std::optional<Zone> zone;

    bool operator==(const EditorToolbarModel& other) const = default;

    static EditorToolbarModel from(const PlayEditor& editor, Variant variant);

    // The colours of a toolbar's palette, in display order (11 horizontal, 9 vertical).
    static const QList<QRgb>& palette(Variant variant);
    static QString toolCaption(EditorTool tool, Variant variant);
    static QString toolIconName(EditorTool tool);
    // The options' captions: "Freehand" ("Free" on the vertical panel) and "Straight"; "Solid",
    // "Dashed", "Squiggly"; "Arrow", "Block", "None"; "Triangle", "Circle", "Square", "X", "Zone".
    static QString drawModeCaption(DrawMode mode, Variant variant);
    static QString styleCaption(LineStyle style);
    static QString tipCaption(LineTip tip);
    static QString shapeCaption(ShapeType shape);

    // Segment i's style: entry i of the route's per-segment styles when there is one, else the
    // route's own style.
    static LineStyle effectiveSegmentStyle(const PlayRoute& route, int index);
    // A zone's stored size with the defaults filled in.
    static Zone zoneOf(const DefenseShape& shape);
    // The value one step up (+1) or down (-1) from `value`, within 40..200.
    static double steppedZoneValue(double value, int direction);
    // Steps a dimension of the selected zone through updateZoneDimensions; nothing while no zone is
    // selected.
    static void stepZone(PlayEditor& editor, Dimension dimension, int direction);
};
