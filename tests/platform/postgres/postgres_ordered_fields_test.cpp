// A range on a field the application orders or ranges on is read through that field's B-tree
// index on PostgreSQL, and answers exactly what the range holds.

#include <platform/documents/document_engine.h>
#include <platform/documents/query_planner.h>
#include <platform/documents/timestamp.h>
#include <platform/postgres/postgres_connection.h>
#include <platform/postgres/postgres_document_storage.h>

#include <tests/support/postgres_test_database.h>

#include <gtest/gtest.h>

#include <cmath>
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
        "UPDATE gridwright_schema SET version = 1; END $$");
    ASSERT_TRUE(drop.ok()) << drop.errorMessage().toStdString();
    const auto indexes = [&admin] {
        return admin->exec("SELECT count(*) FROM pg_indexes WHERE tablename = 'documents'").int64(0, 0);
    };
    const qint64 firstFormat = indexes();

    auto engine = openEngine(connection);
    ASSERT_TRUE(engine);
    EXPECT_EQ(indexes(), firstFormat + 7);
    EXPECT_EQ(admin->exec("SELECT count(*) FROM pg_statistic_ext WHERE stxname LIKE 'documents_by_%_values'").int64(0, 0), 7);
    EXPECT_EQ(admin->exec("SELECT version FROM gridwright_schema").int64(0, 0), platform::PostgresDocumentStorage::kSchemaVersion);
    EXPECT_EQ(engine->get(kCutsOfTheTeam + u"/kept"_s, kSeeding).data().value(u"startSec"_s), 3.5);
}
