#pragma once

#include <app/render/pdf/call_sheet_pdf_layout.h>
#include <app/render/pdf/pdf_font.h>
#include <app/render/pdf/pdf_result.h>

#include <QList>
#include <QString>

#include <optional>

struct CallSheet;
struct CallSheetTemplate;
class PdfFonts;

// The printed call sheet: landscape US Letter pages with the sheet's title, its colour key and
// every column of its template as boxes of slots, flowing over as many pages as they need, each
// page numbered "Page n of m" at its foot. CallSheetPdfLayout decides where everything goes (its
// header states the rules); this class paints the placed boxes and texts.
//
// Colours: borders #BDBDBD, block header strips #E0E0E0, a filled slot of a concept in the
// concept's colour with white text (no border), any other slot white in a 1 pt grey border with
// black text; a called box 8 x 8 (0.7 pt border), white with a black 4 x 4 centre when called,
// a #9E9E9E outline otherwise; a called play is struck through.
class CallSheetPdfBuilder {
public:
    // The PDF of `sheet` laid out on `sheetTemplate` (the template it was made from). With a
    // `regular` face it sets the normal text and `bold` (or `regular` when there is no bold) the
    // bold text; without one the standard Helvetica faces of `standardFaces` serve. Missing data
    // never fails the build (an empty slot, an uncoloured slot, the template's texts); a failure
    // of the PDF writer is answered as the result's error.
    static PdfResult build(const PdfFonts& standardFaces, const std::optional<PdfFont>& regular,
                           const std::optional<PdfFont>& bold, const CallSheet& sheet, const CallSheetTemplate& sheetTemplate);

    // Paints pages laid out already, one landscape page each, texts in these faces.
    static PdfResult paint(const QList<CallSheetPdfLayout::Page>& pages, const PdfFont& regular, const PdfFont& bold,
                           const QString& title);
};
