#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

class QImage;
class QPagedPaintDevice;
class QPdfDocument;

// Prints a PDF document's pages onto a printer (any paged device) as pictures rendered by QtPdf,
// for printers that take no PDF. Pages are rendered one at a time, so that only one page's picture
// is in memory, at the device's resolution but no finer than 300 dpi. Each page keeps its own size
// on the paper, centred on the printable area, and is scaled down only when it does not fit.
class PdfPagePrinter {
public:
    static constexpr double kMaxDotsPerInch = 300.0;

    // Prints every page of the document in `bytes` onto `device`, which must not be painted on yet.
    // Answers the failure in words (a document QtPdf cannot read, a printer that refuses), else
    // nothing.
    static std::optional<QString> print(const QByteArray& bytes, QPagedPaintDevice& device);

    // Where a page of `pagePoints` stands on a printable area of `areaPixels` device pixels, with
    // `pixelsPerPoint` device pixels to a point: at its own size, centred, scaled down to fit.
    static QRectF placement(QSizeF pagePoints, QSizeF areaPixels, double pixelsPerPoint);

    // Page `page` of a loaded document rendered at `pixels` on white.
    static QImage pageOnWhite(QPdfDocument& document, int page, QSize pixels);
};
