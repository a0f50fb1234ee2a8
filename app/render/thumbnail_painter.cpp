/*
 * Draws a play as a still miniature and fingerprints plays to tell when the picture must be drawn
 * again. paint derives the metrics from the width and runs one pass per kind of element, back to
 * front, so that later passes cover earlier ones. The passes share one painter, and each sets the
 * pen and brush it needs instead of relying on the pass before. contentKey walks the same lists as
 * the passes, so a property newly drawn by a pass has to be hashed there too, or its change would
 * not cause a repaint.
 */
#include "thumbnail_painter.h"

#include <app/render/play_render_style.h>
#include <app/render/route_geometry.h>
#include <app/render/route_segment_look.h>
#include <app/render/thumbnail_metrics.h>

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

// Lengths in pixels below which a dashed or squiggly run is left out. A solid run has no such
// limit and is drawn however short it is.
constexpr double kMinDashedRun = 0.5;
constexpr double kMinSquigglyRun = 1.0;

QColor fieldLineColor(FieldMode mode)
{
    switch (mode) {
    case FieldMode::defaultMode: return QColor::fromRgba(0xFFC6C6C6);
    case FieldMode::grass: return colorAtOpacity(0xFFFFFFFF, 0.45);
    case FieldMode::chalkboard: return colorAtOpacity(0xFFFFFFFF, 0.35);
    }
    // Reached only by a value outside the enumerators, which gets the grey of defaultMode.
    return QColor::fromRgba(0xFFC6C6C6);
}

} // namespace

QColor ThumbnailPainter::boxBackground(FieldMode mode)
{
    switch (mode) {
    case FieldMode::defaultMode: return QColor::fromRgba(0xFFE0E0E0);
    case FieldMode::grass: return QColor::fromRgba(0xFF4A8F50);
    case FieldMode::chalkboard: return QColor::fromRgba(0xFF1F2937);
    }
    return QColor::fromRgba(0xFFE0E0E0);
}

QColor ThumbnailPainter::boxBorder()
{
    return colorAtOpacity(0xFF000000, 0.15);
}

namespace {

// Positions in the play are fractions of the picture, so (0.5, 0.25) in a 200 x 100 thumbnail
// becomes (100, 25). Values outside 0 to 1 are not clamped and land beyond the edges.
QPointF toPixels(QPointF point, QSizeF size)
{
    return QPointF(point.x() * size.width(), point.y() * size.height());
}

// The lines sit at the inner tenths of the height and the two edges get none: a height of 200 has
// them at 20, 40 and so on to 180. Their width stays at 1 whatever the scale.
void paintFieldLines(QPainter& painter, QSizeF size, FieldMode mode)
{
    painter.setPen(QPen(fieldLineColor(mode), 1.0, Qt::SolidLine, Qt::FlatCap));
    for (int i = 1; i <= 9; ++i) {
        const double y = i * size.height() / 10.0;
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
    }
}

// Strokes one run with the colour and width of the pen already set on the painter. The dashed case
// leaves that pen with flat ends, so a caller that draws on must set its own pen again.
void paintRun(QPainter& painter, QPointF a, QPointF b, LineStyle style, const ThumbnailMetrics& metrics, QSizeF size)
{
    const double length = QLineF(a, b).length();
    // Dashes and waves beyond the thumbnail (grown by the pen's reach) cannot show.
    const double margin = painter.pen().widthF() + 1.0;
    const QRectF visible = QRectF(QPointF(), size).adjusted(-margin, -margin, margin, margin);
    switch (style) {
    case LineStyle::solid:
        painter.drawLine(a, b);
        return;
    case LineStyle::dashed: {
        if (length < kMinDashedRun) {
            return;
        }
        const QList<QLineF> dashes = dashRuns(a, b, metrics.dashLength, metrics.gapLength, visible);
        if (!dashes.isEmpty()) {
            // Butt ends: round ends as wide as the line would close gaps this short (5 s against a
            // line of 6.8 s), and a dashed route would read as a solid one.
            QPen pen = painter.pen();
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLines(dashes);
        }
        return;
    }
    case LineStyle::squiggly: {
        if (length < kMinSquigglyRun) {
            return;
        }
        // drawPath also fills with the current brush, so the caller must have no brush set or the
        // waves would be filled in.
        QPainterPath path(a);
        appendSquiggle(path, a, b, metrics.waveLength, metrics.waveAmplitude, visible);
        painter.drawPath(path);
        return;
    }
    }
}

void paintRoutes(QPainter& painter, QSizeF size, const Play& play, const ThumbnailMetrics& metrics)
{
    for (const PlayRoute& route : play.routes) {
        // A route needs two points to have a segment.
        if (route.points.size() < 2) {
            continue;
        }
        const double width = metrics.routeWidth(route.strokeWidth);
        QList<QPointF> corners;
        QList<RouteSegmentLook> looks;
        QList<LineTip> tips;
        corners.reserve(route.points.size());
        for (const QPointF& point : route.points) {
            corners.append(toPixels(point, size));
        }
        // n points make n - 1 segments, so looks and tips are one shorter than corners: 4 points
        // give 3 looks, and segment i runs from corner i to corner i + 1.
        for (qsizetype i = 0; i + 1 < route.points.size(); ++i) {
            looks.append(RouteSegmentLook::of(route, i));
            tips.append(looks.last().tip);
        }
        // A head is barely wider than the line (10 s across against 6.8 s for the usual stroke): the
        // stroke stops short of it along the route, also where the arrowed segment is only the
        // short last piece of a smoothed curve, or the line's round end would bury the point.
        const QList<std::optional<QLineF>> runs = strokedRunsBeforeArrows(corners, tips, metrics.arrowSide);
        // Looks, runs and corners are read by the same index, so the lists must stay in step.
        for (qsizetype i = 0; i < looks.size(); ++i) {
            const RouteSegmentLook& look = looks[i];
            const QPointF start = corners[i];
            const QPointF end = corners[i + 1];
            // The pen is solid for every line style, since paintRun draws dashes as separate
            // lines. Segments are stroked one by one, each in its own colour, and the round ends
            // fill the joint where two of them meet at an angle.
            const QPen pen(look.color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(pen);
            // A segment without a run gets no stroke, but its end mark is still drawn below.
            if (runs[i]) {
                paintRun(painter, runs[i]->p1(), runs[i]->p2(), look.style, metrics, size);
            }
            if (look.tip == LineTip::arrow) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(look.color);
                // The head is built from the segment's full ends and not from the shortened run,
                // so it sits at the real corner and keeps the segment's direction.
                painter.drawPolygon(arrowHeadBySides(start, end, metrics.arrowSide, 30.0));
                // Clearing the brush keeps a squiggly segment that follows from being filled with
                // the arrow's colour.
                painter.setBrush(Qt::NoBrush);
            } else if (look.tip == LineTip::block) {
                // paintRun may have switched the pen to flat ends, so the segment's pen is set
                // afresh for the bar.
                painter.setPen(pen);
                painter.drawLine(blockBar(start, end, metrics.blockHalfLength));
            }
        }
    }
}

void paintDefenseShapes(QPainter& painter, QSizeF size, const Play& play, const ThumbnailMetrics& metrics)
{
    for (const DefenseShape& shape : play.defenseShapes) {
        const QPointF c = toPixels(shape.position, size);
        const QColor color = remapPlayColor(shape.color);
        const double r = metrics.shapeRadius(shape.size);
        // Pen and brush are set anew for each shape, because the zone case below changes both. The
        // miter join keeps the corners of triangles and squares pointed.
        painter.setPen(QPen(color, metrics.shapeOutline, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        switch (shape.shapeType) {
        case ShapeType::circle:
            painter.drawEllipse(c, r, r);
            break;
        case ShapeType::triangle:
            // The tip lies r above the centre and the base 0.7 r below it. With r = 10 around (50,
            // 50) the corners are (50, 40), (60, 57) and (40, 57).
            painter.drawPolygon(QPolygonF({QPointF(c.x(), c.y() - r), QPointF(c.x() + r, c.y() + 0.7 * r), QPointF(c.x() - r, c.y() + 0.7 * r)}));
            break;
        case ShapeType::square:
            painter.drawRect(QRectF(c.x() - r, c.y() - r, 2.0 * r, 2.0 * r));
            break;
        case ShapeType::x:
            painter.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
            painter.drawLine(QPointF(c.x() + r, c.y() - r), QPointF(c.x() - r, c.y() + r));
            break;
        case ShapeType::zone: {
            // A missing extent falls back to the shape's size. The two half-axes are clamped
            // separately, so the proportions can change: at scale 1 a zone of 100 x 20 gets
            // half-axes of 40 (held down from 50) and 10.
            const double rx = metrics.zoneHalfAxis(shape.zoneWidth.value_or(shape.size));
            const double ry = metrics.zoneHalfAxis(shape.zoneHeight.value_or(shape.size));
            painter.setBrush(colorAtOpacity(color, 0.3));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(c, rx, ry);
            painter.setBrush(Qt::NoBrush);
            // The outline is drawn after the fill and at the colour's own opacity, so it stands
            // out against the paler inside.
            painter.setPen(QPen(color, metrics.shapeOutline));
            painter.drawEllipse(c, rx, ry);
            break;
        }
        }
    }
}

// Gives the one path that paintPlayers fills, shades and strokes, so the three always agree. With
// a radius of 10 the square is 20 wide with corners of 1.5, and the oval has half-axes of 11.5 and
// 8.5.
QPainterPath playerOutline(PlayerShape shape, QPointF c, double radius)
{
    QPainterPath path;
    switch (shape) {
    case PlayerShape::circle:
        path.addEllipse(c, radius, radius);
        break;
    case PlayerShape::square:
        path.addRoundedRect(QRectF(c.x() - radius, c.y() - radius, 2.0 * radius, 2.0 * radius), 0.15 * radius, 0.15 * radius);
        break;
    case PlayerShape::oval:
        path.addEllipse(c, 1.15 * radius, 0.85 * radius);
        break;
    case PlayerShape::diamond:
        path.moveTo(c.x(), c.y() - radius);
        path.lineTo(c.x() + radius, c.y());
        path.lineTo(c.x(), c.y() + radius);
        path.lineTo(c.x() - radius, c.y());
        path.closeSubpath();
        break;
    }
    return path;
}

void paintPlayers(QPainter& painter, QSizeF size, const Play& play, const ThumbnailMetrics& metrics)
{
    const QPen outlinePen(Qt::black, metrics.playerOutline, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    for (const Player& player : play.players) {
        const QPainterPath outline = playerOutline(player.shape, toPixels(player.position, size), metrics.playerRadius);
        painter.fillPath(outline, remapPlayColor(player.color));
        // Only squares and ovals show a shade. contentKey hashes the shade for every shape, so
        // changing it on a circle repaints the same picture.
        const bool showsShade = player.shade != PlayerShade::none
                                 && (player.shape == PlayerShape::square || player.shape == PlayerShape::oval);
        if (showsShade) {
            const QRectF bounds = outline.boundingRect();
            const double half = bounds.width() / 2.0;
            QPainterPath shaded;
            // Any shade that is not left falls on the right half. For an oval of radius 10 whose
            // bounds start at x = 40, the left half runs from 40 to 51.5 and the right one from
            // 51.5 to 63.
            shaded.addRect(player.shade == PlayerShade::left ? QRectF(bounds.left(), bounds.top(), half, bounds.height())
                                                             : QRectF(bounds.left() + half, bounds.top(), half, bounds.height()));
            // The half rectangle is cut with the outline, or its corners would stick out beyond
            // the rounded shape.
            painter.fillPath(outline.intersected(shaded), QColor::fromRgba(kShadeGrey));
        }
        // The outline is stroked last so that it covers the edges of the fill and of the shade.
        painter.strokePath(outline, outlinePen);
    }
}

void paintTextLabels(QPainter& painter, QSizeF size, const Play& play, const ThumbnailMetrics& metrics)
{
    for (const TextLabel& label : play.textLabels) {
        painter.setFont(playFont(metrics.textSize(label.fontSize), QFont::Bold, painter.device()));
        painter.setPen(label.color);
        const QPointF topLeft = toPixels(label.position, size);
        // Lines wrap at the thumbnail's full width counted from the label's left edge, and the box
        // is tall enough that the number of lines is no limit.
        painter.drawText(QRectF(topLeft.x(), topLeft.y(), size.width(), 1e6), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label.text);
    }
}

} // namespace

void ThumbnailPainter::paint(QPainter& painter, QSizeF size) const
{
    // Only the width sets the scale; the height affects positions but no sizes.
    const ThumbnailMetrics metrics = ThumbnailMetrics::forWidth(size.width());
    // The passes change pen, brush, font and render hints, and the matching restore gives the
    // caller its painter back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintFieldLines(painter, size, fieldMode);
    paintRoutes(painter, size, play, metrics);
    paintDefenseShapes(painter, size, play, metrics);
    paintPlayers(painter, size, play, metrics);
    paintTextLabels(painter, size, play, metrics);
    painter.restore();
}

bool ThumbnailPainter::shouldRepaint(const ThumbnailPainter& previous) const
{
    // The mode is compared first, so the two plays are hashed only when it is equal. Plays that
    // differ just in something contentKey leaves out count as the same.
    return fieldMode != previous.fieldMode || contentKey(play) != contentKey(previous.play);
}

// Each step takes the key so far as its seed, so the result depends on order as well as on values.
// Swapping two overlapping players changes the key, as it changes which of them is painted on top.
size_t ThumbnailPainter::contentKey(const Play& play)
{
    const auto point = [](size_t seed, QPointF p) { return qHashMulti(seed, p.x(), p.y()); };
    // The list sizes go in first, so that plays with differently divided lists start from
    // different seeds.
    size_t key = qHashMulti(0x9e3779b97f4a7c15ULL, play.players.size(), play.routes.size(), play.defenseShapes.size(),
                            play.textLabels.size());
    for (const Player& player : play.players) {
        key = point(key, player.position);
        key = qHashMulti(key, player.color.rgba(), static_cast<int>(player.shape), static_cast<int>(player.shade));
    }
    for (const PlayRoute& route : play.routes) {
        key = qHashMulti(key, route.points.size(), route.color.rgba(), static_cast<int>(route.lineStyle),
                         static_cast<int>(route.lineTip), route.strokeWidth);
        for (const QPointF& p : route.points) {
            key = point(key, p);
        }
        // An absent list counts as -1 and an empty one as 0, which keeps the two apart.
        key = qHashMulti(key, route.segmentStyles ? route.segmentStyles->size() : -1, route.segmentTips ? route.segmentTips->size() : -1,
                         route.segmentColors ? route.segmentColors->size() : -1);
        if (route.segmentStyles) {
            for (LineStyle style : *route.segmentStyles) {
                key = qHashMulti(key, static_cast<int>(style));
            }
        }
        if (route.segmentTips) {
            for (const std::optional<LineTip>& tip : *route.segmentTips) {
                // An unset tip still adds a value, so the place of each tip in the list counts.
                key = qHashMulti(key, tip ? static_cast<int>(*tip) : -1);
            }
        }
        if (route.segmentColors) {
            for (const std::optional<QColor>& color : *route.segmentColors) {
                // Whether a colour is set is hashed separately, because 0 is also the value of a
                // fully transparent black.
                key = qHashMulti(key, color.has_value(), color ? color->rgba() : 0U);
            }
        }
    }
    for (const DefenseShape& shape : play.defenseShapes) {
        key = point(key, shape.position);
        // A missing extent enters as -1 and not as the size it is drawn with, so a zone with no
        // width and one whose width equals its size have different keys though they look alike.
        key = qHashMulti(key, static_cast<int>(shape.shapeType), shape.color.rgba(), shape.size, shape.zoneWidth.value_or(-1.0),
                         shape.zoneHeight.value_or(-1.0));
    }
    for (const TextLabel& label : play.textLabels) {
        key = point(key, label.position);
        key = qHashMulti(key, label.text, label.color.rgba(), label.fontSize);
    }
    return key;
}
