#include <app/render/box_shadow.h>

#include <app/render/box_shadow_cache.h>

#include <tests/app/support/render_test_support.h>

#include <gtest/gtest.h>

namespace {

// A black shadow with blur 8 of a square whose left edge lies at x = 50 of a 100 x 100 picture.
QImage shadowOfSquare(double side, BoxShadowCache* cache)
{
    return render_test::paintImage(QSize(100, 100), Qt::white, [side, cache](QPainter& painter) {
        BoxShadow{QColor(Qt::black), QPointF(), 8.0, 0.0}.paint(painter, cache, QPointF(50 + side / 2, 50),
                                                                 BoxShadow::Shape::roundedRect, QSizeF(side, side));
    });
}

TEST(BoxShadow, IsBlurredAcrossTheEdgeExceptForShapesOfAbsurdSize)
{
    BoxShadowCache cache;
    for (BoxShadowCache* used : {static_cast<BoxShadowCache*>(nullptr), &cache}) {
        SCOPED_TRACE(used == nullptr ? "without a cache" : "through a cache");
        // An ordinary shape: the blur reaches 3 px beyond the edge.
        const QImage ordinary = shadowOfSquare(200, used);
        EXPECT_LT(qRed(ordinary.pixel(47, 50)), 250);
        EXPECT_GT(qRed(ordinary.pixel(53, 50)), 5);
        // A shape more than 2048 px across (only a damaged play holds one) gets an unblurred shadow
        // instead of an image of that size.
        const QImage absurd = shadowOfSquare(2100, used);
        EXPECT_TRUE(render_test::sameColor(absurd.pixel(47, 50), qRgb(255, 255, 255), 1));
        EXPECT_TRUE(render_test::sameColor(absurd.pixel(53, 50), qRgb(0, 0, 0), 1));
    }
    EXPECT_EQ(cache.count(), 1) << "the unblurred shadow keeps no picture";
}

// A shadow painted from its cache's picture, the first time and later, is the one painted without a
// cache; the picture belongs to the cache it was painted through, and every distinct shadow has
// one of its own.
TEST(BoxShadow, ThePicturesOfACacheAreItsOwnAndPaintAsWithoutOne)
{
    const struct {
        BoxShadow::Shape shape;
        QSizeF size;
        double corner;
        double rotation;
        QPointF centre;
    } cases[] = {
        {BoxShadow::Shape::ellipse, {30, 30}, 0, 0, {40.25, 60.5}},
        {BoxShadow::Shape::ellipse, {40, 26}, 0, 30, {70, 30}},
        {BoxShadow::Shape::roundedRect, {44, 20}, 6, 0, {50, 50}},
        {BoxShadow::Shape::roundedRect, {24, 24}, 2, 45, {20.5, 80}},
    };
    const BoxShadow glow{QColor(0, 90, 200, 128), QPointF(1, 2), 8.0, 2.0};
    BoxShadowCache cache;
    BoxShadowCache other;
    for (const auto& c : cases) {
        const auto paint = [&](BoxShadowCache* used) {
            return render_test::paintImage(QSize(100, 100), Qt::white, [&](QPainter& painter) {
                glow.paint(painter, used, c.centre, c.shape, c.size, c.corner, c.rotation);
            });
        };
        const QImage direct = paint(nullptr);
        EXPECT_EQ(paint(&cache), direct) << "the first paint, which makes the picture";
        EXPECT_EQ(paint(&cache), direct) << "a later paint, from the picture";
    }
    EXPECT_EQ(cache.count(), 4);
    EXPECT_EQ(other.count(), 0);
}

// A cache holds at most kMaxSprites pictures: the next one starts it again.
TEST(BoxShadow, ACacheKeepsAtMostItsCountOfPictures)
{
    BoxShadowCache cache;
    QImage target(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    const BoxShadow shadow{QColor(Qt::black), QPointF(), 0.0, 0.0};
    for (qsizetype i = 0; i < BoxShadowCache::kMaxSprites; ++i) {
        shadow.paint(painter, &cache, QPointF(20, 20), BoxShadow::Shape::ellipse, QSizeF(4 + i / 64.0, 4));
    }
    EXPECT_EQ(cache.count(), BoxShadowCache::kMaxSprites);
    shadow.paint(painter, &cache, QPointF(20, 20), BoxShadow::Shape::ellipse, QSizeF(4, 4));
    EXPECT_EQ(cache.count(), BoxShadowCache::kMaxSprites) << "a picture kept is used again";
    shadow.paint(painter, &cache, QPointF(20, 20), BoxShadow::Shape::ellipse, QSizeF(3, 3));
    EXPECT_EQ(cache.count(), 1);
}

} // namespace
