/*
 * Computes the shapes drawn along a straight run from a to b: dashes, a wave, arrow heads and a
 * bar across the end. The functions share no state and work from their arguments; appendSquiggle
 * alone writes into an object of the caller's, the path. Heads and bar sit at b and take their
 * direction from runAngle, so on a run of length 0 they point along the positive x axis.
 */
#include "route_geometry.h"

#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>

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

} // namespace

// A run from 0 to 10 with dashes of 4 and gaps of 2 gives 0 to 4 and 6 to 10. The last dash is cut
// at b. The dash length must be above 0, or the loop would not advance when the gap is 0.
QList<QLineF> dashRuns(QPointF a, QPointF b, double dashLength, double gapLength)
{
    QList<QLineF> dashes;
    const double length = runLength(a, b);
    if (length <= 0.0 || dashLength <= 0.0 || gapLength < 0.0) {
        return dashes;
    }
    const QPointF unit = (b - a) / length;
    for (double start = 0.0; start < length; start += dashLength + gapLength) {
        const double end = std::min(start + dashLength, length);
        dashes.append(QLineF(a + unit * start, end >= length ? b : a + unit * end));
    }
    return dashes;
}

// Rounds down to whole waves: a length of 25 with waves of 10 gives 2, which appendSquiggle
// stretches to 12.5 each.
int squiggleWaveCount(double length, double waveLength)
{
    if (length <= 0.0 || waveLength <= 0.0) {
        return 0;
    }
    // The small allowance keeps a whole wave that floating-point division lands a hair below.
    return static_cast<int>(std::floor(length / waveLength + 1e-9));
}

// The path must already stand at a, as the first curve starts from its current position. A run
// shorter than one wave becomes a straight line.
void appendSquiggle(QPainterPath& path, QPointF a, QPointF b, double waveLength, double amplitude)
{
    const double length = runLength(a, b);
    const int waves = squiggleWaveCount(length, waveLength);
    if (waves == 0) {
        path.lineTo(b);
        return;
    }
    const QPointF delta = b - a;
    const QPointF normal(-delta.y() / length, delta.x() / length);
    const auto at = [&](double t) { return a + delta * t; };
    for (int k = 0; k < waves; ++k) {
        const double n = waves;
        // Each wave is two quadratic curves bulging to opposite sides. A curve reaches half the
        // way to its control point, so an amplitude of 4 swings 2 to each side.
        path.quadTo(at((k + 0.25) / n) + normal * amplitude, at((k + 0.5) / n));
        path.quadTo(at((k + 0.75) / n) - normal * amplitude, k + 1 == waves ? b : at((k + 1) / n));
    }
}

// Where the line stops short of b to leave room for the head. With a head of 9, a run of 100 is
// drawn for 91; a run of 10 is shortened by 8, not 9, so that a fifth of it remains. A run no
// longer than the head keeps its end at b.
QPointF arrowDrawnEnd(QPointF a, QPointF b, double headLength)
{
    const double length = runLength(a, b);
    if (length <= headLength) {
        return b;
    }
    const double shortenBy = std::min(headLength, 0.8 * length);
    return b - (b - a) / length * shortenBy;
}

QPolygonF arrowHeadByBase(QPointF a, QPointF b, double length, double halfWidth)
{
    const double angle = runAngle(a, b);
    const QPointF unit(std::cos(angle), std::sin(angle));
    const QPointF normal(-unit.y(), unit.x());
    const QPointF base = b - unit * length;
    return QPolygonF({b, base + normal * halfWidth, base - normal * halfWidth});
}

// `side` is the length of the slanted edges, not the depth of the head: 10 at a half angle of 30
// degrees reaches about 8.7 back and 5 to each side.
QPolygonF arrowHeadBySides(QPointF a, QPointF b, double side, double halfAngleDegrees)
{
    const double angle = runAngle(a, b);
    const double half = qDegreesToRadians(halfAngleDegrees);
    return QPolygonF({b, b - QPointF(std::cos(angle - half), std::sin(angle - half)) * side,
                      b - QPointF(std::cos(angle + half), std::sin(angle + half)) * side});
}

// The bar is centred on b at a right angle to the run, so it is twice halfLength long.
QLineF blockBar(QPointF a, QPointF b, double halfLength)
{
    const double across = runAngle(a, b) + M_PI / 2.0;
    const QPointF offset(std::cos(across) * halfLength, std::sin(across) * halfLength);
    return QLineF(b + offset, b - offset);
}
