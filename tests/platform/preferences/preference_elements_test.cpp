#include <platform/preferences/preference_elements.h>

#include <platform/preferences/sqlite_preferences_store.h>
#include <platform/sqlite/sqlite_database.h>
#include <tests/support/test_support.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

// Named inside the file's anonymous namespace: unity builds put this file together with others.
namespace {
namespace elements_test {

using platform::JsonListElements;
using platform::PreferenceChange;
using platform::PreferenceValue;
using platform::SqlitePreferencesStore;
using testing_support::runTask;

// A list element as the playbook writes one: an object with an identifier and some body.
QByteArray element(int id, int revision = 0)
{
    return "{\"id\":\"p" + QByteArray::number(id) + "\",\"name\":\"Play " + QByteArray::number(id)
           + "\",\"revision\":" + QByteArray::number(revision) + ",\"players\":[{\"x\":0.25,\"y\":0.5}]}";
}

JsonListElements elementsUpTo(int count)
{
    JsonListElements elements;
    for (int i = 0; i < count; ++i) {
        elements.append(element(i));
    }
    return elements;
}

bool writeList(SqlitePreferencesStore& store, const QString& key, const JsonListElements& elements)
{
    QList<PreferenceChange> changes;
    changes.append(PreferenceChange::ofList(key, elements));
    return runTask(store.writeBatch(std::move(changes)));
}

// The text readText() hands a reader, as bytes; "(missing)" when nothing is stored.
QByteArray textOf(SqlitePreferencesStore& store, const QString& key)
{
    auto seen = std::make_shared<QByteArray>("(missing)");
    const auto read = runTask(store.readText(key, [seen](QByteArrayView utf8, const platform::PartRunner&) {
        *seen = utf8.toByteArray();
        return true;
    }));
    return read ? *seen : QByteArray("(failed)");
}

// One stored element row as another connection sees it.
struct StoredRow {
    qint64 rowid = 0;
    qint64 position = 0;
    QByteArray value;
};

QList<StoredRow> rowsOf(const QString& path, const QString& key)
{
    QString error;
    auto db = platform::SqliteDatabase::open(path, &error, platform::SqliteDatabase::Access::ReadOnly);
    if (!db) {
        ADD_FAILURE() << error.toStdString();
        return {};
    }
    auto select = db->prepare(
        u"SELECT rowid, position, value FROM preference_elements WHERE key = ?1 ORDER BY position, rowid"_s);
    if (!select) {
        ADD_FAILURE() << "no table of list elements";
        return {};
    }
    select->bind(1, key);
    QList<StoredRow> rows;
    while (select->step().code == SQLITE_ROW) {
        rows.append(StoredRow{select->int64(0), select->int64(1), select->blob(2)});
    }
    return rows;
}

class PreferenceElementsTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(u"preferences.sqlite"_s); }

    QTemporaryDir m_dir;
};

// One change of a list from ten elements, and the rows it may touch: every row not named keeps its
// rowid, position and text.
struct ListEdit {
    const char* name;
    std::function<void(JsonListElements&)> edit;
};

TEST_F(PreferenceElementsTest, AListReadsBackAsItsTextAfterEveryKindOfChange)
{
    const QList<ListEdit> edits{
        {"one element changed", [](JsonListElements& l) { l[4] = element(4, 1); }},
        {"appended", [](JsonListElements& l) { l.append(element(10)); }},
        {"several appended", [](JsonListElements& l) { l << element(10) << element(11) << element(12); }},
        {"first removed", [](JsonListElements& l) { l.removeFirst(); }},
        {"middle removed", [](JsonListElements& l) { l.removeAt(5); }},
        {"last removed", [](JsonListElements& l) { l.removeLast(); }},
        {"inserted first", [](JsonListElements& l) { l.prepend(element(10)); }},
        {"inserted in the middle", [](JsonListElements& l) { l.insert(3, element(10)); }},
        {"moved forward", [](JsonListElements& l) { l.move(1, 8); }},
        {"moved back", [](JsonListElements& l) { l.move(8, 1); }},
        {"reversed", [](JsonListElements& l) { std::reverse(l.begin(), l.end()); }},
        {"emptied", [](JsonListElements& l) { l.clear(); }},
        {"the same again", [](JsonListElements&) {}},
        {"same texts in new copies", [](JsonListElements& l) {
             for (QByteArray& text : l) {
                 text = QByteArray(text.constData(), text.size());
             }
         }},
        {"duplicates", [](JsonListElements& l) { l = {element(1), element(1), element(1)}; }},
    };
    for (const ListEdit& edit : edits) {
        SCOPED_TRACE(edit.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"preferences.sqlite"_s);
        SqlitePreferencesStore store(file);
        JsonListElements list = elementsUpTo(10);
        ASSERT_TRUE(writeList(store, u"plays"_s, list));
        const QList<StoredRow> before = rowsOf(file, u"plays"_s);
        ASSERT_EQ(before.size(), 10);

        edit.edit(list);
        ASSERT_TRUE(writeList(store, u"plays"_s, list));
        EXPECT_EQ(textOf(store, u"plays"_s), platform::jsonListText(list));
        // A store opened afresh reads the file, not what the first one keeps.
        SqlitePreferencesStore reopened(file);
        EXPECT_EQ(textOf(reopened, u"plays"_s), platform::jsonListText(list));
        EXPECT_EQ(rowsOf(file, u"plays"_s).size(), list.size());
    }
}

TEST_F(PreferenceElementsTest, ChangingOneElementRewritesOnlyItsRow)
{
    SqlitePreferencesStore store(path());
    JsonListElements list = elementsUpTo(1000);
    ASSERT_TRUE(writeList(store, u"plays"_s, list));
    const QList<StoredRow> before = rowsOf(path(), u"plays"_s);

    list[500] = element(500, 1);
    list.append(element(1000));
    ASSERT_TRUE(writeList(store, u"plays"_s, list));
    const QList<StoredRow> after = rowsOf(path(), u"plays"_s);
    ASSERT_EQ(after.size(), 1001);
    for (qsizetype i = 0; i < 1000; ++i) {
        EXPECT_EQ(after.at(i).rowid, before.at(i).rowid) << i;
        EXPECT_EQ(after.at(i).position, before.at(i).position) << i;
        EXPECT_EQ(after.at(i).value, list.at(i)) << i;
    }
    EXPECT_GT(after.last().position, before.last().position);
}

bool replaceElement(SqlitePreferencesStore& store, const QString& key, platform::ListElementChange change)
{
    return runTask(store.replaceListElement(key, std::move(change))).value_or(false);
}

// One element changed or added at the end: one row, whatever the length; every other row keeps its
// rowid, position and text, and the list reads back as the text of the whole list with the change.
TEST_F(PreferenceElementsTest, AnElementChangeWritesOnlyItsRow)
{
    struct Case {
        const char* name;
        qsizetype index;
    };
    for (const Case& c : {Case{"the first", 0}, Case{"one in the middle", 500}, Case{"the last", 999},
                          Case{"one added at the end", 1000}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"preferences.sqlite"_s);
        SqlitePreferencesStore store(file);
        JsonListElements list = elementsUpTo(1000);
        ASSERT_TRUE(writeList(store, u"plays"_s, list));
        const QList<StoredRow> before = rowsOf(file, u"plays"_s);
        const QByteArray text = element(static_cast<int>(c.index), 3);
        const QByteArray previous = c.index < list.size() ? list.at(c.index) : QByteArray();
        ASSERT_TRUE(replaceElement(store, u"plays"_s, {.index = c.index, .count = 1000, .previous = previous, .text = text}));
        if (c.index < list.size()) {
            list[c.index] = text;
        } else {
            list.append(text);
        }
        EXPECT_EQ(textOf(store, u"plays"_s), platform::jsonListText(list));
        const QList<StoredRow> after = rowsOf(file, u"plays"_s);
        ASSERT_EQ(after.size(), list.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after.at(i).rowid, before.at(i).rowid) << i;
            EXPECT_EQ(after.at(i).position, before.at(i).position) << i;
            EXPECT_EQ(after.at(i).value, list.at(i)) << i;
        }
        // The next whole write compares with what the element change stored.
        list[1] = element(1, 5);
        ASSERT_TRUE(writeList(store, u"plays"_s, list));
        SqlitePreferencesStore reopened(file);
        EXPECT_EQ(textOf(reopened, u"plays"_s), platform::jsonListText(list));
    }
}

// An element change that does not fit what is stored is refused and changes nothing: the caller
// writes the whole list instead.
TEST_F(PreferenceElementsTest, AnElementChangeThatDoesNotFitTheStoredListIsRefused)
{
    struct Case {
        const char* name;
        QString key;
        platform::ListElementChange change;
    };
    const QList<Case> cases{
        {"another length", u"plays"_s, {.index = 2, .count = 5, .previous = element(2), .text = element(2, 1)}},
        {"another element there", u"plays"_s, {.index = 2, .count = 4, .previous = element(3), .text = element(2, 1)}},
        {"past the end", u"plays"_s, {.index = 5, .count = 4, .previous = {}, .text = element(5)}},
        {"nothing stored", u"missing"_s, {.index = 0, .count = 0, .previous = {}, .text = element(0)}},
        {"a text, not a list kept by element", u"theme_mode"_s, {.index = 0, .count = 0, .previous = {}, .text = element(0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"preferences.sqlite"_s);
        SqlitePreferencesStore store(file);
        ASSERT_TRUE(writeList(store, u"plays"_s, elementsUpTo(4)));
        ASSERT_TRUE(runTask(store.setValue(u"theme_mode"_s, PreferenceValue(u"dark"_s))));
        EXPECT_FALSE(replaceElement(store, c.key, c.change));
        EXPECT_EQ(textOf(store, u"plays"_s), platform::jsonListText(elementsUpTo(4)));
        EXPECT_EQ(textOf(store, u"theme_mode"_s), "dark");
        EXPECT_EQ(textOf(store, u"missing"_s), "(missing)");
    }
}

// Another connection changed the list: the change is judged against the file as it is now.
TEST_F(PreferenceElementsTest, AnElementChangeIsJudgedAgainstTheFileAsItIsNow)
{
    SqlitePreferencesStore first(path());
    ASSERT_TRUE(writeList(first, u"plays"_s, elementsUpTo(5)));
    {
        SqlitePreferencesStore second(path());
        JsonListElements other = elementsUpTo(5);
        other[3] = element(3, 7);
        ASSERT_TRUE(writeList(second, u"plays"_s, other));
    }
    EXPECT_FALSE(replaceElement(first, u"plays"_s, {.index = 3, .count = 5, .previous = element(3), .text = element(3, 8)}));
    ASSERT_TRUE(replaceElement(first, u"plays"_s, {.index = 1, .count = 5, .previous = element(1), .text = element(1, 8)}));
    JsonListElements expected = elementsUpTo(5);
    expected[3] = element(3, 7);
    expected[1] = element(1, 8);
    SqlitePreferencesStore reopened(path());
    EXPECT_EQ(textOf(reopened, u"plays"_s), platform::jsonListText(expected));
}

TEST_F(PreferenceElementsTest, InsertsBetweenNeighboursNumberAgainWhenThereIsNoRoom)
{
    SqlitePreferencesStore store(path());
    JsonListElements list = elementsUpTo(3);
    ASSERT_TRUE(writeList(store, u"plays"_s, list));
    // Each insert halves the room between the first two elements, until there is none.
    for (int i = 0; i < 25; ++i) {
        list.insert(1, element(100 + i));
        ASSERT_TRUE(writeList(store, u"plays"_s, list));
    }
    EXPECT_EQ(textOf(store, u"plays"_s), platform::jsonListText(list));
    SqlitePreferencesStore reopened(path());
    EXPECT_EQ(textOf(reopened, u"plays"_s), platform::jsonListText(list));
}

TEST_F(PreferenceElementsTest, AListIsAnOrdinaryTextToEveryReader)
{
    SqlitePreferencesStore store(path());
    const JsonListElements list = elementsUpTo(3);
    ASSERT_TRUE(writeList(store, u"plays"_s, list));
    const QString text = QString::fromUtf8(platform::jsonListText(list));

    EXPECT_EQ(runTask(store.value(u"plays"_s)), std::optional(std::optional(PreferenceValue(text))));
    EXPECT_EQ(runTask(store.getString(u"plays"_s)), std::optional(std::optional(text)));
    EXPECT_EQ(runTask(store.keys()), std::optional(QStringList{u"plays"_s}));

    // Replaced by another value, or removed, it leaves no element behind.
    ASSERT_TRUE(runTask(store.setString(u"plays"_s, u"[]"_s)));
    EXPECT_TRUE(rowsOf(path(), u"plays"_s).isEmpty());
    EXPECT_EQ(textOf(store, u"plays"_s), QByteArray("[]"));
    ASSERT_TRUE(writeList(store, u"plays"_s, list));
    ASSERT_TRUE(runTask(store.remove(u"plays"_s)));
    EXPECT_TRUE(rowsOf(path(), u"plays"_s).isEmpty());
    EXPECT_EQ(textOf(store, u"plays"_s), QByteArray("(missing)"));
    // An empty list is a list too.
    ASSERT_TRUE(writeList(store, u"plays"_s, {}));
    EXPECT_EQ(textOf(store, u"plays"_s), QByteArray("[]"));
}

// Several changes of one key in one batch: the last one holds, whatever kinds they are.
TEST_F(PreferenceElementsTest, TheLastChangeOfAKeyInABatchHolds)
{
    struct Case {
        const char* name;
        QList<PreferenceChange> changes;
        QByteArray expected;
    };
    const JsonListElements a = elementsUpTo(3);
    JsonListElements b = a;
    b[1] = element(1, 5);
    b.append(element(9));
    const QList<Case> cases{
        {"a list, then another", {PreferenceChange::ofList(u"k"_s, a), PreferenceChange::ofList(u"k"_s, b)},
         platform::jsonListText(b)},
        {"a list, then removed",
         {PreferenceChange::ofList(u"k"_s, a), PreferenceChange{.key = u"k"_s, .value = std::nullopt}},
         "(missing)"},
        {"a text, then a list",
         {PreferenceChange{.key = u"k"_s, .value = PreferenceValue(u"x"_s)}, PreferenceChange::ofList(u"k"_s, b)},
         platform::jsonListText(b)},
        {"a list, then a text",
         {PreferenceChange::ofList(u"k"_s, a), PreferenceChange{.key = u"k"_s, .value = PreferenceValue(u"x"_s)}}, "x"},
        {"removed, then a list",
         {PreferenceChange{.key = u"k"_s, .value = std::nullopt}, PreferenceChange::ofList(u"k"_s, a)},
         platform::jsonListText(a)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"preferences.sqlite"_s);
        SqlitePreferencesStore store(file);
        // What the key held before: a list kept element by element.
        ASSERT_TRUE(writeList(store, u"k"_s, elementsUpTo(5)));
        ASSERT_TRUE(runTask(store.writeBatch(c.changes)));
        EXPECT_EQ(textOf(store, u"k"_s), c.expected);
        SqlitePreferencesStore reopened(file);
        EXPECT_EQ(textOf(reopened, u"k"_s), c.expected);
        const qsizetype rows = c.expected.startsWith('[') ? c.expected.count("{\"id\"") : 0;
        EXPECT_EQ(rowsOf(file, u"k"_s).size(), rows);
    }
}

TEST_F(PreferenceElementsTest, AListReaderGetsTheElementsTheStoreKeeps)
{
    SqlitePreferencesStore store(path());
    const JsonListElements list = elementsUpTo(40);
    ASSERT_TRUE(writeList(store, u"plays"_s, list));

    auto given = std::make_shared<JsonListElements>();
    auto wholeCalls = std::make_shared<int>(0);
    const auto read = runTask(store.readJsonList(
        u"plays"_s,
        [wholeCalls](QByteArrayView, const platform::PartRunner&) {
            ++*wholeCalls;
            return true;
        },
        [given](const JsonListElements& elements, const JsonListElements&, const platform::PartRunner&) {
            *given = elements;
            return true;
        }));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->outcome, platform::TextRead::Outcome::read);
    EXPECT_EQ(*given, list);
    EXPECT_EQ(*wholeCalls, 0);

    // Refused element by element, the reader gets the whole text.
    auto whole = std::make_shared<QByteArray>();
    const auto refused = runTask(store.readJsonList(
        u"plays"_s,
        [whole](QByteArrayView utf8, const platform::PartRunner&) {
            *whole = utf8.toByteArray();
            return true;
        },
        [](const JsonListElements&, const JsonListElements&, const platform::PartRunner&) { return false; }));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->outcome, platform::TextRead::Outcome::read);
    EXPECT_EQ(*whole, platform::jsonListText(list));
}

// What readJsonListHead() hands its reader for `count` elements of `key`; "(none)" when it answered
// false.
QList<QByteArray> headOf(SqlitePreferencesStore& store, const QString& key, qsizetype count)
{
    auto given = std::make_shared<JsonListElements>();
    const auto read = runTask(store.readJsonListHead(key, count, [given](const JsonListElements& elements,
                                                                         const JsonListElements&,
                                                                         const platform::PartRunner&) {
        *given = elements;
        return true;
    }));
    if (!read.has_value()) {
        return {QByteArray("(failed)")};
    }
    return *read ? *given : QList<QByteArray>{QByteArray("(none)")};
}

TEST_F(PreferenceElementsTest, TheHeadOfAListIsItsFirstElementsInOrderWhetherReadBeforeOrNot)
{
    const JsonListElements list = elementsUpTo(40);
    {
        SqlitePreferencesStore writer(path());
        ASSERT_TRUE(writeList(writer, u"plays"_s, list));
        QList<PreferenceChange> whole;
        whole.append(PreferenceChange{.key = u"whole"_s, .value = PreferenceValue(u"[1,2,3]"_s)});
        ASSERT_TRUE(runTask(writer.writeBatch(std::move(whole))));
    }
    // A store that has not read the list reads the head from the file; one that has, from memory.
    SqlitePreferencesStore store(path());
    EXPECT_EQ(headOf(store, u"plays"_s, 5), list.mid(0, 5));
    EXPECT_EQ(headOf(store, u"plays"_s, 100), list);
    ASSERT_EQ(textOf(store, u"plays"_s), platform::jsonListText(list));
    EXPECT_EQ(headOf(store, u"plays"_s, 5), list.mid(0, 5));
    // After an element added in the middle (positions between two others), still in list order.
    JsonListElements edited = list;
    edited.insert(2, element(99));
    ASSERT_TRUE(writeList(store, u"plays"_s, edited));
    SqlitePreferencesStore again(path());
    EXPECT_EQ(headOf(again, u"plays"_s, 4), edited.mid(0, 4));
    // Nothing to hand: no such key, or a value not kept element by element.
    EXPECT_EQ(headOf(again, u"missing"_s, 4), QList<QByteArray>{QByteArray("(none)")});
    EXPECT_EQ(headOf(again, u"whole"_s, 4), QList<QByteArray>{QByteArray("(none)")});
}

TEST_F(PreferenceElementsTest, AChangeByAnotherConnectionIsNotOverwrittenFromMemory)
{
    SqlitePreferencesStore first(path());
    JsonListElements list = elementsUpTo(5);
    ASSERT_TRUE(writeList(first, u"plays"_s, list));
    {
        SqlitePreferencesStore second(path());
        JsonListElements other = elementsUpTo(3);
        other[1] = element(1, 7);
        ASSERT_TRUE(writeList(second, u"plays"_s, other));
    }
    // The first store compares with the file as it is now, not with what it wrote.
    list[4] = element(4, 2);
    ASSERT_TRUE(writeList(first, u"plays"_s, list));
    SqlitePreferencesStore reopened(path());
    EXPECT_EQ(textOf(reopened, u"plays"_s), platform::jsonListText(list));
}

TEST_F(PreferenceElementsTest, ABatchWithAListIsWholeOrAbsent)
{
    SqlitePreferencesStore store(path());
    ASSERT_TRUE(writeList(store, u"plays"_s, elementsUpTo(4)));
    // A write that cannot get the file's lock fails as a whole, and the next write still knows
    // what is stored.
    QString error;
    auto other = platform::SqliteDatabase::open(path(), &error, platform::SqliteDatabase::Access::ReadWrite, 0);
    ASSERT_TRUE(other.has_value()) << error.toStdString();
    {
        SqlitePreferencesStore blocked(path(), /*busyTimeoutMs=*/20);
        ASSERT_TRUE(textOf(blocked, u"plays"_s).startsWith('['));
        platform::SqliteTransaction lock(*other);
        ASSERT_TRUE(lock.isActive());
        JsonListElements changed = elementsUpTo(4);
        changed[0] = element(0, 9);
        QList<PreferenceChange> changes;
        changes.append(PreferenceChange::ofList(u"plays"_s, changed));
        changes.append(PreferenceChange{.key = u"theme_mode"_s, .value = PreferenceValue(u"dark"_s)});
        EXPECT_FALSE(testing_support::runTask(testing_support::failureOf(blocked.writeBatch(std::move(changes))))
                         .value_or(QString())
                         .isEmpty());
    }
    EXPECT_EQ(textOf(store, u"plays"_s), platform::jsonListText(elementsUpTo(4)));
    const std::optional<std::optional<PreferenceValue>> theme = runTask(store.value(u"theme_mode"_s));
    ASSERT_TRUE(theme.has_value());
    EXPECT_FALSE(theme->has_value());
}

// A list changed in place of one element (same length) in a batch that then fails: what is read
// afterwards is what the file holds, and the next write of the change stores it.
TEST_F(PreferenceElementsTest, AFailedBatchForgetsTheElementItChanged)
{
    SqlitePreferencesStore store(path());
    ASSERT_TRUE(writeList(store, u"plays"_s, elementsUpTo(6)));
    {
        QString error;
        auto other = platform::SqliteDatabase::open(path(), &error);
        ASSERT_TRUE(other.has_value()) << error.toStdString();
        other->exec(u"CREATE TRIGGER refuse BEFORE INSERT ON preferences WHEN NEW.key = 'refused'"
                    " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;"_s);
    }
    // Read again after the other connection's change, so that the store keeps the rows it writes.
    ASSERT_EQ(textOf(store, u"plays"_s), platform::jsonListText(elementsUpTo(6)));
    JsonListElements changed = elementsUpTo(6);
    changed[2] = element(2, 7);
    for (const char* round : {"first", "second"}) {
        SCOPED_TRACE(round);
        QList<PreferenceChange> changes;
        changes.append(PreferenceChange::ofList(u"plays"_s, changed));
        changes.append(PreferenceChange{.key = u"refused"_s, .value = PreferenceValue(u"x"_s)});
        const QString failure = runTask(testing_support::failureOf(store.writeBatch(std::move(changes)))).value_or(QString());
        EXPECT_TRUE(failure.contains(u"refused by the test"_s)) << failure.toStdString();
        EXPECT_EQ(textOf(store, u"plays"_s), platform::jsonListText(elementsUpTo(6)));
        EXPECT_EQ(rowsOf(path(), u"plays"_s).at(2).value, element(2));
    }
    ASSERT_TRUE(writeList(store, u"plays"_s, changed));
    EXPECT_EQ(textOf(store, u"plays"_s), platform::jsonListText(changed));
    SqlitePreferencesStore reopened(path());
    EXPECT_EQ(textOf(reopened, u"plays"_s), platform::jsonListText(changed));
}

// --- A process killed while it saves one element of a long list -----------------------------

constexpr int kKilledListLength = 20000;
constexpr int kKilledElement = 12345;
const char kListCrashChildVariable[] = "GRIDWRIGHT_PREFERENCES_LIST_CRASH_CHILD";
// Set in the child's environment when it saves the element by itself rather than with the list.
const char kListCrashByElementVariable[] = "GRIDWRIGHT_PREFERENCES_LIST_CRASH_BY_ELEMENT";

// The child: changes one element of the long list over and over, saying after each commit which
// revision it committed, until it is killed.
class ListCrashChildWriter final : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QString path = qEnvironmentVariable(kListCrashChildVariable);
        if (path.isEmpty()) {
            return;
        }
        const bool byElement = qEnvironmentVariableIsSet(kListCrashByElementVariable);
        SqlitePreferencesStore store(path);
        JsonListElements list = elementsUpTo(kKilledListLength);
        if (byElement) {
            // Read once, as the playbook's load does.
            QCoro::waitFor(store.readText(u"plays"_s, [](QByteArrayView, const platform::PartRunner&) { return true; }));
        }
        for (int revision = 1; revision < 1000000; ++revision) {
            const QByteArray previous = list.at(kKilledElement);
            list[kKilledElement] = element(kKilledElement, revision);
            if (byElement) {
                const bool written = QCoro::waitFor(store.replaceListElement(
                    u"plays"_s,
                    {.index = kKilledElement, .count = kKilledListLength, .previous = previous, .text = list.at(kKilledElement)}));
                if (!written) {
                    break;
                }
                std::printf("committed %d\n", revision);
                std::fflush(stdout);
                continue;
            }
            QList<PreferenceChange> changes;
            changes.append(PreferenceChange::ofList(u"plays"_s, list));
            if (!QCoro::waitFor(testing_support::failureOf(store.writeBatch(std::move(changes)))).isEmpty()) {
                break;
            }
            std::printf("committed %d\n", revision);
            std::fflush(stdout);
        }
        std::_Exit(0);
    }
};

[[maybe_unused]] ::testing::Environment* const listCrashChildWriter =
    ::testing::AddGlobalTestEnvironment(new ListCrashChildWriter);

// Starts the child on a file holding the long list, kills it once it has committed a few saves of
// the element, and checks that the file holds the last committed save or the next one, whole.
void killWhileSavingOneElement(const QString& path, bool byElement)
{
    {
        SqlitePreferencesStore store(path);
        ASSERT_TRUE(writeList(store, u"plays"_s, elementsUpTo(kKilledListLength)));
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kListCrashChildVariable), path);
    if (byElement) {
        environment.insert(QString::fromLatin1(kListCrashByElementVariable), u"1"_s);
    }
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {u"--gtest_filter=PreferenceElementsTest.KilledWhileSavingOneElementLeavesTheOldOrTheNewElement"_s});
    ASSERT_TRUE(child.waitForStarted());
    int lastCommitted = -1;
    QByteArray output;
    // Killed at a moment that falls anywhere in a write: after a varying number of them.
    const int enough = 5 + static_cast<int>(QDateTime::currentMSecsSinceEpoch() % 20);
    const bool committed = testing_support::waitUntil(
        [&] {
            output += child.readAllStandardOutput();
            for (const QByteArray& line : output.split('\n')) {
                if (line.startsWith("committed ")) {
                    lastCommitted = std::max(lastCommitted, line.mid(10).toInt());
                }
            }
            return lastCommitted >= enough;
        },
        60000);
    ASSERT_TRUE(committed) << output.toStdString();
    child.kill();
    child.waitForFinished();
    output += child.readAllStandardOutput();
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("committed ")) {
            lastCommitted = std::max(lastCommitted, line.mid(10).toInt());
        }
    }

    SqlitePreferencesStore store(path);
    const QByteArray stored = textOf(store, u"plays"_s);
    JsonListElements old = elementsUpTo(kKilledListLength);
    old[kKilledElement] = element(kKilledElement, lastCommitted);
    JsonListElements next = old;
    next[kKilledElement] = element(kKilledElement, lastCommitted + 1);
    const bool whole = stored == platform::jsonListText(old) || stored == platform::jsonListText(next);
    EXPECT_TRUE(whole) << "last committed " << lastCommitted << ", stored " << stored.size() << " bytes";
}

TEST_F(PreferenceElementsTest, KilledWhileSavingOneElementLeavesTheOldOrTheNewElement)
{
    killWhileSavingOneElement(path(), /*byElement=*/false);
}

TEST_F(PreferenceElementsTest, KilledWhileChangingOneElementByItselfLeavesTheOldOrTheNewElement)
{
    killWhileSavingOneElement(path(), /*byElement=*/true);
}


// The references readJsonList() hands with the elements of `key`.
JsonListElements referencesOf(SqlitePreferencesStore& store, const QString& key)
{
    auto given = std::make_shared<JsonListElements>();
    const auto read = runTask(store.readJsonList(
        key, [](QByteArrayView, const platform::PartRunner&) { return false; },
        [given](const JsonListElements&, const JsonListElements& references, const platform::PartRunner&) {
            *given = references;
            return true;
        }));
    EXPECT_TRUE(read.has_value());
    return *given;
}

// A list written back with the store's references in place of its unchanged elements, after every
// kind of change, including those that move unchanged elements to other rows: it reads back as
// the list of texts, from this store and from another.
TEST_F(PreferenceElementsTest, UnchangedElementsHandedBackByReferenceKeepTheirTexts)
{
    struct Case {
        const char* name;
        // Indexes into the stored ten elements, or -1 - k for a new element k.
        QList<int> order;
    };
    const QList<Case> cases = {
        {"unchanged", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"one changed", {0, 1, 2, -1, 4, 5, 6, 7, 8, 9}},
        {"one removed", {0, 1, 2, 4, 5, 6, 7, 8, 9}},
        {"one inserted", {0, 1, 2, -1, 3, 4, 5, 6, 7, 8, 9}},
        {"moved forward", {0, 7, 1, 2, 3, 4, 5, 6, 8, 9}},
        {"moved back, one changed", {0, 2, 3, 4, 5, 6, 7, 1, -1, 9}},
        {"reversed", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"the same element twice", {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"shortened and new at the end", {5, 6, -1, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"preferences.sqlite"_s);
        SqlitePreferencesStore store(file);
        const JsonListElements stored = elementsUpTo(10);
        ASSERT_TRUE(writeList(store, u"plays"_s, stored));
        const JsonListElements references = referencesOf(store, u"plays"_s);
        ASSERT_EQ(references.size(), stored.size());
        JsonListElements handed;
        JsonListElements expected;
        for (const int index : c.order) {
            if (index >= 0) {
                handed.append(references.at(index));
                expected.append(stored.at(index));
            } else {
                handed.append(element(100 - index, 1));
                expected.append(handed.last());
            }
        }
        ASSERT_TRUE(writeList(store, u"plays"_s, handed));
        EXPECT_EQ(textOf(store, u"plays"_s), platform::jsonListText(expected));
        SqlitePreferencesStore reopened(file);
        EXPECT_EQ(textOf(reopened, u"plays"_s), platform::jsonListText(expected));
        // A second write with the references of the list as it is now costs nothing more.
        ASSERT_TRUE(writeList(store, u"plays"_s, referencesOf(store, u"plays"_s)));
        EXPECT_EQ(textOf(reopened, u"plays"_s), platform::jsonListText(expected));
    }
}

// An element changed to another text of the same length is written: elements are told apart by
// their contents, not by where they lie or how long they are.
TEST_F(PreferenceElementsTest, AChangedElementOfTheSameLengthIsWritten)
{
    SqlitePreferencesStore store(path());
    JsonListElements list = elementsUpTo(4);
    ASSERT_TRUE(writeList(store, u"plays"_s, list));
    QByteArray changed = list.at(2);
    changed.replace("Play 2", "Play X");
    ASSERT_EQ(changed.size(), list.at(2).size());
    JsonListElements handed = referencesOf(store, u"plays"_s);
    handed[2] = changed;
    list[2] = changed;
    ASSERT_TRUE(writeList(store, u"plays"_s, handed));
    SqlitePreferencesStore reopened(path());
    EXPECT_EQ(textOf(reopened, u"plays"_s), platform::jsonListText(list));
}

// A reference to an element that another connection changed since names nothing the file holds:
// the write fails as a whole, and what is stored stays.
TEST_F(PreferenceElementsTest, AReferenceToAnElementNoLongerStoredFailsTheWrite)
{
    SqlitePreferencesStore store(path());
    ASSERT_TRUE(writeList(store, u"plays"_s, elementsUpTo(5)));
    JsonListElements handed = referencesOf(store, u"plays"_s);
    JsonListElements other = elementsUpTo(5);
    other[3] = element(3, 8);
    {
        SqlitePreferencesStore second(path());
        ASSERT_TRUE(writeList(second, u"plays"_s, other));
    }
    // Moved, so that the stale reference must be written to another row.
    handed.move(3, 0);
    handed[1] = element(0, 4);
    QList<PreferenceChange> changes;
    changes.append(PreferenceChange::ofList(u"plays"_s, handed));
    const std::optional<QString> failure =
        runTask(testing_support::failureOf(store.writeBatch(std::move(changes))));
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(u"no longer stored"_s)) << failure->toStdString();
    SqlitePreferencesStore reopened(path());
    EXPECT_EQ(textOf(reopened, u"plays"_s), platform::jsonListText(other));
}

} // namespace elements_test
} // namespace
