#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/documents/document_codec.h>
#include <platform/documents/document_engine.h>
#include <platform/documents/timestamp.h>
#include <platform/sqlite/sqlite_database.h>

#include "document_test_support.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>
#include <limits>

using namespace Qt::StringLiterals;
using platform::DocumentEngine;
using platform::DocumentWrite;

namespace {

DocumentEngine::Access backend()
{
    DocumentEngine::Access access;
    access.privileged = true;
    return access;
}

void setDocument(DocumentEngine& engine, const QString& path, const QVariantMap& fields)
{
    DocumentWrite write;
    write.path = path;
    write.data = fields;
    engine.commit({write}, backend());
}

// The field index rows of one document as stored: field name, element flag, kind, the stored
// value's SQL type and the value as text.
QStringList indexRowsOf(const QString& file, const QString& path)
{
    QString error;
    auto db = platform::SqliteDatabase::open(file, &error);
    if (!db) {
        ADD_FAILURE() << error.toStdString();
        return {};
    }
    auto query = db->prepare(
        u"SELECT n.name, f.element, f.kind, typeof(f.value), quote(f.value) FROM field_index f "
        "JOIN names n ON n.id = f.field JOIN documents d ON d.id = f.doc WHERE d.path = ?1"_s);
    if (!query) {
        ADD_FAILURE() << "the file holds no field index";
        return {};
    }
    query->bind(1, path);
    QStringList rows;
    while (query->step().code == 100 /* SQLITE_ROW */) {
        rows.append(u"%1|%2|%3|%4|%5"_s.arg(query->text(0)).arg(query->int64(1)).arg(query->int64(2))
                        .arg(query->text(3), query->text(4)));
    }
    rows.sort();
    return rows;
}

QVariantMap nested(int depth, const QVariant& leaf)
{
    QVariant value = leaf;
    for (int level = 0; level < depth; ++level) {
        value = QVariantMap{{u"m"_s, value}};
    }
    return value.toMap();
}

// A clock that stays at one moment.
class FixedClock final : public platform::Clock {
public:
    explicit FixedClock(QDateTime now) : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return 0; }

private:
    QDateTime m_now;
};

qint64 commitMicros(DocumentEngine& engine, const QString& path)
{
    DocumentWrite write;
    write.path = path;
    write.data = {{u"n"_s, 1}};
    return engine.commit({write}, backend()).commitTime.microsSinceEpoch;
}

// Gives a file the field index of formats 1 and 2: a table of rows, with an index for reading
// and one by document, where null values are SQL nulls.
bool rewriteFieldIndexAsFormatTwo(platform::SqliteDatabase& db)
{
    return db.exec(u"ALTER TABLE field_index RENAME TO field_index_now; "
                   "CREATE TABLE field_index (doc INTEGER NOT NULL, parent INTEGER NOT NULL, collection INTEGER NOT NULL, "
                   "field INTEGER NOT NULL, element INTEGER NOT NULL, kind INTEGER NOT NULL, value); "
                   "CREATE INDEX field_index_by_parent ON field_index(parent, field, element, kind, value, doc); "
                   "CREATE INDEX field_index_by_doc ON field_index(doc); "
                   "INSERT INTO field_index SELECT f.doc, f.parent, d.collection, f.field, f.element, f.kind, "
                   "CASE WHEN typeof(f.value) = 'blob' THEN NULL ELSE f.value END "
                   "FROM field_index_now f JOIN documents d ON d.id = f.doc; "
                   "DROP TABLE field_index_now; "
                   "UPDATE meta SET value = 2 WHERE key = 'schema';"_s)
        .ok();
}

QStringList pathsOf(const QList<platform::DocumentSnapshot>& documents)
{
    QStringList paths;
    for (const platform::DocumentSnapshot& document : documents) {
        paths.append(document.path());
    }
    return paths;
}

// Every row of a table, in order, as text.
QStringList rowsOf(const QString& file, const QString& select)
{
    QString error;
    auto db = platform::SqliteDatabase::open(file, &error);
    EXPECT_TRUE(db) << error.toStdString();
    auto query = db->prepare(select);
    EXPECT_TRUE(query) << select.toStdString();
    QStringList rows;
    while (query && query->step().code == 100 /* SQLITE_ROW */) {
        QStringList columns;
        for (int column = 0; column < sqlite3_column_count(query->handle()); ++column) {
            columns.append(query->text(column));
        }
        rows.append(columns.join(u'|'));
    }
    return rows;
}

} // namespace

// A file of the second format kept its field index as a table with two indexes. Opened now, it
// moves the entries into the index of today in one step: every document, query result and change
// stays as it was, the entries are those the documents would have if written afresh, and the
// file goes on taking commits that other connections follow.
TEST(DocumentEngine, AFileOfTheSecondFormatKeepsEveryDocumentQueryResultAndChange)
{
    SKIP_UNLESS_SQLITE_FILE();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"documents.db"_s);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVariant stamp = QVariant::fromValue(platform::Timestamp::fromMicros(1'700'000'000'000'000));
    const QList<QPair<QString, QVariantMap>> documents = {
        {u"teams/t1/cuts/a"_s, {{u"game"_s, u"g1"_s}, {u"start"_s, 4.5}, {u"tags"_s, QVariantList{u"x"_s, 2}}}},
        {u"teams/t1/cuts/b"_s, {{u"game"_s, u"g1"_s}, {u"start"_s, 1}, {u"note"_s, QVariant()}}},
        {u"teams/t1/cuts/c"_s, {{u"game"_s, u"g2"_s}, {u"start"_s, nan}, {u"at"_s, stamp}}},
        {u"teams/t2/cuts/d"_s, {{u"game"_s, u"g1"_s}, {u"m"_s, QVariantMap{{u"side"_s, u"O"_s}}}, {u"note"_s, QVariant()}}},
        {u"teams/t2/plays/e"_s, {{u"game"_s, u"g1"_s}, {u"ok"_s, true}, {u"tags"_s, QVariantList{QVariant(), nan}}}},
    };
    using platform::FieldPath;
    using platform::QueryOperator;
    const auto query = [](const QString& collection, bool group, const QString& field, QueryOperator op,
                          const QVariant& value) {
        platform::QueryDefinition definition;
        (group ? definition.collectionGroup : definition.collectionPath) = collection;
        definition.filters.append({FieldPath{field.split(u'.')}, op, value});
        return definition;
    };
    const QList<platform::QueryDefinition> queries = {
        query(u"teams/t1/cuts"_s, false, u"game"_s, QueryOperator::Equal, u"g1"_s),
        query(u"teams/t1/cuts"_s, false, u"start"_s, QueryOperator::Greater, 0),
        query(u"teams/t1/cuts"_s, false, u"start"_s, QueryOperator::Less, 4),
        query(u"teams/t1/cuts"_s, false, u"tags"_s, QueryOperator::ArrayContains, 2),
        query(u"teams/t1/cuts"_s, false, u"at"_s, QueryOperator::Equal, stamp),
        query(u"cuts"_s, true, u"note"_s, QueryOperator::Equal, QVariant()),
        query(u"cuts"_s, true, u"m.side"_s, QueryOperator::Equal, u"O"_s),
        query(u"plays"_s, true, u"tags"_s, QueryOperator::ArrayContains, QVariant()),
        query(u"plays"_s, true, u"ok"_s, QueryOperator::In, QVariantList{true}),
    };
    QString error;
    QList<QStringList> before;
    QList<platform::DocumentSnapshot> stored;
    {
        auto engine = DocumentEngine::open(file, &error);
        ASSERT_TRUE(engine) << error.toStdString();
        for (const auto& [path, fields] : documents) {
            setDocument(*engine, path, fields);
        }
        for (const platform::QueryDefinition& definition : queries) {
            before.append(pathsOf(engine->runQuery(definition, backend())));
        }
        for (const auto& [path, fields] : documents) {
            stored.append(engine->get(path, backend()));
        }
    }
    const QStringList freshIndex = rowsOf(file, u"SELECT * FROM field_index"_s);
    const QStringList changes = rowsOf(file, u"SELECT * FROM changes ORDER BY seq, path"_s);
    {
        auto db = platform::SqliteDatabase::open(file, &error);
        ASSERT_TRUE(db) << error.toStdString();
        ASSERT_TRUE(rewriteFieldIndexAsFormatTwo(*db));
    }
    ASSERT_NE(rowsOf(file, u"SELECT * FROM field_index"_s), freshIndex); // it is of the old form now

    auto follower = DocumentEngine::open(file, &error);
    ASSERT_TRUE(follower) << error.toStdString();
    auto engine = DocumentEngine::open(file, &error);
    ASSERT_TRUE(engine) << error.toStdString();
    EXPECT_EQ(rowsOf(file, u"SELECT * FROM field_index"_s), freshIndex);
    EXPECT_EQ(rowsOf(file, u"SELECT * FROM changes ORDER BY seq, path"_s), changes);
    EXPECT_EQ(rowsOf(file, u"SELECT value FROM meta WHERE key = 'schema'"_s), QStringList{u"3"_s});
    EXPECT_EQ(rowsOf(file, u"SELECT name FROM sqlite_master WHERE tbl_name LIKE 'field_index%' ORDER BY name"_s),
              QStringList{u"field_index"_s});
    for (qsizetype i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(documents.at(i).first.toStdString());
        const platform::DocumentSnapshot now = engine->get(documents.at(i).first, backend());
        ASSERT_TRUE(now.exists());
        EXPECT_EQ(platform::DocumentCodec::encode(now.data()), platform::DocumentCodec::encode(stored.at(i).data()));
        EXPECT_EQ(now.updateTime(), stored.at(i).updateTime());
        EXPECT_EQ(now.version(), stored.at(i).version());
    }
    for (qsizetype i = 0; i < queries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pathsOf(engine->runQuery(queries.at(i), backend())), before.at(i));
    }

    // Entries of the old form are changed and dropped like any other.
    setDocument(*engine, u"teams/t1/cuts/b"_s, {{u"game"_s, u"g2"_s}, {u"start"_s, 1}});
    DocumentWrite remove;
    remove.path = u"teams/t2/plays/e"_s;
    remove.kind = DocumentWrite::Kind::Delete;
    engine->commit({remove}, backend());
    EXPECT_EQ(pathsOf(engine->runQuery(queries.at(0), backend())), QStringList{u"teams/t1/cuts/a"_s});
    EXPECT_EQ(pathsOf(engine->runQuery(queries.at(5), backend())), QStringList{u"teams/t2/cuts/d"_s});
    EXPECT_TRUE(engine->runQuery(queries.at(7), backend()).isEmpty());
    EXPECT_EQ(indexRowsOf(file, u"teams/t1/cuts/b"_s), [&] {
        setDocument(*engine, u"teams/t1/cuts/f"_s, {{u"game"_s, u"g2"_s}, {u"start"_s, 1}});
        return indexRowsOf(file, u"teams/t1/cuts/f"_s);
    }());
    EXPECT_EQ(follower->takeChanges().paths,
              (QSet<QString>{u"teams/t1/cuts/b"_s, u"teams/t2/plays/e"_s, u"teams/t1/cuts/f"_s}));
}

// A file of a newer format is refused, and left as it was, whatever the form of its tables.
TEST(DocumentEngine, AFileOfANewerFormatIsRefusedAndLeftAsItWas)
{
    SKIP_UNLESS_SQLITE_FILE();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"documents.db"_s);
    QString error;
    {
        auto engine = DocumentEngine::open(file, &error);
        ASSERT_TRUE(engine) << error.toStdString();
        setDocument(*engine, u"docs/a"_s, {{u"n"_s, 1}, {u"none"_s, QVariant()}});
        auto db = platform::SqliteDatabase::open(file, &error);
        ASSERT_TRUE(db) << error.toStdString();
        ASSERT_TRUE(rewriteFieldIndexAsFormatTwo(*db));
        ASSERT_TRUE(db->exec(u"UPDATE meta SET value = 9 WHERE key = 'schema'"_s).ok());
    }
    const QStringList index = rowsOf(file, u"SELECT * FROM field_index ORDER BY field"_s);
    const QStringList tables = rowsOf(file, u"SELECT type, name, sql FROM sqlite_master ORDER BY name"_s);

    EXPECT_EQ(DocumentEngine::open(file, &error), nullptr);
    EXPECT_TRUE(error.contains(u"newer version (format 9)"_s)) << error.toStdString();
    EXPECT_EQ(rowsOf(file, u"SELECT * FROM field_index ORDER BY field"_s), index);
    EXPECT_EQ(rowsOf(file, u"SELECT type, name, sql FROM sqlite_master ORDER BY name"_s), tables);
    EXPECT_EQ(rowsOf(file, u"SELECT value FROM meta WHERE key = 'schema'"_s), QStringList{u"9"_s});
}

// A file written before the change log kept the commits' times: its last commit number and time
// were in the meta table, and its log rows have no times. Opened now, its commits go on from
// there: numbers that other connections follow, and times that never go back, even with a clock
// that is behind.
TEST(DocumentEngine, AFileOfTheFirstFormatGoesOnFromItsLastCommitNumberAndTime)
{
    SKIP_UNLESS_SQLITE_FILE();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"documents.db"_s);
    const FixedClock clock(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
    const qint64 lastOfOldFormat = QDateTime(QDate(2031, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    QString error;
    {
        auto engine = DocumentEngine::open(file, &error, &clock);
        ASSERT_TRUE(engine) << error.toStdString();
        setDocument(*engine, u"docs/a"_s, {{u"n"_s, 1}});
    }
    {
        auto db = platform::SqliteDatabase::open(file, &error);
        ASSERT_TRUE(db) << error.toStdString();
        ASSERT_TRUE(db->exec(u"ALTER TABLE changes DROP COLUMN commit_us; DELETE FROM changes; "
                             "INSERT INTO changes(seq, path) VALUES (7000, 'docs/a'); "
                             "INSERT OR REPLACE INTO meta(key, value) VALUES ('schema', 1), ('sequence', 7000), "
                             "('last_commit_us', %1);"_s.arg(lastOfOldFormat))
                        .ok());
    }

    auto follower = DocumentEngine::open(file, &error, &clock);
    ASSERT_TRUE(follower) << error.toStdString();
    auto writer = DocumentEngine::open(file, &error, &clock);
    ASSERT_TRUE(writer) << error.toStdString();
    EXPECT_EQ(commitMicros(*writer, u"docs/b"_s), lastOfOldFormat + 1);
    const DocumentEngine::Changes changes = follower->takeChanges();
    EXPECT_FALSE(changes.everything);
    EXPECT_EQ(changes.paths, QSet<QString>{u"docs/b"_s});
    EXPECT_TRUE(writer->get(u"docs/a"_s, backend()).exists());

    writer.reset();
    auto reopened = DocumentEngine::open(file, &error, &clock);
    ASSERT_TRUE(reopened) << error.toStdString();
    EXPECT_EQ(commitMicros(*reopened, u"docs/c"_s), lastOfOldFormat + 2);
    EXPECT_EQ(follower->takeChanges().paths, QSet<QString>{u"docs/c"_s});
}

// A file written before the collections of each identifier were listed kept a second copy of
// the field index for collection-group queries. Opened now, it lists them, drops the copy, and its
// group queries find what they found, also in collections that gain their first document later.
TEST(DocumentEngine, AFileOfTheFirstFormatFindsTheDocumentsOfItsCollectionGroups)
{
    SKIP_UNLESS_SQLITE_FILE();
    QTemporaryDir dir;
    const QString file = dir.filePath(u"documents.db"_s);
    QString error;
    {
        auto engine = DocumentEngine::open(file, &error);
        ASSERT_TRUE(engine) << error.toStdString();
        setDocument(*engine, u"teams/t1/clips/a"_s, {{u"side"_s, u"O"_s}});
        setDocument(*engine, u"teams/t2/clips/b"_s, {{u"side"_s, u"O"_s}});
        setDocument(*engine, u"teams/t2/clips/c"_s, {{u"side"_s, u"D"_s}});
        setDocument(*engine, u"teams/t2/plays/d"_s, {{u"side"_s, u"O"_s}});
    }
    {
        auto db = platform::SqliteDatabase::open(file, &error);
        ASSERT_TRUE(db) << error.toStdString();
        ASSERT_TRUE(rewriteFieldIndexAsFormatTwo(*db));
        ASSERT_TRUE(db->exec(u"DROP TABLE collection_parents; CREATE INDEX field_index_by_collection ON "
                             "field_index(collection, field, element, kind, value, doc); "
                             "UPDATE meta SET value = 1 WHERE key = 'schema';"_s)
                        .ok());
    }
    auto engine = DocumentEngine::open(file, &error);
    ASSERT_TRUE(engine) << error.toStdString();
    setDocument(*engine, u"teams/t3/clips/e"_s, {{u"side"_s, u"O"_s}});
    platform::QueryDefinition offence;
    offence.collectionGroup = u"clips"_s;
    offence.filters.append({platform::FieldPath{u"side"_s}, platform::QueryOperator::Equal, u"O"_s});
    QStringList found;
    for (const platform::DocumentSnapshot& document : engine->runQuery(offence, backend())) {
        found.append(document.path());
    }
    found.sort();
    EXPECT_EQ(found, (QStringList{u"teams/t1/clips/a"_s, u"teams/t2/clips/b"_s, u"teams/t3/clips/e"_s}));
    auto db = platform::SqliteDatabase::open(file, &error);
    auto copies = db->prepare(u"SELECT count(*) FROM sqlite_master WHERE name = 'field_index_by_collection'"_s);
    ASSERT_EQ(copies->step().code, 100 /* SQLITE_ROW */);
    EXPECT_EQ(copies->int64(0), 0);
}

// An update rewrites only the index entries that differ; whatever it keeps, changes in place,
// adds or drops, the result must be the index of the same document written afresh.
TEST(DocumentEngine, AnUpdatedDocumentIsIndexedAsIfWrittenAfresh)
{
    // The SQLite file's field index rows, read from the file.
    SKIP_UNLESS_SQLITE_FILE();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QVariant stamp = QVariant::fromValue(platform::Timestamp::fromMicros(1'700'000'000'000'000));
    struct Case {
        const char* name;
        QVariantMap before;
        QVariantMap after;
    };
    const QList<Case> cases = {
        {"a value changes", {{u"n"_s, 1}, {u"s"_s, u"a"_s}}, {{u"n"_s, 2}, {u"s"_s, u"a"_s}}},
        {"a value changes kind", {{u"v"_s, 1}}, {{u"v"_s, u"1"_s}}},
        {"an integer becomes the same double", {{u"v"_s, 5}}, {{u"v"_s, 5.0}}},
        {"a bool becomes an integer", {{u"v"_s, true}}, {{u"v"_s, 1}}},
        {"fields come and go", {{u"a"_s, 1}, {u"b"_s, 2}}, {{u"b"_s, 2}, {u"c"_s, 3}}},
        {"array elements come and go",
         {{u"tags"_s, QVariantList{u"x"_s, u"y"_s}}},
         {{u"tags"_s, QVariantList{u"y"_s, u"z"_s, u"z"_s, 1}}}},
        {"an array becomes a scalar", {{u"v"_s, QVariantList{1, 2}}}, {{u"v"_s, 1}}},
        {"a scalar becomes an array", {{u"v"_s, 1}}, {{u"v"_s, QVariantList{1, 2}}}},
        {"a nested value changes",
         {{u"m"_s, QVariantMap{{u"a"_s, 1}, {u"b"_s, QVariantMap{{u"c"_s, 2}}}}}},
         {{u"m"_s, QVariantMap{{u"a"_s, 1}, {u"b"_s, QVariantMap{{u"c"_s, 3}}}}}}},
        {"null becomes NaN and NaN stays", {{u"v"_s, QVariant()}, {u"w"_s, nan}}, {{u"v"_s, nan}, {u"w"_s, nan}}},
        {"a timestamp changes to a number", {{u"t"_s, stamp}}, {{u"t"_s, 1'700'000'000'000'000LL}}},
        {"nesting beyond the index comes and goes", nested(12, 1), nested(3, 1)},
        {"everything goes", {{u"a"_s, 1}, {u"l"_s, QVariantList{1}}}, {}},
        {"everything comes", {}, {{u"a"_s, 1}, {u"l"_s, QVariantList{1, u"x"_s}}}},
        {"elements that queries find equal are one entry",
         {{u"l"_s, QVariantList{1, 1.0, nan, nan, u"a"_s, u"a"_s, QVariant(), QVariant(), true, 1, 2.5}}},
         {{u"l"_s, QVariantList{2.5, 1.0, nan, u"b"_s, u"a"_s, QVariant(), false, 1, 3}}}},
        {"many elements change places and some go",
         {{u"l"_s, [] {
               QVariantList list;
               for (int i = 0; i < 300; ++i) {
                   list.append(i % 7 == 0 ? QVariant(double(i)) : QVariant(i));
               }
               return list;
           }()}},
         {{u"l"_s, [] {
               QVariantList list;
               for (int i = 299; i >= 0; i -= 2) {
                   list.append(i % 5 == 0 ? QVariant(double(i)) : QVariant(i));
               }
               return list;
           }()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"documents.db"_s);
        QString error;
        auto engine = document_testing::openEngine(file, &error);
        ASSERT_TRUE(engine) << error.toStdString();
        setDocument(*engine, u"c/updated"_s, c.before);
        setDocument(*engine, u"c/updated"_s, c.after);
        setDocument(*engine, u"c/fresh"_s, c.after);
        EXPECT_EQ(indexRowsOf(file, u"c/updated"_s), indexRowsOf(file, u"c/fresh"_s));
    }
}

// Results given back lend their room to the next query's results: each query still answers its
// own documents, and a list given back while someone else holds it stays as that holder saw it.
TEST(DocumentEngine, ResultsGivenBackLeaveEveryHolderAndTheNextQueryTheirOwnDocuments)
{
    QTemporaryDir dir;
    QString error;
    auto engine = document_testing::openEngine(dir.filePath(u"documents.db"_s), &error);
    ASSERT_TRUE(engine) << error.toStdString();
    for (int i = 0; i < 6; ++i) {
        setDocument(*engine, u"cuts/c%1"_s.arg(i), {{u"gameId"_s, i < 4 ? u"g1"_s : u"g2"_s}, {u"n"_s, i}});
    }
    const auto gameQuery = [](const QString& game) {
        platform::QueryDefinition query;
        query.collectionPath = u"cuts"_s;
        query.filters.append({platform::FieldPath{u"gameId"_s}, platform::QueryOperator::Equal, game});
        query.orders.append({platform::FieldPath{u"n"_s}, platform::QueryDirection::Descending});
        return query;
    };
    const auto namesOf = [](const QList<platform::DocumentSnapshot>& documents) {
        QStringList names;
        for (const auto& document : documents) {
            names.append(document.id() + u'=' + document.data().value(u"n"_s).toString());
        }
        return names;
    };
    // Given back alone, then while held elsewhere, then sized for a smaller and a larger answer.
    const struct {
        QString game;
        bool held;
        QStringList expected;
    } rounds[] = {
        {u"g1"_s, false, {u"c3=3"_s, u"c2=2"_s, u"c1=1"_s, u"c0=0"_s}},
        {u"g1"_s, true, {u"c3=3"_s, u"c2=2"_s, u"c1=1"_s, u"c0=0"_s}},
        {u"g2"_s, false, {u"c5=5"_s, u"c4=4"_s}},
        {u"g1"_s, false, {u"c3=3"_s, u"c2=2"_s, u"c1=1"_s, u"c0=0"_s}},
        {u"g2"_s, true, {u"c5=5"_s, u"c4=4"_s}},
    };
    QList<QList<platform::DocumentSnapshot>> held;
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.game.toStdString());
        QList<platform::DocumentSnapshot> results = engine->runQuery(gameQuery(round.game), backend());
        EXPECT_EQ(namesOf(results), round.expected);
        if (round.held) {
            held.append(results);
        }
        engine->recycleResults(std::move(results));
    }
    ASSERT_EQ(held.size(), 2);
    EXPECT_EQ(namesOf(held.at(0)), rounds[1].expected);
    EXPECT_EQ(namesOf(held.at(1)), rounds[4].expected);
}

namespace {

// Counts how many of the documents holding one have been freed.
struct FreeCounter {
    explicit FreeCounter(int* freed) : freed(freed) {}
    ~FreeCounter() { ++*freed; }
    int* freed;
};

QList<platform::DocumentSnapshot> countedResults(int count, int* freed)
{
    QList<platform::DocumentSnapshot> documents;
    for (int i = 0; i < count; ++i) {
        const QVariant counter = QVariant::fromValue(std::make_shared<FreeCounter>(freed));
        documents.append(platform::DocumentSnapshot(u"c/d%1"_s.arg(i), true, {{u"counter"_s, counter}}));
    }
    return documents;
}

} // namespace

// Results held to be freed later go in pieces of the size asked, oldest first; a list someone
// else still holds is let go of whole and stays as that holder sees it.
TEST(DocumentEngine, HeldResultsAreFreedInPiecesOldestFirst)
{
    QTemporaryDir dir;
    QString error;
    auto engine = document_testing::openEngine(dir.filePath(u"documents.db"_s), &error);
    ASSERT_TRUE(engine) << error.toStdString();
    int freedOld = 0;
    int freedNew = 0;
    int freedShared = 0;
    engine->holdReleased(countedResults(3, &freedOld));
    const QList<platform::DocumentSnapshot> shared = countedResults(2, &freedShared);
    engine->holdReleased(QList<platform::DocumentSnapshot>(shared));
    engine->holdReleased(countedResults(2, &freedNew));
    EXPECT_EQ(freedOld + freedNew + freedShared, 0) << "held, not freed";

    const struct {
        qsizetype piece;
        bool more;
        int freedOld;
        int freedNew;
    } steps[] = {
        {2, true, 2, 0},
        {2, true, 3, 1}, // the rest of the oldest, past the shared list, one of the newest
        {5, false, 3, 2},
        {5, false, 3, 2},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(engine->freeReleased(step.piece), step.more);
        EXPECT_EQ(freedOld, step.freedOld);
        EXPECT_EQ(freedNew, step.freedNew);
    }
    EXPECT_EQ(freedShared, 0);
    ASSERT_EQ(shared.size(), 2);
    EXPECT_EQ(shared.at(1).id(), u"d1"_s);
}

// Beyond the bound, the oldest held results are freed at once.
TEST(DocumentEngine, HeldResultsBeyondTheBoundAreFreedAtOnce)
{
    QTemporaryDir dir;
    QString error;
    auto engine = document_testing::openEngine(dir.filePath(u"documents.db"_s), &error);
    ASSERT_TRUE(engine) << error.toStdString();
    int freedFirst = 0;
    int freedSecond = 0;
    engine->holdReleased(countedResults(DocumentEngine::kMaxHeldDocuments - 1, &freedFirst));
    engine->holdReleased(countedResults(2, &freedSecond));
    EXPECT_EQ(freedFirst, DocumentEngine::kMaxHeldDocuments - 1);
    EXPECT_EQ(freedSecond, 0);
    EXPECT_FALSE(engine->freeReleased(2));
    EXPECT_EQ(freedSecond, 2);
}

// A result read again unchanged shares the fields decoded the first time; once the document is
// changed, deleted or made again under the same path, the next query reads what is stored now,
// and results answered earlier keep what they had.
TEST(DocumentEngine, AResultReadAgainSharesItsFieldsUntilTheDocumentChanges)
{
    QTemporaryDir dir;
    QString error;
    auto engine = document_testing::openEngine(dir.filePath(u"documents.db"_s), &error);
    ASSERT_TRUE(engine) << error.toStdString();
    setDocument(*engine, u"cuts/c1"_s, {{u"gameId"_s, u"g1"_s}, {u"n"_s, 1}});
    setDocument(*engine, u"cuts/c2"_s, {{u"gameId"_s, u"g1"_s}, {u"n"_s, 2}});
    platform::QueryDefinition query;
    query.collectionPath = u"cuts"_s;
    query.filters.append({platform::FieldPath{u"gameId"_s}, platform::QueryOperator::Equal, u"g1"_s});
    query.orders.append({platform::FieldPath{u"n"_s}, platform::QueryDirection::Ascending});
    const auto deleteDocument = [&](const QString& path) {
        DocumentWrite write;
        write.path = path;
        write.kind = DocumentWrite::Kind::Delete;
        engine->commit({write}, backend());
    };

    const struct {
        const char* step;
        std::function<void()> change;
        // The fields of c1 and c2 the query reads after the change, and whether c1 shares the
        // fields the query before read.
        QString expected;
        bool c1Shared;
    } steps[] = {
        {"nothing changes", [] {}, u"c1:n=1 c2:n=2"_s, true},
        {"c1 is updated", [&] { setDocument(*engine, u"cuts/c1"_s, {{u"gameId"_s, u"g1"_s}, {u"n"_s, 3}}); },
         u"c2:n=2 c1:n=3"_s, false},
        {"c2 changes", [&] { setDocument(*engine, u"cuts/c2"_s, {{u"gameId"_s, u"g1"_s}, {u"n"_s, 4}}); },
         u"c1:n=3 c2:n=4"_s, true},
        {"c1 is deleted and made again with other fields",
         [&] {
             deleteDocument(u"cuts/c1"_s);
             setDocument(*engine, u"cuts/c1"_s, {{u"gameId"_s, u"g1"_s}, {u"n"_s, 5}, {u"x"_s, true}});
         },
         u"c2:n=4 c1:n=5,x=true"_s, false},
        {"c1 is deleted", [&] { deleteDocument(u"cuts/c1"_s); }, u"c2:n=4"_s, false},
        {"c1 is made again with its earlier fields",
         [&] { setDocument(*engine, u"cuts/c1"_s, {{u"gameId"_s, u"g1"_s}, {u"n"_s, 5}, {u"x"_s, true}}); },
         u"c2:n=4 c1:n=5,x=true"_s, false},
    };
    const auto describe = [](const QList<platform::DocumentSnapshot>& results) {
        QStringList parts;
        for (const auto& document : results) {
            QStringList fields;
            for (auto it = document.data().cbegin(); it != document.data().cend(); ++it) {
                if (it.key() != u"gameId"_s) {
                    fields.append(it.key() + u'=' + it.value().toString());
                }
            }
            parts.append(document.id() + u':' + fields.join(u','));
        }
        return parts.join(u' ');
    };
    const auto fieldsOf = [](const QList<platform::DocumentSnapshot>& results, const QString& id) -> QVariantMap {
        for (const auto& document : results) {
            if (document.id() == id) {
                return document.data();
            }
        }
        return {};
    };

    QList<platform::DocumentSnapshot> before = engine->runQuery(query, backend());
    ASSERT_EQ(describe(before), u"c1:n=1 c2:n=2"_s);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        const QString earlier = describe(before);
        step.change();
        QList<platform::DocumentSnapshot> after = engine->runQuery(query, backend());
        EXPECT_EQ(describe(after), step.expected);
        const QVariantMap c1Before = fieldsOf(before, u"c1"_s);
        const QVariantMap c1After = fieldsOf(after, u"c1"_s);
        EXPECT_EQ(!c1Before.isEmpty() && c1After.isSharedWith(c1Before), step.c1Shared);
        EXPECT_EQ(describe(before), earlier);
        before = after;
    }
}

// takeChanges answers the paths of every commit since the last call, whichever connection made it,
// also when the answer comes from the paths this connection's own commits kept.
TEST(DocumentEngine, ChangesNameEveryCommittedPathOfEitherConnectionAndNothingRolledBack)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"changes.db"_s);
    QString error;
    auto engine = document_testing::openEngine(file, &error);
    ASSERT_TRUE(engine) << error.toStdString();
    auto other = document_testing::openEngine(file, &error);
    ASSERT_TRUE(other) << error.toStdString();
    setDocument(*engine, u"docs/kept"_s, {{u"n"_s, 0}});
    engine->takeChanges();
    other->takeChanges();
    // A commit of the other connection after this one's last may be answered by the next call
    // (as if this one came first), but never lost: two calls name all, a third nothing.
    const auto takeAll = [](DocumentEngine& by) {
        const DocumentEngine::Changes first = by.takeChanges();
        const DocumentEngine::Changes second = by.takeChanges();
        EXPECT_FALSE(first.everything || second.everything);
        EXPECT_TRUE(by.takeChanges().paths.isEmpty());
        return first.paths + second.paths;
    };

    const auto set = [](DocumentEngine& by, const QString& path, int n) { setDocument(by, path, {{u"n"_s, n}}); };
    const auto remove = [](DocumentEngine& by, const QString& path) {
        DocumentWrite write;
        write.path = path;
        write.kind = DocumentWrite::Kind::Delete;
        by.commit({write}, backend());
    };
    // A commit that fails part way: its first document is written and logged before the second
    // proves too large, and all of it is rolled back.
    const auto failing = [](DocumentEngine& by, const QString& path) {
        DocumentWrite first;
        first.path = path;
        first.data = {{u"n"_s, 1}};
        DocumentWrite tooLarge;
        tooLarge.path = u"docs/large"_s;
        tooLarge.data = {{u"text"_s, QString(DocumentEngine::kMaxDocumentBytes + 1, u'x')}};
        EXPECT_THROW(by.commit({first, tooLarge}, backend()), platform::BackendError);
    };
    struct Case {
        const char* name;
        std::function<void()> commits;
        QSet<QString> expected;
    };
    const QList<Case> cases{
        {"own commits only", [&] { set(*engine, u"docs/a"_s, 1); set(*engine, u"docs/b"_s, 1); remove(*engine, u"docs/a"_s); },
         {u"docs/a"_s, u"docs/b"_s}},
        {"an own write that changes nothing", [&] { set(*engine, u"docs/kept"_s, 0); }, {}},
        {"the other's commit between two own ones",
         [&] { set(*engine, u"docs/c"_s, 1); set(*other, u"docs/d"_s, 1); set(*engine, u"docs/e"_s, 1); },
         {u"docs/c"_s, u"docs/d"_s, u"docs/e"_s}},
        {"the other's commit before the own one",
         [&] { set(*other, u"docs/f"_s, 1); set(*engine, u"docs/g"_s, 1); },
         {u"docs/f"_s, u"docs/g"_s}},
        {"the other's commit alone", [&] { set(*other, u"docs/h"_s, 1); }, {u"docs/h"_s}},
        {"a rolled back commit among own ones",
         [&] { set(*engine, u"docs/i"_s, 1); failing(*engine, u"docs/j"_s); set(*engine, u"docs/k"_s, 1); },
         {u"docs/i"_s, u"docs/k"_s}},
        {"a rolled back commit alone", [&] { failing(*engine, u"docs/l"_s); }, {}},
        {"the other's commit after the own one", [&] { set(*engine, u"docs/m"_s, 1); set(*other, u"docs/n"_s, 1); },
         {u"docs/m"_s, u"docs/n"_s}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.commits();
        EXPECT_EQ(takeAll(*engine), test.expected);
        EXPECT_EQ(takeAll(*other), test.expected);
    }
}

// More paths than a connection keeps of its own commits: the log answers them all.
TEST(DocumentEngine, ChangesOfManyOwnCommitsNameEveryPath)
{
    QTemporaryDir dir;
    QString error;
    auto engine = document_testing::openEngine(dir.filePath(u"many.db"_s), &error);
    ASSERT_TRUE(engine) << error.toStdString();
    QSet<QString> expected;
    for (int batch = 0; batch < 3; ++batch) {
        QList<DocumentWrite> writes;
        for (int i = 0; i < 400; ++i) {
            DocumentWrite write;
            write.path = u"docs/d%1-%2"_s.arg(batch).arg(i);
            write.data = {{u"n"_s, i}};
            writes.append(write);
            expected.insert(write.path);
        }
        engine->commit(writes, backend());
    }
    const DocumentEngine::Changes changes = engine->takeChanges();
    EXPECT_FALSE(changes.everything);
    EXPECT_EQ(changes.paths, expected);
    EXPECT_TRUE(engine->takeChanges().paths.isEmpty());
}

// A caller that reads the changes whenever externalDataChanged says so (as the database's poll
// does) finds a commit of another connection that followed this one's, also when takeChanges
// answered from this connection's own commits after externalDataChanged had already looked.
TEST(DocumentEngine, AnOutsideCommitAfterAnOwnOneIsFoundByTheNextPoll)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"poll.db"_s);
    QString error;
    auto engine = document_testing::openEngine(file, &error);
    ASSERT_TRUE(engine) << error.toStdString();
    auto other = document_testing::openEngine(file, &error);
    ASSERT_TRUE(other) << error.toStdString();
    EXPECT_FALSE(engine->externalDataChanged());

    setDocument(*engine, u"docs/own"_s, {{u"n"_s, 1}});
    setDocument(*other, u"docs/outside"_s, {{u"n"_s, 1}});
    EXPECT_TRUE(engine->externalDataChanged());
    QSet<QString> seen = engine->takeChanges().paths;
    EXPECT_TRUE(seen.contains(u"docs/own"_s));
    for (int poll = 0; poll < 3 && engine->externalDataChanged(); ++poll) {
        seen += engine->takeChanges().paths;
    }
    EXPECT_EQ(seen, (QSet<QString>{u"docs/own"_s, u"docs/outside"_s}));
    // Nothing more: the polls go quiet.
    EXPECT_FALSE(engine->externalDataChanged());
}

namespace {

QVariantList distinctNumbers(int count, int first = 0)
{
    QVariantList numbers;
    for (int i = 0; i < count; ++i) {
        numbers.append(first + i);
    }
    return numbers;
}

} // namespace

// No document a caller writes may cost the database's worker more than a moment to index: one
// with more index entries (fields and distinct array elements) than kMaxIndexEntries is refused
// before anything of its commit is written. Elements that are one entry count once; the backend's
// own writes are not bounded.
TEST(DocumentEngine, ADocumentWithMoreIndexEntriesThanAllowedIsRefusedBeforeAnythingIsWritten)
{
    constexpr int kMax = int(DocumentEngine::kMaxIndexEntries);
    QTemporaryDir dir;
    QString error;
    auto engine = document_testing::openEngine(dir.filePath(u"documents.db"_s), &error);
    ASSERT_TRUE(engine) << error.toStdString();
    engine->setRules(platform::DocumentRules::ownUserDocuments());
    DocumentEngine::Access user;
    user.caller.uid = u"u1"_s;
    const auto write = [](const QString& path, const QVariantMap& fields) {
        DocumentWrite w;
        w.path = path;
        w.data = fields;
        return w;
    };
    const QString list = u"users/u1/lists/l1"_s;
    engine->commit({write(list, {{u"n"_s, distinctNumbers(kMax)}})}, user);
    EXPECT_EQ(engine->get(list, user).data().value(u"n"_s).toList().size(), kMax);
    // Repeats and equal numbers of another kind are not entries of their own.
    QVariantList repeated = distinctNumbers(kMax);
    repeated.append(QVariantList{0, 1.0, 2, 3.0});
    engine->commit({write(list, {{u"n"_s, repeated}})}, user);
    EXPECT_EQ(engine->get(list, user).data().value(u"n"_s).toList().size(), kMax + 4);

    const QString other = u"users/u1/lists/l2"_s;
    try {
        engine->commit({write(other, {{u"a"_s, 1}}), write(list, {{u"n"_s, distinctNumbers(kMax)}, {u"m"_s, 1}})},
                       user);
        ADD_FAILURE() << "a document over the bound was written";
    } catch (const platform::BackendError& refusal) {
        EXPECT_EQ(refusal.code(), u"invalid-argument"_s);
        EXPECT_TRUE(refusal.message().contains(u"%1 indexed values"_s.arg(kMax + 1))) << refusal.message().toStdString();
        EXPECT_TRUE(refusal.message().contains(u"at most %1"_s.arg(kMax))) << refusal.message().toStdString();
    }
    // Nothing of the commit was written.
    EXPECT_FALSE(engine->get(other, user).exists());
    EXPECT_EQ(engine->get(list, user).data().value(u"n"_s).toList(), repeated);
    EXPECT_FALSE(engine->get(list, user).data().contains(u"m"_s));

    // The backend's own write is not bounded.
    engine->commit({write(other, {{u"n"_s, distinctNumbers(kMax + 1)}})}, backend());
    EXPECT_EQ(engine->get(other, backend()).data().value(u"n"_s).toList().size(), kMax + 1);
}

// A commit with a receipt is applied at most once: sent again (a client that lost the answer), it
// writes nothing and answers the first one's time. The receipt is written with the commit, past
// the rules, so a refused commit leaves none, and no rule-bound caller reads it.
TEST(DocumentEngine, ACommitWithAReceiptIsAppliedOnceAndAFailedOneLeavesNone)
{
    QTemporaryDir dir;
    QString error;
    auto engine = document_testing::openEngine(dir.filePath(u"documents.db"_s), &error);
    ASSERT_TRUE(engine) << error.toStdString();
    engine->setRules(platform::DocumentRules::ownUserDocuments());
    DocumentEngine::Access user;
    user.caller.uid = u"u1"_s;
    const auto set = [](const QString& path, const QVariantMap& fields, std::optional<qint64> expected = std::nullopt) {
        DocumentWrite w;
        w.path = path;
        w.data = fields;
        w.expectedVersion = expected;
        return w;
    };
    const QString note = u"users/u1/notes/n1"_s;
    const QString receipt = u"commitReceipts/r1"_s;
    const DocumentEngine::CommitResult first = engine->commit({set(note, {{u"n"_s, 1}})}, user, receipt);
    EXPECT_FALSE(first.alreadyApplied);
    const qint64 version = engine->get(note, user).version();

    const DocumentEngine::CommitResult again = engine->commit({set(note, {{u"n"_s, 2}})}, user, receipt);
    EXPECT_TRUE(again.alreadyApplied);
    EXPECT_EQ(again.changedDocuments, 0);
    EXPECT_EQ(again.commitTime, first.commitTime);
    EXPECT_EQ(engine->get(note, user).data().value(u"n"_s), 1);
    EXPECT_EQ(engine->get(note, user).version(), version);

    // Refused by the rules, or aborted by a stale version: no receipt, so the commit may come again.
    const QString other = u"commitReceipts/r2"_s;
    EXPECT_THROW(engine->commit({set(u"users/u2/notes/n1"_s, {{u"n"_s, 1}})}, user, other), platform::BackendError);
    EXPECT_THROW(engine->commit({set(note, {{u"n"_s, 3}}, version + 100)}, user, other), platform::BackendError);
    EXPECT_FALSE(engine->get(other, backend()).exists());
    EXPECT_FALSE(engine->commit({set(note, {{u"n"_s, 3}})}, user, other).alreadyApplied);
    EXPECT_EQ(engine->get(note, user).data().value(u"n"_s), 3);

    EXPECT_TRUE(engine->get(receipt, backend()).exists());
    EXPECT_THROW(engine->get(receipt, user), platform::BackendError);
}
