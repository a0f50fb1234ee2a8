#pragma once

#include <QRgb>

// Finds the sRGB colour of a given HCT hue, chroma and tone. When the requested chroma lies
// outside the sRGB gamut at that tone, the answer keeps the hue and tone and takes the largest
// chroma the gamut allows.
namespace hct_solver {

QRgb solveToArgb(double hueDegrees, double chroma, double lstar);

} // namespace hct_solver
