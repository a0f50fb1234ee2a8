/*
 * Checks the life of a PdfDocument: newPage hands out a canvas per page, finish turns the pages
 * into bytes, and the bytes are read back for number, size and order of the pages.
 */
#include <app/render/pdf/pdf_canvas.h>
#include <app/render/pdf/pdf_document.h>
#include <app/render/pdf/pdf_fonts.h>

#include <tests/app/support/pdf_test_support.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(PdfDocument, PagesComeInOrderAtLetterSizeInEitherOrientation)
{
    const PdfFonts fonts;
    // Two wide pages in a row and a return to tall cover both a change and a repeat of the
    // orientation, so a page that kept the size of the one before it would show.
    const PdfPageOrientation orientations[] = {PdfPageOrientation::portrait, PdfPageOrientation::landscape,
                                               PdfPageOrientation::landscape, PdfPageOrientation::portrait};
    PdfDocument document(u"Order"_s);
    for (int i = 0; i < 4; ++i) {
        PdfCanvas& canvas = document.newPage(orientations[i]);
        EXPECT_EQ(canvas.pageSize(), orientations[i] == PdfPageOrientation::portrait ? QSizeF(612, 792) : QSizeF(792, 612));
        canvas.drawText(fonts.helvetica(), 20, QPointF(50, 50), u"Page %1"_s.arg(i + 1));
    }
    EXPECT_EQ(document.pageCount(), 4);
    const PdfResult result = document.finish();
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.bytes().startsWith("%PDF-"));

    pdf_test::ReadBack pdf(result.bytes());
    ASSERT_TRUE(pdf.ok());
    ASSERT_EQ(pdf.pageCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pdf.pageSize(i), orientations[i] == PdfPageOrientation::portrait ? QSizeF(612, 792) : QSizeF(792, 612));
        EXPECT_EQ(pdf.text(i).trimmed(), u"Page %1"_s.arg(i + 1));
    }
}

TEST(PdfDocument, ADocumentWithoutPagesHasOneBlankPage)
{
    PdfDocument document;
    // A PDF needs at least one page to be readable, so finish supplies a tall Letter page when
    // none was asked for.
    const PdfResult result = document.finish();
    ASSERT_TRUE(result.ok());
    pdf_test::ReadBack pdf(result.bytes());
    ASSERT_TRUE(pdf.ok());
    EXPECT_EQ(pdf.pageCount(), 1);
    EXPECT_EQ(pdf.pageSize(0), QSizeF(612, 792));
}

TEST(PdfDocument, FinishingAgainAnswersTheSameBytes)
{
    PdfDocument document;
    document.newPage().fillRect(QRectF(10, 10, 10, 10));
    const PdfResult first = document.finish();
    // The comparison is byte for byte, so a second write with, say, another time stamp in it would
    // fail.
    const PdfResult second = document.finish();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.bytes(), second.bytes());
}

} // namespace
