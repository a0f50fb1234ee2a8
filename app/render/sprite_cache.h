#pragma once

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QRectF>

#include <functional>

class QPainter;

// Paints small drawings through cached images: the first paint renders `draw` (which paints
// within `bounds`, in the painter's coordinates) into an image at the device's resolution and
// sub-pixel phase; later paints with the same key blit that image. Large anti-aliased translucent
// fills (zones, shape outlines) are costly in Qt's raster engine, while a blit is cheap, so a canvas
// that repaints on every pointer move stays fast.
//
// Only raster output with an unrotated transform is cached; vector output (PDF, printing) and
// rotated painters get `draw` directly, so exports keep their vectors, and so do drawings of more
// than a million device pixels. A cache belongs to the view that repaints (the canvas) and holds at
// most maxBytes of images; the least recently used go first.
class SpriteCache {
public:
    static constexpr qsizetype kDefaultMaxBytes = 32 * 1024 * 1024;

    explicit SpriteCache(qsizetype maxBytes = kDefaultMaxBytes);
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;

    void paint(QPainter& painter, const QRectF& bounds, const QByteArray& key, const std::function<void(QPainter&)>& draw);

    // The images kept and their size in bytes.
    qsizetype count() const { return m_sprites.count(); }
    qsizetype totalBytes() const { return m_sprites.totalCost(); }

private:
    QCache<QByteArray, QImage> m_sprites;
};
