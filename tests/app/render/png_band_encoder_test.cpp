/*
 * Encodes generated frames to PNG, lets Qt decode them and demands identical pixels, so a badly
 * joined band shows up as a failed load or a mismatch. Input the encoder does not take must come
 * back as an empty byte array.
 */
#include <app/render/png_band_encoder.h>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// A frame with smooth areas, hard edges and noise, so that every row filter gets chosen somewhere.
QImage sampleFrame(QSize size)
{
    QImage frame(size, QImage::Format_RGB32);
    // The fixed seed repeats the same noise on every run, so a failure can be reproduced.
    QRandomGenerator random(11);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // Noise fills every third 40 px tile along a row or column: tile (0, 0) is noisy, (1,
            // 0) and (2, 0) are smooth.
            const bool noisy = (x / 40 + y / 40) % 3 == 0;
            // The lower limit of 1 avoids dividing by zero in the one-pixel-wide frame.
            line[x] = noisy ? qRgb(random.bounded(256), random.bounded(256), random.bounded(256))
                            : qRgb((x * 255) / std::max(1, size.width() - 1), (y * 7) % 256, 90);
        }
    }
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::yellow, 9));
    painter.drawLine(0, 0, size.width(), size.height());
    return frame;
}

TEST(PngBandEncoder, DecodesToExactlyTheFramesPixelsWhateverItsBands)
{
    struct Case {
        QSize size;
        int level;
    };
    // One band, bands of equal rows, a last band shorter than the others, a one-pixel-wide frame.
    const QList<Case> cases = {{{37, 20}, 6}, {{640, 256}, 2}, {{333, 517}, 1}, {{1, 300}, 9}, {{1920, 1080}, 2}};
    for (const Case& c : cases) {
        const QImage frame = sampleFrame(c.size);
        const QByteArray png = png_band_encoder::encodeOpaque(frame, c.level);
        ASSERT_FALSE(png.isEmpty()) << c.size.width() << "x" << c.size.height();
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(png, "PNG")) << c.size.width() << "x" << c.size.height();
        // Image equality also compares formats, so the decoded image is first brought to the
        // frame's own.
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32), frame) << c.size.width() << "x" << c.size.height();
    }
}

TEST(PngBandEncoder, LeavesFramesWithAlphaAndNullImagesToTheCaller)
{
    QImage withAlpha(64, 64, QImage::Format_ARGB32_Premultiplied);
    withAlpha.fill(Qt::transparent);
    EXPECT_TRUE(png_band_encoder::encodeOpaque(withAlpha, 2).isEmpty());
    EXPECT_TRUE(png_band_encoder::encodeOpaque(QImage(), 2).isEmpty());
}

} // namespace
