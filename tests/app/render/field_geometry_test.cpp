/*
 * Checks the plain numbers that FieldGeometry::compute derives from a surface size, an optional
 * field level and two switches, the end zone and the line of scrimmage. Without a level the field
 * is a flag field. Each test computes its own geometry and compares coordinates worked out by
 * hand, so no painter and no shared state is involved. Most expectations rest on a band being one
 * tenth of the height, and several read lists by index, so the order in which compute appends
 * ticks and digits is part of what is fixed here.
 */
#include <app/render/field_geometry.h>

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The distinct x positions (as fractions of the width) where the ticks of one row start and end.
QList<std::pair<double, double>> ticksOfRow(const FieldGeometry& field, double y, double width)
{
    QList<std::pair<double, double>> ticks;
    for (const QLineF& tick : field.hashTicks) {
        // Row positions are results of floating-point arithmetic, so a row is matched within a
        // tolerance and not by equality.
        if (std::abs(tick.y1() - y) < 1e-9) {
            // Keeps the order of hashTicks, which callers index: the left and right sideline ticks
            // come first, then the left and right inner hashes.
            ticks.append({tick.x1() / width, tick.x2() / width});
        }
    }
    return ticks;
}

TEST(FieldGeometry, FlagFieldHasSidelineTicksOnlyAndNoNumbers)
{
    const FieldGeometry field = FieldGeometry::compute(QSizeF(1000, 800), std::nullopt, false, false);
    EXPECT_DOUBLE_EQ(field.lineWidth, 4.0);
    EXPECT_TRUE(field.yardDigits.isEmpty());
    // Ten bands have nine boundaries between them, at 80, 160, ... 720; the top and bottom edges
    // get no line. The assertion also guards the indexing below.
    ASSERT_EQ(field.yardLines.size(), 9);
    EXPECT_EQ(field.yardLines[0], QLineF(0, 80, 1000, 80));
    EXPECT_EQ(field.yardLines[8], QLineF(0, 720, 1000, 720));
    // Ten bands with four rows of ticks each, two ticks a row.
    EXPECT_EQ(field.hashTicks.size(), 10 * 4 * 2);
    // The first row lies a fifth of a band down: 80 / 5 = 16.
    const auto row = ticksOfRow(field, 16, 1000);
    ASSERT_EQ(row.size(), 2);
    EXPECT_NEAR(row[0].first, 0.0, 1e-12);
    EXPECT_NEAR(row[0].second, 0.03, 1e-12);
    EXPECT_NEAR(row[1].first, 0.97, 1e-12);
    EXPECT_NEAR(row[1].second, 1.0, 1e-12);
}

TEST(FieldGeometry, TickRowsAtEveryFifthOfABand)
{
    const FieldGeometry field = FieldGeometry::compute(QSizeF(500, 500), std::nullopt, false, false);
    QSet<int> rows;
    for (const QLineF& tick : field.hashTicks) {
        // Scaling by ten and rounding gives exact integer keys, so y = 10 becomes 100 and y = 490
        // becomes 4900. The two ticks of a row collapse into one entry.
        rows.insert(static_cast<int>(std::lround(tick.y1() * 10)));
    }
    // B = 50: rows at 10, 20, 30, 40, 60, ... 490; none on the yard lines.
    EXPECT_EQ(rows.size(), 40);
    EXPECT_TRUE(rows.contains(100));
    EXPECT_TRUE(rows.contains(4900));
    EXPECT_FALSE(rows.contains(500));
}

TEST(FieldGeometry, EachLevelPutsItsInnerHashesAndNumbersWhereItsMarkingsAre)
{
    const struct {
        FieldLevel level;
        double leftHash, rightHash, leftNumbers, rightNumbers;
    } cases[] = {
        {FieldLevel::nfl, 0.442, 0.558, 0.22, 0.78},
        {FieldLevel::college, 0.375, 0.625, 0.15, 0.85},
        {FieldLevel::highSchool, 0.333, 0.667, 0.15, 0.85},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.level));
        const FieldGeometry field = FieldGeometry::compute(QSizeF(1000, 800), c.level, false, false);
        EXPECT_DOUBLE_EQ(field.lineWidth, 4.8);
        // Each row has two inner hashes besides its two sideline ticks, hence four where the flag
        // field has two.
        EXPECT_EQ(field.hashTicks.size(), 10 * 4 * 4);
        const auto row = ticksOfRow(field, 80 + 16, 1000);
        ASSERT_EQ(row.size(), 4);
        // An inner tick is 0.03 of the width long and centred on its hash: for nfl it runs from
        // 0.427 to 0.457.
        EXPECT_NEAR(row[2].first, c.leftHash - 0.015, 1e-12);
        EXPECT_NEAR(row[2].second, c.leftHash + 0.015, 1e-12);
        EXPECT_NEAR(row[3].first, c.rightHash - 0.015, 1e-12);
        EXPECT_NEAR(row[3].second, c.rightHash + 0.015, 1e-12);

        // Four numbers of two digits each, printed along both sidelines: 4 * 2 * 2.
        ASSERT_EQ(field.yardDigits.size(), 16);
        for (const FieldGeometry::Digit& digit : field.yardDigits) {
            const double x = digit.anchor.x() / 1000;
            EXPECT_TRUE(std::abs(x - c.leftNumbers) < 1e-12 || std::abs(x - c.rightNumbers) < 1e-12) << x;
            // The two sides are turned in opposite directions, so the side found from x decides
            // the expected sign.
            EXPECT_DOUBLE_EQ(digit.angleDegrees, std::abs(x - c.leftNumbers) < 1e-12 ? 90.0 : -90.0);
        }
    }
}

TEST(FieldGeometry, YardNumbersStandOnTheirLinesReadingFromEachSideline)
{
    // H = 800: B = 80, F = 42.4, g = 27.56.
    const FieldGeometry field = FieldGeometry::compute(QSizeF(1000, 800), FieldLevel::nfl, false, false);
    EXPECT_NEAR(field.numberPixelSize, 42.4, 1e-12);
    const double g = 0.65 * 42.4;
    // "50" on line 2 (y = 160): on the left 5 above 0, on the right 0 above 5.
    ASSERT_GE(field.yardDigits.size(), 4);
    EXPECT_EQ(field.yardDigits[0].digit, QLatin1Char('5'));
    // 160 - 27.56 = 132.44, with the partner digit at 187.56, so the line runs midway between
    // them.
    EXPECT_NEAR(field.yardDigits[0].anchor.y(), 160 - g, 1e-9);
    EXPECT_EQ(field.yardDigits[1].digit, QLatin1Char('0'));
    EXPECT_NEAR(field.yardDigits[1].anchor.y(), 160 + g, 1e-9);
    EXPECT_EQ(field.yardDigits[2].digit, QLatin1Char('0'));
    EXPECT_NEAR(field.yardDigits[2].anchor.y(), 160 - g, 1e-9);
    EXPECT_EQ(field.yardDigits[3].digit, QLatin1Char('5'));
    EXPECT_NEAR(field.yardDigits[3].anchor.y(), 160 + g, 1e-9);
    // Then 40, 30 and 20 on lines 4, 6 and 8.
    EXPECT_EQ(field.yardDigits[4].digit, QLatin1Char('4'));
    EXPECT_NEAR(field.yardDigits[4].anchor.y(), 320 - g, 1e-9);
    // Four digits a line make index 15 the last one. On the right the tens digit is the lower one,
    // so this is the 2 of "20" and not its 0.
    EXPECT_EQ(field.yardDigits[15].digit, QLatin1Char('2'));
    EXPECT_NEAR(field.yardDigits[15].anchor.y(), 640 + g, 1e-9);
}

TEST(FieldGeometry, EndZoneTakesTheWholeTopBand)
{
    const FieldGeometry plain = FieldGeometry::compute(QSizeF(1000, 800), FieldLevel::highSchool, false, false);
    EXPECT_FALSE(plain.topBandIsEndZone);
    EXPECT_EQ(plain.topBand, QRectF(0, 0, 1000, 64));
    EXPECT_EQ(plain.bottomBand, QRectF(0, 736, 1000, 64));

    // Only the top band grows, from 64 to the full 80 where the first yard line lies; the bottom
    // band stays at 64.
    const FieldGeometry endZone = FieldGeometry::compute(QSizeF(1000, 800), FieldLevel::highSchool, true, false);
    EXPECT_TRUE(endZone.topBandIsEndZone);
    EXPECT_EQ(endZone.topBand, QRectF(0, 0, 1000, 80));
    EXPECT_EQ(endZone.bottomBand, QRectF(0, 736, 1000, 64));
}

TEST(FieldGeometry, LineOfScrimmageIsDashedAcrossTheWholeWidth)
{
    EXPECT_TRUE(FieldGeometry::compute(QSizeF(100, 200), std::nullopt, false, false).scrimmageDashes.isEmpty());

    const FieldGeometry field = FieldGeometry::compute(QSizeF(100, 200), std::nullopt, false, true);
    // x = 0, 15, ..., 90: seven dashes; the last runs to 100.
    ASSERT_EQ(field.scrimmageDashes.size(), 7);
    // Bands are 20 high here, so y = 110 is half a band below the middle line at 100. Dashes are
    // 10 long with gaps of 5.
    EXPECT_EQ(field.scrimmageDashes.first(), QLineF(0, 110, 10, 110));
    EXPECT_EQ(field.scrimmageDashes.last(), QLineF(90, 110, 100, 110));
    EXPECT_DOUBLE_EQ(field.scrimmageWidth, 2.5);

    // A width that ends inside a dash: the last dash runs past it.
    const FieldGeometry wider = FieldGeometry::compute(QSizeF(95, 200), std::nullopt, false, true);
    EXPECT_EQ(wider.scrimmageDashes.last(), QLineF(90, 110, 100, 110));
}

} // namespace
