/*
 * Converts between the stored microseconds, Qt date-times and ISO text, rounding down so that
 * moments before 1970 come out right too.
 */
#include "timestamp.h"

using namespace Qt::StringLiterals;

namespace platform {

namespace {

qint64 floorDiv(qint64 value, qint64 divisor)
{
    qint64 quotient = value / divisor;
    // C++ division truncates toward zero; stepping down makes -1 µs fall in millisecond -1, not 0.
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) {
        --quotient;
    }
    return quotient;
}

} // namespace

Timestamp Timestamp::fromDateTime(const QDateTime& dateTime)
{
    return Timestamp{dateTime.toMSecsSinceEpoch() * 1000};
}

qint64 Timestamp::toMSecsSinceEpoch() const
{
    return floorDiv(microsSinceEpoch, 1000);
}

QDateTime Timestamp::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(toMSecsSinceEpoch());
}

QString Timestamp::toString() const
{
    const qint64 msecs = toMSecsSinceEpoch();
    // Microseconds within the second: -1 gives 999999, printed after 23:59:59.
    const qint64 micros = microsSinceEpoch - msecs * 1000 + (msecs - floorDiv(msecs, 1000) * 1000) * 1000;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(floorDiv(msecs, 1000) * 1000, Qt::UTC);
    return utc.toString(u"yyyy-MM-ddTHH:mm:ss"_s) + u'.' + QString::number(micros).rightJustified(6, u'0') + u'Z';
}

} // namespace platform
