/*
 * Writes a length with at most its two largest units, leaving out a second unit that is zero.
 */
#include "film_length_text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QString filmLengthText(std::chrono::seconds length)
{
    const qint64 total = std::max<qint64>(0, length.count());
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const qint64 seconds = total % 60;
    if (hours > 0) {
        // Seconds are dropped from one hour on, so 3659 seconds read "1 h", while 3599 read "59
        // min 59 s".
        return QString::number(hours) + u" h"_s + (minutes > 0 ? u" "_s + QString::number(minutes) + u" min"_s : QString());
    }
    if (minutes > 0) {
        return QString::number(minutes) + u" min"_s + (seconds > 0 ? u" "_s + QString::number(seconds) + u" s"_s : QString());
    }
    return QString::number(seconds) + u" s"_s;
}
