/*
 * Turns seconds and timestamps into short labels, keeping no state between calls. Both functions
 * reduce their input to whole units and then pick the largest fitting format; what is smaller than
 * the last unit shown is cut off, not rounded.
 */
#include "watch_time_text.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

QString formatWatchTime(double seconds)
{
    // Past about 285 million years the label stops growing instead of overflowing the integer.
    constexpr double kLargestWholeSeconds = 9.0e15;
    // Rounding comes before the split into units, so 59.6 becomes 60 and reads "1m 0s" rather than
    // "60s".
    const double rounded = std::round(seconds);
    // NaN compares false with 1.0 and infinity is above it, so the finiteness test has to stand
    // beside the range test.
    if (!std::isfinite(seconds) || rounded < 1.0) {
        return u"—"_s;
    }
    // The cap must be applied before the cast, because converting a double outside the range of
    // qint64 is undefined.
    const qint64 s = qint64(std::min(rounded, kLargestWholeSeconds));
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    const qint64 r = s % 60;
    if (h > 0) {
        return QString::number(h) + u"h "_s + QString::number(m) + u'm';
    }
    if (m < 1) {
        return QString::number(r) + u's';
    }
    return QString::number(m) + u"m "_s + QString::number(r) + u's';
}

QString formatLastWatched(const std::optional<platform::Timestamp>& watchedAt, platform::Timestamp now)
{
    if (!watchedAt) {
        return u"never"_s;
    }
    constexpr qint64 kMicrosPerMinute = qint64(60) * 1000 * 1000;
    const qint64 elapsed = now.microsSinceEpoch - watchedAt->microsSinceEpoch;
    // A `watchedAt` later than `now` makes this zero or negative, which the next test takes as
    // "just now".
    const qint64 minutes = elapsed / kMicrosPerMinute;
    if (minutes < 1) {
        return u"just now"_s;
    }
    if (minutes < 60) {
        return QString::number(minutes) + u"m ago"_s;
    }
    const qint64 hours = minutes / 60;
    if (hours >= 24) {
        return QString::number(hours / 24) + u"d ago"_s;
    }
    return QString::number(hours) + u"h ago"_s;
}
