#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace platform {
class Clock;
}

// A point in time with microseconds, as the playbook stores it: normally a local date-time, or a
// UTC one when it was read from text with a zone designator. QDateTime carries milliseconds only,
// so the microseconds below the millisecond are kept beside it; text read with six fraction digits
// is written back exactly.
//
// Text form (ISO-8601 as the playbook writes it): "2024-03-05T14:07:09.120" and, when the time has
// microseconds below the millisecond, "2024-03-05T14:07:09.120045"; a UTC time ends in "Z".
class LocalDateTime {
public:
    // A null time (no value); only for default construction of records.
    LocalDateTime() = default;

    // `dateTime` in local time or UTC (any other zone is taken as its local time), plus 0..999
    // microseconds below its millisecond.
    static LocalDateTime fromDateTime(const QDateTime& dateTime, int microsBelowMilli = 0);
    // The local time `date` `time` with `microsecond` (0..999999) within the second.
    static LocalDateTime fromLocal(QDate date, QTime time, int microsecond = 0);
    static LocalDateTime now(const platform::Clock& clock);

    // Parses ISO-8601 date-time text: a date (extended or basic form), optionally a time with
    // minutes, seconds and a fraction (digits past the sixth are dropped), and optionally "Z" or an
    // offset, which give a UTC time. Nothing for text that is not such a date-time or names a time
    // that does not exist.
    static std::optional<LocalDateTime> fromIsoText(QStringView text);

    QString toIsoText() const;

    bool isNull() const { return !m_dateTime.isValid(); }
    bool isUtc() const { return m_dateTime.timeSpec() == Qt::UTC; }
    // The time to the millisecond.
    const QDateTime& toDateTime() const { return m_dateTime; }
    // The microsecond within the second (0..999999).
    int microsecond() const { return m_dateTime.time().msec() * 1000 + m_microsBelowMilli; }
    qint64 toMicrosSinceEpoch() const { return m_dateTime.toMSecsSinceEpoch() * 1000 + m_microsBelowMilli; }

    // Times compare by their instant at microsecond precision. Two local (or two UTC) times on the
    // same side of a daylight-saving change are the same instant when they read the same, which is
    // told without the time-zone lookup an instant costs: lists of thousands of records are
    // compared on the GUI thread.
    friend bool operator==(const LocalDateTime& a, const LocalDateTime& b)
    {
        if (a.m_microsBelowMilli != b.m_microsBelowMilli) {
            return false;
        }
        const QDateTime& x = a.m_dateTime;
        const QDateTime& y = b.m_dateTime;
        if (!x.isValid() || !y.isValid()) {
            return x.isValid() == y.isValid();
        }
        const Qt::TimeSpec spec = x.timeSpec();
        if (spec != y.timeSpec() || (spec != Qt::LocalTime && spec != Qt::UTC)) {
            return x == y;
        }
        return x.date() == y.date() && x.time() == y.time()
               && (spec == Qt::UTC || x.isDaylightTime() == y.isDaylightTime());
    }
    friend std::strong_ordering operator<=>(const LocalDateTime& a, const LocalDateTime& b)
    {
        return a.toMicrosSinceEpoch() <=> b.toMicrosSinceEpoch();
    }

private:
    QDateTime m_dateTime;
    int m_microsBelowMilli = 0;
};
