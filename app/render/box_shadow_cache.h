#pragma once

#include <app/render/box_shadow.h>

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRgb>

// The blurred pictures of the shadows a view paints (BoxShadow), kept from one paint to the next:
// the view that repaints owns one and hands it to its painters, so that a canvas of 22 players or
// a grid of cards blurs each distinct shadow once and then blits it. Pictures are keyed by
// everything that changes them (shape, size, corner, turn, colour, blur, spread, device ratio). It
// holds at most kMaxSprites pictures; the next one after that starts it again empty.
//
// Not shared between threads: each painting thread needs its own.
class BoxShadowCache {
public:
    static constexpr qsizetype kMaxSprites = 512;

    // Sizes and angles in 1/64 of their unit: finer differences cannot be seen in a blurred shadow.
    struct Key {
        BoxShadow::Shape shape;
        qint64 width;
        qint64 height;
        qint64 corner;
        qint64 rotation;
        QRgb color;
        qint64 blur;
        qint64 spread;
        qint64 ratio;

        friend bool operator==(const Key&, const Key&) = default;
    };

    struct Sprite {
        QImage image;
        // Where the image's top-left lies relative to the shape's centre, in logical pixels.
        QPointF topLeft;
    };

    BoxShadowCache() = default;
    BoxShadowCache(const BoxShadowCache&) = delete;
    BoxShadowCache& operator=(const BoxShadowCache&) = delete;

    // The picture kept for `key`, made with `make()` (answering a Sprite) when there is none; valid
    // until the next call.
    template <typename Make>
    const Sprite& sprite(const Key& key, const Make& make)
    {
        auto found = m_sprites.constFind(key);
        if (found == m_sprites.constEnd()) {
            if (m_sprites.size() >= kMaxSprites) {
                m_sprites.clear();
            }
            found = m_sprites.insert(key, make());
        }
        return *found;
    }

    qsizetype count() const { return m_sprites.size(); }

private:
    QHash<Key, Sprite> m_sprites;
};

inline size_t qHash(const BoxShadowCache::Key& key, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<int>(key.shape), key.width, key.height, key.corner, key.rotation, key.color,
                      key.blur, key.spread, key.ratio);
}
