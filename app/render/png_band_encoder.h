#pragma once

#include <QByteArray>

class QImage;

// PNG encoding of an opaque frame on several threads at once.
//
// A PNG's pixels are one zlib stream of filtered rows. The frame is cut into horizontal bands;
// each band's rows are filtered (per row Sub or Up, whichever leaves the smaller sum of absolute
// differences, libpng's measure) and deflated on a thread of its own into a piece of
// that stream that ends on a byte boundary (a full flush); the pieces are joined in order with
// the stream's header and the checksum combined from theirs. The file holds IHDR (8-bit RGB, no
// interlace), one IDAT and IEND, and decodes to exactly the frame's pixels.
//
// Only frames without an alpha channel (QImage::Format_RGB32) are encoded here; the answer is
// empty for any other format and for a null image, and the caller writes those its own way.
// The calling thread encodes the first band; one short-lived thread ("PngBand") each of the
// others, all joined before this returns.
namespace png_band_encoder {

// `level`: zlib's compression level, 1 (fastest) to 9.
QByteArray encodeOpaque(const QImage& frame, int level);

} // namespace png_band_encoder
