/*
 * Checks how a preferences file of format 1 is moved to the current table layout. A compressed
 * format 1 file and a JSON list of its values come from Qt resources; stored and expected values
 * are both printed as indented JSON and compared as strings. Reading values opens a
 * SqlitePreferencesStore, which also makes the move, while the layout is read over a separate
 * read-only connection that leaves the format alone. Tests that call bringUpToDate directly close
 * their connection, by leaving an inner block, before they look at the file again.
 */
#include <platform/preferences/preferences_schema.h>

#include <platform/preferences/sqlite_preferences_store.h>
#include <platform/sqlite/sqlite_database.h>
#include <tests/support/test_support.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

// Named inside the file's anonymous namespace: unity builds put this file together with others.
namespace {
namespace schema_test {

using Outcome = platform::PreferencesSchema::Outcome;

// A preferences file written by the store before its layout changed (see fixtures/README.md), with
// every value as that store read it back.
const QString kFormat1File = u":/fixtures/preferences_2000_plays.sqlite.qz"_s;
const QString kFormat1Values = u":/fixtures/preferences_2000_plays.values.json"_s;

// A resource that cannot be opened gives empty bytes and no failure here. The callers notice it:
// placeFormat1File reports it, and the list of expected values comes out empty instead of holding
// 22 entries.
QByteArray resourceBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray bytesOfFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the format 1 file to `path`; answers its bytes.
QByteArray placeFormat1File(const QString& path)
{
    // qUncompress answers empty bytes for damaged or empty input, so the one isEmpty() test below
    // covers both a lost resource and a bad one.
    const QByteArray bytes = qUncompress(resourceBytes(kFormat1File));
    QFile file(path);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        // ADD_FAILURE records the failure and goes on, because ASSERT macros cannot be used in a
        // function that returns a value.
        ADD_FAILURE() << "cannot place the format 1 file at " << path.toStdString();
    }
    return bytes;
}

// The stored value in the form the kept list gives it (see fixtures/README.md).
QJsonObject describe(const QString& key, const platform::PreferenceValue& value)
{
    QJsonObject entry{{u"key"_s, key}};
    if (const auto* text = std::get_if<QString>(&value)) {
        entry[u"kind"_s] = u"text"_s;
        // A text of 200 characters is written out whole; one of 201 is given by its length and
        // hash, which keeps failure output readable. The length counts UTF-16 units, the hash is
        // taken over the UTF-8 bytes.
        if (text->size() > 200) {
            entry[u"chars"_s] = text->size();
            entry[u"sha256"_s] = QString::fromLatin1(
                QCryptographicHash::hash(text->toUtf8(), QCryptographicHash::Sha256).toHex());
        } else {
            entry[u"value"_s] = *text;
        }
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        entry[u"kind"_s] = u"bool"_s;
        entry[u"value"_s] = *flag;
    } else if (const auto* integer = std::get_if<qint64>(&value)) {
        entry[u"kind"_s] = u"int"_s;
        // Written as decimal text because JSON numbers are often read as doubles: 9007199254740993
        // would come back as 9007199254740992.
        entry[u"value"_s] = QString::number(*integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        quint64 bits = 0;
        // The bit pattern keeps apart what a printed number may blur: 0.0 gives "0" and -0.0 gives
        // "8000000000000000". NaN and infinity have no JSON number at all.
        std::memcpy(&bits, real, sizeof bits);
        entry[u"kind"_s] = u"double"_s;
        entry[u"bits"_s] = QString::number(bits, 16);
    } else if (const auto* list = std::get_if<QStringList>(&value)) {
        entry[u"kind"_s] = u"list"_s;
        entry[u"value"_s] = QJsonArray::fromStringList(*list);
    }
    return entry;
}

QCoro::Task<QJsonArray> describeAll(platform::SqlitePreferencesStore* store)
{
    QJsonArray entries;
    for (const QString& key : co_await store->keys()) {
        const std::optional<platform::PreferenceValue> value = co_await store->value(key);
        // A key that is listed but has no value becomes an entry marked missing, so the comparison
        // fails with that key in view.
        entries.append(value ? describe(key, *value) : QJsonObject{{u"key"_s, key}, {u"missing"_s, true}});
    }
    co_return entries;
}

// Values are compared as JSON text, so that a failure shows which value differs.
std::string valuesIn(platform::SqlitePreferencesStore& store)
{
    // Without an answer from the task an empty array is compared, which cannot equal the 22
    // expected entries.
    const QJsonArray values = testing_support::runTask(describeAll(&store)).value_or(QJsonArray());
    return QJsonDocument(values).toJson(QJsonDocument::Indented).toStdString();
}

// Every key and value of the file at `path`, read through a store opened on it.
std::string storedValues(const QString& path)
{
    // The store is destroyed on return, so callers can go on to read the file's layout or bytes
    // without this store having it open.
    platform::SqlitePreferencesStore store(path);
    return valuesIn(store);
}

QJsonArray format1ValueList()
{
    // Text that is not JSON parses to a null document, whose array is empty; the check for 22
    // entries catches that.
    return QJsonDocument::fromJson(resourceBytes(kFormat1Values)).array();
}

std::string format1Values()
{
    // Parsing and printing again puts the kept list through the same formatter as the stored
    // values, so its own spacing does not matter. The order of its entries does: it must be the
    // order in which keys() lists them.
    return QJsonDocument(format1ValueList()).toJson(QJsonDocument::Indented).toStdString();
}

struct Layout {
    // -1 means that the format could not be read. It differs from 0, which SQLite reports for a
    // database whose user_version was never set.
    qint64 format = -1;
    QString tableSql;
    bool hasKeyIndex = false;
};

Layout layoutOf(const QString& path)
{
    QString error;
    auto db = platform::SqliteDatabase::open(path, &error, platform::SqliteDatabase::Access::ReadOnly);
    if (!db) {
        ADD_FAILURE() << error.toStdString();
        return {};
    }
    Layout layout;
    auto version = db->prepare(u"PRAGMA user_version"_s);
    if (version && version->step().code == SQLITE_ROW) {
        layout.format = version->int64(0);
    }
    // SQLite keeps the text of the CREATE TABLE statement in sqlite_master, which is where WITHOUT
    // ROWID can be seen. Without the table, tableSql stays empty.
    auto table = db->prepare(u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'preferences'"_s);
    if (table && table->step().code == SQLITE_ROW) {
        layout.tableSql = table->text(0);
    }
    auto index = db->prepare(u"SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'preferences_by_key'"_s);
    layout.hasKeyIndex = index && index->step().code == SQLITE_ROW;
    return layout;
}

bool isCurrentLayout(const Layout& layout)
{
    // The test for empty text is needed: a file with no preferences table would otherwise pass, as
    // empty text does not contain WITHOUT ROWID either.
    return layout.format == platform::PreferencesSchema::kVersion && layout.hasKeyIndex
           && !layout.tableSql.isEmpty() && !layout.tableSql.contains(u"WITHOUT ROWID"_s);
}

class PreferencesSchemaTest : public ::testing::Test {
protected:
    QString filePath() const { return m_dir.filePath(u"preferences.sqlite"_s); }

    // GoogleTest builds a new fixture object for each test, so each starts with an empty folder,
    // removed again with the object.
    QTemporaryDir m_dir;
};

TEST_F(PreferencesSchemaTest, AFileOfTheFirstFormatKeepsEveryValueWhenMovedOn)
{
    placeFormat1File(filePath());
    const Layout before = layoutOf(filePath());
    ASSERT_EQ(before.format, 1);
    ASSERT_TRUE(before.tableSql.contains(u"WITHOUT ROWID"_s)) << before.tableSql.toStdString();
    // Guards the comparisons below, which two empty lists would also satisfy.
    ASSERT_EQ(format1ValueList().size(), 22);
    const std::string expected = format1Values();

    EXPECT_EQ(storedValues(filePath()), expected);
    EXPECT_TRUE(isCurrentLayout(layoutOf(filePath()))) << layoutOf(filePath()).tableSql.toStdString();
    // Opened again, the file is left as it is and reads the same.
    const QByteArray moved = bytesOfFile(filePath());
    EXPECT_EQ(storedValues(filePath()), expected);
    // Equal bytes show that the second opening wrote nothing, where equal values alone would also
    // allow a repeated move.
    EXPECT_EQ(bytesOfFile(filePath()), moved);
}

TEST_F(PreferencesSchemaTest, ANewFileIsLaidOutInTheCurrentFormat)
{
    {
        QString error;
        auto db = platform::SqliteDatabase::open(filePath(), &error);
        ASSERT_TRUE(db.has_value()) << error.toStdString();
        const platform::PreferencesSchema::Result result = platform::PreferencesSchema::bringUpToDate(*db, filePath());
        EXPECT_EQ(result.outcome, Outcome::current);
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    }
    EXPECT_TRUE(isCurrentLayout(layoutOf(filePath()))) << layoutOf(filePath()).tableSql.toStdString();
}

// Refuses one step of the move through SQLite's hooks, as a full disk or a failing write would stop it.
struct MoveFault {
    const char* name;
    // Called with the raw handle of an open connection, before the move starts on it.
    std::function<void(sqlite3*)> install;
};

// Refuses the action `code` on the object named `name` (a table, or a pragma being set).
struct Refusal {
    int code = 0;
    const char* name = nullptr;
};

int refuseAction(void* refusal, int code, const char* first, const char* second, const char*, const char*)
{
    const auto& refused = *static_cast<const Refusal*>(refusal);
    if (code != refused.code || !first || std::strcmp(first, refused.name) != 0) {
        return SQLITE_OK;
    }
    // Reading a pragma is allowed; setting it is not.
    return code == SQLITE_PRAGMA && !second ? SQLITE_OK : SQLITE_DENY;
}

std::function<void(sqlite3*)> refusing(int code, const char* name)
{
    // Only the pointer `name` is captured, so it must outlive the returned function; the callers
    // pass string literals.
    return [code, name](sqlite3* db) {
        // The authorizer's data outlives the connection; the faults are tried one at a time.
        static Refusal refusal;
        // All installers share this one object, and installing a second would change what the
        // first refuses.
        refusal = {code, name};
        sqlite3_set_authorizer(db, refuseAction, &refusal);
    };
}

TEST_F(PreferencesSchemaTest, AMoveThatFailsAnywhereLeavesTheFileAsItWas)
{
    // The first four faults work through the authorizer. The last uses a commit hook, where a
    // result other than zero turns the commit into a rollback after all the rows were copied.
    const QList<MoveFault> faults{
        {"renaming the old table", refusing(SQLITE_ALTER_TABLE, "main")},
        {"copying the rows", refusing(SQLITE_INSERT, "preferences")},
        {"dropping the old table", refusing(SQLITE_DROP_TABLE, "preferences_format_1")},
        {"setting the format", refusing(SQLITE_PRAGMA, "user_version")},
        {"committing",
         [](sqlite3* db) { sqlite3_commit_hook(db, [](void*) { return 1; }, nullptr); }},
    };
    const std::string expected = format1Values();
    for (const MoveFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // A folder for each fault, since the end of each round leaves a moved file behind.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"preferences.sqlite"_s);
        const QByteArray original = placeFormat1File(path);
        {
            QString error;
            auto db = platform::SqliteDatabase::open(path, &error);
            ASSERT_TRUE(db.has_value()) << error.toStdString();
            // Installed after opening, so that only statements of bringUpToDate can be refused.
            fault.install(db->handle());
            const platform::PreferencesSchema::Result result = platform::PreferencesSchema::bringUpToDate(*db, path);
            EXPECT_EQ(result.outcome, Outcome::earlier);
            EXPECT_TRUE(result.error.contains(u"cannot move"_s)) << result.error.toStdString();
            EXPECT_TRUE(result.error.contains(path)) << result.error.toStdString();
        }
        EXPECT_EQ(bytesOfFile(path), original);
        // A write-ahead log left behind could hold changes that the comparison of the main file's
        // bytes does not see.
        EXPECT_FALSE(QFile::exists(path + u"-wal"_s));

        // The next opening moves it on, every value kept.
        EXPECT_EQ(storedValues(path), expected);
        EXPECT_TRUE(isCurrentLayout(layoutOf(path)));
    }
}

TEST_F(PreferencesSchemaTest, AFileThatCannotBeWrittenKeepsItsFormatUnchanged)
{
    const QByteArray original = placeFormat1File(filePath());
    {
        QString error;
        // Opened read-only, the connection itself refuses the writes of the move, without any
        // change to file permissions.
        auto db = platform::SqliteDatabase::open(filePath(), &error, platform::SqliteDatabase::Access::ReadOnly);
        ASSERT_TRUE(db.has_value()) << error.toStdString();
        const platform::PreferencesSchema::Result result = platform::PreferencesSchema::bringUpToDate(*db, filePath());
        EXPECT_EQ(result.outcome, Outcome::earlier);
        EXPECT_FALSE(result.error.isEmpty());
    }
    EXPECT_EQ(bytesOfFile(filePath()), original);
}

// Key and text are taken by value so that they live in the coroutine's frame while the write is
// awaited; the store is only pointed to and must outlive the task.
QCoro::Task<void> writeOne(platform::SqlitePreferencesStore* store, QString key, QString text)
{
    co_await store->setString(key, text);
}

TEST_F(PreferencesSchemaTest, AStoreOnAFileKeptInTheFirstFormatAnswersInFull)
{
    placeFormat1File(filePath());
    const std::string expected = format1Values();
    {
        // Another process holds the file's write lock while the store opens it.
        QString error;
        auto other = platform::SqliteDatabase::open(filePath(), &error, platform::SqliteDatabase::Access::ReadWrite, 0);
        ASSERT_TRUE(other.has_value()) << error.toStdString();
        // Held by pointer so that the transaction can be ended halfway through the block while its
        // connection stays open.
        auto lock = std::make_unique<platform::SqliteTransaction>(*other);
        ASSERT_TRUE(lock->isActive());
        platform::SqlitePreferencesStore store(filePath(), /*busyTimeoutMs=*/20);
        // Waiting for all values here also makes sure that the store has opened the file before
        // the lock is released below.
        EXPECT_EQ(valuesIn(store), expected);
        lock.reset();

        ASSERT_TRUE(testing_support::runTask(writeOne(&store, u"theme_mode"_s, u"light"_s)));
        // The lock is gone, yet the file is still in format 1: the store tries the move when it
        // opens, not again at a later write.
        EXPECT_EQ(layoutOf(filePath()).format, 1);
    }
    // Moved on at the next opening, with the write made meanwhile.
    std::string changed = expected;
    // Has to match the formatter exactly: members sorted by name, each indented by eight spaces,
    // four for the array and four for the object.
    const std::string dark = "\"key\": \"theme_mode\",\n        \"kind\": \"text\",\n        \"value\": \"dark\"";
    ASSERT_NE(changed.find(dark), std::string::npos);
    changed.replace(changed.find(dark), dark.size(),
                    "\"key\": \"theme_mode\",\n        \"kind\": \"text\",\n        \"value\": \"light\"");
    EXPECT_EQ(storedValues(filePath()), changed);
    EXPECT_TRUE(isCurrentLayout(layoutOf(filePath())));
}

TEST_F(PreferencesSchemaTest, ANewerOrUnreadableFileIsNotUsable)
{
    {
        QString error;
        auto db = platform::SqliteDatabase::open(filePath(), &error);
        ASSERT_TRUE(db.has_value()) << error.toStdString();
        // Sets a format above the current one in an otherwise empty database. Afterwards the
        // number must still be 3 and no table may have been added.
        ASSERT_TRUE(db->exec(u"PRAGMA user_version = 3"_s).ok());
        const platform::PreferencesSchema::Result result = platform::PreferencesSchema::bringUpToDate(*db, filePath());
        EXPECT_EQ(result.outcome, Outcome::unusable);
        EXPECT_TRUE(result.error.contains(u"newer version"_s)) << result.error.toStdString();
    }
    EXPECT_EQ(layoutOf(filePath()).format, 3);
    EXPECT_TRUE(layoutOf(filePath()).tableSql.isEmpty());
}

} // namespace schema_test
} // namespace
