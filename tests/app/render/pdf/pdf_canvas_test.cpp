/*
 * Checks the drawing calls of PdfCanvas by what they leave on a page. A test hands its drawing to
 * drawnPage, which writes a one-page document, reads the bytes back and renders them, and then
 * samples single pixels at points given in page coordinates. Those have their origin at the lower
 * left with y going up, and the sample points sit a few points inside or outside an edge so that
 * blurred edges do not matter. Coordinate mapping and image storage are checked on the canvas and
 * the bytes themselves.
 */
#include <app/render/pdf/pdf_canvas.h>
#include <app/render/pdf/pdf_document.h>
#include <app/render/pdf/pdf_fonts.h>

#include <tests/app/support/pdf_test_support.h>
#include <tests/app/support/render_test_support.h>

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using render_test::sameColor;

// One Letter portrait page drawn by `draw`, read back and rendered at `pixelsPerPoint`.
QImage drawnPage(const std::function<void(PdfCanvas&)>& draw, double pixelsPerPoint = 1.0)
{
    // The canvas belongs to the document's page, so all drawing has to happen before finish. The
    // checks are EXPECT and not ASSERT because ASSERT can only be used in a function that returns
    // nothing. A caller that passes its own scale must give pixelAt the same one.
    PdfDocument document;
    draw(document.newPage());
    const PdfResult result = document.finish();
    EXPECT_TRUE(result.ok());
    pdf_test::ReadBack pdf(result.bytes());
    EXPECT_TRUE(pdf.ok());
    return pdf.render(0, pixelsPerPoint);
}

TEST(PdfCanvas, PageSpaceMapsToThePainterUpsideDown)
{
    // The image only gives the painter something to stand on; nothing is drawn. The mapping
    // depends on the page height alone: y = 100 becomes 792 - 100 = 692 on the tall page and 612 -
    // 100 = 512 on the wide one, with x unchanged.
    QImage image(1, 1, QImage::Format_ARGB32);
    QPainter painter(&image);
    PdfCanvas canvas(painter, QSizeF(612, 792));
    EXPECT_EQ(canvas.toDevice(QPointF(60, 100)), QPointF(60, 692));
    EXPECT_EQ(canvas.toDevice(QPointF(0, 0)), QPointF(0, 792));
    PdfCanvas landscape(painter, QSizeF(792, 612));
    EXPECT_EQ(landscape.toDevice(QPointF(60, 100)), QPointF(60, 512));
}

TEST(PdfCanvas, RectanglesStandOnTheirLowerLeftCorner)
{
    const QImage page = drawnPage([](PdfCanvas& canvas) {
        canvas.setFillColor(Qt::black);
        canvas.fillRect(QRectF(100, 100, 50, 20));
    });
    // The rectangle covers y from 100 up to 120, so 110 is inside, 125 above and 95 below. Had it
    // hung down from its corner, 95 would be black.
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 125, 110), qRgb(0, 0, 0)));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 125, 125), qRgb(255, 255, 255)));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 125, 95), qRgb(255, 255, 255)));
}

TEST(PdfCanvas, LinesEndFlatAtTheirEndPoints)
{
    // A square cap would reach 5 points past either end of a line 10 wide.
    const QImage page = drawnPage([](PdfCanvas& canvas) {
        canvas.setStrokeColor(Qt::black);
        canvas.setLineWidth(10);
        canvas.strokeLine(QPointF(200, 400), QPointF(260, 400));
    });
    // The line covers y from 395 to 405 and x from 200 to 260. Square caps would stretch it to 195
    // and 265 and blacken the two outer points, 197 and 262.
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 201, 400), qRgb(0, 0, 0)));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 258, 403), qRgb(0, 0, 0)));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 262, 400), qRgb(255, 255, 255)));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 197, 400), qRgb(255, 255, 255)));
}

TEST(PdfCanvas, DashPatternsAreInPointsWhateverTheWidth)
{
    // [4 on, 4 off] from x = 100 on lines 1 and 3 wide: Qt would count 3-wide dashes in widths.
    constexpr double kScale = 4.0;
    const QImage page = drawnPage(
        [](PdfCanvas& canvas) {
            canvas.setStrokeColor(Qt::black);
            canvas.setLineDash(4, 4);
            for (const auto& [width, y] : {std::pair{1.0, 300.0}, std::pair{3.0, 320.0}}) {
                canvas.setLineWidth(width);
                canvas.strokeLine(QPointF(100, y), QPointF(196, y));
            }
            canvas.setSolidLine();
            canvas.setLineWidth(1);
            canvas.strokeLine(QPointF(100, 340), QPointF(196, 340));
        },
        kScale);
    for (const double y : {300.0, 320.0}) {
        // The 96 points hold 12 periods of 8. Dash k covers 100 + 8k to 104 + 8k, so + 2 is the
        // middle of a dash and + 6 the middle of a gap; for k = 1 these are 110 and 114.
        for (int k = 0; k < 12; ++k) {
            SCOPED_TRACE(QString(u"y %1 dash %2"_s.arg(y).arg(k)).toStdString());
            EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 100 + 8 * k + 2, y, kScale), qRgb(0, 0, 0), 40));
            EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 100 + 8 * k + 6, y, kScale), qRgb(255, 255, 255), 40));
        }
    }
    // Solid again after setSolidLine.
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 106, 340, kScale), qRgb(0, 0, 0), 40));
}

TEST(PdfCanvas, OpacityMultipliesTheColoursOwn)
{
    const QImage page = drawnPage([](PdfCanvas& canvas) {
        canvas.setFillColor(Qt::black);
        canvas.setOpacity(0.5);
        canvas.fillRect(QRectF(100, 100, 50, 50));
        canvas.setFillColor(QColor(0, 0, 0, 128));
        canvas.fillRect(QRectF(200, 100, 50, 50));
        canvas.setOpacity(1.0);
        canvas.fillRect(QRectF(300, 100, 50, 50));
    });
    // Black over white at half opacity leaves 255 x 0.5, about 128. With the colour's own alpha of
    // 128 / 255 on top, the cover is about 0.25 and 191 remains. Back at full opacity the alpha
    // acts alone: 255 - 128 = 127. The tolerance of 3 takes up rounding.
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 125, 125), qRgb(128, 128, 128), 3)) << std::hex << pdf_test::pixelAt(page, 125, 125);
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 225, 125), qRgb(191, 191, 191), 3)) << std::hex << pdf_test::pixelAt(page, 225, 125);
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 325, 125), qRgb(127, 127, 127), 3)) << std::hex << pdf_test::pixelAt(page, 325, 125);
}

TEST(PdfCanvas, RestoringTheStateBringsBackColoursAndEndsTheClip)
{
    const QImage page = drawnPage([](PdfCanvas& canvas) {
        canvas.setFillColor(Qt::red);
        canvas.saveState();
        canvas.setFillColor(Qt::blue);
        canvas.clipPath(PdfCanvas::rectPath(QRectF(100, 100, 50, 50)));
        // Fills the whole page, so the clip alone decides where blue appears: inside the square
        // from 100 to 150, and not at x = 90.
        canvas.fillRect(QRectF(0, 0, 612, 792));
        canvas.restoreState();
        // No colour is set again here. Red shows that the fill colour came back, and that anything
        // is painted at 300 shows that the clip is gone.
        canvas.fillRect(QRectF(300, 300, 50, 50));
        // A restore without a save changes nothing.
        canvas.restoreState();
        canvas.fillRect(QRectF(400, 300, 50, 50));
    });
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 125, 125), qRgb(0, 0, 255)));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 90, 125), qRgb(255, 255, 255)));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 325, 325), qRgb(255, 0, 0)));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 425, 325), qRgb(255, 0, 0)));
}

TEST(PdfCanvas, TextStandsUprightOnItsBaselineInTheFillColour)
{
    const PdfFonts fonts;
    const QImage page = drawnPage([&fonts](PdfCanvas& canvas) {
        canvas.setFillColor(Qt::blue);
        // The fonts are captured by reference, which holds because drawnPage finishes the document
        // before it returns.
        canvas.drawText(fonts.helveticaBold(), 100, QPointF(100, 400), u"T"_s);
    });
    // The bar of the T lies just under the cap height above the baseline, the stem below it down
    // to the baseline; nothing hangs below the baseline.
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 130, 460), qRgb(0, 0, 255), 10));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 130, 403), qRgb(0, 0, 255), 10));
    // Together with the point at 460 this tells upright from mirrored: a T flipped over its
    // baseline would be blue here and white up there.
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 130, 397), qRgb(255, 255, 255), 10));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 105, 420), qRgb(255, 255, 255), 10));
}

TEST(PdfCanvas, AnImageDrawnTwiceIsStoredOnce)
{
    // Neither image has an alpha channel. A soft mask is an image object in a PDF as well and
    // could raise the count below.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    QImage other(8, 8, QImage::Format_RGB32);
    other.fill(Qt::magenta);
    PdfDocument document;
    PdfCanvas& canvas = document.newPage();
    canvas.drawImage(image, QRectF(100, 100, 40, 40));
    canvas.drawImage(image, QRectF(200, 100, 80, 80));
    canvas.drawImage(other, QRectF(300, 100, 40, 40));
    const PdfResult result = document.finish();
    ASSERT_TRUE(result.ok());
    // Three drawings of two images must leave two image objects. The second drawing has another
    // size, so the stored image has to be independent of the rectangle it is drawn into.
    EXPECT_EQ(pdf_test::occurrences(result.bytes(), "/Subtype /Image"), 2);
    pdf_test::ReadBack pdf(result.bytes());
    const QImage page = pdf.render(0);
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 120, 120), qRgb(0, 255, 0)));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 240, 140), qRgb(0, 255, 0)));
    EXPECT_TRUE(sameColor(pdf_test::pixelAt(page, 320, 120), qRgb(255, 0, 255)));
}

} // namespace
