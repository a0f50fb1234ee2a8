/*
 * Formats a player's time by whole-number division, which cuts off parts of a second, and pads the
 * parts to two digits. Hours appear only when there are any, and are not padded.
 */
#include "film_fmt_duration.h"

using namespace Qt::StringLiterals;

namespace {

QString twoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, u'0');
}

} // namespace

QString filmFmtDuration(std::chrono::microseconds duration)
{
    const qint64 total = duration.count();
    const qint64 hours = total / 3'600'000'000LL;
    const qint64 totalMinutes = total / 60'000'000LL;
    const qint64 totalSeconds = total / 1'000'000LL;
    // The totals span the whole duration, so the larger units are taken off: 3723 seconds give 1
    // hour, 62 - 60 = 2 minutes and 3723 - 3720 = 3 seconds, "1:02:03".
    const qint64 minutes = totalMinutes - hours * 60;
    const qint64 seconds = totalSeconds - totalMinutes * 60;
    if (hours > 0) {
        return QString::number(hours) + u':' + twoDigits(minutes) + u':' + twoDigits(seconds);
    }
    return twoDigits(minutes) + u':' + twoDigits(seconds);
}
