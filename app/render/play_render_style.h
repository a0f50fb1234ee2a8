#pragma once

#include <QColor>
#include <QFont>
#include <QRgb>

class QPaintDevice;

// Colours shared by every painter of play elements (canvas, thumbnails, exports).
//
// Plays store the stock colours of the colour picker; painters draw four of them in deeper play
// colours. The stored play keeps the stock values: the remap happens only at paint time, and never
// for text-label colours.

// The selection looks of the element views and the route highlight.
inline constexpr QRgb kSelectionYellow = 0xFFFFEB3B;
inline constexpr QRgb kMultiSelectionGreen = 0xFF4CAF50;
// The grey of a player's leverage shade.
inline constexpr QRgb kShadeGrey = 0xFF555555;

// The play colour of a stock colour (compared as whole 32-bit ARGB values), else the colour itself:
// 0xFF2196F3 -> 0xFF1078D2, 0xFFF44336 -> 0xFFD11016, 0xFF4CAF50 -> 0xFF10D162,
// 0xFF9C27B0 -> 0xFF9910D2.
QColor remapPlayColor(const QColor& color);

// `color` with its alpha replaced by `opacity` (0..1), as round(opacity * 255).
QColor colorAtOpacity(QRgb color, double opacity);
QColor colorAtOpacity(const QColor& color, double opacity);

// The application's text face (AppFonts) at a size given in pixels of `device` (fractional sizes kept), for
// the text of plays: labels, yard numbers. With no device the font suits QFontMetricsF without a
// device (the primary screen's resolution).
QFont playFont(double pixelSize, QFont::Weight weight, const QPaintDevice* device);

// WCAG 2.0 relative luminance of a colour (alpha ignored), 0 for black to 1 for white.
double relativeLuminance(const QColor& color);
