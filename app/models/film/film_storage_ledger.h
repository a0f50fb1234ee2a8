#pragma once

#include <app/models/film/document_read_result.h>

#include <QString>
#include <QVariantMap>

// A team's storage use (document filmTeams/{teamId}, written by the server), in seconds of film.
// A missing document reads as nothing used of the default cap of 20 hours.
struct FilmStorageLedger {
    static constexpr double kDefaultCapSeconds = 72000.0;

    double storageUsedSeconds = 0.0;
    double storageCapSeconds = kDefaultCapSeconds;

    // used / cap within 0..1; 0 when the cap is not above 0.
    double fraction() const;
    bool isFull() const;
    // Not full, and at least 80 % used.
    bool isWarning() const;
    // Hours used with one decimal and "h": "0.0h", "12.5h".
    QString usedHoursLabel() const;
    // Hours of the cap, without a decimal when whole: "20h", "7.5h".
    QString capHoursLabel() const;
    // "1.0h of 7.5h used".
    QString summaryLabel() const;

    static DocumentReadResult<FilmStorageLedger> fromDoc(const QString& id, const QVariantMap& data);
};
