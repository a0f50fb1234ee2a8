/*
 * Names a colour in two passes over a fixed table: first an exact match, then the nearest entry.
 * Since the table is never empty, every colour gets a name.
 */
#include "player_color_names.h"

#include <QLatin1StringView>

#include <array>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The value is laid out as 0xAARRGGBB, as QRgb is.
struct NamedColor {
    QRgb argb;
    QLatin1StringView name;
};

// The order decides ties.
constexpr std::array<NamedColor, 20> kNamedColors{{
    {0xFF2196F3, "Blue"_L1},        {0xFF4CAF50, "Green"_L1},       {0xFFF44336, "Red"_L1},
    {0xFFFF9800, "Orange"_L1},      {0xFF9C27B0, "Purple"_L1},      {0xFFFFEB3B, "Yellow"_L1},
    {0xFF00BCD4, "Cyan"_L1},        {0xFFFF5722, "Deep Orange"_L1}, {0xFF795548, "Brown"_L1},
    {0xFF607D8B, "Grey"_L1},        {0xFFE91E63, "Pink"_L1},        {0xFF009688, "Teal"_L1},
    {0xFF673AB7, "Deep Purple"_L1}, {0xFF3F51B5, "Indigo"_L1},      {0xFF8BC34A, "Light Green"_L1},
    {0xFFCDDC39, "Lime"_L1},        {0xFFFF4081, "Pink Accent"_L1}, {0xFF00E5FF, "Cyan Accent"_L1},
    {0xFFFFFFFF, "White"_L1},       {0xFF000000, "Black"_L1},
}};

} // namespace

QString colorName(const QColor& color)
{
    const QRgb argb = color.rgba();
    for (const NamedColor& entry : kNamedColors) {
        // Alpha counts here, and every entry is opaque, so a translucent colour always goes on to
        // the second pass. Half-transparent Blue still ends as "Blue" there, at distance 0.
        if (entry.argb == argb) {
            return QString(entry.name);
        }
    }
    const NamedColor* best = &kNamedColors.front();
    int bestDistance = std::numeric_limits<int>::max();
    for (const NamedColor& entry : kNamedColors) {
        const int dr = qRed(entry.argb) - qRed(argb);
        const int dg = qGreen(entry.argb) - qGreen(argb);
        const int db = qBlue(entry.argb) - qBlue(argb);
        const int distance = dr * dr + dg * dg + db * db;
        // Strictly less, so an earlier entry keeps its place on a tie. The largest possible
        // distance is 3 * 255 * 255 = 195075, well within an int.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &entry;
        }
    }
    return QString(best->name);
}
