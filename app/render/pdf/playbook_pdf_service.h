#pragma once

#include <app/models/play.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/render/pdf/pdf_result.h>

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class PdfCanvas;
class PdfFont;

// The printed play diagram and the wristband sheet.
//
// drawDiagram draws one play as vectors into a rectangle of a PDF page: a grey field with yard
// lines, ticks or hash marks, yard numbers and end-zone bands; then, clipped to the rectangle, the
// routes, defensive shapes, players and text labels. Every size is a multiple of g = H / 300
// within a range (DiagramMetrics). Geometry is laid out in page space (y up), so that a squiggle's
// first wave bulges to the left of travel, and mapped to the device only when drawn.
//
// buildPlaybookPdf lays up to 24 plays out as wristband cards: a card of 4 x 2 cells per eight
// plays, repeated three or four times down a US Letter page with dashed cut lines between the
// copies. It keeps no state between calls.
class PlaybookPdfService {
public:
    // The geometry of a wristband card at size percentage p (25..100), s = p / 100, in points.
    struct PageLayout {
        double cardWidth = 324.0;      // 324 s
        double cardHeight = 158.4;     // 158.4 s
        double left = 144.0;           // (612 - cardWidth) / 2
        double cellWidth = 81.0;       // cardWidth / 4
        double rowHeight = 79.2;       // cardHeight / 2
        double headerHeight = 12.96;   // 12.96 s
        double diagramHeight = 66.24;  // rowHeight - headerHeight
        int copies = 3;                // 3 at 100 %, else 4
        double fontSize = 6.0;         // clamp(6 s, 3, 6)

        static PageLayout forPercent(double percent);
    };

    struct SheetOptions {
        bool highlightTag = true;
        bool showNames = true;
        bool showNumbers = true;
        // Clamped to 25..100; a value that is not a finite number counts as 100.
        double sizePercent = 100.0;
    };

    // The wristband sheet of `plays` in order: ceil(n / 8) pages, one when there are none. The
    // numbers, names and yard numbers are set in Helvetica-Bold, text labels in Helvetica.
    static PdfResult buildPlaybookPdf(const PdfFonts& fonts, const QList<Play>& plays, const SheetOptions& options);
    // The same sheet made a page at a time, the window painting and taking input between pages.
    // Before each page it asks `wanted` (when given) and stops, answering nothing, once it answers
    // false. The fonts are copies sharing the caller's faces (used on the caller's thread).
    static QCoro::Task<std::optional<PdfResult>> buildPlaybookPdfInTurns(PdfFonts fonts, QList<Play> plays, SheetOptions options,
                                                                         std::function<bool()> wanted = {});
    // The sheet's pages one at a time, as the builds above draw them: how many pages the sheet of
    // `plays` has, and page `page` (from 0) drawn on a US Letter portrait page's canvas, the PDF
    // writer's or an image's (a page shown on screen).
    static int sheetPageCount(const QList<Play>& plays);
    static void drawSheetPage(PdfCanvas& canvas, const PdfFonts& fonts, const QList<Play>& plays, const SheetOptions& options,
                              int page);

    // Draws `play` into `rect` (lower-left corner, width W, height H, in page space). The marker
    // font sets player labels and yard numbers, the label font text labels. Elements that cannot
    // be drawn are skipped: a route of fewer than 2 points, an empty label, an element whose
    // position does not map to finite page coordinates. Only the dashes and squiggle waves that
    // reach the rectangle are made, so that a damaged play cannot stall the sheet.
    static void drawDiagram(PdfCanvas& canvas, const Play& play, const PdfFont& markerFont, const PdfFont& labelFont,
                            const QRectF& rect);

    // The play point (x, y), 0..1 with y down, in the rectangle: (X + x W, Y + (1 - y) H).
    static QPointF diagramPoint(QPointF playPoint, const QRectF& rect);

    // The one-line text when its width at `size` is at most `maxWidth`; else the longest prefix,
    // cut one character at a time from the end, that fits with "..." appended, followed by "...";
    // an empty text when not even "..." fits.
    static QString truncateToFit(QStringView text, const PdfFont& font, double size, double maxWidth);

    // A colour is light when its brightness (299 R + 587 G + 114 B) / 1000 on 0..255 channels is
    // above 160.
    static bool isLight(const QColor& color);
};
