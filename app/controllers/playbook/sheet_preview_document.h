#pragma once

#include <app/models/play.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/render/pdf/playbook_pdf_service.h>
#include <app/services/preview_document.h>

#include <QList>

// The print screen's preview of a wristband sheet: each page drawn, when it is asked for, by the
// sheet's own page drawing onto an image instead of the PDF writer, so that what is shown is what
// prints without writing or reading a PDF. It keeps its own copy of the plays and options: later
// changes of the screen make another document.
class SheetPreviewDocument : public PreviewDocument {
public:
    SheetPreviewDocument(PdfFonts fonts, QList<Play> plays, PlaybookPdfService::SheetOptions options);

    int pageCount() const override;
    // US Letter portrait, 612 x 792 points.
    QSizeF pagePointSize(int page) const override;
    QImage renderPage(int page, QSize pixels) override;

private:
    PdfFonts m_fonts;
    QList<Play> m_plays;
    PlaybookPdfService::SheetOptions m_options;
};
