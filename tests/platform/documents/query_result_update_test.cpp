#include <platform/backend_error.h>
#include <platform/documents/document_engine.h>
#include <platform/documents/document_rules.h>
#include <platform/documents/field_value.h>
#include <platform/documents/query_planner.h>
#include <platform/documents/query_result_update.h>
#include <platform/random_source.h>

#include "document_test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using platform::DocumentEngine;
using platform::DocumentSnapshot;
using platform::DocumentWrite;
using platform::QueryDefinition;
using platform::QueryDirection;
using platform::QueryOperator;

namespace query_result_update_testing {

DocumentEngine::Access trusted()
{
    DocumentEngine::Access access;
    access.privileged = true;
    return access;
}

// Path and version of each document, in order.
QStringList describeResults(const QList<DocumentSnapshot>& documents)
{
    QStringList described;
    for (const DocumentSnapshot& document : documents) {
        described.append(u"%1@%2"_s.arg(document.path()).arg(document.version()));
    }
    return described;
}

QueryDefinition cutsQuery(QList<platform::QueryFilter> filters, QList<platform::QueryOrder> orders,
                          std::optional<int> limit, bool group = false)
{
    QueryDefinition query;
    if (group) {
        query.collectionGroup = u"cuts"_s;
    } else {
        query.collectionPath = u"teams/T1/cuts"_s;
    }
    query.filters = std::move(filters);
    query.orders = std::move(orders);
    query.limit = limit;
    return query;
}

// A cut of one of two games starting at one of a few seconds (ties are common), now and then
// without a start.
QVariantMap randomCut(platform::SeededRandomSource& random)
{
    QVariantMap fields{{u"gameId"_s, random.uniform(2) == 0 ? u"g1"_s : u"g2"_s}};
    if (random.uniform(8) != 0) {
        fields.insert(u"start"_s, random.uniform(2) == 0 ? QVariant(qint64(random.uniform(12)))
                                                         : QVariant(random.uniform(12) + 0.5));
    }
    return fields;
}

// A batch of up to `count` writes to distinct cuts among `cuts` of each of the two games' parents
// (the second parent now and then), one in five a delete; `changed` gets their paths.
QList<DocumentWrite> randomWrites(platform::SeededRandomSource& random, int count, int cuts, QSet<QString>& changed)
{
    static const QStringList parents = {u"teams/T1/cuts/"_s, u"teams/T2/cuts/"_s};
    QList<DocumentWrite> writes;
    for (int w = 0; w < count; ++w) {
        DocumentWrite write;
        write.path = parents.at(static_cast<qsizetype>(random.uniform(4) == 0))
                     + u"c%1"_s.arg(random.uniform(cuts), 2, 10, QLatin1Char('0'));
        if (changed.contains(write.path)) {
            continue;
        }
        if (random.uniform(5) == 0) {
            write.kind = DocumentWrite::Kind::Delete;
        } else {
            write.data = randomCut(random);
        }
        changed.insert(write.path);
        writes.append(write);
    }
    return writes;
}

struct QueryCase {
    const char* name;
    QueryDefinition query;
};

// The filter and orders the tables of queries are made of.
const platform::QueryFilter ofGame{platform::FieldPath{u"gameId"_s}, QueryOperator::Equal, u"g1"_s};
const platform::QueryOrder byStart{platform::FieldPath{u"start"_s}, QueryDirection::Ascending};
const platform::QueryOrder byIdDown{platform::FieldPath::documentId(), QueryDirection::Descending};

// A value with every kind and texts' null-ness spelled out.
QString describeValue(const QVariant& value)
{
    if (!value.isValid()) {
        return u"invalid"_s;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QStringList entries;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            entries.append(it.key() + u'=' + describeValue(it.value()));
        }
        return u'{' + entries.join(u',') + u'}';
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList elements;
        for (const QVariant& element : value.toList()) {
            elements.append(describeValue(element));
        }
        return u'[' + elements.join(u',') + u']';
    }
    if (value.typeId() == QMetaType::QString && value.toString().isNull()) {
        return u"text<null>"_s;
    }
    if (value.typeId() == qMetaTypeId<platform::Timestamp>()) {
        return u"time:%1"_s.arg(value.value<platform::Timestamp>().microsSinceEpoch);
    }
    return QString::fromLatin1(value.typeName()) + u':' + value.toString();
}

// Everything a reader of the results can see of each document, in order.
QStringList describeFully(const QList<DocumentSnapshot>& documents)
{
    QStringList described;
    for (const DocumentSnapshot& document : documents) {
        described.append(u"%1 exists:%2 created:%3 updated:%4 v%5 %6"_s.arg(document.path())
                             .arg(document.exists())
                             .arg(document.createTime().microsSinceEpoch)
                             .arg(document.updateTime().microsSinceEpoch)
                             .arg(document.version())
                             .arg(describeValue(document.data())));
    }
    return described;
}

} // namespace query_result_update_testing

using namespace query_result_update_testing;

// After every batch of random writes (new cuts, a cut moving to the other game, a new start, a
// lost start, deletions), a query's results brought up to date from the last ones are exactly
// those the query reads afresh, with and without a limit.
TEST(QueryResultUpdate, ResultsBroughtUpToDateAfterRandomBatchesAreThoseOfAFreshRead)
{
    const platform::QueryFilter lateStart{platform::FieldPath{u"start"_s}, QueryOperator::GreaterOrEqual, 4};
    const platform::QueryOrder byStartDown{platform::FieldPath{u"start"_s}, QueryDirection::Descending};
    const platform::QueryOrder byGameDown{platform::FieldPath{u"gameId"_s}, QueryDirection::Descending};
    const QList<QueryCase> cases = {
        {"a game's cuts by start", cutsQuery({ofGame}, {byStart}, std::nullopt)},
        {"the first five of a game's cuts", cutsQuery({ofGame}, {byStart}, 5)},
        {"the last four late cuts", cutsQuery({lateStart}, {byStartDown}, 4)},
        {"by game down, then start", cutsQuery({}, {byGameDown, byStart}, 6)},
        {"by identifier down, one", cutsQuery({}, {byIdDown}, 1)},
        {"every cut by path", cutsQuery({}, {}, std::nullopt)},
        {"three cuts by path", cutsQuery({}, {}, 3)},
        {"every collection's cuts by start", cutsQuery({}, {byStart}, 7, true)},
    };

    for (const QueryCase& queryCase : cases) {
        SCOPED_TRACE(queryCase.name);
        QTemporaryDir dir;
        QString error;
        auto engine = document_testing::openEngine(dir.filePath(u"documents.sqlite"_s), &error);
        ASSERT_TRUE(engine) << error.toStdString();
        platform::SeededRandomSource random(52);
        QList<DocumentSnapshot> results = engine->runQuery(queryCase.query, trusted());
        for (int round = 0; round < 120; ++round) {
            QSet<QString> changed;
            const int count = 1 + static_cast<int>(random.uniform(6));
            const QList<DocumentWrite> writes = randomWrites(random, count, 24, changed);
            engine->commit(writes, trusted());
            results = engine->refreshQuery(queryCase.query, trusted(), results, changed);
            const QStringList fresh = describeResults(engine->runQuery(queryCase.query, trusted()));
            ASSERT_EQ(describeResults(results), fresh) << "round " << round;
        }
    }
}

// Whether a full limit's results can be told from the changed documents alone: where a result
// leaves or moves past the last place, documents never among them may take its place.
TEST(QueryResultUpdate, AFullLimitIsBroughtUpToDateOnlyWhenNothingElseCanFillIt)
{
    const auto cut = [](const QString& id, double start) {
        return DocumentSnapshot(u"teams/T1/cuts/"_s + id, true, QVariantMap{{u"start"_s, start}});
    };
    const QList<DocumentSnapshot> firstThree = {cut(u"a"_s, 1), cut(u"b"_s, 2), cut(u"c"_s, 3)};
    struct Case {
        const char* name;
        std::optional<int> limit;
        QList<DocumentSnapshot> previous;
        QSet<QString> changed;
        QList<DocumentSnapshot> entering;
        // Identifiers of the results; empty: the query has to run whole.
        std::optional<QString> expected;
    };
    const QList<Case> cases = {
        {"a new first pushes the last out", 3, firstThree, {u"teams/T1/cuts/n"_s}, {cut(u"n"_s, 0)}, u"n a b"_s},
        {"a new one past the last stays out", 3, firstThree, {u"teams/T1/cuts/n"_s}, {cut(u"n"_s, 9)}, u"a b c"_s},
        {"a result is deleted", 3, firstThree, {u"teams/T1/cuts/b"_s}, {}, std::nullopt},
        {"the last moves back within its place", 3, firstThree, {u"teams/T1/cuts/c"_s}, {cut(u"c"_s, 2.5)},
         u"a b c"_s},
        {"the last moves past its place", 3, firstThree, {u"teams/T1/cuts/c"_s}, {cut(u"c"_s, 4)}, std::nullopt},
        {"a result leaves as a new one enters", 3, firstThree,
         {u"teams/T1/cuts/a"_s, u"teams/T1/cuts/n"_s}, {cut(u"n"_s, 1.5)}, u"n b c"_s},
        {"a limit not full held every result", 5, firstThree, {u"teams/T1/cuts/a"_s}, {cut(u"a"_s, 7)},
         u"b c a"_s},
        {"no limit", std::nullopt, firstThree, {u"teams/T1/cuts/b"_s, u"teams/T1/cuts/n"_s},
         {cut(u"b"_s, 5), cut(u"n"_s, 2)}, u"a n c b"_s},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QueryDefinition query;
        query.collectionPath = u"teams/T1/cuts"_s;
        query.orders = {{platform::FieldPath{u"start"_s}, QueryDirection::Ascending}};
        query.limit = test.limit;
        const platform::QueryPlanner::Plan plan = platform::QueryPlanner::plan(query);
        const platform::QueryResultUpdate update(plan);
        const auto outcome = update.apply(test.previous, test.changed, test.entering);
        ASSERT_EQ(outcome.has_value(), test.expected.has_value());
        if (!outcome) {
            continue;
        }
        QStringList ids;
        QStringList changedIds;
        for (const DocumentSnapshot& document : outcome->results) {
            ids.append(document.id());
        }
        for (const qsizetype position : outcome->changed) {
            changedIds.append(outcome->results.at(position).id());
        }
        EXPECT_EQ(ids.join(u' ').toStdString(), test.expected->toStdString());
        for (const QString& id : std::as_const(changedIds)) {
            EXPECT_TRUE(test.changed.contains(u"teams/T1/cuts/"_s + id)) << id.toStdString();
        }
    }
}

// A caller that keeps the query's plan and the prints of its results' paths gets, after every
// batch of random writes, the results of a fresh read and the prints of their paths.
TEST(QueryResultUpdate, ResultsBroughtUpToDateWithAKeptPlanAndPrintsAreThoseOfAFreshRead)
{
    const QList<QueryCase> cases = {
        {"a game's cuts by start", cutsQuery({ofGame}, {byStart}, std::nullopt)},
        {"the first five of a game's cuts", cutsQuery({ofGame}, {byStart}, 5)},
        {"by identifier down, three", cutsQuery({}, {byIdDown}, 3)},
        {"every cut by path", cutsQuery({}, {}, std::nullopt)},
        {"every collection's cuts by start", cutsQuery({}, {byStart}, std::nullopt, true)},
    };

    for (const QueryCase& queryCase : cases) {
        SCOPED_TRACE(queryCase.name);
        QTemporaryDir dir;
        QString error;
        auto engine = document_testing::openEngine(dir.filePath(u"documents.sqlite"_s), &error);
        ASSERT_TRUE(engine) << error.toStdString();
        const platform::QueryPlanner::Plan plan = platform::QueryPlanner::plan(queryCase.query);
        platform::SeededRandomSource random(77);
        QList<DocumentSnapshot> results = engine->runQuery(queryCase.query, trusted());
        QList<size_t> prints;
        int printedRounds = 0;
        for (int round = 0; round < 120; ++round) {
            QSet<QString> changed;
            // Mostly few writes, now and then more than the few looked for one by one.
            const int count = 1 + static_cast<int>(random.uniform(random.uniform(4) == 0 ? 12 : 3));
            const QList<DocumentWrite> writes = randomWrites(random, count, 40, changed);
            engine->commit(writes, trusted());
            printedRounds += prints.size() == results.size() ? 1 : 0;
            results = engine->refreshQuery(queryCase.query, plan, trusted(), results, changed, prints);
            const QStringList fresh = describeResults(engine->runQuery(queryCase.query, trusted()));
            ASSERT_EQ(describeResults(results), fresh) << "round " << round;
            // Empty prints: the query ran whole, and the next refresh prints its results afresh.
            if (!prints.isEmpty()) {
                ASSERT_EQ(prints, platform::QueryResultUpdate::pathPrints(results)) << "round " << round;
            }
        }
        EXPECT_GT(printedRounds, 60);
    }
}

// Prints only point at the results a commit may have written: a result whose print is that of
// a written path but whose path is another stays (as when two paths share a print).
TEST(QueryResultUpdate, AResultWhosePrintIsAWrittenOnesButPathAnotherIsKept)
{
    const auto cut = [](const QString& id, double start) {
        return DocumentSnapshot(u"teams/T1/cuts/"_s + id, true, QVariantMap{{u"start"_s, start}});
    };
    const QList<DocumentSnapshot> previous = {cut(u"a"_s, 1), cut(u"b"_s, 2), cut(u"c"_s, 3), cut(u"d"_s, 4),
                                              cut(u"e"_s, 5), cut(u"f"_s, 6)};
    struct Case {
        const char* name;
        QSet<QString> changed;
        QList<DocumentSnapshot> entering;
        QString expected;
    };
    const QList<Case> cases = {
        {"one moves", {u"teams/T1/cuts/b"_s}, {cut(u"b"_s, 4.5)}, u"a c d b e f"_s},
        {"one goes, one comes", {u"teams/T1/cuts/a"_s, u"teams/T1/cuts/n"_s}, {cut(u"n"_s, 9)}, u"b c d e f n"_s},
        {"many written", {u"teams/T1/cuts/a"_s, u"teams/T1/cuts/c"_s, u"teams/T1/cuts/e"_s, u"teams/T1/cuts/x"_s,
                          u"teams/T1/cuts/y"_s, u"teams/T1/cuts/z"_s},
         {cut(u"c"_s, 0), cut(u"y"_s, 5.5)}, u"c b d y f"_s},
    };
    QueryDefinition query;
    query.collectionPath = u"teams/T1/cuts"_s;
    query.orders = {{platform::FieldPath{u"start"_s}, QueryDirection::Ascending}};
    const platform::QueryPlanner::Plan plan = platform::QueryPlanner::plan(query);
    const platform::QueryResultUpdate update(plan);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QList<size_t> truePrints = platform::QueryResultUpdate::pathPrints(previous);
        // Every result printed as the first written path.
        const QList<size_t> colliding(previous.size(), platform::QueryResultUpdate::pathPrint(*test.changed.cbegin()));
        for (const QList<size_t>* prints : {&truePrints, &colliding}) {
            const auto outcome = update.apply(previous, test.changed, test.entering, prints);
            ASSERT_TRUE(outcome.has_value());
            QStringList ids;
            for (const DocumentSnapshot& document : outcome->results) {
                ids.append(document.id());
            }
            EXPECT_EQ(ids.join(u' ').toStdString(), test.expected.toStdString());
            ASSERT_EQ(outcome->prints.size(), outcome->results.size());
            if (prints == &truePrints) {
                EXPECT_EQ(outcome->prints, platform::QueryResultUpdate::pathPrints(outcome->results));
            }
        }
    }
}

// After this connection's own commits, the refresh takes the documents they wrote as they were
// written, instead of reading them back, and answers exactly what a fresh read answers (fields
// with their kinds, times, versions); where another connection committed after them, it reads.
TEST(QueryResultUpdate, ARefreshAfterOwnCommitsTakesTheirDocumentsAndAnswersAsAFreshRead)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"documents.sqlite"_s);
    QString error;
    auto own = document_testing::openEngine(file, &error);
    ASSERT_TRUE(own) << error.toStdString();
    auto other = document_testing::openEngine(file, &error);
    ASSERT_TRUE(other) << error.toStdString();

    const auto set = [](const QString& id, const QVariantMap& data) {
        DocumentWrite write;
        write.path = u"teams/T1/cuts/"_s + id;
        write.data = data;
        return write;
    };
    const auto update = [](const QString& id, const QList<platform::FieldUpdate>& fields) {
        DocumentWrite write;
        write.kind = DocumentWrite::Kind::Update;
        write.path = u"teams/T1/cuts/"_s + id;
        write.fields = fields;
        return write;
    };
    const auto remove = [](const QString& id) {
        DocumentWrite write;
        write.kind = DocumentWrite::Kind::Delete;
        write.path = u"teams/T1/cuts/"_s + id;
        return write;
    };
    const auto cut = [](double start, const QVariant& name = u"cut"_s) {
        return QVariantMap{{u"gameId"_s, u"g1"_s}, {u"start"_s, start}, {u"name"_s, name}};
    };
    const auto field = [](const QString& name, const QVariant& value) {
        return platform::FieldUpdate{platform::FieldPath{name}, value};
    };
    for (int i = 1; i <= 6; ++i) {
        own->commit({set(u"c%1"_s.arg(i), cut(i))}, trusted());
    }

    struct Case {
        const char* name;
        std::function<void()> commits;
        // The documents handed to the refresh.
        QSet<QString> handedOver;
    };
    const QList<Case> cases{
        {"a new document with null and nested texts",
         [&] {
             QVariantMap fields = cut(2.5, QString());
             fields.insert(u"tags"_s, QVariantList{u"a"_s, QString()});
             fields.insert(u"meta"_s, QVariantMap{{u"note"_s, QString()}, {u"n"_s, qint64(3)}});
             own->commit({set(u"n1"_s, fields)}, trusted());
         },
         {u"teams/T1/cuts/n1"_s}},
        {"an update with a server timestamp",
         [&] {
             own->commit({update(u"c2"_s, {field(u"start"_s, 4.5),
                                           field(u"updatedAt"_s, platform::FieldValue::serverTimestamp())})},
                         trusted());
         },
         {u"teams/T1/cuts/c2"_s}},
        {"a merge into a result",
         [&] {
             DocumentWrite merge = set(u"c1"_s, {{u"meta"_s, QVariantMap{{u"by"_s, u"coach"_s}}}});
             merge.kind = DocumentWrite::Kind::Merge;
             own->commit({merge}, trusted());
         },
         {u"teams/T1/cuts/c1"_s}},
        {"a delete", [&] { own->commit({remove(u"c3"_s)}, trusted()); }, {}},
        {"a write that leaves the results and one outside the collection",
         [&] {
             DocumentWrite elsewhere = set(u"x"_s, cut(1));
             elsewhere.path = u"teams/T2/cuts/x"_s;
             own->commit({update(u"c4"_s, {field(u"gameId"_s, u"g2"_s)}), elsewhere}, trusted());
         },
         {u"teams/T1/cuts/c4"_s, u"teams/T2/cuts/x"_s}},
        {"a document written twice in one batch",
         [&] { own->commit({set(u"n2"_s, cut(0.5)), update(u"n2"_s, {field(u"start"_s, 9.0)})}, trusted()); },
         {u"teams/T1/cuts/n2"_s}},
        {"a document written by two own commits",
         [&] {
             own->commit({set(u"n3"_s, cut(1.5))}, trusted());
             own->commit({update(u"n3"_s, {field(u"start"_s, 0.25)})}, trusted());
         },
         {u"teams/T1/cuts/n3"_s}},
        {"a document written, then deleted by the next own commit",
         [&] {
             own->commit({set(u"n4"_s, cut(3.5))}, trusted());
             own->commit({remove(u"n4"_s)}, trusted());
         },
         {}},
        {"a commit of another connection after the own one",
         [&] {
             own->commit({update(u"c5"_s, {field(u"start"_s, 7.0)})}, trusted());
             other->commit({update(u"c5"_s, {field(u"start"_s, 0.1)})}, trusted());
         },
         {u"teams/T1/cuts/c5"_s}},
    };
    const QueryDefinition query = cutsQuery(
        {{platform::FieldPath{u"gameId"_s}, QueryOperator::Equal, u"g1"_s}},
        {{platform::FieldPath{u"start"_s}, QueryDirection::Ascending}}, std::nullopt);
    const platform::QueryPlanner::Plan plan = platform::QueryPlanner::plan(query);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QList<DocumentSnapshot> previous = own->runQuery(query, trusted());
        own->takeChanges();
        test.commits();
        const DocumentEngine::Changes changes = own->takeChanges();
        const QList<QString> handedOver = changes.written.keys();
        EXPECT_EQ(QSet<QString>(handedOver.cbegin(), handedOver.cend()), test.handedOver);
        QList<size_t> prints = platform::QueryResultUpdate::pathPrints(previous);
        const QList<DocumentSnapshot> refreshed = own->refreshQuery(query, plan, trusted(), previous, changes, prints);
        const QStringList fresh = describeFully(own->runQuery(query, trusted()));
        ASSERT_EQ(describeFully(refreshed), fresh);
        // Another connection's commit is not lost: the next changes name it.
        own->takeChanges();
    }
}

// A query's list check made by one refresh stands for the next while nothing it read changed;
// a change of a document the rules read (by this connection or another, also one that committed
// after the changes were taken) or new rules judge the query again, and a member removed from the
// team is refused as before.
TEST(QueryResultUpdate, AListDecisionStandsOnlyWhileNothingItReadChanged)
{
    const QString member = u"teams/T1/members/u1"_s;
    const auto cutWrite = [](const QString& id) {
        DocumentWrite write;
        write.path = u"teams/T1/cuts/"_s + id;
        write.data = {{u"gameId"_s, u"g1"_s}, {u"start"_s, 1.0}};
        return write;
    };
    const auto removal = [](const QString& path) {
        DocumentWrite write;
        write.kind = DocumentWrite::Kind::Delete;
        write.path = path;
        return write;
    };
    const auto membersRead = [](bool refuse) {
        auto rules = std::make_shared<platform::DocumentRules>();
        rules->allow(u"teams/{teamId}/cuts/{id}"_s, platform::DocumentRules::kRead,
                     [refuse](const platform::DocumentRules::Request& request) {
                         return !refuse && request.caller.isSignedIn()
                                && request.read(u"teams/%1/members/%2"_s.arg(request.param(u"teamId"_s),
                                                                            request.caller.uid))
                                       .has_value();
                     });
        return rules;
    };
    struct Case {
        const char* name;
        std::function<void(DocumentEngine& own, DocumentEngine& other)> commits;
        // Refused with "permission-denied"; otherwise the results of a fresh read.
        bool refused;
        // The decision of the refresh before stood.
        bool decisionStood;
    };
    const QList<Case> cases{
        {"only cuts written", [&](DocumentEngine& own, DocumentEngine&) { own.commit({cutWrite(u"n2"_s)}, trusted()); },
         false, true},
        {"the member removed together with a cut",
         [&](DocumentEngine& own, DocumentEngine&) { own.commit({cutWrite(u"n2"_s), removal(member)}, trusted()); },
         true, false},
        {"the member removed by another connection after the own commit",
         [&](DocumentEngine& own, DocumentEngine& other) {
             own.commit({cutWrite(u"n2"_s)}, trusted());
             other.commit({removal(member)}, trusted());
         },
         true, false},
        {"another connection's cut after the own one",
         [&](DocumentEngine& own, DocumentEngine& other) {
             own.commit({cutWrite(u"n2"_s)}, trusted());
             other.commit({cutWrite(u"n3"_s)}, trusted());
         },
         false, false},
        {"new rules that refuse",
         [&](DocumentEngine& own, DocumentEngine&) {
             own.setRules(membersRead(true));
             own.commit({cutWrite(u"n2"_s)}, trusted());
         },
         true, false},
    };
    const QueryDefinition query = cutsQuery({}, {{platform::FieldPath{u"start"_s}, QueryDirection::Ascending}},
                                            std::nullopt);
    const platform::QueryPlanner::Plan plan = platform::QueryPlanner::plan(query);
    DocumentEngine::Access coach;
    coach.caller.uid = u"u1"_s;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"documents.sqlite"_s);
        QString error;
        auto own = document_testing::openEngine(file, &error);
        ASSERT_TRUE(own) << error.toStdString();
        auto other = document_testing::openEngine(file, &error);
        ASSERT_TRUE(other) << error.toStdString();
        own->setRules(membersRead(false));
        DocumentWrite joined;
        joined.path = member;
        joined.data = {{u"role"_s, u"coach"_s}};
        own->commit({joined, cutWrite(u"c1"_s)}, trusted());
        QList<DocumentSnapshot> results = own->runQuery(query, coach);
        own->takeChanges();
        // The first refresh judges the query and keeps its decision.
        std::shared_ptr<const DocumentEngine::ListDecision> decision;
        QList<size_t> prints;
        own->commit({cutWrite(u"n1"_s)}, trusted());
        results = own->refreshQuery(query, plan, coach, results, own->takeChanges(), prints, &decision);
        ASSERT_TRUE(decision);
        const DocumentEngine::ListDecision* made = decision.get();

        test.commits(*own, *other);
        const DocumentEngine::Changes changes = own->takeChanges();
        if (test.refused) {
            try {
                own->refreshQuery(query, plan, coach, results, changes, prints, &decision);
                ADD_FAILURE() << "the refresh was not refused";
            } catch (const platform::BackendError& refusal) {
                EXPECT_EQ(refusal.code().toStdString(), "permission-denied");
            }
            continue;
        }
        results = own->refreshQuery(query, plan, coach, results, changes, prints, &decision);
        EXPECT_EQ(decision.get() == made, test.decisionStood);
        // Another connection's commit after the own ones is named by the next changes.
        results = own->refreshQuery(query, plan, coach, results, own->takeChanges(), prints, &decision);
        EXPECT_EQ(describeFully(results), describeFully(own->runQuery(query, coach)));
    }
}

// The same random batches refreshed from what takeChanges answers after each own commit (the
// written documents handed over): every query, with limits and across a collection group, answers
// what a fresh read answers, times and versions alike.
TEST(QueryResultUpdate, RandomBatchesRefreshedFromHandedOverDocumentsAreThoseOfAFreshRead)
{
    const QList<QueryCase> cases = {
        {"a game's cuts by start", cutsQuery({ofGame}, {byStart}, std::nullopt)},
        {"the first five of a game's cuts", cutsQuery({ofGame}, {byStart}, 5)},
        {"by identifier down, three", cutsQuery({}, {byIdDown}, 3)},
        {"every collection's cuts by start", cutsQuery({}, {byStart}, 7, true)},
    };
    for (const QueryCase& queryCase : cases) {
        SCOPED_TRACE(queryCase.name);
        QTemporaryDir dir;
        QString error;
        auto engine = document_testing::openEngine(dir.filePath(u"documents.sqlite"_s), &error);
        ASSERT_TRUE(engine) << error.toStdString();
        const platform::QueryPlanner::Plan plan = platform::QueryPlanner::plan(queryCase.query);
        platform::SeededRandomSource random(91);
        QList<DocumentSnapshot> results = engine->runQuery(queryCase.query, trusted());
        engine->takeChanges();
        QList<size_t> prints;
        int handedOver = 0;
        for (int round = 0; round < 120; ++round) {
            QSet<QString> changed;
            const int count = 1 + static_cast<int>(random.uniform(random.uniform(4) == 0 ? 12 : 3));
            engine->commit(randomWrites(random, count, 30, changed), trusted());
            const DocumentEngine::Changes changes = engine->takeChanges();
            // A delete of a document that never was changes nothing.
            ASSERT_TRUE(changed.contains(changes.paths));
            handedOver += changes.written.isEmpty() ? 0 : 1;
            results = engine->refreshQuery(queryCase.query, plan, trusted(), results, changes, prints);
            ASSERT_EQ(describeFully(results), describeFully(engine->runQuery(queryCase.query, trusted())))
                << "round " << round;
        }
        EXPECT_GT(handedOver, 60);
    }
}

// The previous results handed over to be changed in place, once held by the caller alone and once
// shared with a copy the caller keeps (and the prints alike): after every batch of random writes
// the answer is that of a fresh read, the kept copies are as they were, and the turnover names
// what left the results and where the documents that came in are.
TEST(QueryResultUpdate, RandomBatchesRefreshedFromTakenResultsAreThoseOfAFreshReadAndLeaveSharedOnesAlone)
{
    const QList<QueryCase> cases = {
        {"a game's cuts by start", cutsQuery({ofGame}, {byStart}, std::nullopt)},
        {"the first five of a game's cuts", cutsQuery({ofGame}, {byStart}, 5)},
        {"by identifier down, three", cutsQuery({}, {byIdDown}, 3)},
        {"every cut by path", cutsQuery({}, {}, std::nullopt)},
        {"every collection's cuts by start", cutsQuery({}, {byStart}, 7, true)},
    };
    const auto sorted = [](QStringList described) {
        described.sort();
        return described;
    };
    for (const bool shared : {false, true}) {
        for (const QueryCase& queryCase : cases) {
            SCOPED_TRACE(std::string(queryCase.name) + (shared ? ", shared" : ", held alone"));
            QTemporaryDir dir;
            QString error;
            auto engine = document_testing::openEngine(dir.filePath(u"documents.sqlite"_s), &error);
            ASSERT_TRUE(engine) << error.toStdString();
            const platform::QueryPlanner::Plan plan = platform::QueryPlanner::plan(queryCase.query);
            platform::SeededRandomSource random(37);
            QList<DocumentSnapshot> results = engine->runQuery(queryCase.query, trusted());
            engine->takeChanges();
            QList<size_t> prints;
            int changedInPlace = 0;
            for (int round = 0; round < 120; ++round) {
                QSet<QString> changed;
                const int count = 1 + static_cast<int>(random.uniform(random.uniform(4) == 0 ? 12 : 3));
                engine->commit(randomWrites(random, count, 30, changed), trusted());
                const DocumentEngine::Changes changes = engine->takeChanges();
                const QStringList before = describeFully(results);
                const QList<size_t> printsBefore = prints;
                // Kept by the caller only when shared; otherwise dropped before the refresh.
                QList<DocumentSnapshot> keptResults = shared ? results : QList<DocumentSnapshot>();
                const QList<size_t> keptPrints = shared ? prints : QList<size_t>();
                const DocumentSnapshot* const block = results.constData();
                DocumentEngine::Turnover turnover;
                results = engine->refreshQuery(queryCase.query, plan, trusted(), std::move(results), changes, prints,
                                               nullptr, &turnover);
                ASSERT_EQ(describeFully(results), describeFully(engine->runQuery(queryCase.query, trusted())))
                    << "round " << round;
                if (!prints.isEmpty()) {
                    ASSERT_EQ(prints, platform::QueryResultUpdate::pathPrints(results)) << "round " << round;
                }
                if (shared) {
                    ASSERT_EQ(describeFully(keptResults), before) << "round " << round;
                    ASSERT_EQ(keptPrints, printsBefore) << "round " << round;
                }
                const bool changedHere = !turnover.whole && (!turnover.left.isEmpty() || !turnover.entered.isEmpty());
                changedInPlace += changedHere && results.constData() == block ? 1 : 0;
                // What stayed, what left and what came in make up the results before and after.
                QStringList now = describeFully(results);
                QStringList entered;
                if (turnover.whole) {
                    entered = now;
                } else {
                    for (const qsizetype at : std::as_const(turnover.entered)) {
                        entered.append(now.at(at));
                    }
                }
                QStringList stayed = before;
                for (const QString& gone : describeFully(turnover.left)) {
                    ASSERT_TRUE(stayed.removeOne(gone)) << "round " << round << ": " << gone.toStdString();
                }
                for (const QString& came : std::as_const(entered)) {
                    ASSERT_TRUE(now.removeOne(came)) << "round " << round << ": " << came.toStdString();
                }
                ASSERT_EQ(sorted(stayed), sorted(now)) << "round " << round;
            }
            // A list held alone is changed where it is, not copied; a shared one is copied first.
            if (shared) {
                EXPECT_EQ(changedInPlace, 0);
            } else {
                EXPECT_GT(changedInPlace, 8);
            }
        }
    }
}
