/*
 * Paints a PDF held in memory onto a paged device as pictures, one device page for each document
 * page. print loads the document, then asks placement where each page stands and pageOnWhite for
 * the picture to draw there. A failure comes back as a sentence, and nullopt means the job went
 * through.
 */
#include "pdf_page_printer.h"

#include <QBuffer>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

QRectF PdfPagePrinter::placement(QSizeF pagePoints, QSizeF areaPixels, double pixelsPerPoint)
{
    const QSizeF natural = pagePoints * pixelsPerPoint;
    if (natural.isEmpty() || areaPixels.isEmpty()) {
        return QRectF();
    }
    // Capped at 1.0, so a small page is never enlarged. A 500 x 800 point page at 2 pixels per
    // point is 1000 x 1600; on an 800 x 1600 area the scale is 0.8, giving 800 x 1280 at (0, 160).
    const double scale = std::min({1.0, areaPixels.width() / natural.width(), areaPixels.height() / natural.height()});
    const QSizeF placed = natural * scale;
    return QRectF(QPointF((areaPixels.width() - placed.width()) / 2.0, (areaPixels.height() - placed.height()) / 2.0), placed);
}

QImage PdfPagePrinter::pageOnWhite(QPdfDocument& document, int page, QSize pixels)
{
    QImage picture(pixels, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter onWhite(&picture);
    onWhite.drawImage(0, 0, document.render(page, pixels));
    onWhite.end();
    return picture;
}

std::optional<QString> PdfPagePrinter::print(const QByteArray& bytes, QPagedPaintDevice& device)
{
    // Declared before the document, which reads from it while pages render, so that it is
    // destroyed last.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
        return u"The document could not be read for printing"_s;
    }
    QPainter painter;
    if (!painter.begin(&device)) {
        return u"The printer could not be started"_s;
    }
    // The desktop's printers take PDF from Qt's writer, which would store the pictures as JPEG.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    const double deviceDpi = std::max(device.logicalDpiX(), 1);
    const double renderDpi = std::min(deviceDpi, kMaxDotsPerInch);
    const QSizeF area(device.width(), device.height());
    for (int page = 0; page < document.pageCount(); ++page) {
        if (page > 0 && !device.newPage()) {
            painter.end();
            return u"The printer could not start page %1"_s.arg(page + 1);
        }
        const QSizeF points = document.pagePointSize(page);
        const QRectF target = placement(points, area, deviceDpi / 72.0);
        if (target.isEmpty()) {
            continue;
        }
        // Rendered no finer than the device shows it, and no finer than the cap.
        const double renderScale = renderDpi / deviceDpi;
        // On a 600 dpi device a target 4800 wide is rendered 2400 wide and stretched by drawImage;
        // the floor of 1 keeps a sliver from giving an empty picture.
        const QSize pixels(std::max(1, static_cast<int>(std::lround(target.width() * renderScale))),
                           std::max(1, static_cast<int>(std::lround(target.height() * renderScale))));
        painter.drawImage(target, pageOnWhite(document, page, pixels));
    }
    if (!painter.end()) {
        return u"The printer could not finish the document"_s;
    }
    return std::nullopt;
}
