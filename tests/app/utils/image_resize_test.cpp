/*
 * Feeds encoded pictures to resizeImageBytes and decodes the PNG it returns to check size and
 * colour. The valid sources have a blue centre square on red margins, so a result that was
 * squeezed instead of cropped shows red where blue is expected. Bytes that do not decode must come
 * back as an error text with no PNG beside it.
 */
#include <app/utils/image_resize.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The buffer writes straight into bytes, so the returned array is the complete encoded file.
QByteArray encodedPicture(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 100 is PNG's fastest (least compressed) encoding; it does not change the pixels.
    EXPECT_TRUE(image.save(&buffer, format, 100));
    return bytes;
}

// A picture whose centre square is blue and whose margins are red.
QImage blueCentre(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QPainter painter(&image);
    const int side = std::min(width, height);
    // For 2000x3000 the square is 2000 wide at (0, 500), with 500 red rows above and below it.
    painter.fillRect((width - side) / 2, (height - side) / 2, side, side, Qt::blue);
    return image;
}

} // namespace

TEST(ImageResize, LargePhotosBecomeTheirCentreSquareAtMost256PixelsASide)
{
    // side is the shorter dimension, capped at 256: 1000x500 gives 256, while 100x50 stays at 50
    // because small pictures are not enlarged.
    const struct {
        int width, height;
        const char* format;
        int side;
    } cases[] = {
        {2000, 3000, "PNG", 256}, {1000, 500, "PNG", 256}, {64, 64, "PNG", 64}, {100, 50, "BMP", 50}, {256, 300, "PNG", 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const image_resize::ResizedImage resized =
            image_resize::resizeImageBytes(encodedPicture(blueCentre(c.width, c.height), c.format));
        ASSERT_TRUE(resized.ok()) << resized.error.toStdString();
        QImage png;
        ASSERT_TRUE(png.loadFromData(resized.png, "PNG"));
        EXPECT_EQ(png.size(), QSize(c.side, c.side));
        // Cropped, not stretched: no red margin reaches the result, not even at its edges.
        for (const QPoint corner : {QPoint(0, 0), QPoint(c.side - 1, c.side / 2), QPoint(c.side / 2, c.side - 1)}) {
            const QColor colour = png.pixelColor(corner);
            EXPECT_LT(colour.red(), 40) << corner.x() << "," << corner.y();
            EXPECT_GT(colour.blue(), 200);
        }
    }
}

TEST(ImageResize, AJpegPhotoIsDecodedAtItsReducedSize)
{
    const image_resize::ResizedImage resized = image_resize::resizeImageBytes(encodedPicture(blueCentre(3000, 2000), "JPG"));
    ASSERT_TRUE(resized.ok()) << resized.error.toStdString();
    QImage png;
    ASSERT_TRUE(png.loadFromData(resized.png, "PNG"));
    EXPECT_EQ(png.size(), QSize(256, 256));
    // Pixel (128, 128) comes from about (1500, 1000), the middle of the blue square. The bound
    // leaves room for JPEG loss.
    EXPECT_GT(png.pixelColor(128, 128).blue(), 200);
}

TEST(ImageResize, BytesThatAreNoImageFailWithTheDecodersReason)
{
    // The last input opens with the PNG signature, so it fails only after its format has been
    // recognised.
    for (const QByteArray& bytes : {QByteArray("not a picture"), QByteArray(), QByteArray("\x89PNG\r\n\x1a\n broken", 16)}) {
        const image_resize::ResizedImage resized = image_resize::resizeImageBytes(bytes);
        EXPECT_FALSE(resized.ok());
        EXPECT_FALSE(resized.error.isEmpty());
        EXPECT_TRUE(resized.png.isEmpty());
    }
}
