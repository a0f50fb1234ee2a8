/*
 * Drives one QPdfWriter, one painter and one canvas at a time through a document. The first
 * newPage() starts the painter and later ones advance the writer, each replacing the canvas;
 * finish() closes the painter and then reads the buffer. A failed start or page advance is
 * remembered and surfaces only in the result of finish().
 */
#include "pdf_document.h"

#include <app/render/pdf/pdf_canvas.h>

#include <QPageLayout>
#include <QPageSize>

using namespace Qt::StringLiterals;

namespace {

QPageLayout::Orientation layoutOrientation(PdfPageOrientation orientation)
{
    return orientation == PdfPageOrientation::landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

QSizeF pageSizeOf(PdfPageOrientation orientation)
{
    return orientation == PdfPageOrientation::landscape ? QSizeF(792.0, 612.0) : QSizeF(612.0, 792.0);
}

} // namespace

PdfDocument::PdfDocument(const QString& title)
{
    m_buffer.open(QIODevice::WriteOnly);
    m_writer = std::make_unique<QPdfWriter>(&m_buffer);
    m_writer->setResolution(72);
    m_writer->setTitle(title);
    m_writer->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
}

PdfDocument::~PdfDocument()
{
    // The canvas goes first because its destructor still restores state on the painter, which must
    // be active for that.
    m_canvas.reset();
    if (m_painter.isActive()) {
        m_painter.end();
    }
}

PdfCanvas& PdfDocument::newPage(PdfPageOrientation orientation)
{
    m_canvas.reset();
    if (!m_result) {
        // Set before the page begins, since a writer's layout change applies from the next page it
        // starts.
        m_writer->setPageOrientation(layoutOrientation(orientation));
        // QPainter::begin() opens page one itself, so calling the writer's newPage() here too
        // would leave a blank sheet.
        if (m_pageCount == 0) {
            m_failed = !m_painter.begin(m_writer.get());
            // Images (a PNG logo) are stored as they are, never as JPEG.
            m_painter.setRenderHint(QPainter::LosslessImageRendering);
        } else if (!m_failed) {
            m_failed = !m_writer->newPage();
        }
        ++m_pageCount;
    }
    m_canvas = std::make_unique<PdfCanvas>(m_painter, pageSizeOf(orientation));
    return *m_canvas;
}

PdfResult PdfDocument::finish()
{
    if (m_result) {
        return *m_result;
    }
    if (m_pageCount == 0) {
        newPage();
    }
    m_canvas.reset();
    // Ending the painter writes the closing parts of the PDF, so the buffer is complete only
    // afterwards.
    const bool ended = m_painter.isActive() && m_painter.end();
    if (m_failed || !ended) {
        m_result = PdfResult::failure(u"The PDF writer could not write the document"_s);
    } else {
        m_result = PdfResult::success(m_buffer.data());
    }
    return *m_result;
}
