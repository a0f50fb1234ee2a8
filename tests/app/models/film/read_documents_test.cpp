/*
 * Checks that document snapshots become typed values: readDocuments gives either all values in the
 * order of the snapshots or one error, and readDocument reads a single one.
 */
#include <app/models/film/film_cut.h>
#include <app/models/film/film_storage_ledger.h>
#include <app/models/film/read_documents.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ReadDocuments, EveryDocumentInOrderOrTheFirstFailureByPath)
{
    const platform::DocumentSnapshot first(u"filmCuts/c1"_s, true, {{u"startSec"_s, 1.5}});
    const platform::DocumentSnapshot second(u"filmCuts/c2"_s, true, {{u"startSec"_s, 4.0}});
    const platform::DocumentSnapshot mistyped(u"filmCuts/c3"_s, true, {{u"startSec"_s, u"12"_s}});

    const DocumentReadResult<QList<FilmCut>> cuts = readDocuments<FilmCut>({second, first});
    ASSERT_TRUE(cuts.ok());
    ASSERT_EQ(cuts.value().size(), 2);
    // The id is the last part of the path, and c2 stays first because it was passed first.
    EXPECT_EQ(cuts.value().at(0).id, u"c2"_s);
    EXPECT_EQ(cuts.value().at(1).startSec, 1.5);

    // One bad document between two good ones fails the whole list.
    const DocumentReadResult<QList<FilmCut>> failed = readDocuments<FilmCut>({first, mistyped, second});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), uR"(document "filmCuts/c3": "startSec" holds text, not a number)"_s);
}

TEST(ReadDocuments, AMissingDocumentReadsWithItsDefaults)
{
    // false marks a document that does not exist. That is no error: the ledger gets its default
    // cap, 72000 seconds or 20 hours.
    const DocumentReadResult<FilmStorageLedger> ledger =
        readDocument<FilmStorageLedger>(platform::DocumentSnapshot(u"filmTeams/t1"_s, false));
    ASSERT_TRUE(ledger.ok());
    EXPECT_EQ(ledger.value().storageCapSeconds, 72000.0);
}
