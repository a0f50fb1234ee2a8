/*
 * Checks the storage ledger: its defaults when read from an empty document, and the fraction,
 * flags and label derived from used and cap seconds.
 */
#include <app/models/film/film_storage_ledger.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FilmStorageLedger, AMissingDocumentIsNothingUsedOfTwentyHours)
{
    const FilmStorageLedger ledger = FilmStorageLedger::fromDoc(u"t1"_s, {}).value();
    EXPECT_EQ(ledger.storageUsedSeconds, 0.0);
    // The default cap of 72000 seconds is 72000 / 3600 = 20 hours.
    EXPECT_EQ(ledger.storageCapSeconds, 72000.0);
    EXPECT_EQ(ledger.summaryLabel(), u"0.0h of 20h used"_s);
    EXPECT_FALSE(FilmStorageLedger::fromDoc(u"t1"_s, {{u"storageUsedSeconds"_s, u"1h"_s}}).ok());
}

TEST(FilmStorageLedger, FractionWarningFullAndLabels)
{
    const struct {
        double used;
        double cap;
        double fraction;
        bool full;
        bool warning;
        const char* summary;
    } cases[] = {
        {57600, 72000, 0.8, false, true, "16.0h of 20h used"},
        {72000, 72000, 1.0, true, false, "20.0h of 20h used"},
        {90000, 72000, 1.0, true, false, "25.0h of 20h used"},
        {100, 0, 0.0, false, false, "0.0h of 0h used"},
        {3600, 27000, 3600.0 / 27000.0, false, false, "1.0h of 7.5h used"},
        {45000, 72000, 0.625, false, false, "12.5h of 20h used"},
    };
    // 90000 of 72000 would be 1.25, but the fraction stops at 1.0, and a cap of 0 gives 0 instead
    // of a division. The warning holds at exactly 0.8 and is off once full. The cap shows a
    // decimal only when it needs one: 27000 / 3600 = 7.5.
    for (const auto& c : cases) {
        const FilmStorageLedger ledger{c.used, c.cap};
        EXPECT_DOUBLE_EQ(ledger.fraction(), c.fraction) << c.summary;
        EXPECT_EQ(ledger.isFull(), c.full) << c.summary;
        EXPECT_EQ(ledger.isWarning(), c.warning) << c.summary;
        EXPECT_EQ(ledger.summaryLabel(), QString::fromUtf8(c.summary));
    }
}
