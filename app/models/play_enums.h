#pragma once

// Enumerations that belong to the playbook store and its editor, shared with the play model.

#include <app/models/enum_traits.h>

// Kind of a defensive symbol or zone. Stored by index.
enum class ShapeType { circle, triangle, square, x, zone };

// Line style of a route or of one of its segments. Stored by index.
enum class LineStyle { solid, dashed, squiggly };

// End mark of a route or of one of its segments. Stored by index.
enum class LineTip { none, arrow, block };

// The designer's active tool. The canvas dispatches taps in this order.
enum class EditorTool { select, addPlayer, drawRoute, addText, addDefense, eraser };

// What the open play is being edited as; `game` is the read-only presentation of game mode.
// Never stored.
enum class EditorMode { play, formation, defense, game };

// How a stroke becomes a route: every pointer position, or straight runs snapped to the axes.
// Never stored.
enum class DrawMode { freehand, straight };

template <>
struct EnumTraits<ShapeType> {
    static constexpr std::array names{"circle", "triangle", "square", "x", "zone"};
};

template <>
struct EnumTraits<LineStyle> {
    static constexpr std::array names{"solid", "dashed", "squiggly"};
};

template <>
struct EnumTraits<LineTip> {
    static constexpr std::array names{"none", "arrow", "block"};
};

template <>
struct EnumTraits<EditorMode> {
    static constexpr std::array names{"play", "formation", "defense", "game"};
};

template <>
struct EnumTraits<EditorTool> {
    static constexpr std::array names{"select", "addPlayer", "drawRoute", "addText", "addDefense", "eraser"};
};

template <>
struct EnumTraits<DrawMode> {
    static constexpr std::array names{"freehand", "straight"};
};
