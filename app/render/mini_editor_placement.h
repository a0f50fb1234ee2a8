#pragma once

#include <app/models/play_route.h>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Where the floating editors stand on the play surface (W x H pixels; positions normalised to
// 0..1). Each answers the card's rectangle in surface pixels; the card's own height is given by its
// content, the formulas' flips assume the route editor about 80 px high and the shade editor 56.
//
// Bottom placement: centred, 20 px from the left and right edges, 8 px above the bottom, at most
// `maxWidth` wide.
//
// Route editor anchored at A = (ax, ay): left = clamp(ax W − 210, 12, max(12, W − 432)); top =
// ay H + 20, or ay H − 100 when ay H + 20 + 80 > H − 12; then top = clamp(top, 12, max(12, H − 92));
// at most 420 wide.
//
// Shade editor at the player (px, py): left = clamp(px W − 110, 12, max(12, W − 232)); top =
// py H + 24, or py H − 80 when py H + 24 + 56 > H − 12; then top = clamp(top, 12, max(12, H − 68));
// at most 220 wide.
//
// A card never runs past the surface's right edge less 12 px: on a surface too narrow for its
// largest width it is narrower.
class MiniEditorPlacement {
public:
    static constexpr double kBottomMaxWidth = 340.0;
    static constexpr double kRouteEditorMaxWidth = 420.0;
    static constexpr double kShadeEditorMaxWidth = 220.0;

    static QRectF bottom(QSizeF surface, double maxWidth, double height);
    static QRectF routeEditor(QPointF anchor, QSizeF surface, double height);
    static QRectF shadeEditor(QPointF player, QSizeF surface, double height);

    // The anchor of a single selected route's editor: the midpoint of the selected segment when its
    // index is below the number of points minus 1; otherwise the click position when there is one,
    // else the route's point n div 2 when it has n >= 2 points; else none (bottom placement).
    static std::optional<QPointF> routeAnchor(const PlayRoute& route, std::optional<int> segmentIndex,
                                              std::optional<QPointF> clickPosition);
};
