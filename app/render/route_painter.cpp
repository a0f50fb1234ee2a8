/*
 * Paints the finished routes, then the line being drawn, then the guide to the cursor, each over
 * the one before. Points arrive as fractions of the canvas and are scaled to pixels before any
 * geometry is worked out, so widths and dash lengths do not scale with the canvas. Within a route
 * the selection glow goes first, then each segment in turn with its highlight, stroke and end
 * mark. The helpers share the painter's pen and brush: a pen must be set before each stroke, and
 * the brush must be empty whenever a path is drawn. A separate comparison with the previous
 * painter tells whether anything shown has changed.
 */
#include "route_painter.h"

#include <app/render/play_render_style.h>
#include <app/render/route_geometry.h>
#include <app/render/route_segment_look.h>

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>

namespace {

// Measured along the centre line. The round caps add half a pen width at both ends, so at a width
// of 6.8 a dash looks 18.8 px long and a gap 9.2.
constexpr double kDashLength = 12.0;
constexpr double kGapLength = 16.0;
constexpr double kWaveLength = 15.0;
// This is the offset of the curves' control points; the wave itself swings half as far, 2.5 px to
// each side.
constexpr double kWaveAmplitude = 5.0;
constexpr double kBlockHalfLength = 10.0;
constexpr QRgb kSegmentHighlight = 0x80FF9800;
constexpr double kGuideRadius = 6.0;

QPointF toPixels(QPointF point, QSizeF size)
{
    return QPointF(point.x() * size.width(), point.y() * size.height());
}

QPen roundPen(const QColor& color, double width, Qt::PenJoinStyle join = Qt::RoundJoin)
{
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, join);
    // The limit matters only to callers that ask for a miter join; it keeps sharp corners from
    // growing long spikes.
    pen.setMiterLimit(4.0);
    return pen;
}

// The canvas grown by what a pen of `penWidth` reaches beyond a run's centre line: dashes and
// waves outside it cannot show.
QRectF visibleArea(QSizeF size, double penWidth)
{
    // A round-capped stroke reaches half its pen width from the centre line, so a full width and a
    // pixel more leaves room to spare.
    const double margin = penWidth + 1.0;
    return QRectF(QPointF(), size).adjusted(-margin, -margin, margin, margin);
}

// One run from a to b in its line style, with the pen already set.
void strokeRun(QPainter& painter, QPointF a, QPointF b, LineStyle style, const QRectF& visible)
{
    switch (style) {
    case LineStyle::solid:
        painter.drawLine(a, b);
        return;
    case LineStyle::dashed: {
        const QList<QLineF> dashes = dashRuns(a, b, kDashLength, kGapLength, visible);
        if (!dashes.isEmpty()) {
            painter.drawLines(dashes);
        }
        return;
    }
    case LineStyle::squiggly: {
        // The path has to start at a, since appendSquiggle only continues from the current point.
        QPainterPath path(a);
        appendSquiggle(path, a, b, kWaveLength, kWaveAmplitude, visible);
        painter.drawPath(path);
        return;
    }
    }
}

void paintEndMark(QPainter& painter, QPointF a, QPointF b, LineTip tip, const QColor& color, double width)
{
    switch (tip) {
    case LineTip::none:
        return;
    case LineTip::arrow:
        // Without a pen the head keeps its exact size; an outline would push its point past b.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(arrowHeadByBase(a, b, RoutePainter::arrowLength(width), 1.75 * width));
        // The brush is cleared again because a squiggle is drawn with drawPath, which would fill
        // the waves of the next segment.
        painter.setBrush(Qt::NoBrush);
        return;
    case LineTip::block:
        // The bar sets its own pen, as the stroke before it may have used the wider one of a
        // selected route.
        painter.setPen(roundPen(color, width));
        painter.drawLine(blockBar(a, b, kBlockHalfLength));
        return;
    }
}

bool sameList(const QList<QPointF>& a, const QList<QPointF>& b)
{
    // Lists that share their storage are equal without looking at the points; otherwise the points
    // are compared one by one.
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

} // namespace

double RoutePainter::routeWidth(double strokeWidth, bool isTackle)
{
    // A stroke width of 4 gives 6.8 px, or 5.1 px in a tackle play.
    return strokeWidth * (isTackle ? 0.75 : 1.0) * 1.7;
}

double RoutePainter::drawingWidth(bool isTackle)
{
    return routeWidth(4.0, isTackle);
}

void RoutePainter::paint(QPainter& painter, QSizeF size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const PlayRoute& route : routes) {
        // A route selected singly or as part of a group gets the glow and the wider stroke, but
        // only the single selection passes on a highlighted segment.
        const bool isSingleSelected = selectedRouteId && route.id == *selectedRouteId;
        const bool isSelected = isSingleSelected || multiSelectedRouteIds.contains(route.id);
        paintRoute(painter, size, route, isSelected, isSingleSelected ? selectedSegmentIndex : std::nullopt);
    }
    // A line needs two points. After the first one only the guide below can show, as it asks for
    // just one point.
    if (drawingPoints && drawingPoints->size() >= 2) {
        paintDrawing(painter, size);
    }
    if (drawMode == DrawMode::straight && cursorPosition && drawingPoints && !drawingPoints->isEmpty()) {
        paintGuide(painter, size);
    }
    painter.restore();
}

void RoutePainter::paintRoute(QPainter& painter, QSizeF size, const PlayRoute& route, bool isSelected,
                              std::optional<int> selectedSegment) const
{
    const qsizetype count = route.points.size();
    if (count < 2) {
        return;
    }
    QPolygonF points;
    points.reserve(count);
    for (const QPointF& point : route.points) {
        points.append(toPixels(point, size));
    }
    const double width = routeWidth(route.strokeWidth, isTackle);

    if (isSelected) {
        // The glow is one polyline beneath all segments, so its translucent colour does not build
        // up at the corners. It is 6 px wider than the route and the selected stroke 1 px wider,
        // which leaves 2.5 px showing on each side.
        painter.setPen(roundPen(colorAtOpacity(kSelectionYellow, 0.3), 6.0 + width, Qt::MiterJoin));
        painter.drawPolyline(points);
    }

    for (qsizetype i = 0; i + 1 < count; ++i) {
        const RouteSegmentLook look = RouteSegmentLook::of(route, i);
        const QPointF start = points[i];
        const QPointF end = points[i + 1];
        // Only the stroke is shortened; the highlight and the end mark below use the segment's
        // real end.
        const QPointF drawnEnd = look.tip == LineTip::arrow ? arrowDrawnEnd(start, end, arrowLength(width)) : end;

        if (selectedSegment && *selectedSegment == i) {
            // fromRgba keeps the alpha of the constant, which the plain QColor constructor would
            // drop, hiding what lies beneath.
            painter.setPen(roundPen(QColor::fromRgba(kSegmentHighlight), 8.0 + width));
            painter.drawLine(start, end);
        }
        // The extra pixel goes to the stroke alone. End marks keep the route's width, so selecting
        // a route does not change the size of its arrow heads.
        const double penWidth = isSelected ? width + 1.0 : width;
        // The pen is set anew for each segment, because the highlight and the previous end mark
        // both leave their own behind.
        painter.setPen(roundPen(look.color, penWidth));
        strokeRun(painter, start, drawnEnd, look.style, visibleArea(size, penWidth));
        paintEndMark(painter, start, end, look.tip, look.color, width);
    }
}

void RoutePainter::paintDrawing(QPainter& painter, QSizeF size) const
{
    QPolygonF points;
    points.reserve(drawingPoints->size());
    for (const QPointF& point : *drawingPoints) {
        points.append(toPixels(point, size));
    }
    painter.setPen(roundPen(remapPlayColor(selectedColor), drawingWidth(isTackle)));
    const QRectF visible = visibleArea(size, drawingWidth(isTackle));
    switch (lineStyle) {
    case LineStyle::solid:
        painter.drawPolyline(points);
        return;
    case LineStyle::dashed:
        // Each segment is dashed separately, so the pattern starts again with a dash at every
        // corner.
        for (qsizetype i = 0; i + 1 < points.size(); ++i) {
            strokeRun(painter, points[i], points[i + 1], LineStyle::dashed, visible);
        }
        return;
    case LineStyle::squiggly: {
        // One path carries the whole squiggle: each call ends exactly on its corner, where the
        // next one continues. Waves are fitted per segment, so a segment shorter than 15 px comes
        // out straight.
        QPainterPath path(points.first());
        for (qsizetype i = 0; i + 1 < points.size(); ++i) {
            appendSquiggle(path, points[i], points[i + 1], kWaveLength, kWaveAmplitude, visible);
        }
        painter.drawPath(path);
        return;
    }
    }
}

void RoutePainter::paintGuide(QPainter& painter, QSizeF size) const
{
    // Relies on the check in paint: there must be a cursor position and at least one drawn point,
    // or these accesses are invalid.
    const QPointF cursor = toPixels(*cursorPosition, size);
    const QPointF last = toPixels(drawingPoints->last(), size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorAtOpacity(selectedColor, 0.4));
    painter.drawEllipse(cursor, kGuideRadius, kGuideRadius);
    // With the brush left on, the ring would fill the disc a second time and make it more opaque
    // than 0.4.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(selectedColor, 2.0));
    painter.drawEllipse(cursor, kGuideRadius, kGuideRadius);
    painter.setPen(roundPen(colorAtOpacity(selectedColor, 0.3), 2.0));
    painter.drawLine(last, cursor);
}

bool RoutePainter::shouldRepaint(const RoutePainter& previous) const
{
    // Routes are compared by storage, not by content, which stays cheap for long lists. An equal
    // list in storage of its own counts as changed and costs one extra repaint.
    const bool sameRoutes = routes.size() == previous.routes.size() && routes.constData() == previous.routes.constData();
    // The first test makes sure both lists exist or neither does, before the second one reads
    // them.
    const bool sameDrawing = drawingPoints.has_value() == previous.drawingPoints.has_value()
                             && (!drawingPoints || sameList(*drawingPoints, *previous.drawingPoints));
    return !(sameRoutes && sameDrawing && selectedRouteId == previous.selectedRouteId
             && selectedSegmentIndex == previous.selectedSegmentIndex && cursorPosition == previous.cursorPosition
             && multiSelectedRouteIds == previous.multiSelectedRouteIds && isTackle == previous.isTackle
             && selectedColor == previous.selectedColor && lineStyle == previous.lineStyle && drawMode == previous.drawMode);
}
