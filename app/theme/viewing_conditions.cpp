/*
 * Turns a description of the viewing situation into the constants that CAM16 conversions need, so
 * that they are computed once per situation and not per colour. make() works in dependent steps:
 * surround factors, adaptation to the white point, luminance level, background factors, and last
 * the response to white itself, which uses all the earlier ones.
 */
#include "viewing_conditions.h"

#include <app/theme/cam16.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double lerp(double start, double stop, double amount)
{
    return (1.0 - amount) * start + amount * stop;
}

} // namespace

ViewingConditions ViewingConditions::make(const color_utils::Vec3& whitePoint, double adaptingLuminance,
                                          double backgroundLstar, double surround, bool discountingIlluminant)
{
    // A background of 0 would make n zero, and nbb divides by a power of n.
    backgroundLstar = std::max(0.1, backgroundLstar);
    const color_utils::Vec3 coneWhite = Cam16::cam16RgbFromXyz(whitePoint);
    const double rW = coneWhite[0];
    const double gW = coneWhite[1];
    const double bW = coneWhite[2];

    const double f = 0.8 + surround / 10.0;
    // The two branches meet at f = 0.9 with c = 0.59. An average surround of 2 gives f = 1.0 and c
    // = 0.69; a surround of 0 gives 0.8 and 0.525.
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = discountingIlluminant ? 1.0 : f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    const double nc = f;
    // With d = 1 each factor is 100 / white, which brings the white's cone response to 100; with d
    // = 0 it is 1 and nothing adapts.
    const color_utils::Vec3 rgbD{d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d,
                                 d * (100.0 / bW) + 1.0 - d};
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    // The background's luminance relative to the white's. L* 50 against a white of Y 100 gives n
    // of about 0.184, so z is about 1.91.
    const double n = color_utils::yFromLstar(backgroundLstar) / whitePoint[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    const double ncb = nbb;
    const color_utils::Vec3 rgbAFactors{std::pow(fl * rgbD[0] * rW / 100.0, 0.42),
                                        std::pow(fl * rgbD[1] * gW / 100.0, 0.42),
                                        std::pow(fl * rgbD[2] * bW / 100.0, 0.42)};
    color_utils::Vec3 rgbA{};
    for (std::size_t i = 0; i < 3; ++i) {
        rgbA[i] = 400.0 * rgbAFactors[i] / (rgbAFactors[i] + 27.13);
    }
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;

    ViewingConditions vc;
    vc.n = n;
    vc.aw = aw;
    vc.nbb = nbb;
    vc.ncb = ncb;
    vc.c = c;
    vc.nc = nc;
    vc.rgbD = rgbD;
    vc.fl = fl;
    vc.flRoot = std::pow(fl, 0.25);
    vc.z = z;
    return vc;
}

const ViewingConditions& ViewingConditions::standard()
{
    // The adapting luminance comes to about 11.7. Built on the first call and shared from then on.
    static const ViewingConditions conditions =
        make(color_utils::whitePointD65(), (200.0 / std::numbers::pi) * color_utils::yFromLstar(50.0) / 100.0,
             50.0, 2.0, false);
    return conditions;
}
