#include "mini_editor_placement.h"

#include <algorithm>

namespace {

constexpr double kEdge = 12.0;

// The width of a card at `left` that may be `maxWidth` wide: it stops 12 px inside the right edge.
double fittedWidth(double left, double surfaceWidth, double maxWidth)
{
    return std::max(0.0, std::min(maxWidth, surfaceWidth - kEdge - left));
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
    const double w = surface.width();
    const double h = surface.height();
    const double left = std::clamp(anchor.x() * w - 210.0, kEdge, std::max(kEdge, w - 432.0));
    double top = anchor.y() * h + 20.0;
    if (anchor.y() * h + 20.0 + 80.0 > h - kEdge) {
        top = anchor.y() * h - 100.0;
    }
    top = std::clamp(top, kEdge, std::max(kEdge, h - 92.0));
    return QRectF(left, top, fittedWidth(left, w, kRouteEditorMaxWidth), height);
}

QRectF MiniEditorPlacement::shadeEditor(QPointF player, QSizeF surface, double height)
{
    const double w = surface.width();
    const double h = surface.height();
    const double left = std::clamp(player.x() * w - 110.0, kEdge, std::max(kEdge, w - 232.0));
    double top = player.y() * h + 24.0;
    if (player.y() * h + 24.0 + 56.0 > h - kEdge) {
        top = player.y() * h - 80.0;
    }
    top = std::clamp(top, kEdge, std::max(kEdge, h - 68.0));
    return QRectF(left, top, fittedWidth(left, w, kShadeEditorMaxWidth), height);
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
