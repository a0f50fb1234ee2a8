#include <platform/sqlite/sqlite_database.h>
#include <platform/sqlite/wal_checkpointer.h>

#include <QByteArray>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using platform::SqliteDatabase;
using platform::WalCheckpointer;

namespace {

constexpr int kSqliteDefaultInterval = 1000;
constexpr qint64 kPageBytes = 4096;

SqliteDatabase openFile(const QString& path)
{
    QString error;
    auto db = SqliteDatabase::open(path, &error);
    EXPECT_TRUE(db.has_value()) << error.toStdString();
    return std::move(*db);
}

// Commits one row of about a page, in a transaction of its own.
void commitRow(SqliteDatabase& db, int n)
{
    auto insert = db.prepare(u"INSERT INTO rows (n, payload) VALUES (?1, ?2)"_s);
    ASSERT_TRUE(insert.has_value());
    insert->bind(1, qint64(n)).bind(2, QByteArray(3500, char('a' + n % 26)));
    ASSERT_TRUE(insert->run().ok());
}

qint64 rowsSeenBy(SqliteDatabase& db)
{
    auto count = db.prepare(u"SELECT count(*) FROM rows"_s);
    return count && count->step().code == 100 /* SQLITE_ROW */ ? count->int64(0) : -1;
}

qint64 pragmaValue(SqliteDatabase& db, const QString& pragma)
{
    auto statement = db.prepare(u"PRAGMA "_s + pragma);
    return statement && statement->step().code == 100 /* SQLITE_ROW */ ? statement->int64(0) : -1;
}

} // namespace

TEST(WalCheckpointer, CopiesTheLogIntoTheFileOnceItHoldsTheConnectionsIntervalWhileTheWriterGoesOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"rows.db"_s);
    SqliteDatabase db = openFile(path);
    ASSERT_TRUE(db.exec(u"CREATE TABLE rows (n INTEGER PRIMARY KEY, payload BLOB)"_s).ok());
    auto checkpointer = WalCheckpointer::attach(db, path);
    ASSERT_TRUE(checkpointer);
    EXPECT_EQ(checkpointer->interval(), kSqliteDefaultInterval);

    // Each commit adds a page of the table and its parent to the log: well below the interval
    // nothing is copied and the file keeps its first pages.
    int committed = 0;
    for (; committed < kSqliteDefaultInterval / 4; ++committed) {
        commitRow(db, committed);
    }
    checkpointer->waitUntilIdle();
    EXPECT_EQ(checkpointer->checkpointsStarted(), 0);
    EXPECT_LT(QFileInfo(path).size(), 16 * kPageBytes);

    for (; committed < kSqliteDefaultInterval; ++committed) {
        commitRow(db, committed);
    }
    checkpointer->waitUntilIdle();
    EXPECT_GE(checkpointer->checkpointsStarted(), 1);
    // The rows reached the file itself, and every row is there for a new reader.
    EXPECT_GT(QFileInfo(path).size(), qint64(kSqliteDefaultInterval / 4) * kPageBytes);
    SqliteDatabase reader = openFile(path);
    EXPECT_EQ(rowsSeenBy(reader), committed);
    EXPECT_EQ(rowsSeenBy(db), committed);
}

TEST(WalCheckpointer, GivesTheConnectionSqlitesOwnCheckpointsBackWhenItGoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"rows.db"_s);
    SqliteDatabase db = openFile(path);
    ASSERT_TRUE(db.exec(u"CREATE TABLE rows (n INTEGER PRIMARY KEY, payload BLOB)"_s).ok());
    WalCheckpointer::attach(db, path).reset();
    EXPECT_EQ(pragmaValue(db, u"wal_autocheckpoint"_s), kSqliteDefaultInterval);
    for (int n = 0; n < kSqliteDefaultInterval; ++n) {
        commitRow(db, n);
    }
    // The commit that filled the log copied it back itself.
    EXPECT_GT(QFileInfo(path).size(), qint64(kSqliteDefaultInterval / 4) * kPageBytes);
}

TEST(WalCheckpointer, HasNothingToDoForADatabaseWithoutALog)
{
    QString error;
    auto memory = SqliteDatabase::open(u":memory:"_s, &error);
    ASSERT_TRUE(memory.has_value());
    EXPECT_FALSE(WalCheckpointer::attach(*memory, u":memory:"_s));
}

TEST(WalCheckpointer, KeepsTheLogBoundedWhileTheWriterCommitsWithoutPause)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"rows.db"_s);
    SqliteDatabase db = openFile(path);
    ASSERT_TRUE(db.exec(u"CREATE TABLE rows (n INTEGER PRIMARY KEY, payload BLOB)"_s).ok());
    auto checkpointer = WalCheckpointer::attach(db, path);
    ASSERT_TRUE(checkpointer);

    // Twelve times the interval in commits of two pages or more each (a new page of the table and
    // its parent): checkpoints beside the writer never find the whole log copied, so without the
    // writer finishing one the log would hold them all, 24 intervals and more.
    const int rows = 12 * kSqliteDefaultInterval;
    qint64 largestLog = 0;
    for (int n = 0; n < rows; ++n) {
        commitRow(db, n);
        if (n % 100 == 0) {
            largestLog = std::max(largestLog, QFileInfo(path + u"-wal"_s).size());
        }
    }
    checkpointer->waitUntilIdle();
    largestLog = std::max(largestLog, QFileInfo(path + u"-wal"_s).size());
    // The log starts over again and again, whether the checkpointer's thread copied all of it
    // between two commits (a busy machine may let it) or the writer finished the copy itself once
    // the log held two intervals, waiting for a checkpoint under way first, however long that
    // takes. So the log never holds more than two intervals and the frames of the commit that
    // reached them (a frame is a page and its 24-byte header, after the log's 32-byte header),
    // while the commits made wrote twelve intervals and more.
    EXPECT_GE(checkpointer->logRestarts(), 3);
    constexpr qint64 kPagesOfACommit = 16;
    EXPECT_LE(largestLog, 32 + (2 * kSqliteDefaultInterval + kPagesOfACommit) * (kPageBytes + 24));
    SqliteDatabase reader = openFile(path);
    EXPECT_EQ(rowsSeenBy(reader), rows);
    EXPECT_EQ(rowsSeenBy(db), rows);
}

TEST(WalCheckpointer, AReaderOfAnOlderStateDoesNotMakeEveryCommitCopyTheLog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"rows.db"_s);
    SqliteDatabase db = openFile(path);
    ASSERT_TRUE(db.exec(u"CREATE TABLE rows (n INTEGER PRIMARY KEY, payload BLOB)"_s).ok());
    auto checkpointer = WalCheckpointer::attach(db, path);
    ASSERT_TRUE(checkpointer);
    commitRow(db, 0);

    // The reader keeps the state of the first row until the writer is done: no checkpoint can copy
    // the pages committed after it, so the log grows whatever is tried.
    SqliteDatabase reader = openFile(path);
    ASSERT_TRUE(reader.exec(u"BEGIN"_s).ok());
    EXPECT_EQ(rowsSeenBy(reader), 1);
    const int rows = 5 * kSqliteDefaultInterval;
    for (int n = 1; n < rows; ++n) {
        commitRow(db, n);
    }
    checkpointer->waitUntilIdle();
    // At most once per interval the log grew by (a frame is a page and its 24-byte header), not
    // once per commit.
    const qint64 logPages = QFileInfo(path + u"-wal"_s).size() / (kPageBytes + 24);
    EXPECT_GE(checkpointer->catchUps(), 1);
    EXPECT_LE(checkpointer->catchUps(), logPages / kSqliteDefaultInterval);
    EXPECT_EQ(rowsSeenBy(reader), 1);
    ASSERT_TRUE(reader.exec(u"COMMIT"_s).ok());
    EXPECT_EQ(rowsSeenBy(reader), rows);
}
