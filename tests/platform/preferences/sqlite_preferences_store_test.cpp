/*
 * Runs SqlitePreferencesStore against real files: round trips, exact keys, batches, order of
 * answers, locks, damaged or read-only files, and a process killed while writing. For most
 * operations a coroutine awaits the store and turns a thrown PreferencesError into text in a
 * Result, and a plain function runs that coroutine to its end, so test bodies read as blocking
 * code. Inner blocks close a store where a test must see what reached the file. The crash tests
 * start this same program again as a child, in which a global test environment does the writing
 * before any test runs.
 */
#include <platform/preferences/sqlite_preferences_store.h>

#include <platform/sqlite/sqlite_database.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using platform::PreferencesError;
using platform::PreferenceValue;
using platform::SqlitePreferencesStore;
using testing_support::runTask;

namespace {

// The outcome of one store operation, caught so that tests can look at failures.
struct Result {
    // Empty for a missing key as well as after a failure; only `error` tells the two apart.
    std::optional<PreferenceValue> value;
    QStringList keys;
    QString error; // empty when the operation succeeded
};

// Takes the key by value so that it lives in the coroutine's frame: some tests start several
// operations before they wait for one. Only PreferencesError is turned into text; another
// exception leaves the coroutine as it is.
QCoro::Task<Result> readValue(SqlitePreferencesStore* store, QString key)
{
    Result result;
    try {
        result.value = co_await store->value(key);
    } catch (const PreferencesError& error) {
        result.error = error.message();
    }
    co_return result;
}

QCoro::Task<Result> writeValue(SqlitePreferencesStore* store, QString key, PreferenceValue value)
{
    Result result;
    try {
        co_await store->setValue(key, value);
    } catch (const PreferencesError& error) {
        result.error = error.message();
    }
    co_return result;
}

QCoro::Task<Result> removeValue(SqlitePreferencesStore* store, QString key)
{
    Result result;
    try {
        co_await store->remove(key);
    } catch (const PreferencesError& error) {
        result.error = error.message();
    }
    co_return result;
}

QCoro::Task<Result> writeChanges(SqlitePreferencesStore* store, QList<platform::PreferenceChange> changes)
{
    Result result;
    try {
        // The list is moved on because this coroutine has no further use for it; the value inside
        // `changes` must not be read after this line.
        co_await store->writeBatch(std::move(changes));
    } catch (const PreferencesError& error) {
        result.error = error.message();
    }
    co_return result;
}

QCoro::Task<Result> listKeys(SqlitePreferencesStore* store)
{
    Result result;
    try {
        result.keys = co_await store->keys();
    } catch (const PreferencesError& error) {
        result.error = error.message();
    }
    co_return result;
}

// The error text of a typed read, or empty text when it succeeded.
template <typename T>
QCoro::Task<QString> errorOf(QCoro::Task<T> task)
{
    // QCoro keeps an exception thrown in a task until the task is awaited, so the await has to
    // stand inside the try block. The value read is dropped.
    try {
        co_await std::move(task);
    } catch (const PreferencesError& error) {
        co_return error.message();
    }
    co_return QString();
}

// Each typed read in turn; answers the error texts (empty for a read that succeeded).
QCoro::Task<QStringList> typedReadErrors(SqlitePreferencesStore* store, QString key)
{
    QStringList errors;
    // The order text, bool, integer, real, list is the order of the stored values in
    // TypedReadsFailOnEveryOtherKind, which compares the two by position.
    errors.append(co_await errorOf(store->getString(key)));
    errors.append(co_await errorOf(store->getBool(key)));
    errors.append(co_await errorOf(store->getInt(key)));
    errors.append(co_await errorOf(store->getDouble(key)));
    errors.append(co_await errorOf(store->getStringList(key)));
    co_return errors;
}

Result read(SqlitePreferencesStore& store, const QString& key)
{
    // value() insists that the task came to an end with a Result. A failed operation has one too,
    // with `error` set, so failures are still for the test to check.
    return runTask(readValue(&store, key)).value();
}

Result write(SqlitePreferencesStore& store, const QString& key, const PreferenceValue& value)
{
    return runTask(writeValue(&store, key, value)).value();
}

Result removeKey(SqlitePreferencesStore& store, const QString& key)
{
    return runTask(removeValue(&store, key)).value();
}

Result writeBatch(SqlitePreferencesStore& store, QList<platform::PreferenceChange> changes)
{
    return runTask(writeChanges(&store, std::move(changes))).value();
}

Result keysOf(SqlitePreferencesStore& store)
{
    return runTask(listKeys(&store)).value();
}

// Exact equality, NaN equal to NaN and 0.0 apart from -0.0, so stored reals are compared bit for bit.
bool sameValue(const PreferenceValue& a, const PreferenceValue& b)
{
    // Values of different kinds are never the same here, even where the numbers agree: qint64 3
    // and double 3.0 sit at different positions in the variant.
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* x = std::get_if<double>(&a)) {
        const double y = std::get<double>(b);
        // Plain == would call 0.0 and -0.0 equal and NaN unequal to itself, so the sign bit and
        // NaN are tested on their own. All NaNs count as one value.
        return (std::isnan(*x) && std::isnan(y)) || (*x == y && std::signbit(*x) == std::signbit(y));
    }
    return a == b;
}

// Empty bytes also stand for a file that cannot be opened, so a comparison is only telling against
// content that is not empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SqlitePreferencesStoreTest : public ::testing::Test {
protected:
    // The folder "prefs" does not exist when a test starts. The store has to create it, and tests
    // that place a file themselves create it first.
    QString dbPath() const { return m_dir.filePath(u"prefs/preferences.sqlite"_s); }

    QTemporaryDir m_dir;
};

struct ValueCase {
    // Serves as the key as well as the label in failures, so names must be unique; a repeated one
    // would overwrite the earlier value and spoil the count of keys.
    const char* name;
    PreferenceValue value;
};

const QList<ValueCase>& valueCases()
{
    // Values at the edges of their kind. The text with NUL is built with an explicit length of 3,
    // as it would otherwise end after "a"; 3.0 must not come back as an integer, nor JSON-looking
    // text as a list.
    static const QList<ValueCase> cases{
        {"text", PreferenceValue(u"Trips Right"_s)},
        {"empty text", PreferenceValue(QString())},
        {"unicode text", PreferenceValue(u"Größe – 日本語 – 🏈"_s)},
        {"text with NUL", PreferenceValue(QString::fromUtf16(u"a\0b", 3))},
        {"text led by U+FEFF", PreferenceValue(u"\uFEFFTrips"_s)},
        {"list led by U+FEFF", PreferenceValue(QStringList{u"\uFEFF"_s, u"\uFEFFa"_s})},
        {"JSON-looking text", PreferenceValue(u"[\"not\", \"a list\"]"_s)},
        {"true", PreferenceValue(true)},
        {"false", PreferenceValue(false)},
        {"zero", PreferenceValue(qint64(0))},
        {"min int", PreferenceValue(std::numeric_limits<qint64>::min())},
        {"max int", PreferenceValue(std::numeric_limits<qint64>::max())},
        {"real", PreferenceValue(0.1)},
        {"integral real", PreferenceValue(3.0)},
        {"negative zero", PreferenceValue(-0.0)},
        {"NaN", PreferenceValue(std::numeric_limits<double>::quiet_NaN())},
        {"infinity", PreferenceValue(-std::numeric_limits<double>::infinity())},
        {"denormal", PreferenceValue(std::numeric_limits<double>::denorm_min())},
        {"max real", PreferenceValue(std::numeric_limits<double>::max())},
        {"list", PreferenceValue(QStringList{u"a"_s, u"b, c"_s, u"\"quoted\""_s})},
        {"empty list", PreferenceValue(QStringList())},
        {"list of empty texts", PreferenceValue(QStringList{QString(), QString()})},
        {"unicode list", PreferenceValue(QStringList{u"🏈"_s, u"\\"_s, u"\n"_s})},
    };
    return cases;
}

TEST_F(SqlitePreferencesStoreTest, EveryKindSurvivesReopeningExactly)
{
    {
        SqlitePreferencesStore store(dbPath());
        // All cases are written before the first is read, so a write that disturbs another key
        // shows up too.
        for (const ValueCase& item : valueCases()) {
            ASSERT_TRUE(write(store, QString::fromUtf8(item.name), item.value).error.isEmpty()) << item.name;
        }
        for (const ValueCase& item : valueCases()) {
            const Result result = read(store, QString::fromUtf8(item.name));
            ASSERT_TRUE(result.error.isEmpty()) << item.name << ": " << result.error.toStdString();
            ASSERT_TRUE(result.value.has_value()) << item.name;
            EXPECT_TRUE(sameValue(*result.value, item.value)) << item.name;
        }
    }
    // The first store is gone by now, so these values can only come from the file.
    SqlitePreferencesStore reopened(dbPath());
    for (const ValueCase& item : valueCases()) {
        const Result result = read(reopened, QString::fromUtf8(item.name));
        ASSERT_TRUE(result.value.has_value()) << item.name << ": " << result.error.toStdString();
        EXPECT_TRUE(sameValue(*result.value, item.value)) << item.name;
    }
    // Equal counts show that no case was stored under a second key and none was lost.
    EXPECT_EQ(keysOf(reopened).keys.size(), valueCases().size());
}

TEST_F(SqlitePreferencesStoreTest, TypedReadsFailOnEveryOtherKind)
{
    SqlitePreferencesStore store(dbPath());
    // Each kind holds its own form of 1, the value most easily converted to another kind, so a
    // reader that converts instead of failing would be caught.
    const QList<PreferenceValue> stored{PreferenceValue(u"1"_s), PreferenceValue(true), PreferenceValue(qint64(1)),
                                        PreferenceValue(1.0), PreferenceValue(QStringList{u"1"_s})};
    for (qsizetype kind = 0; kind < stored.size(); ++kind) {
        // The same key is written each round, so from the second round on each write also changes
        // the kind of an existing value.
        ASSERT_TRUE(write(store, u"k"_s, stored[kind]).error.isEmpty());
        const QStringList errors = runTask(typedReadErrors(&store, u"k"_s)).value();
        ASSERT_EQ(errors.size(), stored.size());
        // Five stored kinds with five readers make 25 pairs, of which the five with equal
        // positions must succeed.
        for (qsizetype reader = 0; reader < errors.size(); ++reader) {
            // Only the reader of the stored kind succeeds; a mismatch names the key.
            EXPECT_EQ(errors[reader].isEmpty(), reader == kind) << "stored " << kind << ", read " << reader;
            if (reader != kind) {
                EXPECT_TRUE(errors[reader].contains(u"\"k\""_s)) << errors[reader].toStdString();
            }
        }
        // A failed read changes nothing.
        EXPECT_TRUE(sameValue(read(store, u"k"_s).value.value(), stored[kind]));
    }
}

TEST_F(SqlitePreferencesStoreTest, KeysAreExactTextWithoutGrouping)
{
    // Keys that a careless store could merge or misread: slashes, which some settings formats
    // treat as groups, the empty key, quotes and SQL text, "%1", names that differ only in case, a
    // leading U+FEFF, and one of 2000 characters.
    const QStringList keys{u"a/b"_s,
                           u"a"_s,
                           u"a/"_s,
                           u"/"_s,
                           u""_s,
                           u"a.b"_s,
                           u"it's"_s,
                           u"say \"hi\""_s,
                           u"'; DROP TABLE preferences; --"_s,
                           u"%1 %2"_s,
                           u"plays_ü🏈"_s,
                           u"Plays"_s,
                           u"plays"_s,
                           u"\uFEFFplays"_s,
                           u"\uFEFF"_s,
                           u"tab\tnew\nline"_s,
                           QString(2000, u'k')};
    {
        SqlitePreferencesStore store(dbPath());
        for (qsizetype i = 0; i < keys.size(); ++i) {
            // Each key stores its own position, so merged keys show up: if "Plays" (11) and
            // "plays" (12) were one key, reading "Plays" would answer 12.
            ASSERT_TRUE(write(store, keys[i], PreferenceValue(qint64(i))).error.isEmpty()) << keys[i].toStdString();
        }
    }
    SqlitePreferencesStore store(dbPath());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const Result result = read(store, keys[i]);
        ASSERT_TRUE(result.value.has_value()) << keys[i].toStdString();
        EXPECT_EQ(std::get<qint64>(*result.value), i) << keys[i].toStdString();
    }
    QStringList listed = keysOf(store).keys;
    QStringList expected = keys;
    // Both lists are sorted the same way, so this compares which keys exist and leaves the order
    // of keys() out of it.
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);

    // Removing "a/b" leaves "a" and "a/" alone.
    ASSERT_TRUE(removeKey(store, u"a/b"_s).error.isEmpty());
    // Removing a key must match it whole; treating "a/b" as part of a group "a" would take its
    // neighbours along.
    EXPECT_FALSE(read(store, u"a/b"_s).value.has_value());
    EXPECT_TRUE(read(store, u"a"_s).value.has_value());
    EXPECT_TRUE(read(store, u"a/"_s).value.has_value());
}

TEST_F(SqlitePreferencesStoreTest, MissingKeysReadAsNothingAndRemoveIsIdempotent)
{
    SqlitePreferencesStore store(dbPath());
    const Result missing = read(store, u"nothing"_s);
    // A missing key is an answer and not a failure: no error and no value.
    EXPECT_TRUE(missing.error.isEmpty());
    EXPECT_FALSE(missing.value.has_value());
    EXPECT_TRUE(removeKey(store, u"nothing"_s).error.isEmpty());

    ASSERT_TRUE(write(store, u"k"_s, PreferenceValue(u"v"_s)).error.isEmpty());
    ASSERT_TRUE(write(store, u"k"_s, PreferenceValue(qint64(7))).error.isEmpty()); // a write may change the kind
    EXPECT_EQ(std::get<qint64>(read(store, u"k"_s).value.value()), 7);
    ASSERT_TRUE(removeKey(store, u"k"_s).error.isEmpty());
    EXPECT_FALSE(read(store, u"k"_s).value.has_value());
    // A removed key must vanish from the list as well, not just read as nothing.
    EXPECT_TRUE(keysOf(store).keys.isEmpty());
}

TEST_F(SqlitePreferencesStoreTest, ValuesOfSeveralMegabytesRoundTrip)
{
    QString bigText;
    bigText.reserve(4 * 1024 * 1024);
    // The loop ends with the first piece that takes the text to 4 * 1024 * 1024 characters or
    // more. Both "%1" in a piece get the same number, and "ü" takes two bytes in UTF-8, so a
    // mix-up of characters and bytes would show.
    for (int i = 0; bigText.size() < 4 * 1024 * 1024; ++i) {
        bigText += u"{\"id\":\"%1\",\"name\":\"Play ü %1\"},"_s.arg(i);
    }
    QStringList bigList;
    // 2000 texts of 1000 characters make a list of two million characters; the letter repeats
    // every 26 entries, so entry 27 is all "b".
    for (int i = 0; i < 2000; ++i) {
        bigList.append(QString(1000, QChar(u'a' + i % 26)));
    }
    {
        SqlitePreferencesStore store(dbPath());
        ASSERT_TRUE(write(store, u"plays_u1"_s, PreferenceValue(bigText)).error.isEmpty());
        ASSERT_TRUE(write(store, u"list"_s, PreferenceValue(bigList)).error.isEmpty());
    }
    SqlitePreferencesStore store(dbPath());
    EXPECT_EQ(std::get<QString>(read(store, u"plays_u1"_s).value.value()), bigText);
    EXPECT_EQ(std::get<QStringList>(read(store, u"list"_s).value.value()), bigList);
}

// Bytes this process has read from files so far, answered from the page cache or not ("rchar" of
// /proc/self/io): what SQLite asked of the file.
qint64 bytesReadByProcess()
{
    QFile io(u"/proc/self/io"_s);
    if (!io.open(QIODevice::ReadOnly)) {
        // -1 stands for "not known", on a system without this file or without the line. The caller
        // skips its test then.
        return -1;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar: ")) {
            // Skips the seven characters of "rchar: " and drops the space around the number.
            return line.mid(7).trimmed().toLongLong();
        }
    }
    return -1;
}

TEST_F(SqlitePreferencesStoreTest, SmallAndAbsentKeysAreFoundWithoutReadingLargeValues)
{
    // A value larger than SQLite's page cache, among small ones whose keys sort around its key.
    const QString book = QString(8 * 1024 * 1024, u'p');
    {
        // Written through a store of its own, so that the pages of the large value are not left in
        // the cache of the store measured below.
        SqlitePreferencesStore store(dbPath());
        ASSERT_TRUE(writeBatch(store, {{.key = u"cloudSyncEnabled"_s, .value = PreferenceValue(true)},
                                       {.key = u"plays"_s, .value = PreferenceValue(u"[]"_s)},
                                       {.key = u"plays_u1"_s, .value = PreferenceValue(book)},
                                       {.key = u"show_los"_s, .value = PreferenceValue(true)},
                                       {.key = u"theme_mode"_s, .value = PreferenceValue(u"dark"_s)}})
                        .error.isEmpty());
    }
    SqlitePreferencesStore store(dbPath());
    // This first read makes the store open the file before the count starts, so the cost of
    // opening is left out.
    ASSERT_TRUE(read(store, u"show_los"_s).value.has_value());
    const qint64 before = bytesReadByProcess();
    if (before < 0) {
        GTEST_SKIP() << "this system does not count the bytes a process reads";
    }
    // Five rounds of six lookups and one listing of the keys must together stay under 1 MiB. The
    // count covers the whole process, including the reading of /proc/self/io itself, so the limit
    // leaves room and is not an exact figure.
    for (int round = 0; round < 5; ++round) {
        EXPECT_TRUE(read(store, u"show_los"_s).value.has_value());
        EXPECT_TRUE(read(store, u"theme_mode"_s).value.has_value());
        EXPECT_TRUE(read(store, u"cloudSyncEnabled"_s).value.has_value());
        // "plays_u0" and "plays_u2" sort right before and right after the large "plays_u1", where
        // a search is most likely to touch its value.
        for (const QString& absent : {u"plays_u0"_s, u"plays_u2"_s, u"show_grid"_s}) {
            const Result missing = read(store, absent);
            EXPECT_TRUE(missing.error.isEmpty() && !missing.value) << absent.toStdString();
        }
    }
    // Listing the keys counts towards the limit too, so it may not pull in the values.
    EXPECT_EQ(keysOf(store).keys.size(), 5);
    // A single pass over the large value would read 8 MB.
    EXPECT_LT(bytesReadByProcess() - before, 1024 * 1024);
}

TEST_F(SqlitePreferencesStoreTest, AnswersArriveLaterAndInTheOrderStarted)
{
    SqlitePreferencesStore store(dbPath());
    // Started without waiting in between: the read must see the write, the second write wins.
    bool firstDone = false;
    // The lambda captures nothing on purpose: its object is gone at the end of this statement
    // while the coroutine runs on, and captures would go with it. Parameters are copied into the
    // coroutine's frame.
    auto first = [](SqlitePreferencesStore* s, bool* done) -> QCoro::Task<void> {
        co_await s->setString(u"k"_s, u"first"_s);
        *done = true;
    }(&store, &firstDone);
    EXPECT_FALSE(firstDone); // never answered inside the call
    // Starting the task is enough to put the write in line; it is awaited only after the read that
    // depends on it.
    auto second = writeValue(&store, u"k"_s, PreferenceValue(u"second"_s));
    auto readBack = readValue(&store, u"k"_s);
    // Only the last operation is waited for. It sees "second" because the store works in the order
    // of the calls.
    const Result result = runTask(std::move(readBack)).value();
    EXPECT_EQ(std::get<QString>(result.value.value()), u"second"_s);
    EXPECT_TRUE(runTask(std::move(second)).value().error.isEmpty());
    // `firstDone` is written by the coroutine through a pointer, so it has to live until the first
    // write has been answered.
    EXPECT_TRUE(firstDone);
}

TEST_F(SqlitePreferencesStoreTest, WritesStartedBeforeDestructionAreKept)
{
    {
        SqlitePreferencesStore store(dbPath());
        // Leaving the block destroys the store right after the last call, so its destructor has to
        // work off the queue and not drop it.
        for (int i = 0; i < 50; ++i) {
            // Nobody waits: the store is destroyed with these writes still queued.
            store.setInt(u"n%1"_s.arg(i), i);
        }
    }
    SqlitePreferencesStore store(dbPath());
    EXPECT_EQ(keysOf(store).keys.size(), 50);
    // n49 was queued last, so its value shows that the end of the queue was reached.
    EXPECT_EQ(std::get<qint64>(read(store, u"n49"_s).value.value()), 49);
}

TEST_F(SqlitePreferencesStoreTest, CorruptFileGivesClearErrorsAndIsLeftAlone)
{
    // The store creates this folder itself, but here the bad file must be in place before there is
    // a store.
    QDir().mkpath(QFileInfo(dbPath()).absolutePath());
    QFile file(dbPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Far longer than the 100 bytes of an SQLite header, and without the header's opening text, so
    // SQLite takes it for a foreign file and not for a new, empty one.
    const QByteArray garbage = QByteArray("this is not a database, just some text the user left here\n").repeated(100);
    file.write(garbage);
    // Closing writes out the buffered bytes before the store looks at the file.
    file.close();

    SqlitePreferencesStore store(dbPath());
    const Result readResult = read(store, u"k"_s);
    EXPECT_FALSE(readResult.value.has_value());
    // The read must name the file and the write its key, so that either message alone tells a user
    // where to look.
    EXPECT_TRUE(readResult.error.contains(dbPath())) << readResult.error.toStdString();
    const Result writeResult = write(store, u"k"_s, PreferenceValue(u"v"_s));
    EXPECT_TRUE(writeResult.error.contains(u"\"k\""_s)) << writeResult.error.toStdString();
    EXPECT_FALSE(keysOf(store).error.isEmpty());
    EXPECT_FALSE(removeKey(store, u"k"_s).error.isEmpty());
    // Compared after a read, a write, a listing and a removal have all failed: none of them may
    // replace the file with a new database.
    EXPECT_EQ(fileBytes(dbPath()), garbage);
}

TEST_F(SqlitePreferencesStoreTest, UnknownKindsAndNewerFormatsAreReportedNotGuessed)
{
    {
        SqlitePreferencesStore store(dbPath());
        // Stored as text, yet valid JSON for a list of numbers. Once the kind is changed below,
        // the value parses as a list and only its entries are wrong.
        ASSERT_TRUE(write(store, u"k"_s, PreferenceValue(u"[1, 2]"_s)).error.isEmpty());
    }
    {
        // Another writer tampered with the row: a list that is not a list of texts.
        QString error;
        auto db = platform::SqliteDatabase::open(dbPath(), &error);
        ASSERT_TRUE(db.has_value()) << error.toStdString();
        // Changes the kind and leaves the stored value alone; the row is the only one in the
        // table.
        ASSERT_TRUE(db->exec(u"UPDATE preferences SET kind = 'list'"_s).ok());
    }
    {
        SqlitePreferencesStore store(dbPath());
        const Result result = read(store, u"k"_s);
        EXPECT_FALSE(result.value.has_value());
        // The wrong entries must be reported, not turned into the texts "1" and "2".
        EXPECT_TRUE(result.error.contains(u"unreadable"_s)) << result.error.toStdString();
    }
    {
        QString error;
        auto db = platform::SqliteDatabase::open(dbPath(), &error);
        ASSERT_TRUE(db.has_value());
        // Raises the format on a file that is otherwise as the store left it, so only the number
        // can cause the refusals below.
        ASSERT_TRUE(db->exec(u"PRAGMA user_version = 99"_s).ok());
    }
    SqlitePreferencesStore store(dbPath());
    const Result result = read(store, u"k"_s);
    EXPECT_TRUE(result.error.contains(u"newer version"_s)) << result.error.toStdString();
    // Writes must be refused as well as reads, so that a format this store does not know is not
    // altered.
    EXPECT_FALSE(write(store, u"k"_s, PreferenceValue(u"v"_s)).error.isEmpty());
}

TEST_F(SqlitePreferencesStoreTest, UncreatableFolderGivesClearErrors)
{
    // The folder of the database would have to be inside a regular file.
    QFile blocker(m_dir.filePath(u"file"_s));
    // A regular file where a folder is needed makes the creation fail for root too, which
    // read-only permissions would not do.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SqlitePreferencesStore store(m_dir.filePath(u"file/prefs/preferences.sqlite"_s));
    const Result result = write(store, u"k"_s, PreferenceValue(true));
    EXPECT_TRUE(result.error.contains(u"cannot create the folder"_s)) << result.error.toStdString();
    // Reads report the failure as well. Answering "no value" would look like a preference that was
    // never set.
    EXPECT_FALSE(read(store, u"k"_s).error.isEmpty());
}

TEST_F(SqlitePreferencesStoreTest, WriteBlockedByAnotherWriterFailsAndChangesNothing)
{
    SqlitePreferencesStore store(dbPath(), /*busyTimeoutMs=*/20);
    // Done before the lock is taken, so the store has its file open and laid out, and the failures
    // below come from the writes alone.
    ASSERT_TRUE(write(store, u"k"_s, PreferenceValue(u"old"_s)).error.isEmpty());
    {
        // Another process holds the write lock past the store's busy time-out.
        QString error;
        auto other = platform::SqliteDatabase::open(dbPath(), &error, platform::SqliteDatabase::Access::ReadWrite, 0);
        ASSERT_TRUE(other.has_value()) << error.toStdString();
        // Declared after its connection and therefore destroyed before it, which releases the
        // write lock at the end of the block.
        platform::SqliteTransaction lock(*other);
        ASSERT_TRUE(lock.isActive());

        // Fails once the store's 20 ms are over; the short time-out keeps the test quick.
        const Result blocked = write(store, u"k"_s, PreferenceValue(u"new"_s));
        EXPECT_TRUE(blocked.error.contains(u"Cannot write \"k\""_s)) << blocked.error.toStdString();
        EXPECT_TRUE(blocked.error.contains(u"locked"_s)) << blocked.error.toStdString();
        EXPECT_FALSE(removeKey(store, u"k"_s).error.isEmpty());
        // Reading does not need the write lock, so the old value is still answered while the other
        // connection holds it.
        EXPECT_EQ(std::get<QString>(read(store, u"k"_s).value.value()), u"old"_s);
    }
    // The same store writes again once the lock is gone: a blocked write must not leave it in a
    // failed state.
    ASSERT_TRUE(write(store, u"k"_s, PreferenceValue(u"new"_s)).error.isEmpty());
    EXPECT_EQ(std::get<QString>(read(store, u"k"_s).value.value()), u"new"_s);
}

TEST_F(SqlitePreferencesStoreTest, ABatchSetsAndRemovesSeveralKeysInOrder)
{
    SqlitePreferencesStore store(dbPath());
    ASSERT_TRUE(write(store, u"kept"_s, PreferenceValue(true)).error.isEmpty());
    ASSERT_TRUE(write(store, u"gone"_s, PreferenceValue(qint64(7))).error.isEmpty());
    // An empty batch is a success with nothing to do.
    ASSERT_TRUE(writeBatch(store, {}).error.isEmpty());

    // A change without a value removes its key, and removing "never", which does not exist, is no
    // error. "text" is set twice and the later change wins, so the batch must be applied in the
    // order given.
    const Result result = writeBatch(store, {{.key = u"text"_s, .value = PreferenceValue(u"first"_s)},
                                             {.key = u"gone"_s, .value = std::nullopt},
                                             {.key = u"list"_s, .value = PreferenceValue(QStringList{u"a"_s})},
                                             {.key = u"text"_s, .value = PreferenceValue(u"second"_s)},
                                             {.key = u"never"_s, .value = std::nullopt}});
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    // Compared without sorting: keys() lists the keys in ascending order, although "text" was
    // first written before "list".
    EXPECT_EQ(keysOf(store).keys, (QStringList{u"kept"_s, u"list"_s, u"text"_s}));
    EXPECT_EQ(std::get<QString>(read(store, u"text"_s).value.value()), u"second"_s);
    EXPECT_EQ(std::get<QStringList>(read(store, u"list"_s).value.value()), QStringList{u"a"_s});
}

TEST_F(SqlitePreferencesStoreTest, ABatchThatFailsPartWayChangesNoKey)
{
    SqlitePreferencesStore store(dbPath());
    ASSERT_TRUE(write(store, u"first"_s, PreferenceValue(u"old"_s)).error.isEmpty());
    ASSERT_TRUE(write(store, u"second"_s, PreferenceValue(u"old"_s)).error.isEmpty());
    {
        // The database itself refuses one key, after the changes before it in the batch were made.
        QString error;
        auto other = platform::SqliteDatabase::open(dbPath(), &error, platform::SqliteDatabase::Access::ReadWrite, 1000);
        ASSERT_TRUE(other.has_value()) << error.toStdString();
        // RAISE(ABORT) undoes only the statement that set it off and leaves the transaction open,
        // so taking back the earlier changes of the batch is up to the store. The trigger is part
        // of the database and stays when this connection closes.
        ASSERT_TRUE(other->exec(u"CREATE TRIGGER refuse BEFORE INSERT ON preferences WHEN NEW.key = 'refused'"
                                " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;"_s)
                        .ok());
    }

    // The refused key comes last, after an overwrite, a removal and an addition, so each sort of
    // change has to be undone.
    const Result failed = writeBatch(store, {{.key = u"first"_s, .value = PreferenceValue(u"new"_s)},
                                             {.key = u"second"_s, .value = std::nullopt},
                                             {.key = u"added"_s, .value = PreferenceValue(true)},
                                             {.key = u"refused"_s, .value = PreferenceValue(true)}});
    EXPECT_TRUE(failed.error.contains(u"Cannot write \"refused\""_s)) << failed.error.toStdString();
    EXPECT_TRUE(failed.error.contains(u"refused by the test"_s)) << failed.error.toStdString();
    // "second" is back and "added" is gone; the values below show that "first" has its old text
    // again.
    EXPECT_EQ(keysOf(store).keys, (QStringList{u"first"_s, u"second"_s}));
    EXPECT_EQ(std::get<QString>(read(store, u"first"_s).value.value()), u"old"_s);
    EXPECT_EQ(std::get<QString>(read(store, u"second"_s).value.value()), u"old"_s);

    // The store goes on: the next batch is written whole.
    ASSERT_TRUE(writeBatch(store, {{.key = u"first"_s, .value = PreferenceValue(u"new"_s)},
                                   {.key = u"second"_s, .value = std::nullopt}})
                    .error.isEmpty());
    // The trigger is still there but matches only the key "refused", so this batch goes through
    // and removes "second".
    EXPECT_EQ(keysOf(store).keys, QStringList{u"first"_s});
}

// Makes a file or folder unwritable for this process, even for root (immutable flag), and
// restores it when destroyed. isEffective() is false when the system would not allow it.
class ReadOnlyPath {
public:
    // m_permissions is read from m_path and not from `path`, which has been moved from by then.
    // This relies on m_path being declared before m_permissions.
    explicit ReadOnlyPath(QString path) : m_path(std::move(path)), m_permissions(QFile::permissions(m_path))
    {
        // The execute bits stay on so that a folder can still be entered and its files opened;
        // only the write bits are missing.
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
        // Permission bits do not stop root, hence the immutable flag for that case. m_immutable
        // records whether the flag could really be set.
        if (::geteuid() == 0) {
            m_immutable = setImmutable(true);
        }
    }
    ~ReadOnlyPath()
    {
        // The flag has to go first: Linux refuses a change of permissions on an immutable file.
        if (m_immutable) {
            setImmutable(false);
        }
        QFile::setPermissions(m_path, m_permissions);
    }
    // A copy would restore the path a second time, and possibly too early, while the other object
    // still counts on it.
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    bool isEffective() const
    {
        if (QFileInfo(m_path).isDir()) {
            // For a folder the question is whether a new file can be created in it. A probe that
            // does get created is removed at once, leaving the folder as it was.
            QFile probe(QDir(m_path).filePath(u"probe"_s));
            const bool created = probe.open(QIODevice::WriteOnly);
            if (created) {
                probe.close();
                probe.remove();
            }
            return !created;
        }
        QFile probe(m_path);
        // Append mode asks for write access without cutting the file short, so the database
        // survives the probe even where writing is allowed.
        return !probe.open(QIODevice::Append);
    }

private:
    bool setImmutable(bool on)
    {
        // Opening for reading is enough to change the flags, and it still works after the write
        // bits were taken away.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        // The current flags are read first so that setting or clearing one bit keeps the others. A
        // file system without these flags fails here, and the function answers false.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString m_path;
    QFileDevice::Permissions m_permissions;
    // Stays false when the flag could not be set, so the destructor does not try to clear it.
    bool m_immutable = false;
};

TEST_F(SqlitePreferencesStoreTest, ReadOnlyFileOrFolderFailsWritesAndKeepsValues)
{
    for (const bool wholeFolder : {false, true}) {
        SCOPED_TRACE(wholeFolder ? "read-only folder" : "read-only file");
        // A folder of its own for each round, because the first round leaves a database behind.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"preferences.sqlite"_s);
        {
            SqlitePreferencesStore store(path);
            ASSERT_TRUE(write(store, u"k"_s, PreferenceValue(u"kept"_s)).error.isEmpty());
        }
        {
            // Declared before the store, so the store closes first and the path becomes writable
            // only afterwards.
            ReadOnlyPath readOnly(wholeFolder ? dir.path() : path);
            if (!readOnly.isEffective()) {
                // Skipping returns from the test, but the destructors still run: the path is
                // restored before the temporary folder is removed.
                GTEST_SKIP() << "this system lets the test process write read-only files";
            }
            SqlitePreferencesStore store(path);
            const Result blocked = write(store, u"k"_s, PreferenceValue(u"lost"_s));
            EXPECT_FALSE(blocked.error.isEmpty());
            EXPECT_TRUE(blocked.error.contains(u"\"k\""_s)) << blocked.error.toStdString();
            EXPECT_FALSE(removeKey(store, u"k"_s).error.isEmpty());
            const Result readBack = read(store, u"k"_s);
            // Reads still work where SQLite can open the file read-only; either way nothing changed.
            if (readBack.error.isEmpty()) {
                EXPECT_EQ(std::get<QString>(readBack.value.value()), u"kept"_s);
            }
        }
        // Opened with the restriction lifted, to show that neither the blocked write nor the
        // blocked removal reached the file later.
        SqlitePreferencesStore store(path);
        EXPECT_EQ(std::get<QString>(read(store, u"k"_s).value.value()), u"kept"_s);
    }
}

// The writers of the crash tests below, run in a child process of the test program: before any
// test runs, the child writes values of 1 MiB of one repeated letter, a new letter each time, reports
// each committed write, and ends the process (it is killed long before it finishes). One child writes
// one key at a time; the other writes two keys of half that size in one batch.
const char kCrashChildVariable[] = "GRIDWRIGHT_PREFERENCES_CRASH_CHILD";
const char kBatchCrashChildVariable[] = "GRIDWRIGHT_PREFERENCES_BATCH_CRASH_CHILD";

class CrashChildWriter final : public ::testing::Environment {
public:
    // GoogleTest calls this before the first test. In an ordinary run neither variable is set and
    // it does nothing.
    void SetUp() override
    {
        const QString path = qEnvironmentVariable(kCrashChildVariable);
        const QString batchPath = qEnvironmentVariable(kBatchCrashChildVariable);
        if (path.isEmpty() && batchPath.isEmpty()) {
            return;
        }
        SqlitePreferencesStore store(path.isEmpty() ? batchPath : path);
        // The high limit only serves to end a child that nobody kills; the parent stops it after a
        // few rounds.
        for (int i = 0; i < 100000; ++i) {
            // Neighbouring rounds have different letters, so a value pieced together from two
            // writes is not uniform. Round 26 starts again at "a".
            const QChar letter(u'a' + i % 26);
            const Result result = path.isEmpty()
                ? writeBatch(store, {{.key = u"first"_s, .value = PreferenceValue(QString(1 << 19, letter))},
                                     {.key = u"second"_s, .value = PreferenceValue(QString(1 << 19, letter))}})
                : write(store, u"big"_s, PreferenceValue(QString(1 << 20, letter)));
            if (!result.error.isEmpty()) {
                // Ends without another line of output. If fewer than four writes were reported by
                // then, the parent's wait runs out and its test fails.
                break;
            }
            // Printed only after the store has answered, so each line stands for a finished write.
            // Output to a pipe is buffered, hence the flush, without which the parent would not
            // see the lines in time.
            std::printf("committed %d\n", i);
            std::fflush(stdout);
        }
        // Leaves at once, without returning to GoogleTest, so the child runs no test and starts no
        // child of its own.
        std::_Exit(0);
    }
};

// Registered while static objects are initialised, before the tests are run. GoogleTest takes
// ownership and deletes the object.
[[maybe_unused]] ::testing::Environment* const crashChildWriter =
    ::testing::AddGlobalTestEnvironment(new CrashChildWriter);

// Starts the test program as the child writer named by `variable` on `path`, lets it commit a few
// writes, then kills it (SIGKILL, most likely while the next write is being made).
void killWriterAfterSomeCommits(const char* variable, const QString& path, const QString& testName)
{
    QProcess child;
    // Starts from the full environment, because the child needs the same settings, such as library
    // paths, as this process.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), path);
    child.setProcessEnvironment(environment);
    // The filter has to match an existing test, since GoogleTest sets up environments only when
    // there is something to run. The callers pass their own name.
    child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=SqlitePreferencesStoreTest."_s + testName});
    // A failed ASSERT returns from this function only, so callers have to check HasFatalFailure()
    // before they go on.
    ASSERT_TRUE(child.waitForStarted());

    int lastCommitted = -1;
    QByteArray output;
    const bool enough = testing_support::waitUntil(
        [&] {
            // The output is gathered and split anew each time, because a read may end in the
            // middle of a line. "committed 12" cut after the 1 counts as 1 for the moment, which
            // is too low and does no harm.
            output += child.readAllStandardOutput();
            for (const QByteArray& line : output.split('\n')) {
                if (line.startsWith("committed ")) {
                    lastCommitted = std::max(lastCommitted, line.mid(10).toInt());
                }
            }
            // Counting starts at 0, so 3 means four finished writes: the file holds a whole value,
            // and later writes replace an existing one.
            return lastCommitted >= 3;
        },
        30000);
    ASSERT_TRUE(enough) << output.toStdString();
    child.kill();
    // Waits until the child is really gone, so that it no longer holds locks on the file when the
    // test opens it.
    child.waitForFinished();
}

// The letter that the value under `key` holds `size` times; a failure when it is missing, of
// another size, or not one letter throughout (a mix of two writes).
QChar wholeValueLetter(SqlitePreferencesStore& store, const QString& key, qsizetype size)
{
    const Result result = read(store, key);
    EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    const QString* stored = result.value ? std::get_if<QString>(&*result.value) : nullptr;
    // Checked before front() is used, which needs a text that is not empty; the sizes passed in
    // are above zero.
    if (!stored || stored->size() != size) {
        ADD_FAILURE() << key.toStdString() << " is missing or of another size";
        // A null character for the caller. If both values of a batch were missing, the two would
        // compare equal, but the failures are already recorded.
        return {};
    }
    // Compares with a text made of the first letter throughout, so one differing character
    // anywhere is enough to fail.
    EXPECT_EQ(*stored, QString(size, stored->front())) << key.toStdString();
    return stored->front();
}

TEST_F(SqlitePreferencesStoreTest, KilledInTheMiddleOfAWriteLeavesAWholeValue)
{
    killWriterAfterSomeCommits(kCrashChildVariable, dbPath(), u"KilledInTheMiddleOfAWriteLeavesAWholeValue"_s);
    // Without a child that made its writes there may be no database, and the checks below would
    // only add misleading failures.
    if (HasFatalFailure()) {
        return;
    }
    SqlitePreferencesStore store(dbPath());
    // Only the checks inside matter here; which letter survived depends on the moment of the kill.
    wholeValueLetter(store, u"big"_s, 1 << 20);
}

TEST_F(SqlitePreferencesStoreTest, KilledInTheMiddleOfABatchLeavesAWholeBatch)
{
    killWriterAfterSomeCommits(kBatchCrashChildVariable, dbPath(), u"KilledInTheMiddleOfABatchLeavesAWholeBatch"_s);
    if (HasFatalFailure()) {
        return;
    }
    // Opening the file after the kill makes SQLite recover it, so the values read below are what a
    // user would find at the next start.
    SqlitePreferencesStore store(dbPath());
    // Both keys from one batch, never one from the batch before.
    EXPECT_EQ(wholeValueLetter(store, u"first"_s, 1 << 19), wholeValueLetter(store, u"second"_s, 1 << 19));
}

TEST(SqlitePreferencesStoreDefaults, DefaultPathIsInTheApplicationDataFolder)
{
    const QString path = SqlitePreferencesStore::defaultPath();
    // Both sides go through absolutePath(), so that differences in how the path is written do not
    // count.
    EXPECT_EQ(QFileInfo(path).absolutePath(),
              QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).absolutePath());
    EXPECT_EQ(QFileInfo(path).fileName(), u"preferences.sqlite"_s);
}

} // namespace

// --- Reading a text where it is stored -------------------------------------------------------

namespace {

// What one readText() call saw and answered.
struct TextReadSeen {
    platform::TextRead read;
    QList<QByteArray> given; // every text handed to the reader, in order
    // The object name of the thread that ran the reader; empty when no reader was called.
    QString readerThread;
    QString error;
};

QCoro::Task<TextReadSeen> readTextOf(SqlitePreferencesStore* store, QString key, bool accepts)
{
    // Shared between this coroutine and the reader, which is handed over to the store and runs on
    // another thread, so the record lives as long as either still needs it.
    auto seen = std::make_shared<TextReadSeen>();
    platform::TextReader reader = [seen, accepts](QByteArrayView utf8, const platform::PartRunner& runParts) {
        // Copied because the reader is given only a view of bytes that belong to someone else.
        seen->given.append(utf8.toByteArray());
        seen->readerThread = QThread::currentThread()->objectName();
        QList<int> ran(3, 0);
        // Each part counts in its own element, so parts may run at the same time. The counts are
        // read right afterwards, so runParts has to return only when all parts are done.
        runParts(3, [&ran](qsizetype index) { ++ran[index]; });
        // Accepting also requires that each part ran exactly once. A runner that skips or repeats
        // one makes the reader refuse, and the test then sees `unread` instead of `read`.
        return accepts && ran == QList<int>{1, 1, 1};
    };
    try {
        seen->read = co_await store->readText(key, std::move(reader));
    } catch (const PreferencesError& error) {
        seen->error = error.message();
    }
    co_return *seen;
}

} // namespace

TEST_F(SqlitePreferencesStoreTest, ReadTextHandsTheStoredTextToTheReaderOnTheStoresThread)
{
    using Outcome = platform::TextRead::Outcome;
    // Names the test's own thread, so a reader run on it would be reported as "caller" and fail
    // the comparison below.
    QThread::currentThread()->setObjectName(u"caller"_s);
    SqlitePreferencesStore store(dbPath());
    // The leading U+FEFF must arrive as part of the text; some decoders drop it as a byte order
    // mark.
    const QString text = u"\uFEFF[{\"name\":\"Größe 🏈\"}]"_s;
    ASSERT_TRUE(write(store, u"plays"_s, PreferenceValue(text)).error.isEmpty());
    ASSERT_TRUE(write(store, u"count"_s, PreferenceValue(qint64(3))).error.isEmpty());

    const TextReadSeen used = runTask(readTextOf(&store, u"plays"_s, true)).value();
    EXPECT_EQ(used.read.outcome, Outcome::read);
    // An accepted text is not answered a second time as a value, which spares turning it into a
    // QString.
    EXPECT_FALSE(used.read.value.has_value());
    EXPECT_EQ(used.given, QList<QByteArray>{text.toUtf8()});
    EXPECT_EQ(used.readerThread, u"preferences-store"_s);

    // A reader that refuses the text gets it once more as value() reads it; the value is answered.
    const TextReadSeen refused = runTask(readTextOf(&store, u"plays"_s, false)).value();
    EXPECT_EQ(refused.read.outcome, Outcome::unread);
    EXPECT_TRUE(refused.read.value == PreferenceValue(text));
    // Both attempts must hand over the same bytes, U+FEFF included.
    EXPECT_EQ(refused.given, (QList<QByteArray>{text.toUtf8(), text.toUtf8()}));

    // Other kinds are answered without a reader; missing keys answer nothing.
    const TextReadSeen number = runTask(readTextOf(&store, u"count"_s, true)).value();
    EXPECT_EQ(number.read.outcome, Outcome::unread);
    EXPECT_TRUE(number.read.value == PreferenceValue(qint64(3)));
    EXPECT_TRUE(number.given.isEmpty());
    const TextReadSeen missing = runTask(readTextOf(&store, u"none"_s, true)).value();
    EXPECT_EQ(missing.read.outcome, Outcome::missing);
    EXPECT_TRUE(missing.given.isEmpty());

    // After all that, the store still reads and writes: no statement was left open.
    ASSERT_TRUE(write(store, u"plays"_s, PreferenceValue(u"[]"_s)).error.isEmpty());
    // One call with the new text: the accepting reader is not called again, and nothing is left
    // over from the earlier reads.
    EXPECT_EQ(runTask(readTextOf(&store, u"plays"_s, true)).value().given, QList<QByteArray>{"[]"});
}

TEST_F(SqlitePreferencesStoreTest, ReadTextFailsAsValueDoes)
{
    const QString path = dbPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // No SQLite header, so the store cannot use the file. The block closes it, and so writes
        // it out, before the store is created.
        file.write(QByteArray(8192, 'x'));
    }
    SqlitePreferencesStore store(path);
    const TextReadSeen seen = runTask(readTextOf(&store, u"plays"_s, true)).value();
    // Both ways of reading must give the same message, and the next check rules out that they
    // agree only because both are empty.
    EXPECT_EQ(seen.error, read(store, u"plays"_s).error);
    EXPECT_FALSE(seen.error.isEmpty());
    // The reader must not be called when the file cannot be used, not even with an empty text.
    EXPECT_TRUE(seen.given.isEmpty());
}
