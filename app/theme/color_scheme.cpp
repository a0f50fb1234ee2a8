/*
 * Turns one seed colour and a brightness into a complete set of theme colours. The seed first
 * becomes six core palettes, and each role then samples one of them at a tone fixed for the
 * brightness. The light and dark branches assign the same roles, so a role added to one needs a
 * value in the other or its QColor stays invalid there. Shadow, scrim and surface tint are set
 * after the branches.
 */
#include "color_scheme.h"

#include <app/theme/core_palette.h>

ColorScheme ColorScheme::fromSeed(QRgb seed, Brightness brightness)
{
    const CorePalette core = CorePalette::of(seed);
    // fromRgba keeps the alpha byte of the palette's word, which the plain QColor(QRgb)
    // constructor would drop.
    auto c = [](const TonalPalette& palette, double tone) { return QColor::fromRgba(palette.tone(tone)); };

    ColorScheme s;
    s.brightness = brightness;
    if (brightness == Brightness::light) {
        // Each colour and its "on" partner come from the same palette and differ only in tone: 40
        // against 100 leaves 60 steps of contrast, a container at 90 against 10 leaves 80.
        s.primary = c(core.primary, 40);
        s.onPrimary = c(core.primary, 100);
        s.primaryContainer = c(core.primary, 90);
        s.onPrimaryContainer = c(core.primary, 10);
        s.secondary = c(core.secondary, 40);
        s.onSecondary = c(core.secondary, 100);
        s.secondaryContainer = c(core.secondary, 90);
        s.onSecondaryContainer = c(core.secondary, 10);
        s.tertiary = c(core.tertiary, 40);
        s.onTertiary = c(core.tertiary, 100);
        s.tertiaryContainer = c(core.tertiary, 90);
        s.onTertiaryContainer = c(core.tertiary, 10);
        s.error = c(core.error, 40);
        s.onError = c(core.error, 100);
        s.errorContainer = c(core.error, 90);
        s.onErrorContainer = c(core.error, 10);
        s.background = c(core.neutral, 99);
        s.onBackground = c(core.neutral, 10);
        s.surface = c(core.neutral, 99);
        s.onSurface = c(core.neutral, 10);
        s.surfaceVariant = c(core.neutralVariant, 90);
        s.onSurfaceVariant = c(core.neutralVariant, 30);
        s.outline = c(core.neutralVariant, 50);
        s.outlineVariant = c(core.neutralVariant, 80);
        // The inverse roles run against the light scheme: a dark surface at 20, and a primary at
        // 80, the tone the dark branch gives its own primary.
        s.inverseSurface = c(core.neutral, 20);
        s.onInverseSurface = c(core.neutral, 95);
        s.inversePrimary = c(core.primary, 80);
        s.surfaceDim = c(core.neutral, 87);
        s.surfaceBright = c(core.neutral, 98);
        // In light, higher containers get darker, from tone 100 down to 90.
        s.surfaceContainerLowest = c(core.neutral, 100);
        s.surfaceContainerLow = c(core.neutral, 96);
        s.surfaceContainer = c(core.neutral, 94);
        s.surfaceContainerHigh = c(core.neutral, 92);
        s.surfaceContainerHighest = c(core.neutral, 90);
    } else {
        s.primary = c(core.primary, 80);
        s.onPrimary = c(core.primary, 20);
        s.primaryContainer = c(core.primary, 30);
        s.onPrimaryContainer = c(core.primary, 90);
        s.secondary = c(core.secondary, 80);
        s.onSecondary = c(core.secondary, 20);
        s.secondaryContainer = c(core.secondary, 30);
        s.onSecondaryContainer = c(core.secondary, 90);
        s.tertiary = c(core.tertiary, 80);
        s.onTertiary = c(core.tertiary, 20);
        s.tertiaryContainer = c(core.tertiary, 30);
        s.onTertiaryContainer = c(core.tertiary, 90);
        s.error = c(core.error, 80);
        s.onError = c(core.error, 20);
        s.errorContainer = c(core.error, 30);
        s.onErrorContainer = c(core.error, 90);
        s.background = c(core.neutral, 10);
        s.onBackground = c(core.neutral, 90);
        s.surface = c(core.neutral, 10);
        s.onSurface = c(core.neutral, 90);
        s.surfaceVariant = c(core.neutralVariant, 30);
        s.onSurfaceVariant = c(core.neutralVariant, 80);
        s.outline = c(core.neutralVariant, 60);
        s.outlineVariant = c(core.neutralVariant, 30);
        s.inverseSurface = c(core.neutral, 90);
        s.onInverseSurface = c(core.neutral, 20);
        s.inversePrimary = c(core.primary, 40);
        s.surfaceDim = c(core.neutral, 6);
        s.surfaceBright = c(core.neutral, 24);
        // In dark the ladder turns round: higher containers get lighter, from tone 4 up to 22.
        s.surfaceContainerLowest = c(core.neutral, 4);
        s.surfaceContainerLow = c(core.neutral, 10);
        s.surfaceContainer = c(core.neutral, 12);
        s.surfaceContainerHigh = c(core.neutral, 17);
        s.surfaceContainerHighest = c(core.neutral, 22);
    }
    s.shadow = c(core.neutral, 0);
    s.scrim = c(core.neutral, 0);
    // Copied last because primary is known only once a branch has run.
    s.surfaceTint = s.primary;
    return s;
}
