/*
 * Loads the font set and checks each of its five faces for family, style and vertical metrics.
 * Ascent and descent are fractions of the font size, with descent counted as positive.
 */
#include <app/render/pdf/pdf_fonts.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(PdfFonts, LoadsRobotoAndNimbusSansInTheirStyles)
{
    // Declared before the table because its rows hold references into this object.
    const PdfFonts fonts;
    const struct {
        const PdfFont& font;
        QString family;
        QString style;
        double ascent;
        double descent;
    } cases[] = {
        // The horizontal headers: Roboto 1900 / 500 of 2048 units, Nimbus Sans 729 / 271 of 1000.
        {fonts.robotoRegular(), u"Roboto"_s, u"Regular"_s, 1900.0 / 2048, 500.0 / 2048},
        {fonts.robotoBold(), u"Roboto"_s, u"Bold"_s, 1900.0 / 2048, 500.0 / 2048},
        {fonts.robotoItalic(), u"Roboto"_s, u"Italic"_s, 1900.0 / 2048, 500.0 / 2048},
        {fonts.helvetica(), u"Nimbus Sans"_s, u"Regular"_s, 0.729, 0.271},
        {fonts.helveticaBold(), u"Nimbus Sans"_s, u"Bold"_s, 0.729, 0.271},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(c.family + u" "_s + c.style).toStdString());
        EXPECT_EQ(c.font.familyName(), c.family);
        EXPECT_EQ(c.font.styleName(), c.style);
        EXPECT_NEAR(c.font.ascent(), c.ascent, 1e-6);
        EXPECT_NEAR(c.font.descent(), c.descent, 1e-6);
    }
    // The same ratios as plain decimals, independent of the table's divisions: 1900 / 2048 is
    // 0.927734 and 500 / 2048 is 0.244141.
    EXPECT_NEAR(fonts.robotoRegular().ascent(), 0.927734, 1e-6);
    EXPECT_NEAR(fonts.robotoRegular().descent(), 0.244141, 1e-6);
}

} // namespace
