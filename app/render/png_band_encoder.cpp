#include "png_band_encoder.h"

#include <QImage>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <vector>

#include <zlib.h>

using namespace Qt::StringLiterals;

namespace {

// Bands are no lower than this; a smaller frame is one band on the calling thread.
constexpr int kMinBandRows = 64;
constexpr int kMaxBands = 4;
constexpr int kBytesPerPixel = 3;

enum PngFilter : unsigned char { kSub = 1, kUp = 2 };

// Row `y` of the frame as 8-bit RGB.
void rgbRow(const QImage& frame, int y, unsigned char* out)
{
    const auto* pixels = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
    for (int x = 0; x < frame.width(); ++x) {
        out[3 * x] = static_cast<unsigned char>(qRed(pixels[x]));
        out[3 * x + 1] = static_cast<unsigned char>(qGreen(pixels[x]));
        out[3 * x + 2] = static_cast<unsigned char>(qBlue(pixels[x]));
    }
}

// Filters `row` against `previous` (zeros above the first row) into `out`: the filter byte, then
// the filtered bytes, with Sub or Up, whichever bytes, read as signed, sum smaller. (Paeth and the
// rest of libpng's candidates cost as much again to try and code camera frames hardly smaller.)
void filterRow(const unsigned char* row, const unsigned char* previous, int length, unsigned char* out,
               std::vector<unsigned char>& scratch)
{
    scratch.resize(static_cast<size_t>(length));
    unsigned char* sub = out + 1;
    unsigned char* up = scratch.data();
    unsigned long costSub = 0;
    unsigned long costUp = 0;
    const auto cost = [](unsigned char value) { return static_cast<unsigned long>(value < 128 ? value : 256 - value); };
    for (int i = 0; i < length; ++i) {
        const int left = i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0;
        sub[i] = static_cast<unsigned char>(row[i] - left);
        up[i] = static_cast<unsigned char>(row[i] - previous[i]);
        costSub += cost(sub[i]);
        costUp += cost(up[i]);
    }
    if (costUp < costSub) {
        out[0] = kUp;
        std::copy(up, up + length, out + 1);
    } else {
        out[0] = kSub;
    }
}

// One band's piece of the zlib stream: raw deflate data ending on a byte boundary (the last band
// ends the stream), and the Adler-32 checksum and length of the filtered bytes it holds.
struct BandPiece {
    QByteArray deflated;
    uLong adler = 0;
    qint64 length = 0;
    bool ok = false;
};

BandPiece encodeBand(const QImage& frame, int top, int rows, bool last, int level)
{
    BandPiece piece;
    const int length = frame.width() * kBytesPerPixel;
    std::vector<unsigned char> previous(static_cast<size_t>(length), 0);
    std::vector<unsigned char> current(static_cast<size_t>(length));
    std::vector<unsigned char> filtered(static_cast<size_t>(length) + 1);
    std::vector<unsigned char> scratch;
    if (top > 0) {
        rgbRow(frame, top - 1, previous.data());
    }
    z_stream stream{};
    // Raw deflate (negative window bits): the header and checksum are the whole stream's.
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return piece;
    }
    piece.adler = adler32(0L, Z_NULL, 0);
    std::vector<unsigned char> out(static_cast<size_t>(deflateBound(&stream, uLong(rows) * (length + 1)) + 64));
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    bool ok = true;
    for (int r = 0; r < rows && ok; ++r) {
        rgbRow(frame, top + r, current.data());
        filterRow(current.data(), previous.data(), length, filtered.data(), scratch);
        piece.adler = adler32(piece.adler, filtered.data(), static_cast<uInt>(filtered.size()));
        piece.length += static_cast<qint64>(filtered.size());
        stream.next_in = filtered.data();
        stream.avail_in = static_cast<uInt>(filtered.size());
        const bool lastRow = r + 1 == rows;
        const int flush = !lastRow ? Z_NO_FLUSH : (last ? Z_FINISH : Z_FULL_FLUSH);
        const int result = deflate(&stream, flush);
        ok = stream.avail_in == 0 && (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR);
        if (lastRow && last) {
            ok = ok && result == Z_STREAM_END;
        }
        std::swap(previous, current);
    }
    if (ok) {
        piece.deflated = QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - stream.avail_out));
        piece.ok = true;
    }
    deflateEnd(&stream);
    return piece;
}

void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    char length[4];
    qToBigEndian<quint32>(quint32(data.size()), length);
    png.append(length, 4);
    const qsizetype typeAt = png.size();
    png.append(type, 4);
    png.append(data);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(png.constData() + typeAt), uInt(4 + data.size()));
    char crcBytes[4];
    qToBigEndian<quint32>(quint32(crc), crcBytes);
    png.append(crcBytes, 4);
}

} // namespace

QByteArray png_band_encoder::encodeOpaque(const QImage& frame, int level)
{
    if (frame.isNull() || frame.format() != QImage::Format_RGB32) {
        return {};
    }
    const int height = frame.height();
    const int bands = std::clamp(height / kMinBandRows, 1, std::min(kMaxBands, std::max(1, QThread::idealThreadCount())));
    const int rowsPerBand = (height + bands - 1) / bands;
    std::vector<BandPiece> pieces(static_cast<size_t>(bands));
    const auto encode = [&](int band) {
        const int top = band * rowsPerBand;
        const int rows = std::min(rowsPerBand, height - top);
        pieces[static_cast<size_t>(band)] = rows > 0 ? encodeBand(frame, top, rows, band + 1 == bands, level) : BandPiece{};
    };
    std::vector<std::unique_ptr<QThread>> helpers;
    for (int band = 1; band < bands; ++band) {
        std::unique_ptr<QThread> helper(QThread::create(encode, band));
        helper->setObjectName(u"PngBand"_s);
        helper->start();
        helpers.push_back(std::move(helper));
    }
    encode(0);
    for (const std::unique_ptr<QThread>& helper : helpers) {
        helper->wait();
    }

    // The zlib stream: its header (deflate, 32 K window, no dictionary), the pieces in order, and
    // the Adler-32 of every filtered byte.
    QByteArray stream;
    stream.append(char(0x78));
    stream.append(char(0x01));
    uLong adler = adler32(0L, Z_NULL, 0);
    for (const BandPiece& piece : pieces) {
        if (!piece.ok) {
            return {};
        }
        stream.append(piece.deflated);
        adler = adler32_combine(adler, piece.adler, static_cast<z_off_t>(piece.length));
    }
    char checksum[4];
    qToBigEndian<quint32>(quint32(adler), checksum);
    stream.append(checksum, 4);

    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(frame.width()), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = 8;  // bits per channel
    header[9] = 2;  // colour type: RGB
    header[10] = 0; // deflate
    header[11] = 0; // adaptive filtering
    header[12] = 0; // no interlace
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", stream);
    appendChunk(png, "IEND", QByteArray());
    return png;
}
