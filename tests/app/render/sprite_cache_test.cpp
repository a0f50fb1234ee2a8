/*
 * Checks that a picture drawn once and reused looks the same as drawing it directly, and that the
 * cache steps aside where reuse cannot work. Each test hands the cache a painter, bounds, a key
 * and a drawing callback. The callback runs when the key's picture is not held, so counting its
 * runs, or comparing the painter it receives with the caller's own, shows which path was taken.
 * Rotated painters, very large bounds and pictures beyond the byte budget are drawn straight onto
 * the caller's painter.
 */
#include <app/render/sprite_cache.h>

#include <tests/app/support/render_test_support.h>

#include <QPainterPath>

#include <gtest/gtest.h>

namespace {

// Largest difference of any red, green or blue channel over all pixels; alpha is left out. The
// loops follow the size of a, so b must be at least as large.
int maxDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

// A translucent anti-aliased ring and disc around `centre`.
void drawRing(QPainter& painter, QPointF centre)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(200, 20, 20, 180), 2.5));
    painter.setBrush(QColor(200, 20, 20, 60));
    painter.drawEllipse(centre, 20, 12);
}

// All four cases share one cache and one key, so pictures of different sub-pixel offset or scale
// must be kept apart by the cache itself. Reusing the first case's picture for a centre at x =
// 50.25 would shift the edges by a quarter pixel.
TEST(SpriteCache, CachedPaintsMatchDirectPaintsAtEveryPhaseAndScale)
{
    const struct {
        QPointF centre;
        double scale;
    } cases[] = {{{50, 40}, 1}, {{50.25, 40.5}, 1}, {{61.75, 33.25}, 1}, {{30.5, 20.25}, 2}};
    SpriteCache sprites;
    for (const auto& c : cases) {
        // The ring reaches 20 + 1.25 by 12 + 1.25 from its centre, half the pen included, so
        // bounds of 22 by 14 each way leave 0.75 for the soft edge.
        const QRectF bounds(c.centre - QPointF(22, 14), QSizeF(44, 28));
        const auto direct = render_test::paintImage(QSize(200, 160), Qt::white, [&](QPainter& painter) {
            painter.scale(c.scale, c.scale);
            drawRing(painter, c.centre);
        });
        for (int round = 0; round < 2; ++round) {  // the second paint comes from the cache
            const auto cached = render_test::paintImage(QSize(200, 160), Qt::white, [&](QPainter& painter) {
                painter.scale(c.scale, c.scale);
                sprites.paint(painter, bounds, "ring-test", [&](QPainter& target) { drawRing(target, c.centre); });
            });
            EXPECT_LE(maxDifference(direct, cached), 3) << c.centre.x() << "," << c.centre.y() << " x" << c.scale;
        }
    }
}

TEST(SpriteCache, RotatedPaintersDrawDirectly)
{
    const QRectF bounds(QPointF(28, 26), QSizeF(44, 28));
    SpriteCache sprites;
    const auto paintWith = [&](bool cached) {
        return render_test::paintImage(QSize(100, 100), Qt::white, [&](QPainter& painter) {
            painter.translate(50, 50);
            painter.rotate(30);
            painter.translate(-50, -50);
            if (cached) {
                sprites.paint(painter, bounds, "ring-rotated", [&](QPainter& target) { drawRing(target, QPointF(50, 40)); });
            } else {
                drawRing(painter, QPointF(50, 40));
            }
        });
    };
    // No tolerance here: both runs must issue the same drawing under the same transform, and a
    // picture resampled at 30 degrees would differ.
    EXPECT_EQ(maxDifference(paintWith(false), paintWith(true)), 0);
}

TEST(SpriteCache, DrawingsLargerThanAMillionPixelsArePaintedDirectly)
{
    // A damaged play can hold a zone of any extent: no image of it is made.
    const struct {
        // 1000 x 1000 still goes through a picture, while 1e7 x 70 and 2000 x 2000 do not. The key
        // is the same for all three, so a picture kept from the first must not serve the larger
        // ones.
        QRectF bounds;
        bool direct;
    } cases[] = {{QRectF(0, 0, 1000, 1000), false}, {QRectF(-5e6, 10, 1e7, 70), true}, {QRectF(0, 0, 2000, 2000), true}};
    SpriteCache sprites;
    for (const auto& c : cases) {
        bool paintedDirectly = false;
        render_test::paintImage(QSize(100, 100), Qt::white, [&](QPainter& painter) {
            // The callback draws nothing; it only notes whether it was given the caller's own
            // painter or one for a separate picture.
            sprites.paint(painter, c.bounds, "huge", [&](QPainter& target) { paintedDirectly = &target == &painter; });
        });
        EXPECT_EQ(paintedDirectly, c.direct) << c.bounds.width() << " x " << c.bounds.height();
    }
}

TEST(SpriteCache, KeepsAtMostItsBudgetDroppingTheLeastRecentlyUsed)
{
    // Each ring's picture is 45 x 29 pixels of 4 bytes: 5,220 bytes; the budget holds three.
    SpriteCache sprites(3 * 5220);
    int drawn = 0;
    const auto paint = [&](const char* key) {
        render_test::paintImage(QSize(100, 100), Qt::white, [&](QPainter& painter) {
            sprites.paint(painter, QRectF(28, 26, 44, 28), key, [&](QPainter& target) {
                ++drawn;
                drawRing(target, QPointF(50, 40));
            });
        });
    };
    // a, b and c are drawn; the second a is a hit and moves a ahead of b and c in recency; d is
    // the fourth drawing and pushes out b.
    for (const char* key : {"a", "b", "c", "a", "d"}) {
        paint(key);
    }
    EXPECT_EQ(drawn, 4) << "the second paint of a came from the cache";
    EXPECT_EQ(sprites.count(), 3);
    EXPECT_EQ(sprites.totalBytes(), 3 * 5220);
    // b was the least recently used when d came: it is drawn again, a is not.
    paint("a");
    EXPECT_EQ(drawn, 4);
    paint("b");
    EXPECT_EQ(drawn, 5);

    // A picture larger than the whole budget is painted directly and keeps nothing.
    SpriteCache tiny(1000);
    bool direct = false;
    render_test::paintImage(QSize(100, 100), Qt::white, [&](QPainter& painter) {
        tiny.paint(painter, QRectF(28, 26, 44, 28), "ring", [&](QPainter& target) { direct = &target == &painter; });
    });
    EXPECT_TRUE(direct);
    EXPECT_EQ(tiny.count(), 0);
}

} // namespace
