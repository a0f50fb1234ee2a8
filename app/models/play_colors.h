#pragma once

#include <QList>
#include <QRgb>

// The colours a coach picks for players, routes, labels and defensive shapes, as plays store them:
// the pickers' stock colours by name and each picker's palette in display order. They are play
// data, the same under every theme. Painters draw four stock colours deeper (remapPlayColor); the
// designer's horizontal toolbar offers those deeper colours themselves.
namespace play_colors {

inline constexpr QRgb kBlack = 0xFF000000;
inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kBlue = 0xFF2196F3;
inline constexpr QRgb kRed = 0xFFF44336;
inline constexpr QRgb kGreen = 0xFF4CAF50;
inline constexpr QRgb kOrange = 0xFFFF9800;
inline constexpr QRgb kPurple = 0xFF9C27B0;
inline constexpr QRgb kYellow = 0xFFFFEB3B;
inline constexpr QRgb kCyan = 0xFF00BCD4;
inline constexpr QRgb kGrey = 0xFF9E9E9E;
inline constexpr QRgb kPink = 0xFFE91E63;
// The deeper colours painters draw for blue, red, green and purple.
inline constexpr QRgb kPlayBlue = 0xFF1078D2;
inline constexpr QRgb kPlayRed = 0xFFD11016;
inline constexpr QRgb kPlayGreen = 0xFF10D162;
inline constexpr QRgb kPlayPurple = 0xFF9910D2;

// The designer's horizontal toolbar: the four play colours, orange, yellow, cyan, grey, pink,
// black and white.
const QList<QRgb>& horizontalToolbarPalette();
// The designer's vertical toolbar: blue, red, green, orange, purple, yellow, cyan, grey and black.
const QList<QRgb>& verticalToolbarPalette();
// The floating player editor: black, blue, red, green, orange, purple, grey and yellow.
const QList<QRgb>& playerEditorPalette();
// The floating route editor: black, blue, red, green, orange, purple and white.
const QList<QRgb>& routeEditorPalette();
// The floating defense editor: red, orange, yellow, blue, green and purple.
const QList<QRgb>& defenseEditorPalette();

} // namespace play_colors
