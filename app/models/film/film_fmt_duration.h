#pragma once

#include <QString>

#include <chrono>

// A film player's position or length: "mm:ss" below one hour (00:00, 04:07, 59:59), "h:mm:ss"
// from one hour on (1:00:00, 12:03:09). Parts of a second are cut off, never rounded up.
QString filmFmtDuration(std::chrono::microseconds duration);
