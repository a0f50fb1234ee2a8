/*
 * Derives the stroke, marker and text sizes of a play diagram from its printed height. forHeight
 * fixes the scale g, and the const methods then apply that same g to the sizes stored in a play.
 */
#include "diagram_metrics.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kReferenceHeight = 300.0;
// What a size that is not a finite number (a damaged play) counts as.
constexpr double kUnreadableSize = 100.0;

double sizeOrDefault(double size)
{
    return std::isfinite(size) ? size : kUnreadableSize;
}

} // namespace

DiagramMetrics DiagramMetrics::forHeight(double height)
{
    // The finite test comes first because std::max and std::clamp do not reliably remove a NaN. A
    // height of 150 gives g = 0.5, hence a player radius of 5.175.
    const double g = std::isfinite(height) ? std::max(height, 0.0) / kReferenceHeight : 0.0;
    DiagramMetrics metrics;
    metrics.g = g;
    metrics.playerRadius = std::clamp(10.35 * g, 2.3, 12.0);
    metrics.playerOutline = std::clamp(1.5 * g, 0.3, 1.5);
    metrics.playerLabelSize = std::clamp(0.85 * metrics.playerRadius, 2.5, 10.0);
    metrics.arrowSize = std::clamp(8.0 * g, 2.5, 8.0);
    metrics.blockHalfLength = std::clamp(5.0 * g, 2.0, 6.0);
    // These four are not clamped: they shrink in step with g and are 0 when g is 0.
    metrics.dashLength = 7.5 * g;
    metrics.gapLength = 5.0 * g;
    metrics.waveLength = 10.0 * g;
    metrics.waveAmplitude = 3.0 * g;
    metrics.shapeOutline = std::clamp(1.5 * g, 0.3, 1.2);
    return metrics;
}

double DiagramMetrics::routeWidth(double strokeWidth) const
{
    return std::clamp(sizeOrDefault(strokeWidth) * 1.7 * g, 0.4, 4.0);
}

double DiagramMetrics::shapeHalfSize(double size) const
{
    return std::clamp(sizeOrDefault(size) * g * 0.5, 2.0, 10.0);
}

double DiagramMetrics::zoneRadius(double extent) const
{
    return std::clamp(sizeOrDefault(extent) * g * 0.5, 3.0, 18.0);
}

double DiagramMetrics::textSize(double fontSize) const
{
    return std::clamp(sizeOrDefault(fontSize) * g, 2.5, 8.0);
}
