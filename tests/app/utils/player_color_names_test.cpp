#include <app/utils/player_color_names.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(ColorName, ExactEntriesAndNearestEntries)
{
    const struct {
        QRgb color;
        const char* name;
    } cases[] = {
        {0xFF2196F3, "Blue"},   {0xFF1078D2, "Blue"},   {0xFFD11016, "Red"},    {0xFF10D162, "Green"},
        {0xFF9910D2, "Purple"}, {0x802196F3, "Blue"},   {0xFF808080, "Grey"},   {0xFF555555, "Brown"},
        {0xFFBDBDBD, "White"},  {0xFF9E9E9E, "Grey"},   {0xFF000000, "Black"},  {0xFFFFFFFF, "White"},
        {0xFF00E5FF, "Cyan Accent"}, {0xFFCDDC39, "Lime"}, {0xFF673AB7, "Deep Purple"}, {0xFFFF5722, "Deep Orange"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colorName(QColor::fromRgba(c.color)), QString::fromLatin1(c.name)) << std::hex << c.color;
    }
}

TEST(ColorName, EqualDistancesGoToTheEarlierEntry)
{
    // 0xFF14AAE1 is 893 away from both Blue (entry 1) and Cyan (entry 7); 0xFF193C4B is 9850 away
    // from both Brown (entry 9) and Black (entry 20).
    EXPECT_EQ(colorName(QColor::fromRgba(0xFF14AAE1)), u"Blue"_s);
    EXPECT_EQ(colorName(QColor::fromRgba(0xFF193C4B)), u"Brown"_s);
}

} // namespace
