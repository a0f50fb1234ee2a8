/*
 * Builds the palettes from the seed's CAM16 hue and chroma; a seed chroma of 30 is raised to 48,
 * while 70 stays.
 */
#include "core_palette.h"

#include <app/theme/cam16.h>

#include <algorithm>

CorePalette CorePalette::of(QRgb seed)
{
    const Cam16 cam = Cam16::fromArgb(seed);
    const double hue = cam.hue;
    const double chroma = cam.chroma;
    return CorePalette{
        TonalPalette::of(hue, std::max(48.0, chroma)),
        TonalPalette::of(hue, 16.0),
        TonalPalette::of(hue + 60.0, 24.0),
        TonalPalette::of(hue, 4.0),
        TonalPalette::of(hue, 8.0),
        TonalPalette::of(25.0, 84.0),
    };
}
