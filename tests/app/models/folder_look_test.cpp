// Folder look: the first keyword of the lower-cased name decides the icon and the colour.

#include <app/models/folder_look.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FolderLookTest, TheFirstKeywordInTableOrderDecides)
{
    const struct {
        QString name;
        QString icon;
        QRgb color;
    } cases[] = {
        {u"Shared"_s, u"flag"_s, 0xFFF44336},                 // "shaRED"
        {u"Covered Looks"_s, u"flag"_s, 0xFFF44336},          // "coveRED"
        {u"Zone Defense"_s, u"shield"_s, 0xFFF44336},         // "defense" before "zone"
        {u"Defensive Returns"_s, u"replay"_s, 0xFF616161},    // "defensive" is not "defense"
        {u"Punt Return"_s, u"replay"_s, 0xFF616161},
        {u"Special Returns"_s, u"star"_s, 0xFF9C27B0},        // "special" before "return"
        {u"Goal Line"_s, u"folder"_s, 0xFF616161},
        {u"ZONE BEATERS"_s, u"flag"_s, 0xFFFF9800},
        {u"Quick Pass"_s, u"sports_football"_s, 0xFF2196F3},
        {u"Run Game"_s, u"directions_run"_s, 0xFF4CAF50},
        {u"Trunk"_s, u"directions_run"_s, 0xFF4CAF50},        // contains "run"
        {QString(), u"folder"_s, 0xFF616161},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const FolderLook look = FolderLook::forName(c.name);
        EXPECT_EQ(look.iconName, c.icon);
        EXPECT_EQ(look.color.rgba(), c.color);
    }
}
