#pragma once

#include <platform/documents/timestamp.h>

#include <QString>

#include <optional>

// The labels of the viewers sheets: watch time and how long ago a viewer last watched.

// Seconds rounded to whole ones (halves away from zero): "—" below 1 (and for a value that is not
// a finite number); from one hour "1h 5m"; from one minute "3m 7s"; below that "45s".
QString formatWatchTime(double seconds);

// "never" without a time; else by the time elapsed until `now`: "just now" under a minute (a time
// in the future included), "59m ago" under an hour, "2d ago" from one day on, else "23h ago".
QString formatLastWatched(const std::optional<platform::Timestamp>& watchedAt, platform::Timestamp now);
