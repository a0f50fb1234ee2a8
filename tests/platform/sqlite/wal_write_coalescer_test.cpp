#include <platform/sqlite/sqlite_database.h>
#include <platform/sqlite/wal_write_coalescer.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::SqliteDatabase;
using platform::WalWriteCoalescer;

namespace {

qint64 single(SqliteDatabase& db, const QString& sql)
{
    auto statement = db.prepare(sql);
    return statement && statement->step().code == 100 /* SQLITE_ROW */ ? statement->int64(0) : -1;
}

QString text(SqliteDatabase& db, const QString& sql)
{
    auto statement = db.prepare(sql);
    return statement && statement->step().code == 100 /* SQLITE_ROW */ ? statement->text(0) : QString();
}

} // namespace

// Whatever a writer through the coalescing file system commits is in the log as SQLite would have
// written it: another connection reads it, and a copy of the file and its log taken while the
// writer is still open (so that SQLite rebuilds the log's index from the log itself, checking
// every frame's checksum) holds every commit and nothing rolled back.
TEST(WalWriteCoalescer, EveryCommitReachesTheLogAsSqliteWroteIt)
{
    struct Case {
        const char* name;
        int commits;
        int rowsPerCommit;
        int payloadBytes;
        // The rows of each commit are written this many times over in its transaction.
        int rewrites;
    };
    const Case cases[] = {
        {"small commits", 50, 1, 100, 1},
        {"a commit larger than the file system writes at once", 2, 400, 1000, 1},
        {"pages written twice in one transaction", 10, 20, 300, 3},
        {"a transaction larger than the page cache", 1, 3000, 3000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"rows.db"_s);
        QString error;
        auto writer = SqliteDatabase::open(path, &error, SqliteDatabase::Access::ReadWrite,
                                           SqliteDatabase::kDefaultBusyTimeoutMs, WalWriteCoalescer::vfsName());
        ASSERT_TRUE(writer) << error.toStdString();
        // No checkpoint: everything stays in the log. A small cache makes a large transaction
        // write pages to the log before it commits.
        ASSERT_TRUE(writer->exec(u"PRAGMA wal_autocheckpoint = 0; PRAGMA cache_size = 50; "
                                 "CREATE TABLE rows (n INTEGER PRIMARY KEY, payload BLOB)"_s)
                        .ok());
        int committed = 0;
        for (int commit = 0; commit < c.commits; ++commit) {
            ASSERT_TRUE(writer->exec(u"BEGIN"_s).ok());
            for (int rewrite = 0; rewrite < c.rewrites; ++rewrite) {
                auto insert = writer->prepare(u"INSERT OR REPLACE INTO rows (n, payload) VALUES (?1, ?2)"_s);
                for (int row = 0; row < c.rowsPerCommit; ++row) {
                    insert->reset();
                    insert->bind(1, qint64(committed + row)).bind(2, QByteArray(c.payloadBytes, char('a' + rewrite)));
                    ASSERT_TRUE(insert->run().ok());
                }
            }
            ASSERT_TRUE(writer->exec(u"COMMIT"_s).ok());
            committed += c.rowsPerCommit;
            // Rolled back: in the log perhaps, never in a reader's view.
            ASSERT_TRUE(writer->exec(u"BEGIN; INSERT INTO rows (n, payload) VALUES (-1, x'00'); ROLLBACK"_s).ok());
        }
        const QString lastPayload = u"SELECT hex(substr(payload, 1, 1)) FROM rows ORDER BY n DESC LIMIT 1"_s;
        const QString expectedPayload = QString::number('a' + c.rewrites - 1, 16).toUpper();

        auto reader = SqliteDatabase::open(path, &error);
        ASSERT_TRUE(reader) << error.toStdString();
        EXPECT_EQ(single(*reader, u"SELECT count(*) FROM rows"_s), committed);
        EXPECT_EQ(text(*reader, lastPayload), expectedPayload);

        const QString copy = dir.filePath(u"copy.db"_s);
        ASSERT_TRUE(QFile::copy(path, copy));
        ASSERT_TRUE(QFile::copy(path + u"-wal"_s, copy + u"-wal"_s));
        auto recovered = SqliteDatabase::open(copy, &error);
        ASSERT_TRUE(recovered) << error.toStdString();
        EXPECT_EQ(single(*recovered, u"SELECT count(*) FROM rows"_s), committed);
        EXPECT_EQ(single(*recovered, u"SELECT count(*) FROM rows WHERE n < 0"_s), 0);
        EXPECT_EQ(text(*recovered, lastPayload), expectedPayload);
        EXPECT_EQ(text(*recovered, u"PRAGMA integrity_check"_s), u"ok"_s);
    }
}
