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

    // The cone response (CAM16 RGB) of an XYZ colour.
    static color_utils::Vec3 cam16RgbFromXyz(const color_utils::Vec3& xyz);
    // The post-adaptation compression of one cone channel (already scaled by FL/100), and its
    // inverse.
    static double adapt(double scaledComponent);
    static double unadapt(double adaptedComponent);
    // The adapted cone responses of an appearance given by its eccentricity term p1, achromatic
    // term p2, magnitude t and hue (as sine and cosine): the inverse model's central step.
    static color_utils::Vec3 adaptedFromCorrelates(double p1, double p2, double t, double hueSin, double hueCos);
};
