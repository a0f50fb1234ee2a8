/*
 * Checks how a PdfFont measures and places text, and how that text ends up in a finished PDF. The
 * early tests compare advance widths, line-break handling and ascents with known figures, all in
 * units of the font size. The glyph run tests then require positions to agree with those same
 * widths, including where a second face supplies a character. The last test draws with five faces
 * on one page, finishes the document and reads the text back out of its bytes.
 */
#include <app/render/pdf/pdf_canvas.h>
#include <app/render/pdf/pdf_document.h>
#include <app/render/pdf/pdf_font.h>
#include <app/render/pdf/pdf_fonts.h>

#include <tests/app/support/pdf_test_support.h>

#include <QRawFont>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class PdfFontTest : public pdf_test::FontsSuite {};

// A check mark: in neither Roboto nor Nimbus Sans; the system's fallback face has it.
const QString kCheckMark = QString(QChar(0x2713));

TEST_F(PdfFontTest, WidthsAreTheStandardFacesAdvancesAtAnySize)
{
    // Helvetica's widths per 1000 units: S 667, l 278, a 556, n 611, t 333, space 278, R 722, i 278,
    // g 611, h 611 (bold); H 722, e 556, l 222, o 556 (regular).
    const struct {
        // A reference, so the font returned by fonts() has to outlive the table.
        const PdfFont& font;
        QString text;
        double size;
        double width;
    } cases[] = {
        {fonts().helveticaBold(), u"Slant Right"_s, 6.0, 31.668},
        {fonts().helveticaBold(), u"Slant Right"_s, 1.0, 5.278},
        {fonts().helveticaBold(), u"Slant Right"_s, 1000.0, 5278.0},
        {fonts().helvetica(), u"Hello"_s, 10.0, 22.78},
        {fonts().helveticaBold(), u"..."_s, 6.0, 5.004},
        {fonts().helvetica(), QString(), 10.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // advanceWidth is per unit of size, so the caller scales it: "Slant Right" sums to 5278
        // units, and 5.278 * 6 gives 31.668.
        EXPECT_NEAR(c.font.advanceWidth(c.text) * c.size, c.width, 1e-9);
    }
}

// Each break or tab becomes one space and CR LF counts as a single break, while two line feeds
// give two spaces, so runs are not collapsed.
TEST_F(PdfFontTest, LineBreaksAndTabsAreSingleSpaces)
{
    const struct {
        QString text;
        QString line;
    } cases[] = {
        {u"Trips\nRight"_s, u"Trips Right"_s},
        {u"Trips\r\nRight"_s, u"Trips Right"_s},
        {u"Trips\rRight"_s, u"Trips Right"_s},
        {u"Trips\tRight"_s, u"Trips Right"_s},
        {u"Trips\n\nRight"_s, u"Trips  Right"_s},
        {u"Trips"_s + QChar(0x2028) + u"Right"_s, u"Trips Right"_s},
        {u"\n"_s, u" "_s},
        {u"Trips Right"_s, u"Trips Right"_s},
    };
    const PdfFont& font = fonts().helveticaBold();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(PdfFont::oneLine(c.text), c.line);
        // Exact equality holds only if measuring raw text applies the same replacement as oneLine.
        EXPECT_EQ(font.advanceWidth(c.text), font.advanceWidth(c.line));
    }
    // Glued words would be narrower by the space.
    EXPECT_GT(font.advanceWidth(u"Trips\nRight"_s), font.advanceWidth(u"TripsRight"_s));
}

TEST_F(PdfFontTest, ATextsAscentIsTheTopOfItsGlyphs)
{
    const PdfFont& font = fonts().helveticaBold();
    EXPECT_EQ(font.textAscent(QString()), 0.0);
    // Spaces have an advance but no ink, so they add no height.
    EXPECT_EQ(font.textAscent(u"  "_s), 0.0);
    // Capitals stand about as high as the face's ascender; lower case x lower; a round O overshoots
    // the flat H.
    EXPECT_NEAR(font.textAscent(u"H"_s), 0.72, 0.02);
    EXPECT_LT(font.textAscent(u"x"_s), 0.6);
    EXPECT_GT(font.textAscent(u"O"_s), font.textAscent(u"H"_s));
    // The tallest glyph decides, wherever it stands in the text.
    EXPECT_EQ(font.textAscent(u"xH"_s), font.textAscent(u"H"_s));
}

TEST_F(PdfFontTest, GlyphsArePlacedByTheMeasuredAdvances)
{
    const PdfFont& font = fonts().helveticaBold();
    // No kerning: "AV" places V at A's full advance.
    const QList<QGlyphRun> runs = font.glyphRuns(u"AV"_s, 10.0);
    // A fatal check, because first() must not be called on an empty list.
    ASSERT_EQ(runs.size(), 1);
    ASSERT_EQ(runs.first().positions().size(), 2);
    EXPECT_EQ(runs.first().positions().at(0), QPointF(0, 0));
    EXPECT_NEAR(runs.first().positions().at(1).x(), font.advanceWidth(u"A"_s) * 10.0, 1e-9);
    EXPECT_EQ(runs.first().rawFont().pixelSize(), 10.0);
    // A size of zero yields no runs at all, just as empty text does.
    EXPECT_TRUE(font.glyphRuns(u"AV"_s, 0.0).isEmpty());
    EXPECT_TRUE(font.glyphRuns(QString(), 10.0).isEmpty());
}

TEST_F(PdfFontTest, CharactersTheFaceLacksComeFromAFallbackFace)
{
    const PdfFont& font = fonts().helveticaBold();
    // Guards the premise: if the face had the check mark itself, the test would say nothing about
    // fallback.
    ASSERT_FALSE(QRawFont::fromFont(QFont(font.familyName())).supportsCharacter(kCheckMark.at(0)));
    EXPECT_GT(font.advanceWidth(kCheckMark), 0.2);
    const QList<QGlyphRun> runs = font.glyphRuns(QString(u"a"_s + kCheckMark + u"b"_s), 10.0);
    // Runs are grouped by face, not by reading order: "a" and "b" share the first and the check
    // mark has the second, hence two runs and not three.
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs.at(0).rawFont().familyName(), font.familyName());
    EXPECT_NE(runs.at(1).rawFont().familyName(), font.familyName());
    ASSERT_EQ(runs.at(0).positions().size(), 2);
    // "b" follows the check mark's advance.
    EXPECT_NEAR(runs.at(0).positions().at(1).x(), (font.advanceWidth(u"a"_s) + font.advanceWidth(kCheckMark)) * 10.0, 1e-9);
}

TEST_F(PdfFontTest, EveryFaceIsEmbeddedAndItsTextCanBeExtracted)
{
    PdfDocument document;
    PdfCanvas& canvas = document.newPage();
    const QString texts[] = {u"Trips – Mesh “Go”"_s, u"Щит"_s, u"Check "_s + kCheckMark, u"Ünïcödé €"_s};
    const PdfFont* faces[] = {&fonts().helvetica(), &fonts().helveticaBold(), &fonts().robotoRegular(), &fonts().robotoBold(),
                              &fonts().robotoItalic()};
    // Twenty lines, 20 apart, run from y 700 down to 320, so they all stay on the one page.
    double y = 700;
    for (const PdfFont* face : faces) {
        for (const QString& text : texts) {
            canvas.drawText(*face, 12, QPointF(50, y), text);
            y -= 20;
        }
    }
    const PdfResult result = document.finish();
    ASSERT_TRUE(result.ok());
    const QByteArray& bytes = result.bytes();
    // Every font has a descriptor with an embedded TrueType program; none is a standard face that
    // the reader would have to supply.
    EXPECT_GE(pdf_test::occurrences(bytes, "/Type /FontDescriptor"), 6);
    EXPECT_EQ(pdf_test::occurrences(bytes, "/FontFile2"), pdf_test::occurrences(bytes, "/Type /FontDescriptor"));
    // The trailing space keeps this from also matching "/FontFile2".
    EXPECT_EQ(pdf_test::occurrences(bytes, "/FontFile "), 0);
    EXPECT_EQ(pdf_test::occurrences(bytes, "/FontFile3"), 0);
    EXPECT_EQ(pdf_test::occurrences(bytes, "/Subtype /Type1"), 0);
    pdf_test::ReadBack pdf(bytes);
    ASSERT_TRUE(pdf.ok());
    const QString text = pdf.text(0);
    for (const QString& expected : texts) {
        // Each text is drawn once per face, and none contains another, so five faces give exactly
        // five matches.
        EXPECT_EQ(text.count(expected), 5) << expected.toStdString();
    }
}

} // namespace
