/*
 * Answers a preview's questions about a sheet from fixed copies of the plays and options, so the
 * page count cannot change during its life; pages count from 0, and one out of range gives an
 * invalid size and a null image.
 */
#include "sheet_preview_document.h"

#include <app/render/pdf/pdf_canvas.h>

#include <utility>

namespace {

// At 72 points to the inch, 612 / 72 = 8.5 and 792 / 72 = 11 inches.
constexpr QSizeF kLetter(612.0, 792.0);

} // namespace

SheetPreviewDocument::SheetPreviewDocument(PdfFonts fonts, QList<Play> plays, PlaybookPdfService::SheetOptions options)
    : m_fonts(std::move(fonts)), m_plays(std::move(plays)), m_options(options)
{
}

int SheetPreviewDocument::pageCount() const
{
    return PlaybookPdfService::sheetPageCount(m_plays);
}

QSizeF SheetPreviewDocument::pagePointSize(int page) const
{
    return page >= 0 && page < pageCount() ? kLetter : QSizeF();
}

QImage SheetPreviewDocument::renderPage(int page, QSize pixels)
{
    if (page < 0 || page >= pageCount()) {
        return QImage();
    }
    return PdfCanvas::pageImage(kLetter, pixels, [this, page](PdfCanvas& canvas) {
        PlaybookPdfService::drawSheetPage(canvas, m_fonts, m_plays, m_options, page);
    });
}
