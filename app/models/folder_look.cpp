/*
 * Picks a folder's icon and colour by scanning a fixed keyword table in order and stopping at the
 * first hit, with a grey folder as the fallback.
 */
#include "folder_look.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

struct FolderKeywordLook {
    QStringView keyword;
    QRgb color;
    QStringView iconName;
};

constexpr QRgb kFolderDefaultGrey = 0xFF616161;

// Row order is the priority: "Red Zone" holds both "red" and "zone" and gets the red flag.
constexpr std::array<FolderKeywordLook, 7> kFolderKeywordLooks{{
    {u"defense", 0xFFF44336, u"shield"},
    {u"red", 0xFFF44336, u"flag"},
    {u"zone", 0xFFFF9800, u"flag"},
    {u"pass", 0xFF2196F3, u"sports_football"},
    {u"run", 0xFF4CAF50, u"directions_run"},
    {u"special", 0xFF9C27B0, u"star"},
    {u"return", kFolderDefaultGrey, u"replay"},
}};

} // namespace

FolderLook FolderLook::forName(const QString& name)
{
    const QString lower = name.toLower();
    for (const FolderKeywordLook& look : kFolderKeywordLooks) {
        // This matches inside words too, so "Scored" counts as "red".
        if (lower.contains(look.keyword)) {
            return {look.iconName.toString(), QColor::fromRgba(look.color)};
        }
    }
    return {u"folder"_s, QColor::fromRgba(kFolderDefaultGrey)};
}
