/*
 * Chooses chip text by the fill's weighted brightness; a tag colour is first turned into its
 * display colour.
 */
#include "tag_fg_color.h"

namespace {
constexpr QRgb kDarkText = 0xDD000000;
constexpr QRgb kLightText = 0xFFFFFFFF;
} // namespace

bool isLightTagFill(const QColor& fill)
{
    const QRgb argb = fill.rgba();
    // Pure green gives 149.7, so it counts as dark.
    const double brightness = (299.0 * qRed(argb) + 587.0 * qGreen(argb) + 114.0 * qBlue(argb)) / 1000.0;
    return brightness > 160.0;
}

QColor tagFgColorOnFill(const QColor& fill)
{
    return QColor::fromRgba(isLightTagFill(fill) ? kDarkText : kLightText);
}

QColor tagFgColor(TagColor color)
{
    return tagFgColorOnFill(displayColor(color));
}
