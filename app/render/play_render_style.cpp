/*
 * Supplies the colours and fonts that play painters share. The functions keep no state; fonts
 * alone depend on surroundings, namely the resolution of the target device or the primary screen.
 */
#include "play_render_style.h"

#include <app/models/play_colors.h>
#include <app/render/app_fonts.h>

#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include <array>
#include <utility>

QColor remapPlayColor(const QColor& color)
{
    static constexpr std::array<std::pair<QRgb, QRgb>, 4> kRemap{{
        {play_colors::kBlue, play_colors::kPlayBlue},
        {play_colors::kRed, play_colors::kPlayRed},
        {play_colors::kGreen, play_colors::kPlayGreen},
        {play_colors::kPurple, play_colors::kPlayPurple},
    }};
    // Alpha takes part in the comparison, so a translucent stock blue matches no entry and comes
    // back unchanged.
    const QRgb argb = color.rgba();
    for (const auto& [stock, play] : kRemap) {
        if (argb == stock) {
            return QColor::fromRgba(play);
        }
    }
    return color;
}

QColor colorAtOpacity(QRgb color, double opacity)
{
    return colorAtOpacity(QColor::fromRgba(color), opacity);
}

QColor colorAtOpacity(const QColor& color, double opacity)
{
    // Rounded to 8 bits like every other colour of the painting: colours finer than that send
    // Qt's raster engine down its slow 64-bit blending path.
    QColor result = QColor::fromRgba(color.rgba());
    // The colour's own alpha is discarded, not multiplied: opacity 0.5 gives 128 whatever it was
    // before.
    result.setAlpha(static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0)));
    return result;
}

QFont playFont(double pixelSize, QFont::Weight weight, const QPaintDevice* device)
{
    // 96 remains only when there is neither a device with a positive resolution nor a primary
    // screen.
    int dpi = 96;
    if (device != nullptr && device->logicalDpiY() > 0) {
        dpi = device->logicalDpiY();
    } else if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        // Fonts measured without a device use the primary screen's resolution.
        dpi = qRound(screen->logicalDotsPerInchY());
    }
    QFont font(AppFonts::family());
    // Sized in points because QFont takes pixel sizes only as integers: 14 pixels at 96 dpi become
    // 10.5 points. The floor keeps the size positive, as setPointSizeF requires.
    font.setPointSizeF(std::max(pixelSize, 0.01) * 72.0 / dpi);
    font.setWeight(weight);
    return font;
}

double relativeLuminance(const QColor& color)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        // Undoes the sRGB transfer curve, which is a straight line near black and a power curve
        // above.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QRgb argb = color.rgba();
    return 0.2126 * linear(qRed(argb)) + 0.7152 * linear(qGreen(argb)) + 0.0722 * linear(qBlue(argb));
}
