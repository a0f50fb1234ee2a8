/*
 * Converts sRGB colours to the CAM16 appearance model and back. fromArgb works out J, chroma and
 * hue from the adapted cone responses and hands them to fromJch, which derives the remaining
 * fields. toArgb runs the steps backwards from J, chroma and hue alone, so editing another field
 * does not change the colour it returns. Both directions need the same viewing conditions for a
 * colour to come back as it was.
 */
#include "cam16.h"

#include <app/theme/color_utils.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

double signum(double value)
{
    return value < 0 ? -1.0 : (value == 0 ? 0.0 : 1.0);
}

constexpr double kPi = std::numbers::pi;

} // namespace

color_utils::Vec3 Cam16::cam16RgbFromXyz(const color_utils::Vec3& xyz)
{
    static constexpr std::array<color_utils::Vec3, 3> kXyzToCam16Rgb{{
        {0.401288, 0.650173, -0.051461},
        {-0.250268, 1.204414, 0.045854},
        {-0.002079, 0.048952, 0.953127},
    }};
    return color_utils::matrixMultiply(xyz, kXyzToCam16Rgb);
}

double Cam16::adapt(double scaledComponent)
{
    // The power is taken of the magnitude, because a negative base with a fractional exponent
    // gives NaN, and the sign is put back afterwards. An input of 1 gives 400 / 28.13, about
    // 14.22; the result stays below 400 in magnitude.
    const double af = std::pow(std::abs(scaledComponent), 0.42);
    return signum(scaledComponent) * 400.0 * af / (af + 27.13);
}

double Cam16::unadapt(double adaptedComponent)
{
    const double adaptedAbs = std::abs(adaptedComponent);
    // This solves adapt's fraction for the power: 14.22 leads back to 1. Beyond 400 the
    // denominator turns negative, and the lower bound of zero keeps the power below from yielding
    // NaN.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adaptedComponent) * std::pow(base, 1.0 / 0.42);
}

color_utils::Vec3 Cam16::adaptedFromCorrelates(double p1, double p2, double t, double hueSin, double hueCos)
{
    // This recovers the opponent values a and b along the given hue, and the weights below undo
    // the sums that fromArgb forms. With t at 0 both vanish and the three channels are equal,
    // which is a grey.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hueCos + 108.0 * t * hueSin);
    const double a = gamma * hueCos;
    const double b = gamma * hueSin;
    return {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0, (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
            (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
}

Cam16 Cam16::fromArgb(QRgb argb, const ViewingConditions& vc)
{
    const color_utils::Vec3 cone = cam16RgbFromXyz(color_utils::xyzFromArgb(argb));
    const double rA = adapt(vc.fl * vc.rgbD[0] * cone[0] / 100.0);
    const double gA = adapt(vc.fl * vc.rgbD[1] * cone[1] / 100.0);
    const double bA = adapt(vc.fl * vc.rgbD[2] * cone[2] / 100.0);

    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    const double hue = color_utils::sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    // The added full turn does not alter the cosine in the next line, which is why toArgb can use
    // the hue without this shift.
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
    // Multiplying by the root of J turns alpha into chroma; fromJch divides by the same root to
    // get alpha back for the saturation.
    return fromJch(j, alpha * std::sqrt(j / 100.0), hue, vc);
}

Cam16 Cam16::fromJch(double j, double chroma, double hue, const ViewingConditions& vc)
{
    // Black has J at 0, and the test avoids dividing by zero.
    const double alpha = j == 0.0 ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double hueRadians = hue * kPi / 180.0;
    const double m = chroma * vc.flRoot;
    const double mstar = 1.0 / 0.0228 * std::log1p(0.0228 * m);

    Cam16 cam;
    cam.hue = hue;
    cam.chroma = chroma;
    cam.j = j;
    cam.q = 4.0 / vc.c * std::sqrt(j / 100.0) * (vc.aw + 4.0) * vc.flRoot;
    cam.m = m;
    cam.s = 50.0 * std::sqrt(alpha * vc.c / (vc.aw + 4.0));
    // The curve keeps both ends fixed, 0 at 0 and 100 at 100, and lifts the middle: a J of 50
    // becomes 85 / 1.35, about 63.
    cam.jstar = (1.0 + 100.0 * 0.007) * j / (1.0 + 0.007 * j);
    cam.astar = mstar * std::cos(hueRadians);
    cam.bstar = mstar * std::sin(hueRadians);
    return cam;
}

QRgb Cam16::toArgb(const ViewingConditions& vc) const
{
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    // This inverts fromArgb's alpha, so the constants 1.64, 0.29, 0.73 and 0.9 must match in both
    // places.
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hRad = hue * kPi / 180.0;
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hRad);
    const double hCos = std::cos(hRad);
    const color_utils::Vec3 adapted = adaptedFromCorrelates(p1, p2, t, hSin, hCos);
    const double rF = unadapt(adapted[0]) * (100.0 / vc.fl) / vc.rgbD[0];
    const double gF = unadapt(adapted[1]) * (100.0 / vc.fl) / vc.rgbD[1];
    const double bF = unadapt(adapted[2]) * (100.0 / vc.fl) / vc.rgbD[2];

    // These rows are the inverse of the matrix in cam16RgbFromXyz; changing one requires changing
    // the other.
    const double x = 1.86206786 * rF - 1.01125463 * gF + 0.14918677 * bF;
    const double y = 0.38752654 * rF + 0.62144744 * gF - 0.00897398 * bF;
    const double z = -0.01584150 * rF - 0.03412294 * gF + 1.04996444 * bF;
    return color_utils::argbFromXyz(x, y, z);
}

double Cam16::distance(const Cam16& other) const
{
    const double dJ = jstar - other.jstar;
    const double dA = astar - other.astar;
    const double dB = bstar - other.bstar;
    const double dEPrime = std::sqrt(dJ * dJ + dA * dA + dB * dB);
    // The power compresses large differences: a straight-line distance of 10 comes out at about
    // 6.0, and equal colours give 0.
    return 1.41 * std::pow(dEPrime, 0.63);
}
