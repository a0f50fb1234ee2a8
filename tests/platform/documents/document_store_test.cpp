/*
 * Drives the document store through its document and collection references and checks what was
 * stored by reading it back. The tests build their own database in a temporary directory, so they
 * share no documents and can run in any order. Most seed a starting document through the
 * privileged admin store, perform the write under test, then compare the whole document or single
 * fields. Reads and writes are asynchronous tasks; succeeds, valueOf and failureCode run each one
 * on the event loop to its end, so a read sees the write before it. Expected refusals are checked
 * by their error code.
 */
#include "document_test_support.h"

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/field_value.h>
#include <platform/documents/timestamp.h>
#include <tests/support/doubles/fake_clock.h>
#include <platform/random_source.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::FieldPath;
using platform::FieldUpdate;
using platform::FieldValue;
using platform::SetMode;
using platform::Timestamp;

namespace {

QVariant ts(qint64 micros)
{
    return QVariant::fromValue(Timestamp::fromMicros(micros));
}

} // namespace

TEST(DocumentStore, EveryKindComesBackAsWrittenAlsoAfterReopening)
{
    TestDatabase db;
    // Values chosen to expose lossy storage: 2^60 does not fit 32 bits, the time ends in 456
    // microseconds that millisecond storage would drop, and 7 goes in as a 32-bit int but is
    // expected back as a 64-bit one. The keys "0/3/2" and "a.b" are plain map keys here, since set
    // does not split the keys of nested maps.
    const QVariantMap data{
        {u"null"_s, QVariant()},
        {u"bool"_s, true},
        {u"int"_s, qint64(1) << 60},
        {u"smallInt"_s, 7},
        {u"wholeDouble"_s, 2.0},
        {u"negativeZero"_s, -0.0},
        {u"nan"_s, std::numeric_limits<double>::quiet_NaN()},
        {u"text"_s, u"Zoë 🏈"_s},
        {u"time"_s, ts(1'768'478'400'123'456)},
        {u"list"_s, QVariantList{qint64(1), 1.5, u"x"_s, QVariant(), QVariantList{false}}},
        {u"map"_s, QVariantMap{{u"0/3/2"_s, u"slot"_s}, {u"a.b"_s, qint64(3)}, {u"inner"_s, QVariantMap{}}}},
    };
    db.seed(u"users/u1/plays/p1"_s, data);
    // Closing and opening first makes the comparison cover the stored form as well.
    db.reopen();

    const QVariantMap back = db.read(u"users/u1/plays/p1"_s);
    // The type is checked apart from the number because toLongLong() would also convert a double
    // without complaint.
    EXPECT_EQ(back.value(u"int"_s).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(back.value(u"int"_s).toLongLong(), qint64(1) << 60);
    EXPECT_EQ(back.value(u"smallInt"_s).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(back.value(u"wholeDouble"_s).metaType().id(), QMetaType::Double);
    // Equality cannot check these two: -0.0 equals 0.0, and a NaN is unequal even to itself.
    EXPECT_TRUE(std::signbit(back.value(u"negativeZero"_s).toDouble()));
    EXPECT_TRUE(std::isnan(back.value(u"nan"_s).toDouble()));
    EXPECT_FALSE(back.value(u"null"_s).isValid());
    // value() gives an invalid QVariant for an absent key too, so only contains() shows that the
    // null was kept as a field.
    EXPECT_TRUE(back.contains(u"null"_s));
    EXPECT_EQ(back.value(u"text"_s).toString(), u"Zoë 🏈"_s);
    EXPECT_EQ(back.value(u"time"_s).value<Timestamp>().microsSinceEpoch, 1'768'478'400'123'456);
    EXPECT_EQ(back.value(u"list"_s).toList().size(), 5);
    EXPECT_EQ(back.value(u"list"_s).toList().at(1).metaType().id(), QMetaType::Double);
    const QVariantMap map = back.value(u"map"_s).toMap();
    EXPECT_EQ(map.value(u"0/3/2"_s).toString(), u"slot"_s);
    EXPECT_EQ(map.value(u"a.b"_s).toLongLong(), 3);
    // toMap() would answer an empty map for a lost field as well; the type shows that the empty
    // map itself was stored.
    EXPECT_EQ(map.value(u"inner"_s).metaType().id(), QMetaType::QVariantMap);
}

TEST(DocumentStore, GetAnswersExistenceTimesAndVersion)
{
    TestDatabase db;
    // Reading a missing document is a successful read: valueOf would fail the test on an error.
    // The snapshot still knows its identifier from the path asked for.
    auto missing = valueOf(db.admin().doc(u"teams/T1"_s).get());
    EXPECT_FALSE(missing.exists());
    EXPECT_TRUE(missing.data().isEmpty());
    EXPECT_EQ(missing.id(), u"T1"_s);

    db.seed(u"teams/T1"_s, {{u"name"_s, u"Hawks"_s}});
    const auto first = valueOf(db.admin().doc(u"teams/T1"_s).get());
    // The second seed replaces the data of the same document, so the creation time must stay while
    // the update time and version move on.
    db.seed(u"teams/T1"_s, {{u"name"_s, u"Eagles"_s}});
    const auto second = valueOf(db.admin().doc(u"teams/T1"_s).get());
    EXPECT_TRUE(second.exists());
    EXPECT_EQ(second.get(u"name"_s).toString(), u"Eagles"_s);
    EXPECT_EQ(second.createTime(), first.createTime());
    EXPECT_GT(second.updateTime(), first.updateTime());
    EXPECT_NE(second.version(), first.version());
}

TEST(DocumentStore, SetReplacesWhileMergeKeepsOtherFieldsAndMergesNestedMaps)
{
    TestDatabase db;
    const auto doc = db.admin().doc(u"users/u1"_s);
    db.seed(doc.path(), {{u"filmTapesSeen"_s, QVariantMap{{u"t1"_s, ts(100)}}}, {u"keep"_s, true}});

    // Merge goes down into filmTapesSeen: t2 is added beside t1, and the unnamed field keep is
    // untouched. QMap sorts its keys, so the expected list is in order.
    ASSERT_TRUE(succeeds(doc.set({{u"filmTapesSeen"_s, QVariantMap{{u"t2"_s, ts(200)}}}}, SetMode::Merge)));
    QVariantMap data = db.read(doc.path());
    EXPECT_EQ(data.value(u"filmTapesSeen"_s).toMap().keys(), (QStringList{u"t1"_s, u"t2"_s}));
    EXPECT_TRUE(data.value(u"keep"_s).toBool());

    // An empty map is a value of its own: it replaces what stood there.
    ASSERT_TRUE(succeeds(doc.set({{u"filmTapesSeen"_s, QVariantMap{}}}, SetMode::Merge)));
    EXPECT_TRUE(db.read(doc.path()).value(u"filmTapesSeen"_s).toMap().isEmpty());

    // Without a mode, set replaces the whole document, so filmTapesSeen and keep both go.
    ASSERT_TRUE(succeeds(doc.set({{u"only"_s, 1}})));
    EXPECT_EQ(db.read(doc.path()).keys(), QStringList{u"only"_s});
}

TEST(DocumentStore, UpdateOfMissingDocumentFailsNotFoundAndCreatesNothing)
{
    TestDatabase db;
    // Unlike set, update needs an existing document. The check after it makes sure that the
    // refused update left no document behind.
    EXPECT_EQ(failureCode(db.admin().doc(u"teams/NOPE"_s).update({{u"name"_s, u"x"_s}})), u"not-found"_s);
    EXPECT_FALSE(db.exists(u"teams/NOPE"_s));
}

TEST(DocumentStore, UpdateSetsDottedAndExplicitFieldPaths)
{
    TestDatabase db;
    const auto sheet = db.admin().doc(u"teams/T1/callSheets/s1"_s);
    // owner starts as text so that the later owner.uid meets a parent that is no map, and slots
    // starts with one key that must survive a write to its neighbour.
    db.seed(sheet.path(), {{u"slots"_s, QVariantMap{{u"0/3/1"_s, u"Sweep"_s}}}, {u"owner"_s, u"x"_s}, {u"name"_s, u"A"_s}});

    // A key holding "/" or "." is one segment of an explicit field path.
    ASSERT_TRUE(succeeds(sheet.update(QList<FieldUpdate>{
        {FieldPath{u"slots"_s, u"0/3/2"_s}, QVariantMap{{u"playName"_s, u"Dive"_s}}},
        {FieldPath{u"overrides"_s, u"col.1"_s}, u"Title"_s},
    })));
    // Dotted text walks into nested maps and creates them; a non-map parent is replaced.
    ASSERT_TRUE(succeeds(sheet.update({{u"counts.a.b"_s, 2}, {u"owner.uid"_s, u"u1"_s}})));

    // Both updates show in the result: slots holds the old and the new key, counts.a.b made two
    // nested maps, owner turned from "x" into a map with uid, and name, which neither update
    // mentions, is unchanged.
    const QVariantMap data = db.read(sheet.path());
    const QVariantMap slotMap = data.value(u"slots"_s).toMap();
    EXPECT_EQ(slotMap.keys(), (QStringList{u"0/3/1"_s, u"0/3/2"_s}));
    EXPECT_EQ(slotMap.value(u"0/3/2"_s).toMap().value(u"playName"_s).toString(), u"Dive"_s);
    EXPECT_EQ(data.value(u"overrides"_s).toMap().value(u"col.1"_s).toString(), u"Title"_s);
    EXPECT_EQ(data.value(u"counts"_s).toMap().value(u"a"_s).toMap().value(u"b"_s).toLongLong(), 2);
    EXPECT_EQ(data.value(u"owner"_s).toMap().value(u"uid"_s).toString(), u"u1"_s);
    EXPECT_EQ(data.value(u"name"_s).toString(), u"A"_s);
}

TEST(DocumentStore, RefusesUnusableWritesAndChangesNothing)
{
    TestDatabase db;
    const auto doc = db.admin().doc(u"teams/T1"_s);
    // Has a map at a and an array at list, so that several of the refused writes aim at fields
    // that exist and a partial write would show.
    const QVariantMap original{{u"a"_s, QVariantMap{{u"b"_s, 1}}}, {u"list"_s, QVariantList{1}}};
    db.seed(doc.path(), original);
    // Each row pairs a label with a lambda that captures nothing, which lets it convert to the
    // plain function pointer. The document is handed in as a parameter instead.
    const struct {
        const char* name;
        QCoro::Task<void> (*write)(platform::DocumentReference);
    } cases[] = {
        {"slash in dotted text",
         [](platform::DocumentReference d) { return d.update({{u"slots.0/3/2"_s, 1}}); }},
        {"empty dotted segment", [](platform::DocumentReference d) { return d.update({{u"a..b"_s, 1}}); }},
        {"overlapping fields",
         [](platform::DocumentReference d) {
             // One entry replaces a while the other writes inside it, so the result would depend
             // on their order; the update is refused instead.
             return d.update(QList<FieldUpdate>{{FieldPath{u"a"_s}, 1}, {FieldPath{u"a"_s, u"b"_s}, 2}});
         }},
        {"delete nested in an update value",
         [](platform::DocumentReference d) {
             // A deletion in an update must be the value of a field path itself. To remove b, the
             // path has to name a and b, as the slots deletion in
             // DeleteFieldRemovesFieldsInMergeAndUpdate does.
             return d.update({{u"a"_s, QVariantMap{{u"b"_s, FieldValue::deleteField()}}}});
         }},
        {"delete in a plain set", [](platform::DocumentReference d) { return d.set({{u"a"_s, FieldValue::deleteField()}}); }},
        {"instruction inside an array",
         [](platform::DocumentReference d) {
             // Merge mode accepts serverTimestamp as a field's value, also in a nested map; it is
             // the array around it that makes this write invalid.
             return d.set({{u"list"_s, QVariantList{FieldValue::serverTimestamp()}}}, SetMode::Merge);
         }},
        {"unsupported value type", [](platform::DocumentReference d) { return d.set({{u"raw"_s, QByteArray("x")}}); }},
        {"empty map key", [](platform::DocumentReference d) { return d.set({{u""_s, 1}}, SetMode::Merge); }},
        {"document id as update field",
         [](platform::DocumentReference d) { return d.update(QList<FieldUpdate>{{FieldPath::documentId(), 1}}); }},
        // A field path counts towards the nesting limit of 20 like the maps of a set.
        {"update path deeper than the nesting limit",
         [](platform::DocumentReference d) {
             QStringList segments;
             for (int i = 0; i < 70; ++i) {
                 segments.append(u"m%1"_s.arg(i));
             }
             return d.update(QList<FieldUpdate>{{FieldPath(segments), 1}});
         }},
        {"update path and value together deeper than the nesting limit",
         [](platform::DocumentReference d) {
             // Path and value each stay within 20 on their own, but 15 segments plus 6 nested maps
             // make 21 levels.
             QStringList segments;
             for (int i = 0; i < 15; ++i) {
                 segments.append(u"m%1"_s.arg(i));
             }
             QVariant value = 1;
             // Wraps the number once per round, so the innermost 1 ends up below six maps, each
             // with the single key n.
             for (int i = 0; i < 6; ++i) {
                 value = QVariantMap{{u"n"_s, value}};
             }
             return d.update(QList<FieldUpdate>{{FieldPath(segments), value}});
         }},
    };
    // All rows use the one seeded document, which works because a refused write must leave it as
    // it was; the whole document is compared after each row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureCode(c.write(doc)), u"invalid-argument"_s);
        // original holds 32-bit ints and the stored copy 64-bit ones. QVariant compares numbers by
        // value across these types, so the maps still match.
        EXPECT_EQ(db.read(doc.path()), original);
    }
}

TEST(DocumentStore, ArrayUnionAddsEachElementOnceByDeepEquality)
{
    TestDatabase db;
    const auto playlist = db.admin().doc(u"teams/T1/playlists/r1"_s);
    db.seed(playlist.path(), {{u"items"_s, QVariantList{}}});
    const QVariantMap item{{u"gameId"_s, u"g"_s}, {u"clipId"_s, u"c"_s}};
    ASSERT_TRUE(succeeds(playlist.update({{u"items"_s, FieldValue::arrayUnion({item})}})));
    // The same map is sent again as a new value. It counts as present because its contents are
    // equal, so the array still has one element.
    ASSERT_TRUE(succeeds(playlist.update({{u"items"_s, FieldValue::arrayUnion({item})}})));
    EXPECT_EQ(db.read(playlist.path()).value(u"items"_s).toList(), QVariantList{item});

    // Kinds count: 1 and 1.0 are different elements; a missing field becomes an array.
    ASSERT_TRUE(succeeds(playlist.update({{u"numbers"_s, FieldValue::arrayUnion({1, 1.0, 1})}})));
    // Of 1, 1.0 and 1 the last repeats the first and is dropped, which leaves the integer and then
    // the double. The types are compared because QVariant treats 1 and 1.0 as equal.
    const QVariantList numbers = db.read(playlist.path()).value(u"numbers"_s).toList();
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_EQ(numbers.at(0).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(numbers.at(1).metaType().id(), QMetaType::Double);
}

TEST(DocumentStore, ArrayRemoveTakesOutEveryEqualElement)
{
    TestDatabase db;
    const auto video = db.admin().doc(u"teams/T1/videos/v1"_s);
    // g1 stands at both ends, so removing only the first match would leave g2 and g1 instead of g2
    // alone.
    db.seed(video.path(), {{u"gameIds"_s, QVariantList{u"g1"_s, u"g2"_s, u"g1"_s}}, {u"title"_s, 3}});
    ASSERT_TRUE(succeeds(video.update({{u"gameIds"_s, FieldValue::arrayRemove({u"g1"_s})}})));
    EXPECT_EQ(db.read(video.path()).value(u"gameIds"_s).toList(), QVariantList{u"g2"_s});
    // On a field that is no array the result is an empty array.
    ASSERT_TRUE(succeeds(video.update({{u"title"_s, FieldValue::arrayRemove({3})}})));
    EXPECT_EQ(db.read(video.path()).value(u"title"_s).toList(), QVariantList{});
}

TEST(DocumentStore, ServerTimestampIsTheCommitTimeAlsoWhenNested)
{
    TestDatabase db;
    const auto user = db.admin().doc(u"users/u1"_s);
    // The document does not exist yet: a merging set creates it, where an update would fail with
    // not-found.
    ASSERT_TRUE(succeeds(user.set({{u"filmTapesSeen"_s, QVariantMap{{u"t1"_s, FieldValue::serverTimestamp()}}},
                                   {u"at"_s, FieldValue::serverTimestamp()}},
                                  SetMode::Merge)));
    const auto snapshot = valueOf(user.get());
    const QVariant nested = snapshot.get(FieldPath{u"filmTapesSeen"_s, u"t1"_s});
    // Must stop the test here on a wrong type, since value<Timestamp>() would quietly give a
    // default time for it.
    ASSERT_EQ(nested.metaType(), QMetaType::fromType<Timestamp>());
    // Both fields are compared with the snapshot's own update time, so every timestamp instruction
    // of one commit has to resolve to the same instant, at the top level and inside a map.
    EXPECT_EQ(nested.value<Timestamp>(), snapshot.updateTime());
    EXPECT_EQ(snapshot.get(u"at"_s).value<Timestamp>(), snapshot.updateTime());
}

TEST(DocumentStore, DeleteFieldRemovesFieldsInMergeAndUpdate)
{
    TestDatabase db;
    const auto doc = db.admin().doc(u"teams/T1/callSheets/s1"_s);
    db.seed(doc.path(), {{u"slots"_s, QVariantMap{{u"0/3/2"_s, 1}, {u"0/3/3"_s, 2}}}, {u"note"_s, u"x"_s}});
    // The key holds slashes, which dotted text refuses, so the path is given as explicit segments.
    ASSERT_TRUE(succeeds(doc.update(QList<FieldUpdate>{{FieldPath{u"slots"_s, u"0/3/2"_s}, FieldValue::deleteField()}})));
    // A set accepts a deletion only in merge mode; a plain set with one is refused as
    // invalid-argument.
    ASSERT_TRUE(succeeds(doc.set({{u"note"_s, FieldValue::deleteField()}}, SetMode::Merge)));
    // Removing a field of a map that is not there creates no map.
    ASSERT_TRUE(succeeds(doc.set({{u"absent"_s, QVariantMap{{u"x"_s, FieldValue::deleteField()}}}}, SetMode::Merge)));
    const QVariantMap data = db.read(doc.path());
    EXPECT_EQ(data.value(u"slots"_s).toMap().keys(), QStringList{u"0/3/3"_s});
    EXPECT_FALSE(data.contains(u"note"_s));
    EXPECT_FALSE(data.contains(u"absent"_s));
}

TEST(DocumentStore, UpdateReachesTheNestingLimitAndTheDocumentStaysReadable)
{
    TestDatabase db;
    const auto doc = db.admin().doc(u"teams/T1"_s);
    db.seed(doc.path(), {{u"name"_s, u"A"_s}});
    QStringList segments;
    // Builds m0 to m19, exactly the 20 levels allowed with a plain number at the end. One level
    // more is refused, as the 15 plus 6 case in RefusesUnusableWritesAndChangesNothing shows.
    for (int i = 0; i < 20; ++i) {
        segments.append(u"m%1"_s.arg(i));
    }
    ASSERT_TRUE(succeeds(doc.update(QList<FieldUpdate>{{FieldPath(segments), 1}})));
    // Reads the document back as well, because a write that is accepted at the limit must also be
    // readable there.
    const auto snapshot = valueOf(doc.get());
    EXPECT_EQ(snapshot.get(FieldPath(segments)).toLongLong(), 1);
    EXPECT_EQ(snapshot.get(u"name"_s).toString(), u"A"_s);
}

TEST(DocumentStore, MergingOnlyRemovalsLeavesAFieldThatIsNoMapAsItIs)
{
    TestDatabase db;
    const auto doc = db.admin().doc(u"teams/T1"_s);
    db.seed(doc.path(), {{u"count"_s, 5}, {u"tags"_s, QVariantMap{{u"x"_s, 1}}}});
    // Both entries hold nothing but deletions. That is why count keeps its 5: with no value to
    // place below it, there is no cause to turn the number into a map.
    const QVariantMap removals{{u"count"_s, QVariantMap{{u"b"_s, FieldValue::deleteField()}}},
                               {u"tags"_s, QVariantMap{{u"x"_s, FieldValue::deleteField()}}}};
    ASSERT_TRUE(succeeds(doc.set(removals, SetMode::Merge)));
    const QVariantMap data = db.read(doc.path());
    // Nothing lies below a number, so there is nothing to remove; an emptied map stays a map.
    EXPECT_EQ(data.value(u"count"_s).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(data.value(u"count"_s).toLongLong(), 5);
    ASSERT_TRUE(data.contains(u"tags"_s));
    EXPECT_EQ(data.value(u"tags"_s).metaType().id(), QMetaType::QVariantMap);
    EXPECT_TRUE(data.value(u"tags"_s).toMap().isEmpty());
}

TEST(DocumentStore, CommitTimesComeFromTheInjectedClockAndNeverRepeat)
{
    // Opens its own database instead of a TestDatabase, because the clock has to be passed in the
    // options when the database is opened.
    QTemporaryDir dir;
    // The options carry only a pointer to the clock. Declared before the database, it is destroyed
    // after it.
    platform::FakeClock clock(QDateTime::fromMSecsSinceEpoch(1'768'478'400'000));
    platform::DocumentDatabase::Options options;
    options.clock = &clock;
    QString error;
    const auto database = openDatabase(dir.filePath(u"d.db"_s), &error, options);
    ASSERT_TRUE(database) << error.toStdString();
    const platform::DocumentStore store(database, {}, platform::DocumentStore::Access::Privileged);
    const auto doc = store.doc(u"teams/T1"_s);
    ASSERT_TRUE(succeeds(doc.set({{u"at"_s, FieldValue::serverTimestamp()}})));
    const auto first = valueOf(doc.get());
    // The clock's milliseconds times 1000: the first commit takes the clock's time unchanged.
    EXPECT_EQ(first.get(u"at"_s).value<Timestamp>().microsSinceEpoch, 1'768'478'400'000'000);
    // The clock stands still: the next commit is still later, by a microsecond.
    ASSERT_TRUE(succeeds(doc.set({{u"at"_s, FieldValue::serverTimestamp()}})));
    const auto second = valueOf(doc.get());
    EXPECT_EQ(second.get(u"at"_s).value<Timestamp>().microsSinceEpoch, 1'768'478'400'000'001);
    // The first commit both created the document and last updated it, so its update time is the
    // creation time that the second write must preserve.
    EXPECT_EQ(second.createTime(), first.updateTime());
}

TEST(DocumentStore, RemoveDeletesAndAddGeneratesTwentyCharacterIdentifiers)
{
    TestDatabase db;
    platform::SeededRandomSource random(7);
    // A second store on the same database, so db.exists sees its writes. The fixed seed makes the
    // generated identifiers the same in each run, and the source is declared first because the
    // store gets only its address.
    const platform::DocumentStore store(db.database(), {}, platform::DocumentStore::Access::Privileged, &random);
    const auto added = valueOf(store.collection(u"teams"_s).add({{u"name"_s, u"My Team"_s}}));
    EXPECT_EQ(added.id().size(), 20);
    EXPECT_EQ(added.path(), u"teams/"_s + added.id());
    // Asks for a further generated identifier, which must differ from the one just used.
    EXPECT_NE(store.collection(u"teams"_s).doc().id(), added.id());
    EXPECT_TRUE(db.exists(added.path()));

    ASSERT_TRUE(succeeds(added.remove()));
    EXPECT_FALSE(db.exists(added.path()));
    ASSERT_TRUE(succeeds(added.remove())) << "deleting a missing document is not an error";
}

TEST(DocumentStore, GetAllAnswersEachDocumentInOrderAsGetDoesAndOneRefusalFailsThemAll)
{
    TestDatabase db;
    db.seed(u"users/u1"_s, {{u"name"_s, u"Ann"_s}});
    db.seed(u"users/u1/plays/p1"_s, {{u"title"_s, u"Sweep"_s}});
    db.seed(u"users/u2"_s, {{u"name"_s, u"Bo"_s}});
    // This store acts for user u1 without privileged access, so the access rules decide what it
    // may read.
    const platform::DocumentStore store = db.storeFor(u"u1"_s);
    // A nested document, a missing one and its user document: the missing one must keep its place
    // in the answer instead of being left out.
    const QStringList paths{u"users/u1/plays/p1"_s, u"users/u1/plays/none"_s, u"users/u1"_s};
    QList<platform::DocumentReference> references;
    for (const QString& path : paths) {
        references.append(store.doc(path));
    }
    const QList<platform::DocumentSnapshot> read = valueOf(store.getAll(references));
    ASSERT_EQ(read.size(), paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // The single read of the same path is the yardstick, so getAll has to agree with get on
        // existence, data and version, also for the missing document.
        const platform::DocumentSnapshot one = valueOf(store.doc(paths.at(i)).get());
        EXPECT_EQ(read.at(i).path(), paths.at(i));
        EXPECT_EQ(read.at(i).exists(), one.exists()) << paths.at(i).toStdString();
        EXPECT_EQ(read.at(i).data(), one.data()) << paths.at(i).toStdString();
        EXPECT_EQ(read.at(i).version(), one.version()) << paths.at(i).toStdString();
    }

    const struct {
        const char* name;
        QStringList paths;
        QString code;
    } refused[] = {
        {"another user's document", {u"users/u1"_s, u"users/u2"_s}, u"permission-denied"_s},
        {"a collection path", {u"users/u1"_s, u"users/u1/plays"_s}, u"invalid-argument"_s},
    };
    for (const auto& row : refused) {
        QList<platform::DocumentReference> asked;
        for (const QString& path : row.paths) {
            asked.append(store.doc(path));
        }
        // The failure is expected here, so the outcome is taken directly; valueOf would report it
        // as a test failure. done is true for a refused task too, and the empty value shows that
        // no partial list came back.
        const auto outcome = documentOutcomeOf(store.getAll(asked));
        EXPECT_TRUE(outcome.done) << row.name;
        EXPECT_EQ(outcome.code, row.code) << row.name;
        EXPECT_FALSE(outcome.value.has_value()) << row.name;
    }
}
