#include "mini_editor_placement.h"

#include <algorithm>

namespace {

constexpr double kEdge = 12.0;

// The width of a card at `left` that may be `maxWidth` wide: it stops 12 px inside the right edge.
double fittedWidth(double left, double surfaceWidth, double maxWidth)
{
    return std::max(0.0, std::min(maxWidth, surfaceWidth - kEdge - left));
}

// A card of at most `maxWidth` centred on the point's x and standing `gap` below it, or above it by
// `gap` plus the height it is assumed to have when that height would not fit below; kept 12 px
// inside the surface.
QRectF anchoredAt(QPointF point, QSizeF surface, double maxWidth, double gap, double assumedHeight, double height)
{
    const double w = surface.width();
    const double h = surface.height();
    const double x = point.x() * w;
    const double y = point.y() * h;
    const double left = std::clamp(x - maxWidth / 2.0, kEdge, std::max(kEdge, w - maxWidth - kEdge));
    double top = y + gap;
    if (y + gap + assumedHeight > h - kEdge) {
        top = y - gap - assumedHeight;
    }
    top = std::clamp(top, kEdge, std::max(kEdge, h - assumedHeight - kEdge));
    return QRectF(left, top, fittedWidth(left, w, maxWidth), height);
}

} // namespace

QRectF MiniEditorPlacement::bottom(QSizeF surface, double maxWidth, double height)
{
    constexpr double kSideMargin = 20.0;
    constexpr double kBottomMargin = 8.0;
    const double width = std::max(0.0, std::min(maxWidth, surface.width() - 2.0 * kSideMargin));
    return QRectF((surface.width() - width) / 2.0, surface.height() - kBottomMargin - height, width, height);
}

QRectF MiniEditorPlacement::routeEditor(QPointF anchor, QSizeF surface, double height)
{
    return anchoredAt(anchor, surface, kRouteEditorMaxWidth, 20.0, 80.0, height);
}

QRectF MiniEditorPlacement::shadeEditor(QPointF player, QSizeF surface, double height)
{
    return anchoredAt(player, surface, kShadeEditorMaxWidth, 24.0, 56.0, height);
}

std::optional<QPointF> MiniEditorPlacement::routeAnchor(const PlayRoute& route, std::optional<int> segmentIndex,
                                                        std::optional<QPointF> clickPosition)
{
    const qsizetype n = route.points.size();
    if (segmentIndex && *segmentIndex >= 0 && *segmentIndex < n - 1) {
        const QPointF a = route.points.at(*segmentIndex);
        const QPointF b = route.points.at(*segmentIndex + 1);
        return (a + b) / 2.0;
    }
    if (clickPosition) {
        return clickPosition;
    }
    if (n >= 2) {
        return route.points.at(n / 2);
    }
    return std::nullopt;
}
