#pragma once

#include <QRgb>

// A colour as hue, chroma (both from CAM16) and tone (CIE L*). Tone alone decides contrast, so
// colours of one hue and chroma at different tones form a palette with predictable contrast.
class Hct {
public:
    // The closest sRGB colour to the requested hue, chroma and tone.
    static Hct from(double hue, double chroma, double tone);
    static Hct fromArgb(QRgb argb);

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    double tone() const { return m_tone; }
    QRgb toArgb() const { return m_argb; }

private:
    explicit Hct(QRgb argb);

    double m_hue = 0;
    double m_chroma = 0;
    double m_tone = 0;
    QRgb m_argb = 0;
};
