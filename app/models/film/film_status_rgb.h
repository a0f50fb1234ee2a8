#pragma once

#include <QRgb>

// The film screens' three state colours: failed or full in red, waiting or running low in amber,
// ready, done or fine in green.
namespace film_status_rgb {

constexpr QRgb kRed = 0xFFFF3B30;
constexpr QRgb kAmber = 0xFFFFCC00;
constexpr QRgb kGreen = 0xFF34C759;

} // namespace film_status_rgb
