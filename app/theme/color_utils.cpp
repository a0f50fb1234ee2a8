/*
 * Converts colours between sRGB words, linear RGB, XYZ and L*. A word is linearized channel by
 * channel and multiplied into XYZ, whose Y gives L*; the way back runs the inverse steps and ends
 * in rounding and clamping. The functions keep no changing state.
 */
#include "color_utils.h"

#include <algorithm>
#include <cmath>

namespace color_utils {

namespace {

// Each row yields one of X, Y and Z. The middle row sums to 1, so white, 100 in each channel, has
// Y = 100.
constexpr std::array<Vec3, 3> kSrgbToXyz{{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};

constexpr std::array<Vec3, 3> kXyzToSrgb{{
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335},
}};

constexpr double kLabEpsilon = 216.0 / 24389.0;
constexpr double kLabKappa = 24389.0 / 27.0;

// The cube root and the straight line meet at the threshold: both give 6/29 there, which is L* =
// 8.
double labF(double t)
{
    return t > kLabEpsilon ? std::cbrt(t) : (kLabKappa * t + 16.0) / 116.0;
}

double labInvF(double ft)
{
    const double ft3 = ft * ft * ft;
    return ft3 > kLabEpsilon ? ft3 : (116.0 * ft - 16.0) / kLabKappa;
}

} // namespace

QRgb argbFromRgb(int red, int green, int blue)
{
    return qRgba(red, green, blue, 255);
}

double linearized(double rgbComponent)
{
    const double normalized = rgbComponent / 255.0;
    // Dark channels take the straight part of the sRGB curve, the others the power part; 255 gives
    // exactly 100.
    if (normalized <= 0.040449936) {
        return normalized / 12.92 * 100.0;
    }
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

double trueDelinearized(double rgbComponent)
{
    const double normalized = rgbComponent / 100.0;
    const double value =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return value * 255.0;
}

int delinearized(double rgbComponent)
{
    // Clamping after rounding lets slightly out-of-range linear values through as 0 or 255.
    return std::clamp(static_cast<int>(std::lround(trueDelinearized(rgbComponent))), 0, 255);
}

QRgb argbFromLinrgb(const Vec3& linrgb)
{
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

Vec3 xyzFromArgb(QRgb argb)
{
    const Vec3 linear{linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb))};
    return matrixMultiply(linear, kSrgbToXyz);
}

QRgb argbFromXyz(double x, double y, double z)
{
    return argbFromLinrgb(matrixMultiply({x, y, z}, kXyzToSrgb));
}

double lstarFromArgb(QRgb argb)
{
    return lstarFromY(xyzFromArgb(argb)[1]);
}

QRgb argbFromLstar(double lstar)
{
    // A grey has the same linear value in each channel as its Y, so one component serves all
    // three.
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

double yFromLstar(double lstar)
{
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y)
{
    return labF(y / 100.0) * 116.0 - 16.0;
}

const Vec3& whitePointD65()
{
    static const Vec3 white{95.047, 100.0, 108.883};
    return white;
}

double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    // fmod keeps the sign of its input: -30 stays -30 and becomes 330 here.
    if (degrees < 0) {
        degrees += 360.0;
    }
    return degrees;
}

Vec3 matrixMultiply(const Vec3& row, const std::array<Vec3, 3>& matrix)
{
    Vec3 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        // Each result is the dot product of the vector with one matrix row, so the vector acts as
        // a column.
        out[i] = row[0] * matrix[i][0] + row[1] * matrix[i][1] + row[2] * matrix[i][2];
    }
    return out;
}

} // namespace color_utils
