/*
 * Works out the shapes of route strokes as plain lines, polygons and paths, and paints nothing
 * itself. One clipping helper turns a visible rectangle into an interval of fractions along a run.
 * Dashes and squiggles use that interval to choose which dash or wave numbers to build, so
 * positions stay counted from the run's start. Trimming under arrow heads applies the
 * single-segment rule where the segment is long enough, and otherwise walks back along the route.
 * Nothing is kept between calls.
 */
#include "route_geometry.h"

#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// The angle of the run from a to b in radians; 0 for a run of length 0.
double runAngle(QPointF a, QPointF b)
{
    return std::atan2(b.y() - a.y(), b.x() - a.x());
}

double runLength(QPointF a, QPointF b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

// The fractions [t0, t1] of the run from a to b that lie inside `rect`; none when the run misses
// it (Liang-Barsky clipping).
std::optional<std::pair<double, double>> fractionsInside(QPointF a, QPointF b, const QRectF& rect)
{
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    // Each edge i demands p[i] * t <= q[i], in the order left, right, top, bottom. For a run from
    // (0, 0) to (100, 0) and a rect spanning x 25 to 75 and y -10 to 10, the left edge gives t0 =
    // 0.25 and the right edge t1 = 0.75.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(), rect.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // The run is parallel to this edge, so dividing would fail: it lies wholly outside the
        // edge or is not limited by it. A run of length 0 takes this branch four times and yields
        // [0, 1] when its point is in the rect.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) {
                return std::nullopt;
            }
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, r);
        } else {
            t1 = std::min(t1, r);
        }
    }
    // Equal fractions still count as inside, so a run that only touches a corner gives an interval
    // of length 0.
    if (t0 > t1) {
        return std::nullopt;
    }
    return std::pair{t0, t1};
}

} // namespace

std::optional<QLineF> runInside(QPointF a, QPointF b, const QRectF& rect)
{
    const auto inside = fractionsInside(a, b, rect);
    if (!inside) {
        return std::nullopt;
    }
    return QLineF(a + (b - a) * inside->first, a + (b - a) * inside->second);
}

QList<QLineF> dashRuns(QPointF a, QPointF b, double dashLength, double gapLength, const QRectF& visible)
{
    QList<QLineF> dashes;
    const double length = runLength(a, b);
    // Past this check both the length and the period are positive, so the divisions below are
    // defined.
    if (length <= 0.0 || dashLength <= 0.0 || gapLength < 0.0) {
        return dashes;
    }
    const double period = dashLength + gapLength;
    double from = 0.0;
    double to = length;
    if (visible.isValid()) {
        const auto inside = fractionsInside(a, b, visible);
        if (!inside) {
            return dashes;
        }
        from = inside->first * length;
        to = inside->second * length;
    }
    const QPointF unit = (b - a) / length;
    // Dashes are counted from a, so that the pattern is the same however much of the run is shown.
    for (auto k = static_cast<qint64>(std::floor(from / period)); k * period <= to && k * period < length; ++k) {
        const double start = k * period;
        const double end = std::min(start + dashLength, length);
        // Rounding down can pick a dash that ends before the visible part. With 12 on, 16 off and
        // from = 50, k starts at 1, whose dash covers 28 to 40 and is skipped; k = 2 starts at 56.
        if (end < from) {
            continue;
        }
        dashes.append(QLineF(a + unit * start, end >= length ? b : a + unit * end));
    }
    return dashes;
}

qint64 squiggleWaveCount(double length, double waveLength)
{
    if (length <= 0.0 || waveLength <= 0.0) {
        return 0;
    }
    // The small allowance keeps a whole wave that floating-point division lands a hair below; the
    // ceiling keeps absurd lengths within the integer.
    return static_cast<qint64>(std::floor(std::min(length / waveLength + 1e-9, 1e15)));
}

void appendSquiggle(QPainterPath& path, QPointF a, QPointF b, double waveLength, double amplitude, const QRectF& visible)
{
    const double length = runLength(a, b);
    // The whole waves are stretched to fill the run: 100 px at 15 px a wave gives 6 waves of about
    // 16.7 px.
    const qint64 waves = squiggleWaveCount(length, waveLength);
    // The path must still reach b, because a caller may continue from there. Leaving here also
    // keeps a length of 0 out of the division for the normal.
    if (waves == 0) {
        path.lineTo(b);
        return;
    }
    const QPointF delta = b - a;
    const QPointF normal(-delta.y() / length, delta.x() / length);
    const double n = static_cast<double>(waves);
    const auto at = [&](double t) { return a + delta * t; };
    qint64 first = 0;
    qint64 end = waves;
    if (visible.isValid()) {
        // The absolute value makes a negative amplitude grow the rect too. A quadratic curve
        // bulges only half as far as its control point, so this margin more than covers the waves.
        const double reach = std::abs(amplitude);
        const auto inside = fractionsInside(a, b, visible.adjusted(-reach, -reach, reach, reach));
        if (!inside) {
            path.lineTo(b);
            return;
        }
        // The interval is widened to whole waves: with 6 waves and fractions 0.3 to 0.6, first is
        // 1 and end is 4, so waves 1, 2 and 3 are drawn in their usual places.
        first = std::clamp(static_cast<qint64>(std::floor(inside->first * n)), qint64(0), waves);
        end = std::clamp(static_cast<qint64>(std::ceil(inside->second * n)), first, waves);
        if (first > 0) {
            path.lineTo(at(static_cast<double>(first) / n));
        }
    }
    for (qint64 k = first; k < end; ++k) {
        const auto kk = static_cast<double>(k);
        path.quadTo(at((kk + 0.25) / n) + normal * amplitude, at((kk + 0.5) / n));
        // The last wave ends on b itself, not on a computed point, so rounding leaves no gap
        // before whatever follows.
        path.quadTo(at((kk + 0.75) / n) - normal * amplitude, k + 1 == waves ? b : at((kk + 1) / n));
    }
    if (end < waves) {
        path.lineTo(b);
    }
}

QPointF arrowDrawnEnd(QPointF a, QPointF b, double headLength)
{
    const double length = runLength(a, b);
    if (length <= headLength) {
        return b;
    }
    // The 0.8 cap leaves some stroke on segments barely longer than the head. With a 10 px head,
    // an 11 px segment loses 8.8 px and keeps 2.2; from 12.5 px on the full 10 is taken off.
    const double shortenBy = std::min(headLength, 0.8 * length);
    return b - (b - a) / length * shortenBy;
}

QList<std::optional<QLineF>> strokedRunsBeforeArrows(const QList<QPointF>& points, const QList<LineTip>& tips, double headLength)
{
    QList<std::optional<QLineF>> runs;
    const qsizetype segments = points.size() - 1;
    if (segments < 1) {
        return runs;
    }
    // Every segment starts out stroked whole; the loop below changes only those that an arrow head
    // covers.
    runs.reserve(segments);
    for (qsizetype i = 0; i < segments; ++i) {
        runs.append(QLineF(points[i], points[i + 1]));
    }
    const auto tipOf = [&](qsizetype i) { return i < tips.size() ? tips[i] : LineTip::none; };
    const auto lengthOf = [&](qsizetype i) { return runLength(points[i], points[i + 1]); };
    for (qsizetype i = 0; i < segments; ++i) {
        if (tipOf(i) != LineTip::arrow) {
            continue;
        }
        const double length = lengthOf(i);
        if (length > headLength) {
            runs[i] = QLineF(points[i], arrowDrawnEnd(points[i], points[i + 1], headLength));
            continue;
        }
        // The unmarked stretch before the head; beyond 1.25 heads its exact length no longer
        // changes the trim.
        double stretch = length;
        // A tip sits at the end of its segment, so the walk stops at the first earlier segment
        // with a mark of its own. No segment is therefore trimmed for two arrows.
        for (qsizetype j = i - 1; j >= 0 && tipOf(j) == LineTip::none && stretch < 1.25 * headLength; --j) {
            stretch += lengthOf(j);
        }
        if (stretch <= headLength) {
            continue;
        }
        // With a 10 px head on segments of 6, 5 and 4 px, the stretch is 15 and the trim 10: the
        // last two are left out and the first keeps 5 px.
        double trim = std::min(headLength, 0.8 * stretch);
        // The trim is at most 0.8 of the stretch, so it runs out before this walk passes the
        // previous mark, and no tip check is needed.
        for (qsizetype j = i; j >= 0 && trim > 0.0; --j) {
            const double piece = lengthOf(j);
            if (piece <= trim) {
                runs[j] = std::nullopt;
                trim -= piece;
                continue;
            }
            const QPointF a = points[j];
            const QPointF b = points[j + 1];
            // Here piece is greater than trim, which is above 0, so the division is defined.
            runs[j] = QLineF(a, b - (b - a) / piece * trim);
            trim = 0.0;
        }
    }
    return runs;
}

QPolygonF arrowHeadByBase(QPointF a, QPointF b, double length, double halfWidth)
{
    // Going through the angle avoids dividing by the length: a run of length 0 gets a head
    // pointing right.
    const double angle = runAngle(a, b);
    const QPointF unit(std::cos(angle), std::sin(angle));
    const QPointF normal(-unit.y(), unit.x());
    const QPointF base = b - unit * length;
    return QPolygonF({b, base + normal * halfWidth, base - normal * halfWidth});
}

QPolygonF arrowHeadBySides(QPointF a, QPointF b, double side, double halfAngleDegrees)
{
    const double angle = runAngle(a, b);
    // The sides are slanted, so the base lies side * cos(half) behind the tip: 10 px sides at 30
    // degrees put it about 8.7 px back and make it 10 px wide.
    const double half = qDegreesToRadians(halfAngleDegrees);
    return QPolygonF({b, b - QPointF(std::cos(angle - half), std::sin(angle - half)) * side,
                      b - QPointF(std::cos(angle + half), std::sin(angle + half)) * side});
}

QLineF blockBar(QPointF a, QPointF b, double halfLength)
{
    // The bar is centred on b, so its full length is twice halfLength.
    const double across = runAngle(a, b) + M_PI / 2.0;
    const QPointF offset(std::cos(across) * halfLength, std::sin(across) * halfLength);
    return QLineF(b + offset, b - offset);
}
