/*
 * Works out how many pixels a preview page is drawn at.
 */
#include "preview_document.h"

#include <algorithm>
#include <cmath>

QSize PreviewDocument::pixelsOf(QSizeF points, double pixelsPerPoint)
{
    const double scale = std::isfinite(pixelsPerPoint) && pixelsPerPoint > 0.0 ? std::min(pixelsPerPoint, 8.0) : 1.0;
    // 612 x 792 points at 1.5 become 918 x 1188.
    return {std::max(1, static_cast<int>(std::lround(points.width() * scale))),
            std::max(1, static_cast<int>(std::lround(points.height() * scale)))};
}
