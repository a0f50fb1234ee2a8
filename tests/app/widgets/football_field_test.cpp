/*
 * Drives the football field widget without a running application around it: sizes it, grabs it
 * into an image and compares single pixels with expected colours. The picture-based tests share
 * one path, in which picture() configures and renders a field and FieldPicture turns field
 * coordinates into image coordinates. Sample points are chosen to fall inside one painted element
 * and clear of its neighbours, so a shifted or missing element changes the colour read. The
 * painter's repaint decision is checked separately by comparing settings, without drawing.
 */
#include <app/widgets/football_field.h>

#include <tests/app/support/render_test_support.h>

#include <gtest/gtest.h>

namespace {

// QWidget::grab() also renders a widget that was never shown, which the colour tests rely on. The
// conversion gives one known format whose pixels read as 0xAARRGGBB, like the expected literals.
QImage grab(FootballField& field)
{
    return field.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(FootballField, ChildFillsTheAreaInsideTheBorder)
{
    FootballField field;
    auto* child = new QWidget;
    field.setChild(child);
    field.resize(500, 400);
    field.show();
    EXPECT_EQ(child->parentWidget(), &field);
    EXPECT_EQ(child->geometry(), QRect(3, 3, 494, 394));
    // The mode's border is 3 or 2 wide, and the child must follow at once with no further resize:
    // 500 - 2 * 3 = 494 becomes 500 - 2 * 2 = 496.
    field.setFieldMode(FieldMode::grass);
    EXPECT_EQ(child->geometry(), QRect(2, 2, 496, 396));
}

TEST(FootballField, BackgroundAndBorderOfEachMode)
{
    const struct {
        FieldMode mode;
        QRgb background;
        QRgb border;
        int borderWidth;
    } cases[] = {
        {FieldMode::defaultMode, 0xFFE0E0E0, 0xFF9E9E9E, 3},
        {FieldMode::grass, 0xFF2E7D32, 0xFF000000, 2},
        {FieldMode::chalkboard, 0xFF1F2937, 0xFF000000, 2},
    };
    for (const auto& c : cases) {
        FootballField field;
        field.setFieldMode(c.mode);
        field.resize(406, 406);
        const QImage image = grab(field);
        // Row 183 lies halfway between two yard lines: the centre line is at 203 and a band is 40
        // high, so the line above is at 163. Column 100 is clear of the sideline ticks.
        EXPECT_TRUE(render_test::sameColor(image.pixel(100, 203 - 40 + 20), c.background, 2)) << std::hex << image.pixel(100, 183);
        // Reading the last border column and the one after it pins the width exactly: for a width
        // of 3, column 2 has the border colour and column 3 does not.
        EXPECT_TRUE(render_test::sameColor(image.pixel(c.borderWidth - 1, 183), c.border, 2));
        EXPECT_FALSE(render_test::sameColor(image.pixel(c.borderWidth, 183), c.border, 2));
    }
}

// Pixels of the field painting of a 1000 x 800 field (inside the border of a 1006 x 806 view).
struct FieldPicture {
    QImage image;
    // The 3 is the border of the default mode, which picture() keeps. The cast truncates, so y =
    // 81.5 reads image row 84.
    QRgb at(double x, double y) const { return image.pixel(static_cast<int>(3 + x), static_cast<int>(3 + y)); }
};

// An empty level gives the field that the tests call flag. The size leaves 1000 x 800 inside the
// border, so one band is 80 high.
FieldPicture picture(std::optional<FieldLevel> level, bool endZone, bool lineOfScrimmage)
{
    FootballField field;
    field.setFieldLevel(level);
    field.setEndZoneEnabled(endZone);
    field.setShowLineOfScrimmage(lineOfScrimmage);
    field.resize(1006, 806);
    return {grab(field)};
}

TEST(FootballField, BandsEndZoneLinesAndTheLineOfScrimmage)
{
    const QRgb background = 0xFFE0E0E0;
    // Per channel, 158 over 224 gives about 211 at 0.2 and 199 at 0.38, far enough apart for a
    // tolerance of 2.
    const QRgb endBand = render_test::blend(background, 0xFF9E9E9E, 0.2);
    const QRgb endZone = render_test::blend(background, 0xFF9E9E9E, 0.38);

    const FieldPicture flag = picture(std::nullopt, false, false);
    // Top band 0.8 B = 64 high, bottom band from 736.
    EXPECT_TRUE(render_test::sameColor(flag.at(500, 30), endBand, 2));
    // Row 70 is past the 64 high band but above the yard line, which starts at 78.
    EXPECT_TRUE(render_test::sameColor(flag.at(500, 70), background, 2));
    EXPECT_TRUE(render_test::sameColor(flag.at(500, 760), endBand, 2));
    // Yard lines 4 wide on y = 80 i; sideline ticks at every fifth of a band.
    EXPECT_TRUE(render_test::sameColor(flag.at(500, 80), 0xFFC6C6C6, 2));
    EXPECT_TRUE(render_test::sameColor(flag.at(500, 81.5), 0xFFC6C6C6, 2));
    // The first tick after the line at 80 is at 80 + 80 / 5 = 96. It covers x = 10 but has ended
    // by x = 40.
    EXPECT_TRUE(render_test::sameColor(flag.at(10, 96), 0xFFC6C6C6, 2));
    EXPECT_TRUE(render_test::sameColor(flag.at(40, 96), background, 2));
    // No inner hash ticks and no line of scrimmage.
    EXPECT_TRUE(render_test::sameColor(flag.at(333, 96), background, 2));
    // Row 440 is midway between the ticks at 432 and 448, so only a line of scrimmage could colour
    // it.
    EXPECT_TRUE(render_test::sameColor(flag.at(5, 440), background, 2));

    const FieldPicture tackle = picture(FieldLevel::highSchool, true, true);
    EXPECT_TRUE(render_test::sameColor(tackle.at(500, 30), endZone, 2));
    // The same point was background on the flag field: the end zone reaches deeper than the 64
    // high band.
    EXPECT_TRUE(render_test::sameColor(tackle.at(500, 70), endZone, 2));
    EXPECT_TRUE(render_test::sameColor(tackle.at(333, 96), 0xFFC6C6C6, 2));
    EXPECT_TRUE(render_test::sameColor(tackle.at(667, 96), 0xFFC6C6C6, 2));
    // Line of scrimmage at 0.55 H = 440: dashes 0-10, 15-25, ...
    EXPECT_TRUE(render_test::sameColor(tackle.at(5, 440), render_test::blend(background, 0xFFFF9800, 0.6), 3));
    EXPECT_TRUE(render_test::sameColor(tackle.at(12.5, 440), background, 2));
}

TEST(FootballField, YardNumbersOnlyOnTackleFieldsAtTheirLevelsPlaces)
{
    // Numbers 42.4 px high, rotated, near x = 0.15 W (high school) or 0.22 W (nfl) on y = 160.
    const auto inked = [](const FieldPicture& field, double x) {
        int count = 0;
        for (int dy = -50; dy <= 50; ++dy) {
            for (int dx = -20; dx <= 20; ++dx) {
                // Counts whatever differs from the background, leaving out the seven rows around
                // the yard line at y = 160. The window at x = 500 holds no number and serves as
                // the baseline.
                count += field.at(x + dx, 160 + dy) != 0xFFE0E0E0U && std::abs(dy) > 3 ? 1 : 0;
            }
        }
        return count;
    };
    const FieldPicture flag = picture(std::nullopt, false, false);
    const FieldPicture highSchool = picture(FieldLevel::highSchool, false, false);
    const FieldPicture nfl = picture(FieldLevel::nfl, false, false);
    EXPECT_EQ(inked(flag, 150), inked(flag, 500));
    EXPECT_GT(inked(highSchool, 150), inked(highSchool, 500) + 100);
    EXPECT_GT(inked(highSchool, 850), inked(highSchool, 500) + 100);
    EXPECT_GT(inked(nfl, 220), inked(nfl, 500) + 100);
    EXPECT_GT(inked(nfl, 780), inked(nfl, 500) + 100);
    // Shows that the nfl numbers moved inwards, not that a second set was added at the high school
    // place.
    EXPECT_LT(inked(nfl, 150), inked(nfl, 220) / 2);
}

TEST(FootballFieldPainter, RepaintsWhenASettingChanges)
{
    const FootballFieldPainter base{.fieldMode = FieldMode::defaultMode, .showLineOfScrimmage = true, .fieldLevel = FieldLevel::nfl};
    EXPECT_FALSE(base.shouldRepaint(base));
    FootballFieldPainter other = base;
    other.fieldLevel = FieldLevel::college;
    EXPECT_TRUE(other.shouldRepaint(base));
    // Starting again from base keeps one difference per check, so each setting has to trigger the
    // repaint by itself.
    other = base;
    other.endZoneEnabled = true;
    EXPECT_TRUE(other.shouldRepaint(base));
    other = base;
    other.showLineOfScrimmage = false;
    EXPECT_TRUE(other.shouldRepaint(base));
}

} // namespace
