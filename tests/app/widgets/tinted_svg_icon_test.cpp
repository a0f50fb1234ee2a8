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

// The widget paints the picture rendered for its colour (ahead of the first paint for a fixed
// colour), and a new colour paints anew.
TEST(TintedSvgIcon, TheWidgetPaintsThePictureOfItsCurrentColour)
{
    const QString path = u":/assets/images/GridwrightIcon.svg"_s;
    TintedSvgIcon icon(path, QSize(60, 60));
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue), QColor(Qt::red)}) {
        icon.setColor(colour);
        const QImage painted = icon.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage expected = TintedSvgIcon::render(path, QSize(60, 60), colour, icon.devicePixelRatioF())
                                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(painted.size(), expected.size());
        // grab() paints over the widget's background, so compare where the picture is opaque.
        int opaque = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                if (qAlpha(expected.pixel(x, y)) == 255) {
                    ++opaque;
                    ASSERT_EQ(painted.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
                }
            }
        }
        EXPECT_GT(opaque, 60 * 60 / 8); // a ball, not a speck
    }
}
