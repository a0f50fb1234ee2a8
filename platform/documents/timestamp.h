#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <compare>

namespace platform {

// A point in time as the document database stores it: microseconds since the epoch (UTC).
// Stored in a QVariant with QVariant::fromValue; it never comes back as a QDateTime.
struct Timestamp {
    qint64 microsSinceEpoch = 0;

    static Timestamp fromMicros(qint64 micros) { return Timestamp{micros}; }
    static Timestamp fromMSecs(qint64 msecs) { return Timestamp{msecs * 1000}; }
    static Timestamp fromDateTime(const QDateTime& dateTime);

    // The moment in local time (millisecond precision, rounded down).
    QDateTime toDateTime() const;
    qint64 toMSecsSinceEpoch() const;
    // ISO-8601 in UTC with six fractional digits, e.g. "2026-01-15T12:00:00.000001Z".
    QString toString() const;

    friend bool operator==(const Timestamp&, const Timestamp&) = default;
    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Timestamp)
