/*
 * Runs queries against seeded test databases and checks which documents come back, in what order,
 * with what contents, or with which error code. The fixture seeds a small filmCuts collection
 * whose fields differ in kind, are null or are absent, so that each operator has something to
 * leave out. Later tests compare two ways of getting the same answer: sorting in the test against
 * sorting in the query, an early against a late decoding of results, and a user's query against
 * the backend's. The last two tests cover how long a snapshot's documents live, through copies and
 * past the closing of the database.
 */
#include "document_test_support.h"

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_path.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_values.h>
#include <platform/documents/query.h>
#include <platform/documents/timestamp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::FieldPath;
using platform::Query;
using platform::QueryDirection;
using platform::QueryOperator;
using platform::QuerySnapshot;

namespace {

// Keeps the order of the snapshot, so comparing the lists checks order as well as membership.
// Identifiers drop the parent path: documents with the same identifier in different collections
// look alike here.
QStringList idsOf(const QuerySnapshot& snapshot)
{
    QStringList ids;
    for (const auto& document : snapshot) {
        ids.append(document.id());
    }
    return ids;
}

class DocumentQueryTest : public ::testing::Test {
protected:
    // The gaps and odd kinds are what the expected lists rest on: startSec is a double, two
    // integers, missing in c4 and text in c5; side is null in c3 and missing in c5; tags is empty
    // in c3 and plain text in c5; n is missing in c4 and a double in c3. Changing a value here can
    // change the expected results of several cases.
    void SetUp() override
    {
        // An invalid QVariant stands for null. It differs from a missing field: the query for side
        // equal to null finds c3, which holds it, and not c5, which has no such field.
        const QVariant none;
        db.seed(u"filmCuts/c1"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"startSec"_s, 10.5},
                                   {u"tags"_s, QVariantList{u"down_1"_s, u"flag"_s}}, {u"side"_s, u"O"_s}, {u"n"_s, 1}});
        db.seed(u"filmCuts/c2"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"startSec"_s, 3},
                                   {u"tags"_s, QVariantList{u"down_2"_s}}, {u"side"_s, u"D"_s}, {u"n"_s, 2}});
        db.seed(u"filmCuts/c3"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g2"_s}, {u"startSec"_s, 7},
                                   {u"tags"_s, QVariantList{}}, {u"side"_s, none}, {u"n"_s, 3.0}});
        db.seed(u"filmCuts/c4"_s, {{u"teamId"_s, u"T2"_s}, {u"gameId"_s, u"g1"_s},
                                   {u"tags"_s, QVariantList{u"flag"_s, u"red_zone"_s, 1.0}}, {u"side"_s, u"ST"_s}});
        db.seed(u"filmCuts/c5"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"startSec"_s, u"late"_s},
                                   {u"tags"_s, u"flag"_s}, {u"n"_s, 2}});
        // Same collection identifier elsewhere: not part of a collection query on "filmCuts".
        db.seed(u"archive/a/filmCuts/c1"_s, {{u"teamId"_s, u"T1"_s}});
    }

    QStringList run(const Query& query) { return idsOf(valueOf(query.get())); }

    // GoogleTest builds a new fixture object for each test, so documents seeded by one test are
    // not seen by the next.
    TestDatabase db;
};

} // namespace

TEST_F(DocumentQueryTest, FiltersOrdersAndLimitsLikeTheHostedService)
{
    const Query cuts = db.admin().collection(u"filmCuts"_s);
    // Without an order, results are expected by path; a range filter orders them by its own field.
    // For startSec above 5 the values 7 (c3) and 10.5 (c1) remain, hence c3 before c1, while the
    // text "late" in c5 is left out because a range matches values of the operand's kind. Ordering
    // by n descending gives c3 (3.0), then the tie of c2 and c5 at 2: the path tie-break is
    // reversed too, so c5 takes the second place of the limit.
    const struct {
        const char* name;
        Query query;
        QStringList expected;
    } cases[] = {
        {"equality", cuts.where(u"teamId"_s, QueryOperator::Equal, u"T1"_s), {u"c1"_s, u"c2"_s, u"c3"_s, u"c5"_s}},
        {"integer equals double", cuts.where(u"n"_s, QueryOperator::Equal, 3), {u"c3"_s}},
        {"double equals integer", cuts.where(u"n"_s, QueryOperator::Equal, 2.0), {u"c2"_s, u"c5"_s}},
        {"range keeps to numbers, ordered by the field", cuts.where(u"startSec"_s, QueryOperator::Greater, 5),
         {u"c3"_s, u"c1"_s}},
        {"range over text", cuts.where(u"startSec"_s, QueryOperator::GreaterOrEqual, u"a"_s), {u"c5"_s}},
        {"less or equal", cuts.where(u"startSec"_s, QueryOperator::LessOrEqual, 7), {u"c2"_s, u"c3"_s}},
        {"not equal leaves out null and missing", cuts.where(u"side"_s, QueryOperator::NotEqual, u"O"_s),
         {u"c2"_s, u"c4"_s}},
        {"equal to null", cuts.where(u"side"_s, QueryOperator::Equal, QVariant()), {u"c3"_s}},
        {"array-contains", cuts.where(u"tags"_s, QueryOperator::ArrayContains, u"flag"_s), {u"c1"_s, u"c4"_s}},
        {"array-contains a number by value", cuts.where(u"tags"_s, QueryOperator::ArrayContains, 1), {u"c4"_s}},
        {"array-contains-any",
         cuts.where(u"tags"_s, QueryOperator::ArrayContainsAny, QVariantList{u"down_2"_s, u"red_zone"_s, u"flag"_s}),
         {u"c1"_s, u"c2"_s, u"c4"_s}},
        {"in", cuts.where(u"gameId"_s, QueryOperator::In, QVariantList{u"g2"_s, u"g9"_s}), {u"c3"_s}},
        {"in with mixed kinds", cuts.where(u"n"_s, QueryOperator::In, QVariantList{1, u"x"_s, 3}), {u"c1"_s, u"c3"_s}},
        {"not-in", cuts.where(u"side"_s, QueryOperator::NotIn, QVariantList{u"O"_s, u"D"_s}), {u"c4"_s}},
        {"two filters",
         cuts.where(u"teamId"_s, QueryOperator::Equal, u"T1"_s).where(u"tags"_s, QueryOperator::ArrayContains, u"flag"_s),
         {u"c1"_s}},
        // Several equalities: the read goes by the one with the fewest index entries.
        {"two equalities, the later narrower",
         cuts.where(u"teamId"_s, QueryOperator::Equal, u"T1"_s).where(u"gameId"_s, QueryOperator::Equal, u"g2"_s),
         {u"c3"_s}},
        {"two equalities, the earlier narrower",
         cuts.where(u"gameId"_s, QueryOperator::Equal, u"g2"_s).where(u"teamId"_s, QueryOperator::Equal, u"T1"_s),
         {u"c3"_s}},
        {"equality to null beside another",
         cuts.where(u"teamId"_s, QueryOperator::Equal, u"T1"_s).where(u"side"_s, QueryOperator::Equal, QVariant()),
         {u"c3"_s}},
        {"an equality no document has beside a broad one",
         cuts.where(u"teamId"_s, QueryOperator::Equal, u"T1"_s).where(u"gameId"_s, QueryOperator::Equal, u"g9"_s), {}},
        {"a field no document has beside a broad one",
         cuts.where(u"teamId"_s, QueryOperator::Equal, u"T1"_s).where(u"none"_s, QueryOperator::Equal, 1), {}},
        {"three equalities with array-contains",
         cuts.where(u"teamId"_s, QueryOperator::Equal, u"T1"_s)
             .where(u"tags"_s, QueryOperator::ArrayContains, u"flag"_s)
             .where(u"gameId"_s, QueryOperator::Equal, u"g1"_s),
         {u"c1"_s}},
        {"two equalities, ordered and limited",
         cuts.where(u"gameId"_s, QueryOperator::Equal, u"g1"_s).where(u"teamId"_s, QueryOperator::Equal, u"T1"_s)
             .orderBy(u"n"_s, QueryDirection::Descending).limit(2),
         {u"c5"_s, u"c2"_s}},
        {"order leaves out documents without the field", cuts.orderBy(u"startSec"_s),
         {u"c2"_s, u"c3"_s, u"c1"_s, u"c5"_s}},
        {"two orders", cuts.orderBy(u"gameId"_s).orderBy(u"startSec"_s, QueryDirection::Descending),
         {u"c5"_s, u"c1"_s, u"c2"_s, u"c3"_s}},
        {"descending ties by path, limited", cuts.orderBy(u"n"_s, QueryDirection::Descending).limit(2),
         {u"c3"_s, u"c5"_s}},
        {"filter, order and limit",
         cuts.where(u"gameId"_s, QueryOperator::Equal, u"g1"_s).where(u"startSec"_s, QueryOperator::Less, 11)
             .orderBy(u"startSec"_s)
             .limit(5),
         {u"c2"_s, u"c1"_s}},
        {"document id equality", cuts.where(FieldPath::documentId(), QueryOperator::Equal, u"c2"_s), {u"c2"_s}},
        {"document id in", cuts.where(FieldPath::documentId(), QueryOperator::In, QVariantList{u"c4"_s, u"c1"_s, u"zz"_s}),
         {u"c1"_s, u"c4"_s}},
        {"document id range", cuts.where(FieldPath::documentId(), QueryOperator::GreaterOrEqual, u"c3"_s),
         {u"c3"_s, u"c4"_s, u"c5"_s}},
        {"order by document id descending", cuts.orderBy(FieldPath::documentId(), QueryDirection::Descending).limit(2),
         {u"c5"_s, u"c4"_s}},
    };
    // In the case with two orders, g1 comes before g2, and within g1 startSec runs downwards. Text
    // ranks above numbers, so c5 ("late") leads c1 (10.5) and c2 (3); c3 follows as the only g2
    // document, and c4 drops out because it has no startSec.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.query), c.expected);
    }
}

TEST_F(DocumentQueryTest, RefusesQueriesBeyondTheLimitsWithInvalidArgument)
{
    const Query cuts = db.admin().collection(u"filmCuts"_s);
    QVariantList thirty;
    for (int i = 0; i < 30; ++i) {
        thirty.append(u"g%1"_s.arg(i));
    }
    QVariantList thirtyOne = thirty;
    // "g1" is already among the thirty values, so the list has 31 entries but 30 distinct ones. It
    // must still be refused: the limit counts the values given, not the different ones.
    thirtyOne.append(u"g1"_s);
    const QVariantList ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QVariantList eleven = ten;
    eleven.append(11);

    // Exactly 30 values for In and exactly 10 for ArrayContainsAny are still accepted. Together
    // with the cases of 31 and 11 below, this pins both limits from each side.
    EXPECT_EQ(failureCode(cuts.where(u"gameId"_s, QueryOperator::In, thirty).get()), QString());
    EXPECT_EQ(failureCode(cuts.where(u"tags"_s, QueryOperator::ArrayContainsAny, ten).get()), QString());
    const struct {
        const char* name;
        Query query;
    } cases[] = {
        {"in with 31 values", cuts.where(u"gameId"_s, QueryOperator::In, thirtyOne)},
        {"array-contains-any with 11 values", cuts.where(u"tags"_s, QueryOperator::ArrayContainsAny, eleven)},
        {"in without values", cuts.where(u"gameId"_s, QueryOperator::In, QVariantList{})},
        {"in with a single value", cuts.where(u"gameId"_s, QueryOperator::In, u"g1"_s)},
        {"zero limit", cuts.limit(0)},
        {"bad field path", cuts.where(u"a..b"_s, QueryOperator::Equal, 1)},
        {"document path as collection", db.admin().collection(u"filmCuts/c1"_s)},
        {"bad collection group", db.admin().collectionGroup(u"a/b"_s)},
        {"document id of another collection", cuts.where(FieldPath::documentId(), QueryOperator::Equal, u"a/b"_s)},
    };
    // Building a wrong query does not fail by itself, which is why the table can hold such
    // queries. The error shows when get() is called, and it must be the same code whether the
    // path, the operand or the limit is at fault.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureCode(c.query.get()), u"invalid-argument"_s);
    }
}

TEST_F(DocumentQueryTest, CollectionGroupResultsExposeTheirParents)
{
    db.seed(u"teams/T1/members/u1"_s, {{u"uid"_s, u"u1"_s}, {u"role"_s, u"coach"_s}});
    db.seed(u"teams/T2/members/u1"_s, {{u"uid"_s, u"u1"_s}, {u"role"_s, u"owner"_s}});
    db.seed(u"teams/T2/members/u2"_s, {{u"uid"_s, u"u2"_s}});
    // A collection group goes by the whole collection name, so formerMembers must not count as
    // members although this document would pass the uid filter.
    db.seed(u"teams/T1/formerMembers/u1"_s, {{u"uid"_s, u"u1"_s}});

    const QuerySnapshot result =
        valueOf(db.admin().collectionGroup(u"members"_s).where(u"uid"_s, QueryOperator::Equal, u"u1"_s).get());
    // An assertion that stops the test, because at(0) and at(1) below need both entries. The two
    // results share the identifier u1 and come in path order, T1 before T2; their parents and role
    // tell them apart.
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result.at(0).parentPath(), u"teams/T1/members"_s);
    EXPECT_EQ(result.at(0).parentDocumentPath(), u"teams/T1"_s);
    EXPECT_EQ(result.at(1).parentDocumentPath(), u"teams/T2"_s);
    EXPECT_EQ(result.at(1).get(u"role"_s).toString(), u"owner"_s);

    // A group query filters on document identifiers by full path.
    const QuerySnapshot one = valueOf(db.admin()
                                          .collectionGroup(u"members"_s)
                                          .where(FieldPath::documentId(), QueryOperator::Equal, u"teams/T2/members/u2"_s)
                                          .get());
    EXPECT_EQ(idsOf(one), QStringList{u"u2"_s});
}

TEST_F(DocumentQueryTest, FiltersAndOrdersByNestedFieldsAndKeysHoldingDots)
{
    db.seed(u"teams/T1/members/a"_s, {{u"profile"_s, QVariantMap{{u"rank"_s, 2}, {u"x.y"_s, u"dot"_s}}}});
    db.seed(u"teams/T1/members/b"_s, {{u"profile"_s, QVariantMap{{u"rank"_s, 1}}}});
    db.seed(u"teams/T1/members/c"_s, {{u"profile"_s, u"flat"_s}});
    // The key itself holds a dot here: this is one top-level field named "profile.rank", not a
    // rank inside a profile map as in a and b.
    db.seed(u"teams/T1/members/d"_s, {{u"profile.rank"_s, 5}});
    const Query members = db.admin().collection(u"teams/T1/members"_s);
    // Dotted text means nested segments, so d is not found although its 5 would pass the range. c
    // is left out as well, since its profile is text and has no rank inside. b (1) comes before a
    // (2) by value.
    EXPECT_EQ(run(members.where(u"profile.rank"_s, QueryOperator::GreaterOrEqual, 1)), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(run(members.orderBy(u"profile.rank"_s, QueryDirection::Descending)), (QStringList{u"a"_s, u"b"_s}));
    // One explicit segment names the key with the dot, so this finds d and none of the documents
    // with a nested rank.
    EXPECT_EQ(run(members.where(FieldPath{u"profile.rank"_s}, QueryOperator::Equal, 5)), QStringList{u"d"_s});
    EXPECT_EQ(run(members.where(FieldPath{u"profile"_s, u"x.y"_s}, QueryOperator::Equal, u"dot"_s)), QStringList{u"a"_s});
}

TEST_F(DocumentQueryTest, OrdersTimestampsAndTextByValue)
{
    using platform::Timestamp;
    const auto at = [](qint64 micros) { return QVariant::fromValue(Timestamp::fromMicros(micros)); };
    // The times are 300, 100 and 200 for a, b and c, so neither direction of time matches the
    // order of the paths. A query that ignored its order and returned documents by path would
    // fail.
    db.seed(u"teams/T1/games/a"_s, {{u"createdAt"_s, at(300)}, {u"opponent"_s, u"Zebras"_s}});
    db.seed(u"teams/T1/games/b"_s, {{u"createdAt"_s, at(100)}, {u"opponent"_s, u"Éclairs"_s}});
    db.seed(u"teams/T1/games/c"_s, {{u"createdAt"_s, at(200)}, {u"opponent"_s, u"apples"_s}});
    const Query games = db.admin().collection(u"teams/T1/games"_s);
    EXPECT_EQ(run(games.orderBy(u"createdAt"_s, QueryDirection::Descending)), (QStringList{u"a"_s, u"c"_s, u"b"_s}));
    // The bound itself is excluded, so b at 100 drops out. The range also orders by time: c (200)
    // before a (300), with no orderBy given.
    EXPECT_EQ(run(games.where(u"createdAt"_s, QueryOperator::Greater, at(100))), (QStringList{u"c"_s, u"a"_s}));
    // Text compares by code point: upper case, then lower case, then accented letters.
    EXPECT_EQ(run(games.orderBy(u"opponent"_s)), (QStringList{u"a"_s, u"c"_s, u"b"_s}));
}

TEST_F(DocumentQueryTest, FindsDocumentsByFieldsNestedDeeperThanTheIndexReaches)
{
    // Twelve levels of maps: {l1: {l2: ... {l12: value}}}.
    const auto nested = [](const QVariant& value) {
        QVariant current = value;
        QStringList segments;
        // Built from the inside out: the value is first wrapped in l12, then that map in l11, up
        // to l1. The segments are prepended in the same loop, so the joined path reads from the
        // outside in, l1.l2 and so on to l12.
        for (int level = 12; level >= 1; --level) {
            current = QVariantMap{{u"l%1"_s.arg(level), current}};
            segments.prepend(u"l%1"_s.arg(level));
        }
        return std::make_pair(current.toMap(), segments.join(u'.'));
    };
    // The path depends on the number of levels and not on the value, so the one kept from
    // nested(7) also addresses the field in b, where the value is 3.
    const auto [deep, field] = nested(7);
    db.seed(u"teams/T1/deep/a"_s, deep);
    db.seed(u"teams/T1/deep/b"_s, nested(3).first);
    const Query docs = db.admin().collection(u"teams/T1/deep"_s);
    EXPECT_EQ(run(docs.where(field, QueryOperator::Equal, 7)), QStringList{u"a"_s});
    // The field's value, not the path, must decide the order at this depth too: b holds 3 and a
    // holds 7, so b comes first.
    EXPECT_EQ(run(docs.where(field, QueryOperator::GreaterOrEqual, 3)), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(run(docs.where(field, QueryOperator::In, QVariantList{3, 4})), QStringList{u"b"_s});
}

// Numbers of one kind are ordered by a faster path than mixed values; every set of values must
// come out in the order of the general comparison, ties broken by path, in both directions.
TEST(DocumentQuery, OrdersEveryMixOfNumbersAsTheGeneralComparisonDoes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 2^53 + 1 is 9007199254740993, the first positive integer a double cannot hold; it rounds to
    // 2^53. Compared as doubles, huge and huge - 1 would tie and fall back to path order, d0
    // before d1, while the right ascending order is d1 before d0.
    const qint64 huge = (qint64(1) << 53) + 1;
    const struct {
        const char* name;
        QVariantList values;
    } cases[] = {
        {"doubles with ties and signed zeros", {2.5, -1.0, 0.0, -0.0, 2.5, 1e300, -1e-300}},
        {"integers", {qint64(3), qint64(-7), qint64(3), qint64(0)}},
        {"integers beyond a double's precision", {huge, huge - 1, huge + 1, qint64(0)}},
        {"integers and doubles mixed", {qint64(2), 1.5, 2.0, qint64(1)}},
        {"doubles with NaN", {1.0, nan, -1.0, nan}},
        {"numbers and text", {1.0, u"a"_s, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case, since all cases write to items/d0, items/d1 and so on; a
        // shorter list would otherwise leave documents of a longer one in the results.
        TestDatabase db;
        QList<QPair<QString, QVariant>> stored;
        for (qsizetype i = 0; i < c.values.size(); ++i) {
            const QString id = u"d%1"_s.arg(i);
            db.seed(u"items/"_s + id, {{u"v"_s, c.values.at(i)}});
            stored.append({u"items/"_s + id, c.values.at(i)});
        }
        for (const QueryDirection direction : {QueryDirection::Ascending, QueryDirection::Descending}) {
            QList<QPair<QString, QVariant>> expected = stored;
            // Value first, path second. Paths are unique, so no two entries are left tied and
            // std::sort has one possible outcome. Descending turns the whole order round, ties
            // included: the two 2.5 values at d0 and d4 come as d0, d4 ascending and as d4, d0
            // descending.
            std::sort(expected.begin(), expected.end(), [direction](const auto& a, const auto& b) {
                int order = platform::document_values::compare(a.second, b.second);
                if (order == 0) {
                    order = platform::DocumentPath::compare(a.first, b.first);
                }
                return direction == QueryDirection::Ascending ? order < 0 : order > 0;
            });
            QStringList expectedIds;
            for (const auto& entry : expected) {
                // Drops the six characters of "items/", so "items/d4" becomes "d4", the form idsOf
                // gives.
                expectedIds.append(entry.first.mid(6));
            }
            const Query query = db.admin().collection(u"items"_s).orderBy(u"v"_s, direction);
            EXPECT_EQ(idsOf(valueOf(query.get())), expectedIds);
            // A limited query must return the head of the full order, also when the cut falls
            // between tied values.
            EXPECT_EQ(idsOf(valueOf(query.limit(2).get())), expectedIds.mid(0, 2));
        }
    }
}

// A query whose read brings results only decodes every document as it reads it; one that leaves
// a filter or a limit to the candidates reads only the fields it filters and orders by, and
// decodes its results once they are chosen. Both must give the same documents with the same
// fields, for every kind of value, nested fields and fields whose parent is no map included.
TEST_F(DocumentQueryTest, ResultsReadTheSameWhetherDecodedWhileReadOrLater)
{
    using platform::Timestamp;
    const QVariantMap kinds{
        {u"null"_s, QVariant()},
        {u"bool"_s, true},
        {u"int"_s, qint64(-42)},
        {u"double"_s, 2.5},
        {u"ascii"_s, u"plain text"_s},
        {u"unicode"_s, u"Éclair \U0001F3C8 \u00FEnd"_s},
        {u"bom"_s, QString(QString(QChar(0xFEFF)) + u"x"_s)},
        {u"empty"_s, QString()},
        {u"time"_s, QVariant::fromValue(Timestamp::fromMicros(1234567))},
        {u"list"_s, QVariantList{1, u"a"_s, QVariantMap{{u"k"_s, false}}}},
        {u"map"_s, QVariantMap{{u"x"_s, 1}, {u"ünï"_s, QVariantList{}}}},
        {u"Straße"_s, u"key beyond ASCII"_s},
    };
    for (int i = 0; i < 6; ++i) {
        QVariantMap fields = kinds;
        fields.insert(u"group"_s, i % 2 == 0 ? u"even"_s : u"odd"_s);
        // Runs from 10 at d0 down to 5 at d5, against the order of the paths. Ordered by it, the
        // odd group comes as d5, d3, d1, which a result in path order would not match.
        fields.insert(u"order"_s, 10 - i);
        // The nested filter field: a map, a value that is no map, or missing.
        if (i % 3 == 0) {
            // d0 gets m.x = 0 and d3 gets m.x = 1. In d1 and d4 m is the number 5, and d2 and d5
            // have no m, so a filter on m.x equal to 0 leaves d0 alone and an order by m.x leaves
            // d3 and d0.
            fields.insert(u"m"_s, QVariantMap{{u"x"_s, i % 2}});
        } else if (i % 3 == 1) {
            fields.insert(u"m"_s, 5);
        }
        db.seed(u"teams/T1/kinds/d%1"_s.arg(i), fields);
    }
    const Query docs = db.admin().collection(u"teams/T1/kinds"_s);
    // Both queries of a pair must select the same documents. What the second one adds removes
    // nothing: a limit of 100 over six documents, or a group other than "none", which holds for
    // all of them. When adding a seeded document or a case, keep that true.
    const struct {
        const char* name;
        Query decodedWhileRead;
        Query decodedLater;
    } cases[] = {
        {"whole collection", docs, docs.limit(100)},
        {"one equality", docs.where(u"group"_s, QueryOperator::Equal, u"even"_s),
         docs.where(u"group"_s, QueryOperator::Equal, u"even"_s).limit(100)},
        {"one equality, ordered", docs.where(u"group"_s, QueryOperator::Equal, u"odd"_s).orderBy(u"order"_s),
         docs.where(u"group"_s, QueryOperator::Equal, u"odd"_s).orderBy(u"order"_s).limit(100)},
        {"two equalities, one dropping candidates",
         docs.where(u"ascii"_s, QueryOperator::Equal, u"plain text"_s).where(u"group"_s, QueryOperator::Equal, u"odd"_s),
         docs.where(u"ascii"_s, QueryOperator::Equal, u"plain text"_s)
             .where(u"group"_s, QueryOperator::Equal, u"odd"_s)
             .limit(100)},
        {"a range", docs.where(u"order"_s, QueryOperator::Greater, 6),
         docs.where(u"order"_s, QueryOperator::Greater, 6).where(u"group"_s, QueryOperator::NotEqual, u"none"_s)},
        {"a nested field", docs.where(u"m.x"_s, QueryOperator::Equal, 0),
         docs.where(u"m.x"_s, QueryOperator::Equal, 0).limit(100)},
        {"ordered by a nested field", docs.orderBy(u"m.x"_s, QueryDirection::Descending),
         docs.orderBy(u"m.x"_s, QueryDirection::Descending).limit(100)},
        {"document identifiers", docs.where(FieldPath::documentId(), QueryOperator::In, QVariantList{u"d4"_s, u"d1"_s}),
         docs.where(FieldPath::documentId(), QueryOperator::In, QVariantList{u"d4"_s, u"d1"_s}).limit(100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QuerySnapshot read = valueOf(c.decodedWhileRead.get());
        const QuerySnapshot later = valueOf(c.decodedLater.get());
        // An empty result would skip the loop below and pass without comparing anything.
        ASSERT_FALSE(read.isEmpty());
        // Must stop the test on a difference, since the loop indexes both snapshots by the size of
        // the first.
        ASSERT_EQ(idsOf(read), idsOf(later));
        for (qsizetype i = 0; i < read.size(); ++i) {
            SCOPED_TRACE(read.at(i).path().toStdString());
            // A read of the single document serves as a third source, so an error made in both
            // queries alike still shows.
            const QVariantMap stored = valueOf(db.admin().doc(read.at(i).path()).get()).data();
            EXPECT_EQ(read.at(i).data(), stored);
            EXPECT_EQ(later.at(i).data(), stored);
            // Compares with the value that was seeded, not with another read: if all reads garbled
            // the text in the same way, the checks above would agree with each other.
            EXPECT_EQ(read.at(i).data().value(u"unicode"_s), kinds.value(u"unicode"_s));
            EXPECT_EQ(read.at(i).version(), later.at(i).version());
            EXPECT_EQ(read.at(i).updateTime(), later.at(i).updateTime());
        }
    }
}

// A user's queries, judged by the rules, one after another on the same database (a long result,
// then short ones, then long again): each gives the documents the backend's own query gives, in
// its order, each with exactly the fields, times and version a fresh read of it gives.
TEST(DocumentQuery, AUsersQueriesGiveWhatFreshReadsOfTheirResultsGive)
{
    TestDatabase db;
    for (int i = 0; i < 60; ++i) {
        // 37 and 60 share no factor, so i * 37 % 60 takes each value from 0 to 59 once. startSec
        // is therefore free of ties and out of step with the paths: i = 1 gives 18.5 and i = 2
        // gives 7.
        QVariantMap fields{{u"gameId"_s, u"g%1"_s.arg(i % 3)},
                           {u"startSec"_s, (i * 37 % 60) * 0.5},
                           {u"name"_s, u"Cut %1"_s.arg(i)},
                           {u"tags"_s, QVariantList{u"t%1"_s.arg(i % 4), u"all"_s}},
                           {u"meta"_s, QVariantMap{{u"down"_s, i % 4 + 1}, {u"note"_s, u"é%1"_s.arg(i)}}}};
        if (i % 5 == 0) {
            fields.insert(u"flag"_s, true);
        }
        // Padded to two digits, so c02 sorts before c10 and the paths follow the numbers. The name
        // field is not padded: "Cut 10" sorts before "Cut 2", which makes ordering by name differ
        // from ordering by path.
        db.seed(u"users/u1/cuts/c%1"_s.arg(i, 2, 10, QChar(u'0')), fields);
    }
    const auto ofUser = [](const platform::DocumentStore& store) { return store.collection(u"users/u1/cuts"_s); };
    // Called once for the user's collection and once for the backend's. Both lists thus hold the
    // same queries at the same positions, and the loop can pair them by index. The order of the
    // entries matters, as the queries run in turn: the empty result sits just before the last full
    // read.
    const auto queries = [](const Query& cuts) {
        return QList<std::pair<const char*, Query>>{
            {"whole collection", cuts},
            {"one equality", cuts.where(u"gameId"_s, QueryOperator::Equal, u"g1"_s)},
            {"equality, ordered", cuts.where(u"gameId"_s, QueryOperator::Equal, u"g2"_s).orderBy(u"startSec"_s)},
            {"equality, ordered, limited",
             cuts.where(u"gameId"_s, QueryOperator::Equal, u"g0"_s).orderBy(u"startSec"_s, QueryDirection::Descending).limit(4)},
            {"a range", cuts.where(u"startSec"_s, QueryOperator::GreaterOrEqual, 20.0)},
            {"array contains", cuts.where(u"tags"_s, QueryOperator::ArrayContains, u"t3"_s).orderBy(u"name"_s)},
            {"in, nested order", cuts.where(u"gameId"_s, QueryOperator::In, QVariantList{u"g0"_s, u"g2"_s})
                                     .orderBy(u"meta.down"_s)},
            {"a field few have", cuts.where(u"flag"_s, QueryOperator::Equal, true)},
            {"nothing", cuts.where(u"gameId"_s, QueryOperator::Equal, u"none"_s)},
            {"whole collection again", cuts.orderBy(u"name"_s)},
        };
    };
    const auto asUser = queries(ofUser(db.storeFor(u"u1"_s)));
    const auto asBackend = queries(ofUser(db.admin()));
    for (qsizetype q = 0; q < asUser.size(); ++q) {
        SCOPED_TRACE(asUser.at(q).first);
        const QuerySnapshot result = valueOf(asUser.at(q).second.get());
        EXPECT_EQ(idsOf(result), idsOf(valueOf(asBackend.at(q).second.get())));
        for (const auto& document : result) {
            SCOPED_TRACE(document.path().toStdString());
            // Read one document at a time and past the user's rules, so that data left over from
            // an earlier, longer result would show up as a difference in fields, times or version.
            const platform::DocumentSnapshot fresh = valueOf(db.admin().doc(document.path()).get());
            EXPECT_TRUE(document.exists());
            EXPECT_EQ(document.data(), fresh.data());
            EXPECT_EQ(document.createTime(), fresh.createTime());
            EXPECT_EQ(document.updateTime(), fresh.updateTime());
            EXPECT_EQ(document.version(), fresh.version());
        }
    }
    // Another user's query is refused as a whole. An empty result would not do, because it would
    // hide the refusal from the caller.
    EXPECT_EQ(failureCode(ofUser(db.storeFor(u"u2"_s)).get()), u"permission-denied"_s);
}

// A query's snapshot is a value: copies share its documents, and the documents go to the
// release (the database's thread) once, when the last copy ends.
TEST(QuerySnapshot, CopiesShareTheDocumentsAndTheLastOneReleasesThemOnce)
{
    // Gets one entry for each call of the release, so a second release would show as a second
    // entry and not just as repeated identifiers. It is declared before the snapshots because
    // their callback refers to it.
    QList<QStringList> released;
    const QList<platform::DocumentSnapshot> documents{platform::DocumentSnapshot(u"c/a"_s, true, {{u"n"_s, 1}}),
                                                      platform::DocumentSnapshot(u"c/b"_s, true, {{u"n"_s, 2}})};
    {
        // Declared outside the inner block so that it outlives the snapshot it is copied from.
        QuerySnapshot kept;
        {
            const QuerySnapshot snapshot(documents, [&released](QList<platform::DocumentSnapshot>&& given) {
                QStringList ids;
                for (const auto& document : given) {
                    ids.append(document.id());
                }
                released.append(ids);
            });
            kept = snapshot;
            EXPECT_EQ(idsOf(snapshot), (QStringList{u"a"_s, u"b"_s}));
        }
        // The first snapshot has ended by now, but kept still shares its documents, so nothing may
        // have been released and they must still be readable.
        EXPECT_TRUE(released.isEmpty());
        EXPECT_EQ(kept.size(), 2);
        EXPECT_EQ(kept.at(1).data().value(u"n"_s), 2);
    }
    // kept ended with the block above. Both documents must arrive in a single call and in their
    // original order.
    EXPECT_EQ(released, QList<QStringList>{(QStringList{u"a"_s, u"b"_s})});
    // A snapshot made without documents must still give a valid, empty range, so that a loop over
    // it runs zero times.
    const QuerySnapshot none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.begin(), none.end());
}

// Results read from a database stay whole in the caller's hands however long it keeps them,
// also after the database is closed (when they can no longer go back to its thread).
TEST_F(DocumentQueryTest, ResultsOutliveTheClosingOfTheirDatabase)
{
    // Four documents have gameId g1, but c4 has no n and drops out once the query is ordered by
    // it. That leaves c1 (1), then c2 and c5, tied at 2 and ordered by path.
    const auto cuts = db.admin().collection(u"filmCuts"_s).where(u"gameId"_s, QueryOperator::Equal, u"g1"_s);
    QuerySnapshot whole = valueOf(cuts.orderBy(u"n"_s).get());
    // Copied out of a temporary snapshot that ends with this statement, so the document has to
    // keep its contents without the snapshot it came from.
    platform::DocumentSnapshot single = valueOf(cuts.orderBy(u"n"_s).get()).at(0);
    // Both reads must be finished before this point; what follows works on results already in
    // hand.
    db.database()->close();
    // The first copy ends after the close; the other keeps reading.
    QuerySnapshot afterClose = whole;
    // Assigning an empty snapshot ends this copy while afterClose still shares the documents. The
    // last copy ends with the test body, so its documents are let go after the close but before
    // the fixture's database object is destroyed.
    whole = QuerySnapshot();
    EXPECT_EQ(idsOf(afterClose), (QStringList{u"c1"_s, u"c2"_s, u"c5"_s}));
    EXPECT_EQ(single.id(), u"c1"_s);
    EXPECT_EQ(single.data().value(u"side"_s), u"O"_s);
    EXPECT_EQ(afterClose.at(2).data().value(u"startSec"_s), u"late"_s);
}
