/*
 * Finds the target size with sizeForShown and reaches it in one of two ways: decode has the reader
 * scale when the size is known beforehand, and otherwise passes the finished picture to scaled.
 */
#include "image_decoding.h"

#include <QBuffer>
#include <QImageReader>

namespace image_decoding {

// For a 400x200 box, 4000x3000 becomes 400x300, while 300x1000 stays as it is, since covering the
// box would enlarge it.
QSize sizeForShown(QSize full, QSize shown)
{
    if (shown.isEmpty() || full.isEmpty() || full.width() <= shown.width() || full.height() <= shown.height()) {
        return full;
    }
    return full.scaled(shown, Qt::KeepAspectRatioByExpanding);
}

QImage decode(const QByteArray& bytes, QSize shown)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid()) {
        const QSize target = sizeForShown(full, shown);
        if (target != full) {
            reader.setScaledSize(target);
            reader.setQuality(100);
        }
    }
    QImage image = reader.read();
    if (image.isNull() || full.isValid()) {
        return image;
    }
    // A decoder that could not tell the size beforehand.
    return scaled(image, shown);
}

QImage scaled(const QImage& image, QSize shown)
{
    const QSize target = sizeForShown(image.size(), shown);
    if (image.isNull() || target == image.size()) {
        return image;
    }
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace image_decoding
