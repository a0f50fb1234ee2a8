#pragma once

// Reading PDF documents back in tests: QtPdf opens the bytes, tells pages, sizes and text, and
// renders pages onto white at a chosen number of pixels per point.

#include <app/render/pdf/pdf_fonts.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace pdf_test {

// A suite whose tests share one PdfFonts, loaded when the suite starts.
class FontsSuite : public testing::Test {
protected:
    static void SetUpTestSuite() { s_fonts = std::make_unique<PdfFonts>(); }
    static void TearDownTestSuite() { s_fonts.reset(); }
    static const PdfFonts& fonts() { return *s_fonts; }

private:
    static inline std::unique_ptr<PdfFonts> s_fonts;
};

class ReadBack {
public:
    explicit ReadBack(const QByteArray& bytes)
    {
        if (m_file.open()) {
            m_file.write(bytes);
            m_file.flush();
            m_document.load(m_file.fileName());
        }
    }

    bool ok() const { return m_document.status() == QPdfDocument::Status::Ready; }
    int pageCount() const { return m_document.pageCount(); }
    QSizeF pageSize(int page) const { return m_document.pagePointSize(page); }
    QString text(int page) { return m_document.getAllText(page).text(); }

    // Where the first `text` of the page stands, in points from the page's top-left corner (the
    // box of its glyphs' ink); an empty box when the page does not hold it.
    QRectF textBounds(int page, const QString& text)
    {
        const qsizetype at = this->text(page).indexOf(text);
        if (at < 0) {
            return QRectF();
        }
        return m_document.getSelectionAtIndex(page, static_cast<int>(at), static_cast<int>(text.size())).boundingRectangle();
    }

    // The page on white, `pixelsPerPoint` pixels to a point; pixel (x, y) covers the page's points
    // x .. x + 1 from the left and y .. y + 1 from the top (at 1 pixel per point). `flags` such as
    // ImageAliased show pictures pixel for pixel, unsmoothed.
    QImage render(int page, double pixelsPerPoint = 1.0, QPdfDocumentRenderOptions::RenderFlags flags = {})
    {
        QPdfDocumentRenderOptions options;
        options.setRenderFlags(flags);
        const QSizeF points = pageSize(page);
        const QSize pixels(static_cast<int>(std::lround(points.width() * pixelsPerPoint)),
                           static_cast<int>(std::lround(points.height() * pixelsPerPoint)));
        QImage image(pixels, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.drawImage(0, 0, m_document.render(page, pixels, options));
        painter.end();
        return image;
    }

private:
    QTemporaryFile m_file;
    QPdfDocument m_document;
};

// How often `needle` occurs in `bytes`.
inline qsizetype occurrences(const QByteArray& bytes, const QByteArray& needle)
{
    qsizetype count = 0;
    for (qsizetype at = bytes.indexOf(needle); at >= 0; at = bytes.indexOf(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

// The pixel under page point (x, y) (y up) of a portrait Letter page rendered at `scale`.
inline QRgb pixelAt(const QImage& page, double x, double y, double scale = 1.0)
{
    return page.pixel(static_cast<int>(x * scale), static_cast<int>((792.0 - y) * scale));
}

} // namespace pdf_test
