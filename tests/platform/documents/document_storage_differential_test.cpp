/*
 * Runs the same random commits and queries on a document engine over SQLite and on one over
 * PostgreSQL, and requires equal answers. Values, documents, filters and queries are drawn from
 * one seeded source, so a run repeats the same sequence. Both engines read one fake clock, moved
 * on before each round's commits, which makes their times comparable. Each answer is turned into
 * lines of text, and the SQLite lines serve as the expected ones, so the test shows agreement and
 * not correctness as such.
 */
#include <platform/backend_error.h>
#include <platform/documents/document_codec.h>
#include <platform/documents/document_engine.h>
#include <platform/documents/timestamp.h>
#include <platform/postgres/postgres_document_storage.h>
#include <platform/random_source.h>

#include "document_test_support.h"

#include <tests/support/doubles/fake_clock.h>
#include <tests/support/postgres_test_cluster.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using platform::DocumentEngine;
using platform::DocumentSnapshot;
using platform::DocumentWrite;
using platform::FieldPath;
using platform::QueryDefinition;
using platform::QueryDirection;
using platform::QueryFilter;
using platform::QueryOperator;
using platform::QueryOrder;

namespace {

const DocumentEngine::Access kTrusted{{}, true};

// Values chosen to meet at the edges where storages differ: integers and doubles of one number,
// NaN and the infinities, texts with U+0000, U+0001 and characters beyond U+FFFF, and the
// neighbours of each in order.
QVariant randomScalar(platform::SeededRandomSource& random)
{
    // Of twelve draws, two give small integers and four (8 to 11) fall to the default and give
    // texts.
    switch (random.uniform(12)) {
    case 0:
        return QVariant::fromValue(nullptr);
    case 1:
        return random.uniform(2) == 1;
    case 2:
    case 3:
        // The cast comes before the subtraction to keep it signed: a draw of 0 gives -4, a draw of
        // 8 gives 4.
        return qint64(random.uniform(9)) - 4;
    case 4:
        // Runs from -2.0 to 2.0 in halves, so a draw of 6 gives 1.0, which meets the integer 1
        // from the case above.
        return double(random.uniform(9)) / 2.0 - 2.0;
    case 5: {
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal becomes
        // 9007199254740992.0. The integer list below has the exact value, and a storage that
        // compared the two as doubles would wrongly find them equal.
        const QList<double> edges = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(), -0.0, 1e300, 9007199254740993.0};
        return edges.at(random.uniform(edges.size()));
    }
    case 6: {
        const QList<qint64> edges = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                                     9007199254740993LL};
        return edges.at(random.uniform(edges.size()));
    }
    case 7:
        // From one second before the epoch to three seconds after it, so negative times occur too.
        return QVariant::fromValue(platform::Timestamp::fromMicros(qint64(random.uniform(5)) * 1000000 - 1000000));
    default: {
        // U+FFFD sorts before U+1F3C8 by code point or UTF-8 bytes, but after it by UTF-16 units,
        // where the latter starts with a surrogate. The texts that begin with "a" test how a
        // prefix sorts against its extensions.
        const QStringList texts = {u""_s,      u"a"_s,           u"b"_s,          u"a"_s + QChar(0),
                                   QString(QChar(1)), u"a"_s + QChar(1), u"\u00e9"_s,     u"\U0001F3C8"_s,
                                   u"\uFFFD"_s, u"A"_s,           u"quote\"back\\"_s, u"line\nbreak"_s};
        return texts.at(random.uniform(texts.size()));
    }
    }
}

QVariantMap randomDocument(platform::SeededRandomSource& random)
{
    QVariantMap fields;
    for (const QString& name : {u"n"_s, u"s"_s, u"k"_s}) {
        // Leaves the field out one time in five, so queries meet missing fields as well as null
        // ones.
        if (random.uniform(5) != 0) {
            fields.insert(name, randomScalar(random));
        }
    }
    if (random.uniform(3) != 0) {
        QVariantList tags;
        for (quint32 i = 0, count = random.uniform(4); i < count; ++i) {
            tags.append(randomScalar(random));
        }
        fields.insert(u"tags"_s, tags);
    }
    if (random.uniform(2) == 0) {
        // The dot in "odd.name" is part of the key. Filters reach it as a path of two segments, m
        // and odd.name, not three.
        fields.insert(u"m"_s, QVariantMap{{u"x"_s, randomScalar(random)}, {u"odd.name"_s, randomScalar(random)}});
    }
    return fields;
}

QueryFilter randomFilter(platform::SeededRandomSource& random)
{
    const QList<FieldPath> fields = {FieldPath{u"n"_s}, FieldPath{u"s"_s}, FieldPath{u"k"_s}, FieldPath{u"tags"_s},
                                     FieldPath{u"m"_s, u"x"_s}, FieldPath{u"m"_s, u"odd.name"_s}};
    const QList<QueryOperator> operators = {
        QueryOperator::Equal,       QueryOperator::NotEqual,      QueryOperator::Less,
        QueryOperator::LessOrEqual, QueryOperator::Greater,       QueryOperator::GreaterOrEqual,
        QueryOperator::ArrayContains, QueryOperator::ArrayContainsAny, QueryOperator::In,
        QueryOperator::NotIn};
    QueryFilter filter;
    filter.op = operators.at(random.uniform(operators.size()));
    // Array operators are aimed at tags, the one field that holds lists; the others may draw any
    // field, tags included.
    filter.field = filter.op == QueryOperator::ArrayContains || filter.op == QueryOperator::ArrayContainsAny
                       ? FieldPath{u"tags"_s}
                       : fields.at(random.uniform(fields.size()));
    // These operators take a list of one to three values, never an empty one.
    if (filter.op == QueryOperator::In || filter.op == QueryOperator::NotIn
        || filter.op == QueryOperator::ArrayContainsAny) {
        QVariantList values;
        for (quint32 i = 0, count = 1 + random.uniform(3); i < count; ++i) {
            values.append(randomScalar(random));
        }
        filter.value = values;
    } else {
        filter.value = randomScalar(random);
    }
    return filter;
}

QueryDefinition randomQuery(platform::SeededRandomSource& random)
{
    QueryDefinition query;
    if (random.uniform(4) == 0) {
        query.collectionGroup = u"cuts"_s;
    } else {
        query.collectionPath = random.uniform(2) == 0 ? u"teams/t1/cuts"_s : u"teams/t2/cuts"_s;
    }
    for (quint32 i = 0, count = random.uniform(3); i < count; ++i) {
        query.filters.append(randomFilter(random));
    }
    if (random.uniform(2) == 0) {
        const QList<FieldPath> orders = {FieldPath{u"n"_s}, FieldPath{u"s"_s}, FieldPath{u"k"_s},
                                         FieldPath{u"m"_s, u"x"_s}};
        query.orders.append(QueryOrder{orders.at(random.uniform(orders.size())),
                                       random.uniform(2) == 0 ? QueryDirection::Ascending : QueryDirection::Descending});
    }
    if (random.uniform(3) == 0) {
        // Up to 12, while a team can have 30 cuts, so the limit often cuts a result short.
        // Documents that tie in the order must then fall the same way on both sides.
        query.limit = 1 + static_cast<int>(random.uniform(12));
    }
    return query;
}

// A result as text that tells every difference: path, stored bytes, times and version; or the
// failure's code.
QStringList describe(DocumentEngine& engine, const QueryDefinition& query)
{
    QStringList lines;
    try {
        for (const DocumentSnapshot& document : engine.runQuery(query, kTrusted)) {
            // Comparing encoded bytes also works for NaN, which is not equal to itself as a value.
            lines.append(u"%1 %2 %3 %4 v%5"_s.arg(document.path(),
                                                  QString::fromLatin1(platform::DocumentCodec::encode(document.data()).toHex()))
                             .arg(document.createTime().microsSinceEpoch)
                             .arg(document.updateTime().microsSinceEpoch)
                             .arg(document.version()));
        }
    } catch (const platform::BackendError& error) {
        lines.append(u"failed: "_s + error.code());
    }
    return lines;
}

QString describeQuery(const QueryDefinition& query)
{
    return query.canonicalKey();
}

} // namespace

// Random documents written, changed and deleted in the same commits on both storages, then random
// queries over them (filters of every operator on every kind of value, orders, limits, collection
// and group queries): both answer the same documents in the same order, alike to the byte.
TEST(DocumentStorageDifferential, RandomQueriesAnswerAlikeOnSqliteAndPostgres)
{
    QTemporaryDir dir;
    QString error;
    QString clusterError;
    testing_support::PostgresTestCluster* cluster = testing_support::PostgresTestCluster::shared(&clusterError);
    ASSERT_TRUE(cluster) << clusterError.toStdString();
    platform::FakeClock clock;
    auto sqlite = DocumentEngine::open(dir.filePath(u"documents.db"_s), &error, &clock);
    ASSERT_TRUE(sqlite) << error.toStdString();
    const QString name = cluster->createDatabase(&error);
    ASSERT_FALSE(name.isEmpty()) << error.toStdString();
    auto storage = platform::PostgresDocumentStorage::open(cluster->connectionString(name), &error);
    ASSERT_TRUE(storage) << error.toStdString();
    // The engine takes over the storage, which is why it is checked before the move.
    auto postgres = DocumentEngine::open(std::move(storage), &error, &clock);
    ASSERT_TRUE(postgres) << error.toStdString();

    // The draws depend on their order: one more or fewer in any helper changes everything
    // generated after it.
    platform::SeededRandomSource random(79);
    for (int round = 0; round < 40; ++round) {
        QList<DocumentWrite> writes;
        for (quint32 i = 0, count = 1 + random.uniform(8); i < count; ++i) {
            DocumentWrite write;
            // At most 60 paths (t1 and t2, c0 to c29) over 40 rounds, so documents get rewritten
            // and deleted again. A delete may hit a document that does not exist, and one commit
            // may name a path twice.
            write.path = u"teams/t%1/cuts/c%2"_s.arg(1 + random.uniform(2)).arg(random.uniform(30));
            if (random.uniform(6) == 0) {
                write.kind = DocumentWrite::Kind::Delete;
            } else {
                write.kind = random.uniform(3) == 0 ? DocumentWrite::Kind::Merge : DocumentWrite::Kind::Set;
                write.data = randomDocument(random);
            }
            writes.append(write);
        }
        // Advanced once for both commits, so they see the same time, and each round gets a later
        // one than the last.
        clock.advanceMs(3);
        const auto onSqlite = sqlite->commit(writes, kTrusted);
        const auto onPostgres = postgres->commit(writes, kTrusted);
        ASSERT_EQ(onSqlite.commitTime.microsSinceEpoch, onPostgres.commitTime.microsSinceEpoch);
        // Stops at the first difference, because storages that have drifted apart would make the
        // later rounds meaningless.
        ASSERT_EQ(onSqlite.changedDocuments, onPostgres.changedDocuments);

        for (int q = 0; q < 25; ++q) {
            const QueryDefinition query = randomQuery(random);
            const QStringList expected = describe(*sqlite, query);
            ASSERT_EQ(describe(*postgres, query), expected)
                << "round " << round << ": " << describeQuery(query).toStdString();
        }
    }
}
