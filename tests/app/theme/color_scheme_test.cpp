// Palette math against published reference values of the tonal-palette colour system, and the
// generated schemes of this application's seed colour.

#include <app/theme/cam16.h>
#include <app/theme/color_scheme.h>
#include <app/theme/color_utils.h>
#include <app/theme/core_palette.h>
#include <app/theme/hct.h>
#include <app/theme/tonal_palette.h>

#include <gtest/gtest.h>

namespace {

// Tests the colour math layer by layer: Cam16 values of known colours, the way to Hct and back,
// the tones of single palettes and at last whole schemes built from a seed. A fault low down tends
// to fail the later tests too, so the first failing layer is the place to look. Colours are
// compared exactly as hex text, while the computed floating-point values get tolerances.
QString hex(QRgb argb)
{
    return QStringLiteral("%1").arg(argb, 8, 16, QLatin1Char('0'));
}

// A macro, not a function, so that a failure is reported at the line of the caller; hex on both
// sides prints colours instead of decimal numbers.
#define EXPECT_ARGB(actual, expected) EXPECT_EQ(hex(actual), hex(expected))

struct CamCase {
    QRgb argb;
    double hue;
    double chroma;
    double j;
    double m;
    double s;
    double q;
};

TEST(Cam16Test, ReferenceColoursHaveTheirPublishedAppearance)
{
    const CamCase cases[] = {
        {0xffff0000, 27.408, 113.357, 46.445, 89.494, 91.889, 105.988},
        {0xff00ff00, 142.139, 108.410, 79.331, 85.587, 78.604, 138.520},
        {0xff0000ff, 282.788, 87.230, 25.466, 68.867, 93.674, 78.481},
        {0xffffffff, 209.492, 2.869, 100.0, 2.265, 12.068, 155.521},
    };
    for (const CamCase& c : cases) {
        SCOPED_TRACE(hex(c.argb).toStdString());
        const Cam16 cam = Cam16::fromArgb(c.argb);
        EXPECT_NEAR(cam.hue, c.hue, 0.001);
        EXPECT_NEAR(cam.chroma, c.chroma, 0.001);
        EXPECT_NEAR(cam.j, c.j, 0.001);
        EXPECT_NEAR(cam.m, c.m, 0.001);
        EXPECT_NEAR(cam.s, c.s, 0.001);
        EXPECT_NEAR(cam.q, c.q, 0.001);
    }
    // Black stands apart from the table because only j and chroma are expected of it; no hue is
    // asked for.
    const Cam16 black = Cam16::fromArgb(0xff000000);
    EXPECT_NEAR(black.j, 0.0, 0.001);
    EXPECT_NEAR(black.chroma, 0.0, 0.001);
}

TEST(HctTest, EverySrgbColourSurvivesTheRoundTrip)
{
    int mismatches = 0;
    // Each channel takes eight values, 0, 37, 74 and so on to 222, then 259, which qMin cuts to
    // 255. That makes 512 colours, pure white and the full primaries among them.
    for (int r = 0; r < 296; r += 37) {
        for (int g = 0; g < 296; g += 37) {
            for (int b = 0; b < 296; b += 37) {
                const QRgb argb = color_utils::argbFromRgb(qMin(r, 255), qMin(g, 255), qMin(b, 255));
                const Hct hct = Hct::fromArgb(argb);
                // Rebuilds the colour from the three numbers alone, so the conversion back really
                // runs, and the result must match to the bit.
                const QRgb back = Hct::from(hct.hue(), hct.chroma(), hct.tone()).toArgb();
                if (back != argb) {
                    ++mismatches;
                    ADD_FAILURE() << hex(argb).toStdString() << " came back as " << hex(back).toStdString();
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(HctTest, OutOfGamutChromaKeepsHueAndTone)
{
    // The hue is that of pure blue in the table above, whose own chroma is 87.230, so 200 can't be
    // reached. Chroma has to give way while tone stays within 39.5 to 40.5 and hue within 2
    // degrees.
    const Hct hct = Hct::from(282.788, 200.0, 40.0);
    EXPECT_NEAR(hct.tone(), 40.0, 0.5);
    EXPECT_NEAR(hct.hue(), 282.788, 2.0);
    EXPECT_LT(hct.chroma(), 200.0);
}

TEST(TonalPaletteTest, TonesOfBlueMatchTheReference)
{
    const TonalPalette palette = TonalPalette::fromArgb(0xff0000ff);
    const std::pair<int, QRgb> tones[] = {
        {100, 0xffffffff}, {95, 0xfff1efff}, {90, 0xffe0e0ff}, {80, 0xffbec2ff},
        {70, 0xff9da3ff},  {60, 0xff7c84ff}, {50, 0xff5a64ff}, {40, 0xff343dff},
        {30, 0xff0000ef},  {20, 0xff0001ac}, {10, 0xff00006e}, {0, 0xff000000},
    };
    for (const auto& [tone, expected] : tones) {
        SCOPED_TRACE(tone);
        EXPECT_ARGB(palette.tone(tone), expected);
    }
}

TEST(TonalPaletteTest, ErrorPaletteMatchesTheReference)
{
    // Copies the palette out, so it stays valid after the full expression ends. Its tones 80 and
    // 40 are the error colours app_theme_test.cpp expects of the dark and the light theme.
    const TonalPalette error = CorePalette::of(0xff1078d2).error;
    const std::pair<int, QRgb> tones[] = {
        {100, 0xffffffff}, {90, 0xffffdad6}, {80, 0xffffb4ab}, {40, 0xffba1a1a},
        {30, 0xff93000a},  {20, 0xff690005}, {10, 0xff410002},
    };
    for (const auto& [tone, expected] : tones) {
        SCOPED_TRACE(tone);
        EXPECT_ARGB(error.tone(tone), expected);
    }
}

TEST(ColorSchemeTest, ReferenceSeedsGiveTheirPublishedSchemes)
{
    // The same values as tones 40 and 80 of the blue palette above: light takes the darker tone as
    // primary, dark the lighter one.
    EXPECT_ARGB(ColorScheme::fromSeed(0xff0000ff, Brightness::light).primary.rgba(), 0xff343dff);
    EXPECT_ARGB(ColorScheme::fromSeed(0xff0000ff, Brightness::dark).primary.rgba(), 0xffbec2ff);

    const ColorScheme light = ColorScheme::fromSeed(0xff6750a4, Brightness::light);
    EXPECT_ARGB(light.primary.rgba(), 0xff6750a4);
    EXPECT_ARGB(light.secondary.rgba(), 0xff625b71);
    EXPECT_ARGB(light.tertiary.rgba(), 0xff7e5260);
    EXPECT_ARGB(light.surface.rgba(), 0xfffffbff);
    EXPECT_ARGB(light.onSurface.rgba(), 0xff1c1b1e);

    const ColorScheme dark = ColorScheme::fromSeed(0xff6750a4, Brightness::dark);
    EXPECT_ARGB(dark.primary.rgba(), 0xffcfbcff);
    EXPECT_ARGB(dark.secondary.rgba(), 0xffcbc2db);
    EXPECT_ARGB(dark.tertiary.rgba(), 0xffefb8c8);
    // The colour light uses for onSurface, 1c1b1e, is the surface here.
    EXPECT_ARGB(dark.surface.rgba(), 0xff1c1b1e);
    EXPECT_ARGB(dark.onSurface.rgba(), 0xffe6e1e6);
}

} // namespace
