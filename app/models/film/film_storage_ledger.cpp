/*
 * Reads a team's film usage and cap in seconds and derives the fill level, the full and warning
 * states and the hour labels from those two numbers.
 */
#include "film_storage_ledger.h"

#include <app/models/film/document_reader.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

double FilmStorageLedger::fraction() const
{
    // Guards the division; with a cap of 0 the ledger is neither full nor in warning, whatever is
    // used.
    if (storageCapSeconds <= 0.0) {
        return 0.0;
    }
    return std::clamp(storageUsedSeconds / storageCapSeconds, 0.0, 1.0);
}

bool FilmStorageLedger::isFull() const
{
    return storageCapSeconds > 0.0 && storageUsedSeconds >= storageCapSeconds;
}

bool FilmStorageLedger::isWarning() const
{
    // Full and warning exclude each other. With the default cap of 72000 s, the warning starts at
    // 57600 s and ends at 72000 s, where full begins.
    return !isFull() && fraction() >= 0.8;
}

QString FilmStorageLedger::usedHoursLabel() const
{
    return QString::number(storageUsedSeconds / 3600.0, 'f', 1) + u'h';
}

QString FilmStorageLedger::capHoursLabel() const
{
    const double hours = storageCapSeconds / 3600.0;
    // A cap of 72000 s is 20 whole hours and gives "20h"; 27000 s is 7.5 hours and gives "7.5h".
    const bool whole = hours == std::trunc(hours);
    return QString::number(hours, 'f', whole ? 0 : 1) + u'h';
}

QString FilmStorageLedger::summaryLabel() const
{
    return usedHoursLabel() + u" of "_s + capHoursLabel() + u" used"_s;
}

DocumentReadResult<FilmStorageLedger> FilmStorageLedger::fromDoc(const QString& id, const QVariantMap& data)
{
    DocumentReader reader(data, id);
    FilmStorageLedger ledger;
    ledger.storageUsedSeconds = reader.real("storageUsedSeconds"_L1, 0.0);
    ledger.storageCapSeconds = reader.real("storageCapSeconds"_L1, kDefaultCapSeconds);
    return reader.finish(ledger);
}
