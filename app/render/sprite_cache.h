#pragma once

#include <QByteArray>
#include <QRectF>

#include <functional>

class QPainter;

// Paints a small drawing through a cached image: the first paint renders `draw` (which paints
// within `bounds`, in the painter's coordinates) into an image at the device's resolution and
// sub-pixel phase; later paints with the same key blit that image. Large anti-aliased translucent
// fills (zones, shape outlines) are costly in Qt's raster engine, while a blit is cheap, so a canvas
// that repaints on every pointer move stays fast.
//
// Only raster output with an unrotated transform is cached; vector output (PDF, printing) and
// rotated painters get `draw` directly, so exports keep their vectors, and so do drawings of more
// than a million device pixels. The cache is bounded.
class SpriteCache {
public:
    static void paint(QPainter& painter, const QRectF& bounds, const QByteArray& key, const std::function<void(QPainter&)>& draw);
};
