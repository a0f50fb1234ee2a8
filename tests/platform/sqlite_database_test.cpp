/*
 * Checks the SQLite wrapper on files in a temporary directory, calling it directly on the test's
 * thread. The tests cover a transaction that is abandoned, a file that is not a database, and text
 * that must come back unchanged. Statements are prepared once, then bound, run or stepped, and
 * reset before they are run again.
 */
#include <platform/sqlite/sqlite_database.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::SqliteDatabase;
using platform::SqliteTransaction;

TEST(SqliteDatabase, UncommittedTransactionLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"t.db"_s);
    QString error;
    auto db = SqliteDatabase::open(path, &error);
    ASSERT_TRUE(db) << error.toStdString();
    ASSERT_TRUE(db->exec(u"CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT);"_s).ok());
    {
        // Nothing commits it, so leaving the block must roll the insert back. The statement is
        // declared later and is therefore destroyed first.
        SqliteTransaction transaction(*db);
        ASSERT_TRUE(transaction.isActive());
        auto insert = db->prepare(u"INSERT INTO kv VALUES (?1, ?2)"_s);
        ASSERT_TRUE(insert);
        // A value that would break spliced SQL is just data when bound.
        ASSERT_TRUE(insert->bind(1, u"x'); DROP TABLE kv; --"_s).bind(2, u"v"_s).run().ok());
    }
    auto count = db->prepare(u"SELECT count(*) FROM kv"_s);
    ASSERT_TRUE(count && count->step().code == 100 /* SQLITE_ROW */);
    EXPECT_EQ(count->int64(0), 0);
    // Masked with the read bits of group and others, the permissions must come out empty.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

TEST(SqliteDatabase, RefusesAFileThatIsNotADatabase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"junk.db"_s);
    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    // Closing flushes the bytes, so that open() meets a full file and not an empty one, which
    // SQLite would accept as a new database.
    junk.close();
    QString error;
    EXPECT_FALSE(SqliteDatabase::open(path, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(SqliteDatabase, TextColumnsReadBackCodeUnitForCodeUnit)
{
    QTemporaryDir dir;
    QString error;
    auto db = SqliteDatabase::open(dir.filePath(u"texts.db"_s), &error);
    ASSERT_TRUE(db) << error.toStdString();
    ASSERT_TRUE(db->exec(u"CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT);"_s).ok());
    // A leading U+FEFF is text, not a byte-order mark: "\uFEFFx" and "x" are two keys.
    const QStringList texts{u"\uFEFFx"_s, u"x"_s, u"\uFEFF"_s, u"\uFEFF\uFEFFtwo"_s, u"a\uFEFF"_s,
                            u"\u00FC\u20AC\U0001F600"_s, QString()};
    auto insert = db->prepare(u"INSERT INTO kv VALUES (?1, ?2)"_s);
    ASSERT_TRUE(insert);
    for (const QString& text : texts) {
        insert->reset();
        ASSERT_TRUE(insert->bind(1, text).bind(2, text).run().ok()) << text.toStdString();
    }
    // A TEXT primary key leaves the table its implicit rowid, which grows with each insert, so
    // rows return in the order of the list.
    auto read = db->prepare(u"SELECT k, v FROM kv ORDER BY rowid"_s);
    ASSERT_TRUE(read);
    for (const QString& text : texts) {
        ASSERT_EQ(read->step().code, 100 /* SQLITE_ROW */);
        for (int column : {0, 1}) {
            const QString stored = read->text(column);
            EXPECT_EQ(stored.size(), text.size()) << "column " << column << " of " << text.toStdString();
            // A null QString equals an empty one, so the list's last entry matches either.
            EXPECT_EQ(stored, text) << "column " << column << " of " << text.toStdString();
        }
    }
    EXPECT_EQ(read->step().code, 101 /* SQLITE_DONE */);
}
