/*
 * Prints PDF documents through the page printer into a second PDF held in memory, then reads that
 * back and compares it with the source. The placement arithmetic is tested alone first, since the
 * printing tests build on it. Whole playbook pages are then compared pixel by pixel, a landscape
 * page is probed at its edges, and unreadable input must give an error and no output.
 */
#include <app/render/pdf/pdf_canvas.h>
#include <app/render/pdf/pdf_document.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/render/pdf/playbook_pdf_service.h>
#include <print/pdf_page_printer.h>

#include <tests/app/support/pdf_test_support.h>
#include <tests/app/support/render_test_support.h>
#include <tests/app/support/sample_plays.h>

#include <QBuffer>
#include <QPdfWriter>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A PDF writer standing in for a printer: Letter paper without margins at `dpi`.
struct PaperPrinter {
    explicit PaperPrinter(int dpi, QPageLayout::Orientation orientation = QPageLayout::Portrait)
    {
        // The buffer has to be open for writing before the writer is given pages to put in it.
        buffer.open(QIODevice::WriteOnly);
        writer = std::make_unique<QPdfWriter>(&buffer);
        writer->setResolution(dpi);
        writer->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), orientation, QMarginsF(), QPageLayout::Point));
    }

    // Declared before the writer, which keeps a pointer to it: members are destroyed in reverse
    // order, so the buffer outlives the writer.
    QBuffer buffer;
    std::unique_ptr<QPdfWriter> writer;
};

// How many pixels of `actual` lie more than `tolerance` outside the range of colours of the 3 x 3
// pixels around the same place of `expected`, on any channel.
qsizetype pixelsOutsideNeighbourhood(const QImage& actual, const QImage& expected, int tolerance)
{
    // Both images must have the same size and 32-bit pixels, because the rows are read as QRgb and
    // indexed by the expected size.
    qsizetype outside = 0;
    const int width = expected.width();
    const int height = expected.height();
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // The range starts inside out, so the first neighbour sets both ends on every channel.
            int low[3] = {255, 255, 255};
            int high[3] = {0, 0, 0};
            // The window is clipped at the borders, so a corner pixel is compared with 4
            // neighbours instead of 9, itself included.
            for (int ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny) {
                const auto* around = reinterpret_cast<const QRgb*>(expected.constScanLine(ny));
                for (int nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx) {
                    const int channels[3] = {qRed(around[nx]), qGreen(around[nx]), qBlue(around[nx])};
                    for (int c = 0; c < 3; ++c) {
                        low[c] = std::min(low[c], channels[c]);
                        high[c] = std::max(high[c], channels[c]);
                    }
                }
            }
            const int pixel[3] = {qRed(row[x]), qGreen(row[x]), qBlue(row[x])};
            for (int c = 0; c < 3; ++c) {
                // With neighbours from 100 to 120 and a tolerance of 3, values from 97 to 123
                // pass. The break counts a pixel once even if several channels are out.
                if (pixel[c] < low[c] - tolerance || pixel[c] > high[c] + tolerance) {
                    ++outside;
                    break;
                }
            }
        }
    }
    return outside;
}

TEST(PdfPagePrinter, PagesKeepTheirSizeCentredAndShrinkOnlyToFit)
{
    // The page is in points and the area in device pixels: 612 points at 300/72 pixels per point
    // fill 2550 pixels. Centring halves the spare room, as in (612 - 300) / 2 = 156. A page with
    // no width yields an empty rectangle.
    const struct {
        QSizeF page;
        QSizeF area;
        double pixelsPerPoint;
        QRectF placed;
    } cases[] = {
        {{612, 792}, {612, 792}, 1.0, {0, 0, 612, 792}},
        {{612, 792}, {2550, 3300}, 300.0 / 72.0, {0, 0, 2550, 3300}},
        // A smaller page stays its size, centred.
        {{300, 300}, {612, 792}, 1.0, {156, 246, 300, 300}},
        // A landscape page on portrait paper shrinks to the paper's width.
        {{792, 612}, {612, 792}, 1.0, {0, (792 - 612 * 612 / 792.0) / 2, 612, 612 * 612 / 792.0}},
        // A page larger both ways shrinks by the tighter side.
        {{1224, 1224}, {612, 792}, 1.0, {0, 90, 612, 612}},
        {{0, 792}, {612, 792}, 1.0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(u"%1x%2"_s.arg(c.page.width()).arg(c.page.height())).toStdString());
        const QRectF placed = PdfPagePrinter::placement(c.page, c.area, c.pixelsPerPoint);
        EXPECT_NEAR(placed.x(), c.placed.x(), 1e-9);
        EXPECT_NEAR(placed.y(), c.placed.y(), 1e-9);
        EXPECT_NEAR(placed.width(), c.placed.width(), 1e-9);
        EXPECT_NEAR(placed.height(), c.placed.height(), 1e-9);
    }
}

TEST(PdfPagePrinter, PrintedPagesLookLikeTheDocumentsPages)
{
    const PdfFonts fonts;
    QList<Play> plays;
    // Ten plays alternate between the two samples, and the tag colours run through six values
    // before repeating, so the pages differ in content.
    for (int i = 0; i < 10; ++i) {
        Play play = i % 2 == 0 ? sample_plays::flagPlay() : sample_plays::tacklePlay();
        play.name = u"Play %1"_s.arg(i + 1);
        play.tags = {PlayTag{u"t"_s, static_cast<TagColor>(i % 6)}};
        plays.append(play);
    }
    const PdfResult document = PlaybookPdfService::buildPlaybookPdf(fonts, plays, {});
    ASSERT_TRUE(document.ok());

    PaperPrinter printer(300);
    // An empty result means success; a failure carries its message.
    ASSERT_EQ(PdfPagePrinter::print(document.bytes(), *printer.writer), std::nullopt);
    printer.buffer.close();

    pdf_test::ReadBack original(document.bytes());
    pdf_test::ReadBack printed(printer.buffer.data());
    ASSERT_TRUE(printed.ok());
    // The loop below uses the original's page count to index both documents, so a mismatch has to
    // stop the test here.
    ASSERT_EQ(printed.pageCount(), original.pageCount());
    // Compared at the printer's 300 dpi: each printed pixel within 3 of the colours around the
    // same place of the page drawn as vectors (the reader may resample the picture by a pixel).
    constexpr double kPixelsPerPoint = 300.0 / 72.0;
    for (int page = 0; page < original.pageCount(); ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(printed.pageSize(page), QSizeF(612, 792));
        const QImage expected = original.render(page, kPixelsPerPoint);
        const QImage actual = printed.render(page, kPixelsPerPoint);
        // Fatal, because the comparison reads the actual image using the expected image's
        // dimensions.
        ASSERT_EQ(actual.size(), expected.size());
        EXPECT_EQ(pixelsOutsideNeighbourhood(actual, expected, 3), 0);
    }
}

TEST(PdfPagePrinter, ALandscapePageIsCentredOnPortraitPaper)
{
    PdfDocument document;
    PdfCanvas& canvas = document.newPage(PdfPageOrientation::landscape);
    // Filling the whole page with one colour makes its printed edges visible: blue is page, white
    // is bare paper.
    canvas.setFillColor(Qt::blue);
    canvas.fillRect(QRectF(0, 0, 792, 612));
    const PdfResult source = document.finish();
    ASSERT_TRUE(source.ok());

    PaperPrinter printer(150);
    ASSERT_EQ(PdfPagePrinter::print(source.bytes(), *printer.writer), std::nullopt);
    printer.buffer.close();
    pdf_test::ReadBack printed(printer.buffer.data());
    const QImage page = printed.render(0);
    // 792 x 612 shrinks to 612 x 473, from y 159.5 to 632.5 of the portrait page.
    EXPECT_TRUE(render_test::sameColor(page.pixel(306, 396), qRgb(0, 0, 255)));
    // The probes at 162 and 156 lie on either side of the top edge at about 159.5, and 636 lies
    // just below the bottom edge. The one at x = 2 shows that the page fills the paper's full
    // width.
    EXPECT_TRUE(render_test::sameColor(page.pixel(306, 162), qRgb(0, 0, 255)));
    EXPECT_TRUE(render_test::sameColor(page.pixel(306, 156), qRgb(255, 255, 255)));
    EXPECT_TRUE(render_test::sameColor(page.pixel(306, 636), qRgb(255, 255, 255)));
    EXPECT_TRUE(render_test::sameColor(page.pixel(2, 396), qRgb(0, 0, 255)));
}

TEST(PdfPagePrinter, ADocumentThatCannotBeReadPrintsNothing)
{
    PaperPrinter printer(300);
    // The buffer must stay empty, so the input has to be rejected before any painting starts on
    // the writer, as starting would already put a PDF header there.
    const std::optional<QString> failure = PdfPagePrinter::print("not a PDF", *printer.writer);
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_TRUE(printer.buffer.data().isEmpty());
}

} // namespace
