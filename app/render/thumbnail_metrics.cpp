/*
 * Turns a thumbnail's width into the pixel sizes it is drawn with. forWidth fixes the scale, and
 * the query methods apply that stored scale to the sizes of single routes, shapes, zones and
 * labels.
 */
#include "thumbnail_metrics.h"

#include <algorithm>

namespace {
constexpr double kReferenceWidth = 500.0;
}

ThumbnailMetrics ThumbnailMetrics::forWidth(double width)
{
    // A negative width counts as 0: clamped sizes then sit at their floors, while dash, gap and
    // wave sizes become 0. A width of 250 gives s = 0.5 and a player radius of 7.475.
    const double s = std::max(width, 0.0) / kReferenceWidth;
    ThumbnailMetrics metrics;
    metrics.scale = s;
    metrics.playerRadius = std::clamp(14.95 * s, 2.3, 14.95);
    metrics.playerOutline = std::clamp(4.0 * s, 0.5, 4.0);
    metrics.arrowSide = std::clamp(10.0 * s, 5.0, 15.0);
    metrics.blockHalfLength = std::clamp(7.0 * s, 3.0, 10.0);
    metrics.dashLength = 7.5 * s;
    metrics.gapLength = 5.0 * s;
    metrics.waveLength = 10.0 * s;
    metrics.waveAmplitude = 3.0 * s;
    metrics.shapeOutline = std::clamp(1.5 * s, 0.5, 2.5);
    return metrics;
}

double ThumbnailMetrics::routeWidth(double strokeWidth) const
{
    return std::clamp(strokeWidth * 1.7 * scale, 1.0, 8.0);
}

double ThumbnailMetrics::shapeRadius(double size) const
{
    return std::clamp(size * scale * 0.5, 4.0, 20.0);
}

double ThumbnailMetrics::zoneHalfAxis(double extent) const
{
    return std::clamp(extent * scale * 0.5, 6.0, 40.0);
}

double ThumbnailMetrics::textSize(double fontSize) const
{
    return std::clamp(fontSize * scale, 6.0, 20.0);
}
