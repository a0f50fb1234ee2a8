#include <app/widgets/tinted_svg_icon.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TintedSvgIcon, TheApplicationIconIsDrawnInOneColourOnlyInsideItsShape)
{
    const QImage image = TintedSvgIcon::render(u":/assets/images/GridwrightIcon.svg"_s, QSize(160, 160), Qt::red)
                             .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull());
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 255) {
                ++opaque;
                ASSERT_EQ(pixel, qRgb(255, 0, 0)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(opaque, 160 * 160 / 5);       // a ball, not a speck
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0); // corners stay clear
    EXPECT_EQ(qAlpha(image.pixel(157, 157)), 0);
    EXPECT_TRUE(TintedSvgIcon::render(u":/no/such.svg"_s, QSize(10, 10), Qt::red).isNull());
}
