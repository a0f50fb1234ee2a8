#include <app/render/sprite_cache.h>

#include <tests/app/support/render_test_support.h>

#include <QPainterPath>

#include <gtest/gtest.h>

namespace {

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

TEST(SpriteCache, CachedPaintsMatchDirectPaintsAtEveryPhaseAndScale)
{
    const struct {
        QPointF centre;
        double scale;
    } cases[] = {{{50, 40}, 1}, {{50.25, 40.5}, 1}, {{61.75, 33.25}, 1}, {{30.5, 20.25}, 2}};
    for (const auto& c : cases) {
        const QRectF bounds(c.centre - QPointF(22, 14), QSizeF(44, 28));
        const auto direct = render_test::paintImage(QSize(200, 160), Qt::white, [&](QPainter& painter) {
            painter.scale(c.scale, c.scale);
            drawRing(painter, c.centre);
        });
        for (int round = 0; round < 2; ++round) {  // the second paint comes from the cache
            const auto cached = render_test::paintImage(QSize(200, 160), Qt::white, [&](QPainter& painter) {
                painter.scale(c.scale, c.scale);
                SpriteCache::paint(painter, bounds, "ring-test", [&](QPainter& target) { drawRing(target, c.centre); });
            });
            EXPECT_LE(maxDifference(direct, cached), 3) << c.centre.x() << "," << c.centre.y() << " x" << c.scale;
        }
    }
}

TEST(SpriteCache, RotatedPaintersDrawDirectly)
{
    const QRectF bounds(QPointF(28, 26), QSizeF(44, 28));
    const auto paintWith = [&](bool cached) {
        return render_test::paintImage(QSize(100, 100), Qt::white, [&](QPainter& painter) {
            painter.translate(50, 50);
            painter.rotate(30);
            painter.translate(-50, -50);
            if (cached) {
                SpriteCache::paint(painter, bounds, "ring-rotated", [&](QPainter& target) { drawRing(target, QPointF(50, 40)); });
            } else {
                drawRing(painter, QPointF(50, 40));
            }
        });
    };
    EXPECT_EQ(maxDifference(paintWith(false), paintWith(true)), 0);
}

TEST(SpriteCache, DrawingsLargerThanAMillionPixelsArePaintedDirectly)
{
    // A damaged play can hold a zone of any extent: no image of it is made.
    const struct {
        QRectF bounds;
        bool direct;
    } cases[] = {{QRectF(0, 0, 1000, 1000), false}, {QRectF(-5e6, 10, 1e7, 70), true}, {QRectF(0, 0, 2000, 2000), true}};
    for (const auto& c : cases) {
        bool paintedDirectly = false;
        render_test::paintImage(QSize(100, 100), Qt::white, [&](QPainter& painter) {
            SpriteCache::paint(painter, c.bounds, "huge", [&](QPainter& target) { paintedDirectly = &target == &painter; });
        });
        EXPECT_EQ(paintedDirectly, c.direct) << c.bounds.width() << " x " << c.bounds.height();
    }
}

} // namespace
