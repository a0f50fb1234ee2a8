#pragma once

#include <app/theme/tonal_palette.h>

#include <QRgb>

// The six key palettes a colour scheme draws from, all derived from one seed colour: primary
// (the seed's hue, chroma at least 48), secondary (chroma 16), tertiary (hue + 60, chroma 24),
// neutral (chroma 4), neutral variant (chroma 8) and error (hue 25, chroma 84).
struct CorePalette {
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette tertiary;
    TonalPalette neutral;
    TonalPalette neutralVariant;
    TonalPalette error;

    static CorePalette of(QRgb seed);
};
