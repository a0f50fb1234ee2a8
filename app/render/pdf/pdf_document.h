#pragma once

#include <app/render/pdf/pdf_result.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <memory>
#include <optional>

class PdfCanvas;

enum class PdfPageOrientation { portrait, landscape };

// A PDF document made in memory: QPdfWriter into a buffer at 72 dpi (a device unit is a point),
// with no margins, on US Letter pages, 612 x 792 points in portrait and 792 x 612 in landscape.
// Pages come in the order they are begun; each page is drawn through its PdfCanvas, which lives
// until the next page begins or the document ends. finish() ends the document and hands back its
// bytes; a document ended without pages has one blank portrait page.
class PdfDocument {
public:
    explicit PdfDocument(const QString& title = QString());
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    PdfCanvas& newPage(PdfPageOrientation orientation = PdfPageOrientation::portrait);
    int pageCount() const { return m_pageCount; }

    // Ends the document. Later calls answer the same result; later pages are not possible.
    PdfResult finish();

private:
    QBuffer m_buffer;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    std::unique_ptr<PdfCanvas> m_canvas;
    int m_pageCount = 0;
    bool m_failed = false;
    std::optional<PdfResult> m_result;
};
