#include "sprite_cache.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace {

// Larger drawings (a damaged play can hold shapes of any size) are painted directly: an image of
// them would cost more memory and time than it saves.
constexpr double kMaxSpritePixels = 1024.0 * 1024.0;
// Sub-pixel phases are kept to a quarter pixel.
constexpr double kPhaseSteps = 4.0;

} // namespace

SpriteCache::SpriteCache(qsizetype maxBytes) : m_sprites(maxBytes) {}

void SpriteCache::paint(QPainter& painter, const QRectF& bounds, const QByteArray& key, const std::function<void(QPainter&)>& draw)
{
    const QPaintEngine* engine = painter.paintEngine();
    const QTransform device = painter.deviceTransform();
    const bool raster = engine != nullptr && engine->type() == QPaintEngine::Raster;
    if (!raster || device.type() > QTransform::TxScale || device.m11() <= 0.0 || device.m22() != device.m11() || bounds.isEmpty()) {
        draw(painter);
        return;
    }
    const double scale = device.m11();
    if (bounds.width() * scale * bounds.height() * scale > kMaxSpritePixels) {
        draw(painter);
        return;
    }
    const QPointF origin = device.map(bounds.topLeft());
    const QPoint pixel(static_cast<int>(std::floor(origin.x())), static_cast<int>(std::floor(origin.y())));
    const QPointF phase(std::round((origin.x() - pixel.x()) * kPhaseSteps) / kPhaseSteps,
                        std::round((origin.y() - pixel.y()) * kPhaseSteps) / kPhaseSteps);

    QByteArray fullKey = key;
    fullKey += '|' + QByteArray::number(scale, 'g', 6) + '|' + QByteArray::number(bounds.width(), 'g', 8) + 'x'
               + QByteArray::number(bounds.height(), 'g', 8) + '|' + QByteArray::number(phase.x()) + ','
               + QByteArray::number(phase.y());

    const QImage* found = m_sprites.object(fullKey);
    if (found == nullptr) {
        const QSize size(static_cast<int>(std::ceil(bounds.width() * scale + phase.x())) + 1,
                         static_cast<int>(std::ceil(bounds.height() * scale + phase.y())) + 1);
        if (qsizetype(size.width()) * size.height() * 4 > m_sprites.maxCost()) {
            draw(painter); // would not fit in the whole cache
            return;
        }
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter spritePainter(&image);
        spritePainter.translate(phase);
        spritePainter.scale(scale, scale);
        spritePainter.translate(-bounds.topLeft());
        draw(spritePainter);
        spritePainter.end();
        const qsizetype bytes = image.sizeInBytes();
        auto* kept = new QImage(std::move(image));
        // It fits (checked above), so it stays while older images make room.
        m_sprites.insert(fullKey, kept, bytes);
        found = kept;
    }

    // Blit at the device pixel found above. Without a world transform the painter still maps
    // through its base transform: the device pixel ratio, and the offset of a child widget painted
    // into its window's backing store. Its inverse takes the pixel back to where the blit lands on it.
    const double ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    QImage sprite = *found;
    sprite.setDevicePixelRatio(ratio);
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.drawImage(painter.deviceTransform().inverted().map(QPointF(pixel)), sprite);
    painter.restore();
}
