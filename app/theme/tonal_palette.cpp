/*
 * A palette holds just a hue and a chroma; each tone is worked out through Hct when asked for.
 */
#include "tonal_palette.h"

#include <app/theme/hct.h>

#include <algorithm>

TonalPalette TonalPalette::of(double hue, double chroma)
{
    return TonalPalette(hue, chroma);
}

TonalPalette TonalPalette::fromArgb(QRgb argb)
{
    // The colour's own tone is dropped.
    const Hct hct = Hct::fromArgb(argb);
    return TonalPalette(hct.hue(), hct.chroma());
}

QRgb TonalPalette::tone(double tone) const
{
    return Hct::from(m_hue, m_chroma, std::clamp(tone, 0.0, 100.0)).toArgb();
}
