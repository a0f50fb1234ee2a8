/*
 * Stateless geometry for straight-mode strokes: the last point is passed in on each call, and the
 * corner steps are not applied here.
 */
#include "stroke_axis_snap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kBoundTolerance = 1e-9;

} // namespace

QPointF StrokeAxisSnap::snap(QPointF point, QPointF last)
{
    const double a = std::abs(point.y() - last.y());
    const double b = std::abs(point.x() - last.x());
    // Absolute differences fold all directions into 0..90. A point equal to `last` gives 0 and
    // comes back unchanged through the horizontal branch.
    const double degrees = std::atan2(a, b) * 180.0 / std::numbers::pi;
    if (degrees <= kHorizontalDegrees + kBoundTolerance) {
        return QPointF(point.x(), last.y());
    }
    if (degrees >= kVerticalDegrees - kBoundTolerance) {
        return QPointF(last.x(), point.y());
    }
    return point;
}

QPointF StrokeAxisSnap::clampedNormalised(QPointF pixel, double width, double height)
{
    return QPointF(std::clamp(pixel.x() / width, 0.0, 1.0), std::clamp(pixel.y() / height, 0.0, 1.0));
}

double StrokeAxisSnap::distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}
