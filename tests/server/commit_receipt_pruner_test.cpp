// Commit receipts are kept for their lifetime and then deleted, on the embedded storage and on
// PostgreSQL, with commit times that follow an injected clock.

#include <platform/documents/document_database.h>
#include <platform/documents/document_write.h>
#include <platform/documents/document_storage.h>
#include <platform/documents/query_definition.h>
#include <platform/postgres/postgres_document_storage.h>
#include <server/commit_receipt_pruner.h>
#include <server/team_server_api.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/postgres_test_database.h>
#include <tests/support/test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::DocumentDatabase;
using server::CommitReceiptPruner;

namespace {

const DocumentDatabase::Access kReceiptWriter{platform::Caller::nobody(), true};
constexpr qint64 kReceiptDayMs = 24LL * 60 * 60 * 1000;

enum class Storage { Embedded, Postgres };

class CommitReceiptPrunerTest : public ::testing::TestWithParam<Storage> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        DocumentDatabase::Options options;
        // The pruner gets the same clock in pruner(), so one advance of m_clock moves commit times
        // and the pruner's present together.
        options.clock = &m_clock;
        if (GetParam() == Storage::Postgres) {
            const QString connection = testing_support::newTestDatabase();
            ASSERT_FALSE(connection.isEmpty());
            // Captured by value: `connection` ends with this block, before open() is called below.
            // The embedded case leaves openStorage unset.
            options.openStorage = [connection](QString* error) {
                return std::unique_ptr<platform::DocumentStorage>(
                    platform::PostgresDocumentStorage::open(connection, error));
            };
        }
        QString error;
        m_database = DocumentDatabase::open(m_folder.filePath(u"documents.sqlite"_s), &error, options);
        ASSERT_TRUE(m_database) << error.toStdString();
    }

    std::unique_ptr<CommitReceiptPruner> pruner(int perCommit = 500)
    {
        CommitReceiptPruner::Options options;
        options.database = m_database;
        options.clock = &m_clock;
        options.lifetime = std::chrono::milliseconds(7 * kReceiptDayMs);
        options.interval = std::chrono::milliseconds(0);
        options.perCommit = perCommit;
        return std::make_unique<CommitReceiptPruner>(std::move(options));
    }

    // Commits a note with the receipt of `clientId`; the commit time answered, in microseconds.
    qint64 commitOnce(const QString& clientId)
    {
        // One client id gives the same document, fields and receipt path on every call, so a
        // second call is a true resend of the first.
        QList<platform::DocumentWrite> writes{{platform::DocumentWrite::Kind::Set, u"users/coach/notes/"_s + clientId,
                                               {{u"by"_s, clientId}}, {}, std::nullopt}};
        const std::optional<platform::Timestamp> time = testing_support::runTask(
            m_database->commit(writes, kReceiptWriter, server::TeamServerApi::receiptPath(u"coach"_s, clientId)));
        return time ? time->microsSinceEpoch : -1;
    }

    int receiptsLeft()
    {
        platform::QueryDefinition all;
        all.collectionPath = QString::fromLatin1(CommitReceiptPruner::kCollection);
        return static_cast<int>(testing_support::runTask(m_database->runQuery(all, kReceiptWriter)).value_or(QList<platform::DocumentSnapshot>()).size());
    }

    // Declared before the database because members are destroyed in reverse order: the database
    // holds a pointer to the clock and was opened on a path in the folder.
    platform::FakeClock m_clock;
    QTemporaryDir m_folder;
    std::shared_ptr<DocumentDatabase> m_database;
};

} // namespace

TEST_P(CommitReceiptPrunerTest, AReceiptIsKeptForItsLifetimeAndThenGoesSoThatAResendLandsAgain)
{
    // The old receipt is written at day 0 and the young one at day 3, with a lifetime of 7 days.
    // The first prune runs when they are 7 days and 4 days old, less a minute each; the second,
    // two minutes later, finds only the old one past 7 days.
    const qint64 old = commitOnce(u"client-old"_s);
    m_clock.advanceMs(3 * kReceiptDayMs);
    const qint64 young = commitOnce(u"client-young"_s);
    auto prune = pruner();

    // Within the lifetime of both: nothing goes, and a resend answers the first time.
    m_clock.advanceMs(4 * kReceiptDayMs - 60'000);
    EXPECT_EQ(testing_support::runTask(prune->prune()), 0);
    EXPECT_EQ(commitOnce(u"client-old"_s), old);

    // Past the old one's lifetime: it goes, the young one stays.
    m_clock.advanceMs(2 * 60'000);
    EXPECT_EQ(testing_support::runTask(prune->prune()), 1);
    EXPECT_EQ(receiptsLeft(), 1);
    EXPECT_EQ(commitOnce(u"client-young"_s), young);
    // With its receipt gone the commit is carried out anew, at 7 days and 1 minute, so its time is
    // later than the young one's. The call after it gets this new time back, which shows that a
    // new receipt was written.
    const qint64 resent = commitOnce(u"client-old"_s);
    EXPECT_GT(resent, young);
    EXPECT_EQ(commitOnce(u"client-old"_s), resent);
}

TEST_P(CommitReceiptPrunerTest, ManyOldReceiptsGoInCommitsOfTheBoundedSize)
{
    // Each commit needs a client id of its own, as a repeated one would be a resend and add no
    // receipt.
    for (int i = 0; i < 5; ++i) {
        commitOnce(u"client-%1"_s.arg(i));
    }
    // Shows that the query does find receipts, so that the 0 at the end means they were deleted.
    ASSERT_EQ(receiptsLeft(), 5);
    m_clock.advanceMs(8 * kReceiptDayMs);
    // At 2 per commit, 5 receipts take at least three commits (2, 2, 1). A single prune() has to
    // go on until none is due and answer the sum, not the size of one batch.
    EXPECT_EQ(testing_support::runTask(pruner(2)->prune()), 5);
    EXPECT_EQ(receiptsLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(Storages, CommitReceiptPrunerTest, ::testing::Values(Storage::Embedded, Storage::Postgres),
                         [](const ::testing::TestParamInfo<Storage>& storage) {
                             // Ends the test names in the storage's name instead of an index;
                             // gtest accepts only letters, digits and underscores here.
                             return storage.param == Storage::Embedded ? "Embedded" : "Postgres";
                         });
