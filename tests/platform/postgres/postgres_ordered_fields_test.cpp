// A range on a field the application orders or ranges on is read through that field's B-tree
// index on PostgreSQL, and answers exactly what the range holds.

#include <platform/documents/document_engine.h>
#include <platform/documents/query_planner.h>
#include <platform/documents/timestamp.h>
#include <platform/postgres/postgres_connection.h>
#include <platform/postgres/postgres_document_storage.h>

#include <tests/support/postgres_test_database.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;
using platform::DocumentEngine;
using platform::QueryOperator;

namespace {

const DocumentEngine::Access kSeeding{{}, true};
constexpr int kCuts = 10'000;
const QString kCutsOfTheTeam = u"teams/T1/cuts"_s;

std::unique_ptr<DocumentEngine> openEngine(const QString& connection)
{
    QString error;
    auto storage = platform::PostgresDocumentStorage::open(connection, &error);
    auto engine = storage ? DocumentEngine::open(std::move(storage), &error) : nullptr;
    EXPECT_TRUE(engine) << error.toStdString();
    return engine;
}

} // namespace

TEST(PostgresOrderedFields, ARangeOnAnOrderedFieldReadsItsIndexAtTenThousandDocuments)
{
    const QString connection = testing_support::newTestDatabase();
    ASSERT_FALSE(connection.isEmpty());
    auto engine = openEngine(connection);
    ASSERT_TRUE(engine);

    // Cut i: created at i seconds, starting at i / 2 seconds, labelled "cut-<i>"; two more start at
    // the infinities, which a number range reads too.
    const double infinity = std::numeric_limits<double>::infinity();
    QList<platform::DocumentWrite> writes;
    const auto flush = [&] {
        engine->commit(writes, kSeeding);
        writes.clear();
    };
    for (int i = 0; i < kCuts; ++i) {
        platform::DocumentWrite write;
        write.path = kCutsOfTheTeam + u"/cut%1"_s.arg(i, 5, 10, QChar(u'0'));
        write.data = {{u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMicros(qint64(i) * 1'000'000))},
                      {u"startSec"_s, i / 2.0},
                      {u"label"_s, u"cut-%1"_s.arg(i, 5, 10, QChar(u'0'))}};
        writes.append(write);
        if (writes.size() == DocumentEngine::kMaxWritesPerCommit) {
            flush();
        }
    }
    for (const double start : {infinity, -infinity}) {
        platform::DocumentWrite write;
        write.path = kCutsOfTheTeam + (start > 0 ? u"/last"_s : u"/first"_s);
        write.data = {{u"startSec"_s, start}};
        writes.append(write);
    }
    flush();
    auto admin = platform::PostgresConnection::open(connection.toUtf8(), nullptr);
    ASSERT_TRUE(admin);
    ASSERT_TRUE(admin->exec("ANALYZE documents").ok());

    struct Case {
        const char* name;
        QString field;
        QueryOperator op;
        QVariant value;
        const char* index;
        int results;
    };
    const Case cases[] = {
        {"the newest by creation time", u"createdAt"_s, QueryOperator::GreaterOrEqual,
         QVariant::fromValue(platform::Timestamp::fromMicros(qint64(kCuts - 50) * 1'000'000)), "documents_by_created_at", 50},
        {"the oldest by creation time", u"createdAt"_s, QueryOperator::Less,
         QVariant::fromValue(platform::Timestamp::fromMicros(qint64(20) * 1'000'000)), "documents_by_created_at", 20},
        {"the last starts, and the one at +infinity", u"startSec"_s, QueryOperator::Greater, kCuts / 2.0 - 10.0,
         "documents_by_start_sec", 20},
        {"the first starts, and the one at -infinity", u"startSec"_s, QueryOperator::LessOrEqual, 4.5,
         "documents_by_start_sec", 11},
        {"labels after one", u"label"_s, QueryOperator::Greater, u"cut-09980"_s, "documents_by_label", 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::QueryDefinition query;
        query.collectionPath = kCutsOfTheTeam;
        query.filters = {{platform::FieldPath({c.field}), c.op, c.value}};
        QList<QByteArray> parameters;
        const QByteArray sql =
            platform::PostgresDocumentStorage::candidateQuery(platform::QueryPlanner::plan(query), parameters);
        const platform::PostgresResult explained = admin->exec(QByteArray("EXPLAIN (FORMAT JSON) " + sql).constData(), parameters);
        ASSERT_TRUE(explained.ok()) << explained.errorMessage().toStdString();
        EXPECT_TRUE(explained.text(0, 0).contains(QLatin1String(c.index))) << explained.text(0, 0).toStdString();
        EXPECT_FALSE(explained.text(0, 0).contains(u"Seq Scan"_s)) << explained.text(0, 0).toStdString();
        EXPECT_EQ(engine->runQuery(query, kSeeding).size(), c.results);
    }
}

// A database of the first format (without those indexes) gains them when it is opened, and keeps
// its documents.
TEST(PostgresOrderedFields, ADatabaseOfTheFirstFormatGainsTheIndexesWhenOpened)
{
    const QString connection = testing_support::newTestDatabase();
    ASSERT_FALSE(connection.isEmpty());
    {
        auto engine = openEngine(connection);
        ASSERT_TRUE(engine);
        platform::DocumentWrite write;
        write.path = kCutsOfTheTeam + u"/kept"_s;
        write.data = {{u"startSec"_s, 3.5}};
        engine->commit({write}, kSeeding);
    }
    auto admin = platform::PostgresConnection::open(connection.toUtf8(), nullptr);
    ASSERT_TRUE(admin);
    // What the first format had: no index or statistics of ordered fields.
    const platform::PostgresResult drop = admin->exec(
        "DO $$ DECLARE name text; BEGIN "
        "FOR name IN SELECT indexname FROM pg_indexes WHERE tablename = 'documents' AND indexname IN "
        "('documents_by_created_at', 'documents_by_updated_at', 'documents_by_published_at', 'documents_by_commit_time', "
        "'documents_by_start_sec', 'documents_by_time_sec', 'documents_by_label') LOOP "
        "EXECUTE format('DROP INDEX %I', name); EXECUTE format('DROP STATISTICS %I', name || '_values'); END LOOP; "
        "DROP STATISTICS documents_by_gameid_values; DROP STATISTICS documents_by_teamid_values; "
        "UPDATE gridwright_schema SET version = 1; END $$");
    ASSERT_TRUE(drop.ok()) << drop.errorMessage().toStdString();
    const auto indexes = [&admin] {
        return admin->exec("SELECT count(*) FROM pg_indexes WHERE tablename = 'documents'").int64(0, 0);
    };
    const qint64 firstFormat = indexes();

    auto engine = openEngine(connection);
    ASSERT_TRUE(engine);
    EXPECT_EQ(indexes(), firstFormat + 7);
    // Those of the ordered fields, and of the equalities ordered beside them (a game, a team).
    EXPECT_EQ(admin->exec("SELECT count(*) FROM pg_statistic_ext WHERE stxname LIKE 'documents_by_%_values'").int64(0, 0), 9);
    EXPECT_EQ(admin->exec("SELECT version FROM gridwright_schema").int64(0, 0), platform::PostgresDocumentStorage::kSchemaVersion);
    EXPECT_EQ(engine->get(kCutsOfTheTeam + u"/kept"_s, kSeeding).data().value(u"startSec"_s), 3.5);
}

namespace {

// `equality`: "gameId" equal to a game ("g…"), or "teamId" equal to the team ("T…").
platform::QueryDefinition orderedQuery(const QString& collection, const std::optional<QString>& equality,
                                       const QString& orderField, platform::QueryDirection direction,
                                       std::optional<int> limit)
{
    platform::QueryDefinition query;
    query.collectionPath = collection;
    if (equality) {
        query.filters = {{platform::FieldPath({equality->startsWith(u'T') ? u"teamId"_s : u"gameId"_s}),
                          QueryOperator::Equal, *equality}};
    }
    query.orders = {{platform::FieldPath({orderField}), direction}};
    query.limit = limit;
    return query;
}

QStringList pathsOf(const QList<platform::DocumentSnapshot>& documents)
{
    QStringList paths;
    for (const platform::DocumentSnapshot& document : documents) {
        paths.append(document.path());
    }
    return paths;
}

} // namespace

// What the application asks most: one collection's documents of one game (or all of them) ordered
// by a field, the first N. At 10,000 documents the read walks the field's index and stops after N
// (and those tied with the last), and finds the same documents as ordering the whole collection
// would, values the index does not order (NaN, infinities, other kinds) included.
// The rows the planner expected of the step that reads `index`, in an EXPLAIN (FORMAT JSON)
// answer; -1 when no step reads it.
double plannedRowsOfIndex(const QString& explained, const QString& index)
{
    const std::function<double(const QJsonObject&)> find = [&](const QJsonObject& node) -> double {
        if (node.value(u"Index Name"_s).toString() == index) {
            return node.value(u"Plan Rows"_s).toDouble();
        }
        for (const QJsonValue& child : node.value(u"Plans"_s).toArray()) {
            if (const double rows = find(child.toObject()); rows >= 0) {
                return rows;
            }
        }
        return -1;
    };
    return find(QJsonDocument::fromJson(explained.toUtf8()).array().first().toObject().value(u"Plan"_s).toObject());
}

TEST(PostgresOrderedFields, AnOrderedQueryWithALimitReadsItsFirstDocumentsThroughTheIndexAtTenThousand)
{
    const QString connection = testing_support::newTestDatabase();
    ASSERT_FALSE(connection.isEmpty());
    auto engine = openEngine(connection);
    ASSERT_TRUE(engine);

    // Cut i of game g<i % 4>: starting at i / 8 seconds (runs of ties), created at i seconds.
    QList<platform::DocumentWrite> writes;
    const auto flush = [&] {
        engine->commit(writes, kSeeding);
        writes.clear();
    };
    const auto add = [&](const QString& id, const QVariantMap& data) {
        platform::DocumentWrite write;
        write.path = kCutsOfTheTeam + u"/"_s + id;
        write.data = data;
        writes.append(write);
        if (writes.size() == DocumentEngine::kMaxWritesPerCommit) {
            flush();
        }
    };
    for (int i = 0; i < kCuts; ++i) {
        add(u"cut%1"_s.arg(i, 5, 10, QChar(u'0')),
            {{u"gameId"_s, u"g%1"_s.arg(i % 4)},
             {u"teamId"_s, u"T1"_s},
             {u"startSec"_s, double(i / 8)},
             {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMicros(qint64(i) * 1'000'000))},
             {u"label"_s, u"cut-%1"_s.arg(i, 5, 10, QChar(u'0'))}});
    }
    // In game g0, what the index does not order: each sorts first or last among the results.
    const double infinity = std::numeric_limits<double>::infinity();
    const QList<std::pair<QString, QVariant>> odd = {
        {u"nan"_s, std::numeric_limits<double>::quiet_NaN()},
        {u"plus-infinity"_s, infinity},
        {u"minus-infinity"_s, -infinity},
        {u"text"_s, u"soon"_s},
        {u"flag"_s, true},
        {u"list"_s, QVariantList{1, 2}},
        {u"whole"_s, qint64(3)},
    };
    for (const auto& [id, start] : odd) {
        add(id, {{u"gameId"_s, u"g0"_s}, {u"startSec"_s, start}, {u"label"_s, start}});
    }
    add(u"no-start"_s, {{u"gameId"_s, u"g0"_s}});
    flush();
    auto admin = platform::PostgresConnection::open(connection.toUtf8(), nullptr);
    ASSERT_TRUE(admin);
    ASSERT_TRUE(admin->exec("ANALYZE documents").ok());

    using platform::QueryDirection;
    struct Case {
        const char* name;
        std::optional<QString> equality;
        QString field;
        QueryDirection direction;
        int limit;
        // The indexes either of which serves the read: where the equality holds for every
        // document, the ordered field's own index, filtered, reads no more than the pair's.
        QStringList indexes;
    };
    const Case cases[] = {
        {"the first 100 cuts of a game by start", u"g0"_s, u"startSec"_s, QueryDirection::Ascending, 100, {u"documents_by_game_start_sec"_s}},
        {"the first 1,000 cuts of a game by start", u"g0"_s, u"startSec"_s, QueryDirection::Ascending, 1000, {u"documents_by_game_start_sec"_s}},
        {"the last 100 cuts of a game by start", u"g1"_s, u"startSec"_s, QueryDirection::Descending, 100, {u"documents_by_game_start_sec"_s}},
        {"the first 100 cuts by start", std::nullopt, u"startSec"_s, QueryDirection::Ascending, 100, {u"documents_by_start_sec"_s}},
        {"the newest 100 cuts", std::nullopt, u"createdAt"_s, QueryDirection::Descending, 100, {u"documents_by_created_at"_s}},
        {"the newest 100 cuts of the team", u"T1"_s, u"createdAt"_s, QueryDirection::Descending, 100, {u"documents_by_team_created_at"_s, u"documents_by_created_at"_s}},
        {"the first 100 labels", std::nullopt, u"label"_s, QueryDirection::Ascending, 100, {u"documents_by_label"_s}},
        {"the last 10 labels", std::nullopt, u"label"_s, QueryDirection::Descending, 10, {u"documents_by_label"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::QueryDefinition query = orderedQuery(kCutsOfTheTeam, c.equality, c.field, c.direction, c.limit);
        QList<QByteArray> parameters;
        const QByteArray sql =
            platform::PostgresDocumentStorage::candidateQuery(platform::QueryPlanner::plan(query), parameters);
        const platform::PostgresResult explained =
            admin->exec(QByteArray("EXPLAIN (ANALYZE, FORMAT JSON) " + sql).constData(), parameters);
        ASSERT_TRUE(explained.ok()) << explained.errorMessage().toStdString();
        const QString plan = explained.text(0, 0);
        const auto read = std::find_if(c.indexes.cbegin(), c.indexes.cend(),
                                       [&plan](const QString& index) { return plannedRowsOfIndex(plan, index) >= 0; });
        ASSERT_NE(read, c.indexes.cend()) << plan.toStdString();
        EXPECT_TRUE(plan.contains(u"\"Limit\""_s)) << plan.toStdString();
        EXPECT_FALSE(plan.contains(u"Seq Scan"_s)) << plan.toStdString();
        EXPECT_FALSE(plan.contains(u"\"Sort\""_s)) << plan.toStdString();
        // No step of the read brings more than the first documents, their ties and the marked ones.
        static const QRegularExpression kRows(u"\"Actual Rows\": (\\d+)"_s);
        for (const QRegularExpressionMatch& rows : kRows.globalMatch(plan)) {
            EXPECT_LE(rows.captured(1).toInt(), c.limit + 20) << plan.toStdString();
        }

        // The same as the first of the whole collection in order.
        const QStringList everything =
            pathsOf(engine->runQuery(orderedQuery(kCutsOfTheTeam, c.equality, c.field, c.direction, std::nullopt), kSeeding));
        ASSERT_GT(everything.size(), c.limit);
        // The planner knows about how many documents the index walks through (a game's thousands,
        // not a few): an estimate of a few would make a sorted bitmap read of the whole game look
        // cheaper than the index, whichever order the writes landed in.
        EXPECT_GE(plannedRowsOfIndex(plan, *read), everything.size() / 4.0) << plan.toStdString();
        EXPECT_EQ(pathsOf(engine->runQuery(query, kSeeding)), everything.first(c.limit));
    }
}

// Documents stored before the marks existed get theirs when the database is opened, so that a
// limited read still finds a value its index does not order.
TEST(PostgresOrderedFields, DocumentsOfAnEarlierFormatAreMarkedWhenOpened)
{
    const QString connection = testing_support::newTestDatabase();
    ASSERT_FALSE(connection.isEmpty());
    const platform::QueryDefinition firstTwo =
        orderedQuery(kCutsOfTheTeam, std::nullopt, u"startSec"_s, platform::QueryDirection::Ascending, 2);
    {
        auto engine = openEngine(connection);
        ASSERT_TRUE(engine);
        QList<platform::DocumentWrite> writes;
        for (const auto& [id, start] : QList<std::pair<QString, QVariant>>{
                 {u"a"_s, 1.0}, {u"b"_s, 2.0}, {u"c"_s, std::numeric_limits<double>::quiet_NaN()}}) {
            platform::DocumentWrite write;
            write.path = kCutsOfTheTeam + u"/"_s + id;
            write.data = {{u"startSec"_s, start}};
            writes.append(write);
        }
        engine->commit(writes, kSeeding);
        // NaN orders before every number.
        EXPECT_EQ(pathsOf(engine->runQuery(firstTwo, kSeeding)), QStringList({kCutsOfTheTeam + u"/c"_s, kCutsOfTheTeam + u"/a"_s}));
    }
    auto admin = platform::PostgresConnection::open(connection.toUtf8(), nullptr);
    ASSERT_TRUE(admin);
    ASSERT_TRUE(admin->exec("UPDATE documents SET fields = fields - '~:startSec'").ok());
    ASSERT_TRUE(admin->exec("UPDATE gridwright_schema SET version = 2").ok());

    auto engine = openEngine(connection);
    ASSERT_TRUE(engine);
    EXPECT_EQ(admin->exec("SELECT version FROM gridwright_schema").int64(0, 0), platform::PostgresDocumentStorage::kSchemaVersion);
    EXPECT_EQ(pathsOf(engine->runQuery(firstTwo, kSeeding)), QStringList({kCutsOfTheTeam + u"/c"_s, kCutsOfTheTeam + u"/a"_s}));
}
