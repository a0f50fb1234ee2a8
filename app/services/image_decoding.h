#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Pictures at the size they are shown. `shown` is the box in device pixels; an empty box means
// full size. A picture larger than the box on both sides comes out scaled down, keeping its
// aspect ratio, to the smallest size that still covers the box (a round avatar or a cover crops
// the rest); a smaller one is left as it is, never scaled up.
namespace image_decoding {

// The size a picture of `full` pixels is kept at for `shown`.
QSize sizeForShown(QSize full, QSize shown);

// The picture in `bytes` decoded at its size for `shown` (a decoder that can scale while decoding,
// as the JPEG one can, never builds the full picture); a null image when the bytes are no picture.
QImage decode(const QByteArray& bytes, QSize shown);

// An already decoded picture brought to its size for `shown`.
QImage scaled(const QImage& image, QSize shown);

} // namespace image_decoding
