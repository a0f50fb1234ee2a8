// Icons come from the Material Icons font, looked up by name.

#include <app/theme/material_icons.h>

#include <QImage>
#include <QPainter>

#include <thread>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

int pixelsOfColour(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && qAbs(pixel.red() - colour.red()) < 8 && qAbs(pixel.green() - colour.green()) < 8
                && qAbs(pixel.blue() - colour.blue()) < 8) {
                ++count;
            }
        }
    }
    return count;
}

TEST(MaterialIconsTest, NamesMapToTheFontsCodepoints)
{
    ASSERT_TRUE(MaterialIcons::available());
    EXPECT_EQ(MaterialIcons::codepoint(u"lock"_s), 0xe897u);
    EXPECT_EQ(MaterialIcons::codepoint(u"visibility_off"_s), 0xe8f5u);
    EXPECT_EQ(MaterialIcons::codepoint(u"arrow_back"_s), 0xe5c4u);
    // The table's first and last entries, and a name that starts with digits.
    EXPECT_EQ(MaterialIcons::codepoint(u"10k"_s), 0xe951u);
    EXPECT_EQ(MaterialIcons::codepoint(u"zoom_out_map"_s), 0xe56bu);
    EXPECT_EQ(MaterialIcons::codepoint(u"no_such_icon"_s), 0u);
    // Only whole names: no part of one, nothing of the table's surrounding text.
    EXPECT_EQ(MaterialIcons::codepoint(u"zoom_out_ma"_s), 0u);
    EXPECT_EQ(MaterialIcons::codepoint(u"material-icons-codepoints"_s), 0u);
}

TEST(MaterialIconsTest, DrawsTheGlyphInTheRequestedColourAndNothingForUnknownNames)
{
    const QColor blue(0x10, 0x78, 0xd2);
    const QImage lock = MaterialIcons::pixmap(u"lock"_s, blue, 48).toImage();
    EXPECT_GT(pixelsOfColour(lock, blue), 200);
    const QImage unknown = MaterialIcons::pixmap(u"no_such_icon"_s, blue, 48).toImage();
    EXPECT_EQ(pixelsOfColour(unknown, blue), 0);

    const QIcon icon = MaterialIcons::icon(u"mail"_s, blue, 24);
    EXPECT_FALSE(icon.isNull());
    EXPECT_GT(pixelsOfColour(icon.pixmap(32, 32).toImage(), blue), 50);
}

// The GUI thread keeps its icon fonts, the sizes after the first made from the first; another
// thread makes a font from the file for each icon. Both draw the same picture at every size.
TEST(MaterialIconsTest, AnotherThreadDrawsTheSamePictureAsTheGuiThread)
{
    const auto draw = [] {
        QImage image(40 + 14 + 18 + 22 + 24 + 48 + 60, 52, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        MaterialIcons::paint(&painter, QRectF(3.5, 2, 32, 32), u"lock"_s, Qt::black);
        MaterialIcons::paint(&painter, QRectF(3.5, 2, 22, 22), u"close"_s, Qt::red);
        qreal left = 40;
        for (const int size : {14, 18, 22, 24, 48}) {
            MaterialIcons::paint(&painter, QRectF(left + 0.5, 1.5, size, size), u"visibility"_s, Qt::black);
            left += size + 12;
        }
        return image;
    };
    const QImage onGuiThread = draw();
    QImage onWorker;
    std::thread([&] { onWorker = draw(); }).join();
    EXPECT_GT(pixelsOfColour(onGuiThread, Qt::black), 100);
    EXPECT_EQ(onWorker, onGuiThread);
}

} // namespace
