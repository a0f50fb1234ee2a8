/*
 * Decodes a picture, crops it to its central square, shrinks that and encodes it as PNG, all in
 * memory. There are two decoding paths with the same cropping rule: one lets the reader crop and
 * scale, the other works on the fully decoded image. A failure at either end is reported through
 * the error text.
 */
#include "image_resize.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace image_resize {
namespace {

// The largest square at the centre of a width by height picture.
QRect centreSquare(const QSize& size)
{
    // A 400 by 300 picture gives a square of 300 starting at (50, 0).
    const int squareSide = std::min(size.width(), size.height());
    return QRect((size.width() - squareSide) / 2, (size.height() - squareSide) / 2, squareSide, squareSide);
}

} // namespace

ResizedImage resizeImageBytes(const QByteArray& encoded, int side)
{
    ResizedImage result;
    QBuffer source;
    source.setData(encoded);
    source.open(QIODevice::ReadOnly);
    QImageReader reader(&source);
    // The picture as the camera held it.
    reader.setAutoTransform(true);
    QImage image;
    const QSize stored = reader.size();
    // The short path needs a size known before decoding and no stored rotation or mirroring;
    // otherwise the picture is decoded and oriented first, then cropped.
    if (stored.isValid() && !stored.isEmpty() && reader.transformation() == QImageIOHandler::TransformationNone) {
        // Cropped and scaled while decoding: a large photo is never held whole.
        const QRect square = centreSquare(stored);
        // With side 256, a 4000 by 3000 photo becomes 256 pixels wide, while a 200 by 100 one
        // stays at 100.
        const int target = std::min(square.width(), side);
        reader.setClipRect(square);
        reader.setScaledSize(QSize(target, target));
        image = reader.read();
    } else {
        image = reader.read();
        if (!image.isNull()) {
            const QRect square = centreSquare(image.size());
            const int target = std::min(square.width(), side);
            image = image.copy(square).scaled(target, target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    if (image.isNull()) {
        // The text must not be empty, because ok() judges success by it alone.
        result.error = reader.errorString().isEmpty() ? u"Could not decode the image"_s : reader.errorString();
        return result;
    }
    QBuffer output(&result.png);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "png");
    if (!writer.write(image) || result.png.isEmpty()) {
        result.png.clear();
        result.error = u"Could not encode the resized image"_s;
    }
    return result;
}

} // namespace image_resize
