#pragma once

#include <app/theme/color_utils.h>

// The CAM16 viewing conditions: how bright the surround is and how the eye adapts to it. Colours
// are judged under the standard conditions (D65 white, a grey background of L* 50, average
// surround), the ones the tonal palettes are defined for.
struct ViewingConditions {
    double n = 0;
    double aw = 0;
    double nbb = 0;
    double ncb = 0;
    double c = 0;
    double nc = 0;
    color_utils::Vec3 rgbD{};
    double fl = 0;
    double flRoot = 0;
    double z = 0;

    static ViewingConditions make(const color_utils::Vec3& whitePoint, double adaptingLuminance,
                                  double backgroundLstar, double surround, bool discountingIlluminant);
    static const ViewingConditions& standard();
};
