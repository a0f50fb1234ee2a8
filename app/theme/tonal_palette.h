#pragma once

#include <QRgb>

// All tones (0 = black .. 100 = white) of one hue at one chroma. A tone whose chroma does not fit
// the sRGB gamut gets the largest chroma that does.
class TonalPalette {
public:
    static TonalPalette of(double hue, double chroma);
    static TonalPalette fromArgb(QRgb argb);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }

    // The colour at a tone; tones outside 0..100 are clamped.
    QRgb tone(double tone) const;

private:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}

    double m_hue = 0;
    double m_chroma = 0;
};
