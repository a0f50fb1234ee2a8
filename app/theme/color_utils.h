#pragma once

#include <QRgb>

#include <array>

// Colour-space conversions behind the tonal palettes: sRGB (ARGB words), linear RGB on a 0..100
// scale, CIE XYZ (D65, Y on 0..100) and CIE L* (0..100). Plain functions, exact enough that the
// generated palettes reproduce the published reference colours to the last bit.
namespace color_utils {

using Vec3 = std::array<double, 3>;

// ARGB word from 8-bit channels, alpha opaque.
QRgb argbFromRgb(int red, int green, int blue);

// sRGB channel 0..255 (fractions allowed) to linear light 0..100, and back: exactly, and rounded
// and clamped to 0..255.
double linearized(double rgbComponent);
double trueDelinearized(double rgbComponent);
int delinearized(double rgbComponent);

QRgb argbFromLinrgb(const Vec3& linrgb);
Vec3 xyzFromArgb(QRgb argb);
QRgb argbFromXyz(double x, double y, double z);

// CIE L* of a colour, and the grey of a given L*.
double lstarFromArgb(QRgb argb);
QRgb argbFromLstar(double lstar);
double yFromLstar(double lstar);
double lstarFromY(double y);

// D65 white point used by the viewing conditions.
const Vec3& whitePointD65();

// Angle folded into [0, 360).
double sanitizeDegrees(double degrees);

Vec3 matrixMultiply(const Vec3& row, const std::array<Vec3, 3>& matrix);

} // namespace color_utils
