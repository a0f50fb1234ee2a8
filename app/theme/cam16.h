#pragma once

#include <app/theme/viewing_conditions.h>

#include <QRgb>

// A colour in the CAM16 appearance model: hue in degrees, chroma, lightness J and the derived
// brightness, colourfulness and saturation, plus the CAM16-UCS coordinates for distances.
struct Cam16 {
    double hue = 0;
    double chroma = 0;
    double j = 0;
    double q = 0;
    double m = 0;
    double s = 0;
    double jstar = 0;
    double astar = 0;
    double bstar = 0;

    static Cam16 fromArgb(QRgb argb, const ViewingConditions& conditions = ViewingConditions::standard());
    static Cam16 fromJch(double j, double chroma, double hue,
                         const ViewingConditions& conditions = ViewingConditions::standard());

    // The sRGB colour that has this appearance (clipped into the sRGB gamut).
    QRgb toArgb(const ViewingConditions& conditions = ViewingConditions::standard()) const;

    // Perceptual distance in CAM16-UCS.
    double distance(const Cam16& other) const;
};
