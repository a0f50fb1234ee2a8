/*
 * Builds date-times from Qt values, a clock or ISO text, and writes them back as text. The
 * factories end in fromDateTime, which settles the time zone form and the range of the extra
 * microseconds. A fraction of a second is therefore split on the way in: whole milliseconds go
 * into the QTime, and the remaining 0..999 microseconds are kept beside it.
 */
#include "local_date_time.h"

#include <platform/clock.h>

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// The grammar the playbook's dates have always been read with.
const QRegularExpression& isoPattern()
{
    // fromIsoText reads the groups by number: 1 to 3 are the date, 4 to 6 the time, 7 the
    // fraction, 8 the whole zone, 9 to 11 the offset's sign, hours and minutes. A capture added in
    // between shifts those after it.
    static const QRegularExpression pattern(
        uR"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d))"_s
        uR"((?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"_s
        uR"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"_s);
    return pattern;
}

// An optional group that took no part counts as 0, so "2024-03-05 14" reads as 14:00:00.
int capturedInt(const QRegularExpressionMatch& match, int group)
{
    const QStringView text = match.capturedView(group);
    return text.isEmpty() ? 0 : text.toInt();
}

// The first six digits of a fraction of a second as microseconds.
int fractionMicros(QStringView digits)
{
    int result = 0;
    // Short fractions are padded on the right and long ones cut: "12" gives 120000, "1234567"
    // gives 123456.
    for (int i = 0; i < 6; ++i) {
        result *= 10;
        if (i < digits.size()) {
            result += digits[i].unicode() - u'0';
        }
    }
    return result;
}

// Fills from the right with leading zeros. `value` must not be negative, `width` must fit the
// buffer, and digits beyond `width` are dropped.
void appendDigits(QString& out, int value, int width)
{
    char buffer[16];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(QLatin1StringView(buffer, width));
}

} // namespace

LocalDateTime LocalDateTime::fromDateTime(const QDateTime& dateTime, int microsBelowMilli)
{
    LocalDateTime result;
    if (!dateTime.isValid()) {
        return result;
    }
    // Other zones are converted to the same instant in local time, because toIsoText can only
    // write "Z" or no zone at all.
    switch (dateTime.timeSpec()) {
    case Qt::UTC:
    case Qt::LocalTime:
        result.m_dateTime = dateTime;
        break;
    default:
        result.m_dateTime = dateTime.toLocalTime();
        break;
    }
    result.m_microsBelowMilli = std::clamp(microsBelowMilli, 0, 999);
    return result;
}

// The milliseconds of `time` are ignored, since `microsecond` covers the whole fraction: 120045
// becomes 120 ms and 45 µs.
LocalDateTime LocalDateTime::fromLocal(QDate date, QTime time, int microsecond)
{
    const int micro = std::clamp(microsecond, 0, 999999);
    const QTime withMillis(time.hour(), time.minute(), time.second(), micro / 1000);
    return fromDateTime(QDateTime(date, withMillis, Qt::LocalTime), micro % 1000);
}

LocalDateTime LocalDateTime::now(const platform::Clock& clock)
{
    return fromDateTime(clock.now().toLocalTime());
}

std::optional<LocalDateTime> LocalDateTime::fromIsoText(QStringView text)
{
    const QRegularExpressionMatch match = isoPattern().match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QDate date(match.capturedView(1).toInt(), capturedInt(match, 2), capturedInt(match, 3));
    const int micro = fractionMicros(match.capturedView(7));
    const QTime time(capturedInt(match, 4), capturedInt(match, 5), capturedInt(match, 6), micro / 1000);
    // The pattern checks only digits, so a date such as "2024-02-30" or an hour of 25 is turned
    // away here.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const bool hasZone = match.capturedLength(8) > 0;
    QDateTime dateTime;
    if (!hasZone) {
        dateTime = QDateTime(date, time, Qt::LocalTime);
        if (!dateTime.isValid() || dateTime.time() != time || dateTime.date() != date) {
            // A wall-clock time that the daylight-saving change skips here (written on a device in
            // another zone): it is read with the offset in force before the change, so it lands
            // as far past the change as it lies past its start, as other readers of these dates do.
            const QDateTime asUtc(date, time, Qt::UTC);
            // A day earlier is before the change, so it has the old offset. Where clocks go from
            // 02:00 at UTC+1 to 03:00 at UTC+2, 02:30 becomes 01:30 UTC, which is 03:30 local.
            const int offsetBefore = asUtc.addDays(-1).toLocalTime().offsetFromUtc();
            dateTime = asUtc.addSecs(-offsetBefore).toLocalTime();
            if (!dateTime.isValid()) {
                return std::nullopt;
            }
        }
    } else {
        dateTime = QDateTime(date, time, Qt::UTC);
        if (match.capturedLength(9) > 0) {
            const int hours = capturedInt(match, 10);
            const int minutes = capturedInt(match, 11);
            if (minutes > 59) {
                return std::nullopt;
            }
            const int offsetSeconds = (hours * 60 + minutes) * 60;
            // The digits were taken as UTC, so the offset is undone with the opposite sign:
            // 14:00+02:00 becomes 12:00 UTC.
            dateTime = dateTime.addSecs(match.capturedView(9) == u"-" ? offsetSeconds : -offsetSeconds);
        }
    }
    return fromDateTime(dateTime, micro % 1000);
}

QString LocalDateTime::toIsoText() const
{
    if (isNull()) {
        return QString();
    }
    const QDate date = m_dateTime.date();
    const QTime time = m_dateTime.time();
    QString out;
    // Room for the longest form with a four-digit year: 26 characters with six fraction digits,
    // plus "Z".
    out.reserve(27);
    const int year = date.year();
    // Years outside four digits get a sign and six digits, a form isoPattern also accepts: 12024
    // is written "+012024".
    if (year >= 0 && year <= 9999) {
        appendDigits(out, year, 4);
    } else {
        out.append(year < 0 ? u'-' : u'+');
        appendDigits(out, std::abs(year), 6);
    }
    out.append(u'-');
    appendDigits(out, date.month(), 2);
    out.append(u'-');
    appendDigits(out, date.day(), 2);
    out.append(u'T');
    appendDigits(out, time.hour(), 2);
    out.append(u':');
    appendDigits(out, time.minute(), 2);
    out.append(u':');
    appendDigits(out, time.second(), 2);
    out.append(u'.');
    appendDigits(out, time.msec(), 3);
    if (m_microsBelowMilli != 0) {
        appendDigits(out, m_microsBelowMilli, 3);
    }
    // A local time carries no zone, so it reads back as the same wall-clock time wherever it is
    // read.
    if (isUtc()) {
        out.append(u'Z');
    }
    return out;
}
