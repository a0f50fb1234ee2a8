/*
 * Runs the PostgreSQL storage index against a newly made test database in each test. One test lets
 * two index instances write the same path from two threads, then reconciles the blobs each was
 * told it had replaced with the one blob left at the end. The other opens the index twice, raises
 * the stored format version over a plain connection, and expects the next opening to fail with a
 * message naming that version.
 */
#include <platform/backend_error.h>
#include <platform/postgres/postgres_connection.h>
#include <platform/postgres/postgres_storage_index.h>

#include <tests/support/postgres_test_database.h>

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;
using platform::PostgresStorageIndex;
using platform::StorageIndex;

namespace {

const QString kPath = u"team_profiles/Uid000000000000000000000001A/avatar.png"_s;

// The token is built from the blob name, so the token left in the index tells which write it came
// from: blob-0-0 gives token-blob-0-0.
StorageIndex::Entry entryFor(const QString& blobName)
{
    return StorageIndex::Entry{kPath, blobName, u"image/png"_s, 10, u"md5"_s, u"token-"_s + blobName, 1000};
}

} // namespace

// Two instances writing one path at once: each learns exactly the blob the write before it left,
// so that every blob but the last is reported replaced once (removed once), and none is lost.
TEST(PostgresStorageIndexTest, WritersOfOnePathEachLearnTheBlobTheyReplaced)
{
    const QString connection = testing_support::newTestDatabase();
    ASSERT_FALSE(connection.isEmpty());
    constexpr int kWritesEach = 150;
    QString error;
    std::unique_ptr<PostgresStorageIndex> indexes[2];
    for (auto& index : indexes) {
        index = PostgresStorageIndex::open(connection, &error);
        ASSERT_TRUE(index) << error.toStdString();
    }
    // Each thread writes only its own slot, and the slots are read after both threads have ended,
    // so no lock is needed.
    QStringList replaced[2];
    QString failures[2];
    {
        // A jthread joins when destroyed, so the end of this block waits for both writers before
        // anything below reads their results.
        std::jthread writers[2];
        for (int w = 0; w < 2; ++w) {
            // The loop changes w while the threads run, so each thread takes its own copy.
            writers[w] = std::jthread([&, w] {
                // An exception leaving a thread's function would end the whole process, so its
                // text is kept for the main thread to report.
                try {
                    for (int i = 0; i < kWritesEach; ++i) {
                        const StorageIndex::Switched switched =
                            indexes[w]->switchTo(entryFor(u"blob-%1-%2"_s.arg(w).arg(i)));
                        // The very first write finds nothing to replace, so 300 writes yield 299
                        // names.
                        if (!switched.replacedBlob.isEmpty()) {
                            replaced[w].append(switched.replacedBlob);
                        }
                    }
                } catch (const platform::BackendError& e) {
                    failures[w] = QString::fromUtf8(e.what());
                }
            });
        }
    }
    ASSERT_TRUE(failures[0].isEmpty() && failures[1].isEmpty()) << failures[0].toStdString() << failures[1].toStdString();
    const auto last = indexes[0]->find(kPath);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->object.generation, 2 * kWritesEach);
    // The first writer's token stays the path's token.
    EXPECT_TRUE(last->token == u"token-blob-0-0"_s || last->token == u"token-blob-1-0"_s) << last->token.toStdString();
    QStringList every = replaced[0] + replaced[1];
    every.append(last->blobName);
    EXPECT_EQ(every.size(), 2 * kWritesEach);
    // The size alone would miss one lost blob made up for by another reported twice; 300 distinct
    // names rule that out.
    EXPECT_EQ(QSet<QString>(every.begin(), every.end()).size(), 2 * kWritesEach);
}

TEST(PostgresStorageIndexTest, TablesOfANewerVersionAreRefused)
{
    const QString connection = testing_support::newTestDatabase();
    ASSERT_FALSE(connection.isEmpty());
    QString error;
    ASSERT_TRUE(PostgresStorageIndex::open(connection, &error)) << error.toStdString();
    // A second opening finds the tables made and changes nothing.
    ASSERT_TRUE(PostgresStorageIndex::open(connection, &error)) << error.toStdString();
    auto admin = platform::PostgresConnection::open(connection.toUtf8(), &error);
    ASSERT_TRUE(admin);
    ASSERT_TRUE(admin->exec("UPDATE gridwright_storage_schema SET version = 99").ok());
    EXPECT_FALSE(PostgresStorageIndex::open(connection, &error));
    EXPECT_EQ(error, u"The file storage tables were written by a newer version (format 99)"_s);
}
