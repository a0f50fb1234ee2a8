/*
 * Turns a call sheet into a PDF by measuring, laying out and painting it with one pair of faces.
 * The build step picks the faces, derives the metrics from them, has the layout place boxes and
 * texts, and hands the pages to the paint step. Painting follows list order, so later boxes cover
 * earlier ones and texts lie above the boxes of their page. The layout counts y downwards and the
 * PDF upwards, so coordinates are flipped just before drawing.
 */
#include "call_sheet_pdf_builder.h"

#include <app/models/call_sheet/call_sheet.h>
#include <app/models/call_sheet/call_sheet_template.h>
#include <app/render/pdf/call_sheet_pdf_layout.h>
#include <app/render/pdf/pdf_canvas.h>
#include <app/render/pdf/pdf_document.h>
#include <app/render/pdf/pdf_fonts.h>

#include <QPainterPath>

namespace {

using Layout = CallSheetPdfLayout;

// The layout's top-down rectangle in the PDF's page space (y up).
QRectF pageRect(const QRectF& rect)
{
    // The layout's bottom edge becomes the smaller y: on a page 612 high, a box from 100 to 120
    // starts at 612 − 120 = 492.
    return QRectF(rect.x(), Layout::kPageHeight - rect.bottom(), rect.width(), rect.height());
}

// A rectangle with rounded corners (all four, or the two at the top of the layout's box).
QPainterPath roundedPath(const QRectF& rect, double radius, Layout::Corners corners)
{
    QPainterPath path;
    if (radius <= 0) {
        path.addRect(rect);
        return path;
    }
    if (corners == Layout::Corners::all) {
        path.addRoundedRect(rect, radius, radius);
        return path;
    }
    // Page space is y up: the layout's top edge is the rectangle's upper edge here.
    QPainterPath rounded;
    rounded.addRoundedRect(rect, radius, radius);
    // Uniting with a plain rectangle over the lower half fills in the two lower rounded corners.
    QPainterPath lower;
    lower.addRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height() / 2));
    return rounded.united(lower);
}

void paintBox(PdfCanvas& canvas, const Layout::Box& box)
{
    const QRectF rect = pageRect(box.rect);
    if (box.fill) {
        canvas.setFillColor(*box.fill);
        canvas.fillPath(roundedPath(rect, box.radius, box.corners));
    }
    if (box.border && box.borderWidth > 0) {
        // On the edge, inside the box.
        const double half = box.borderWidth / 2;
        canvas.setStrokeColor(*box.border);
        canvas.setLineWidth(box.borderWidth);
        canvas.strokePath(roundedPath(rect.adjusted(half, half, -half, -half), std::max(0.0, box.radius - half), box.corners));
    }
}

void paintText(PdfCanvas& canvas, const Layout::Text& text, const PdfFont& regular, const PdfFont& bold)
{
    const QPointF baseline(text.baseline.x(), Layout::kPageHeight - text.baseline.y());
    canvas.setFillColor(text.color);
    canvas.drawText(text.face == Layout::Face::bold ? bold : regular, text.size, baseline, text.text);
    if (text.struck && text.width > 0) {
        // Adding moves up in page space: at size 8 the strike lies 2.24 above the baseline and is
        // 0.56 thick.
        const double y = baseline.y() + text.size * 0.28;
        canvas.setStrokeColor(text.color);
        canvas.setLineWidth(text.size * 0.07);
        canvas.strokeLine(QPointF(baseline.x(), y), QPointF(baseline.x() + text.width, y));
    }
}

} // namespace

PdfResult CallSheetPdfBuilder::build(const PdfFonts& standardFaces, const std::optional<PdfFont>& regular,
                                     const std::optional<PdfFont>& bold, const CallSheet& sheet,
                                     const CallSheetTemplate& sheetTemplate)
{
    const PdfFont regularFace = regular ? *regular : standardFaces.helvetica();
    // The bold face counts only together with a regular one; alone it is ignored and both standard
    // faces serve.
    const PdfFont boldFace = regular ? bold.value_or(*regular) : standardFaces.helveticaBold();
    const Layout::Metrics metrics{Layout::FaceMetrics::of(regularFace), Layout::FaceMetrics::of(boldFace)};
    return paint(Layout::layout(sheet, sheetTemplate, metrics), regularFace, boldFace, sheet.title());
}

PdfResult CallSheetPdfBuilder::paint(const QList<CallSheetPdfLayout::Page>& pages, const PdfFont& regular,
                                     const PdfFont& bold, const QString& title)
{
    PdfDocument document(title);
    for (const Layout::Page& page : pages) {
        PdfCanvas& canvas = document.newPage(PdfPageOrientation::landscape);
        for (const Layout::Box& box : page.boxes) {
            paintBox(canvas, box);
        }
        for (const Layout::Text& text : page.texts) {
            paintText(canvas, text, regular, bold);
        }
    }
    return document.finish();
}
