/*
 * Feeds one shared list of sample texts, some holding a lone UTF-16 surrogate, to the text
 * checker, the document codec, the document database, the preferences store and a bare SQLite
 * statement. Each sample's `wellFormed` flag picks the branch: a well-formed text must be read
 * back the same, any other must be refused with an error. The tests that store start each sample
 * from a known state, a fixed earlier value or an empty table, so that a refused write shows as
 * that state unchanged. A new sample therefore reaches all these layers at once.
 */
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_codec.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/field_path.h>
#include <platform/preferences/sqlite_preferences_store.h>
#include <platform/sqlite/sqlite_database.h>
#include <platform/well_formed_text.h>

#include <tests/platform/documents/document_test_support.h>
#include <tests/support/test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {
namespace well_formed_text_test {

using document_testing::failureCode;
using document_testing::TestDatabase;
using platform::WellFormedText;
using testing_support::failureOf;
using testing_support::runTask;
using testing_support::SampleText;
using testing_support::sampleTexts;
using testing_support::sameUnits;

TEST(WellFormedText, NamesTheFirstSurrogateThatIsNotHalfOfAPair)
{
    // As a high and a low surrogate in this order the two make one character: 0x10000 + (0x3C <<
    // 10) + 0x3C8 = U+1F3C8. Alone or in the wrong order each is a fault.
    const QChar high(0xD83C);
    const QChar low(0xDFC8);
    EXPECT_EQ(WellFormedText::fault(u"plain"_s), QString());
    EXPECT_EQ(WellFormedText::fault(QString(QString(high) + low)), QString());
    // The position counts UTF-16 code units from 0: "ab" takes 0 and 1, so the unpaired high
    // surrogate at the end is at 2.
    EXPECT_EQ(WellFormedText::fault(QString(u"ab"_s + high)), u"holds a lone surrogate (U+D83C at 2)"_s);
    // The units are high, low, low, high. The first two pair up, so the low one at 2 is the first
    // fault; the high one at 3 is lone as well but is not named.
    EXPECT_EQ(WellFormedText::fault(QString(QString(high) + low + low + high)), u"holds a lone surrogate (U+DFC8 at 2)"_s);
    for (const SampleText& sample : sampleTexts()) {
        EXPECT_EQ(WellFormedText::isWellFormed(sample.text), sample.wellFormed) << sample.name;
        EXPECT_EQ(WellFormedText::firstLoneSurrogate(sample.text) < 0, sample.wellFormed) << sample.name;
    }
}

// Every text below: kept code unit for code unit, or refused with a clear reason and nothing
// stored; never read back as another text.

TEST(WellFormedTextStores, TheDocumentCodecKeepsATextExactlyOrRefusesIt)
{
    for (const SampleText& sample : sampleTexts()) {
        SCOPED_TRACE(sample.name);
        // The sample stands in turn as a field's value, as a field's name and inside a list, since
        // an encoder may write these by separate routes.
        for (const QVariantMap& fields : {QVariantMap{{u"t"_s, sample.text}}, QVariantMap{{sample.text, 1.0}},
                                          QVariantMap{{u"l"_s, QVariantList{u"a"_s, sample.text}}}}) {
            QString error;
            const QByteArray bytes = platform::DocumentCodec::encode(fields, &error);
            if (sample.wellFormed) {
                const std::optional<QVariantMap> decoded = platform::DocumentCodec::decode(bytes);
                ASSERT_TRUE(decoded);
                EXPECT_EQ(*decoded, fields);
                // Matters for the second map, where the sample is the key itself; in the other two
                // the key is plain ASCII.
                EXPECT_TRUE(sameUnits(decoded->firstKey(), fields.firstKey()));
            } else {
                // A refusal must leave no partial encoding: the bytes are empty and the reason
                // comes through `error`.
                EXPECT_TRUE(bytes.isEmpty());
                EXPECT_TRUE(error.contains(u"lone surrogate"_s)) << error.toStdString();
            }
        }
    }
}

TEST(WellFormedTextStores, TheDocumentDatabaseKeepsATextExactlyOrRefusesIt)
{
    TestDatabase db;
    const platform::DocumentStore user = db.storeFor(u"u1"_s);
    const platform::DocumentReference note = user.doc(u"users/u1/notes/n1"_s);
    const QVariantMap before{{u"name"_s, u"before"_s}, {u"tags"_s, QVariantList{u"a"_s}}};
    int round = 0;
    for (const SampleText& sample : sampleTexts()) {
        SCOPED_TRACE(sample.name);
        // Puts the note back to `before` for each sample, so that what one sample wrote, such as
        // its key under `byKey`, cannot pass for the next one's result.
        db.seed(note.path(), before);
        // The order counts, because the note is read only once, after all four writes. For a
        // well-formed sample the later writes must leave the earlier ones' fields in place, and
        // the last one overwrites the number that the second stored.
        const QList<std::pair<const char*, QCoro::Task<void> (*)(const platform::DocumentReference&, const QString&)>>
            writes{
                {"a field's text",
                 [](const platform::DocumentReference& d, const QString& t) { return d.set({{u"name"_s, t}}); }},
                {"a map key",
                 [](const platform::DocumentReference& d, const QString& t) {
                     // Without the merge this set would replace the whole document and lose the
                     // `name` written just before.
                     return d.set({{u"byKey"_s, QVariantMap{{t, 1.0}}}}, platform::SetMode::Merge);
                 }},
                {"an array element",
                 [](const platform::DocumentReference& d, const QString& t) {
                     return d.update(QVariantMap{{u"tags"_s, QVariantList{u"a"_s, t}}});
                 }},
                {"an updated field's path",
                 [](const platform::DocumentReference& d, const QString& t) {
                     // The path is given as separate segments, so the sample is one key under
                     // `byKey` and not text to be split.
                     return d.update(QList<platform::FieldUpdate>{{platform::FieldPath({u"byKey"_s, t}), 2.0}});
                 }},
            };
        for (const auto& [what, write] : writes) {
            SCOPED_TRACE(what);
            const QString code = failureCode(write(note, sample.text));
            if (sample.wellFormed) {
                EXPECT_EQ(code, QString());
            } else {
                EXPECT_EQ(code, u"invalid-argument"_s);
            }
        }
        const QVariantMap stored = db.read(note.path());
        if (sample.wellFormed) {
            EXPECT_TRUE(sameUnits(stored.value(u"name"_s).toString(), sample.text));
            EXPECT_TRUE(sameUnits(stored.value(u"byKey"_s).toMap().firstKey(), sample.text));
            // The value was 1.0 from the map write; 2.0 shows that the field path reached that
            // same key and did not make a second one.
            EXPECT_EQ(stored.value(u"byKey"_s).toMap().value(sample.text), QVariant(2.0));
            EXPECT_EQ(stored.value(u"tags"_s).toList(), (QVariantList{u"a"_s, sample.text}));
        } else {
            EXPECT_EQ(stored, before);
        }
        // As a document's identifier: another id would name another document.
        const platform::DocumentReference named = user.doc(u"users/u1/named/"_s + sample.text);
        const QString code = failureCode(named.set({{u"round"_s, ++round}}));
        if (sample.wellFormed) {
            EXPECT_EQ(code, QString());
            // Reads through the collection and the bare id, whereas the write used a full path
            // string, so both ways of naming must reach the same document.
            const platform::DocumentSnapshot read =
                document_testing::valueOf(user.collection(u"users/u1/named"_s).doc(sample.text).get());
            EXPECT_TRUE(read.exists());
            EXPECT_TRUE(sameUnits(read.id(), sample.text));
        } else {
            EXPECT_EQ(code, u"invalid-argument"_s);
        }
    }
    // Nothing was stored under another identifier.
    const auto named = document_testing::valueOf(user.collection(u"users/u1/named"_s).get());
    int wellFormed = 0;
    for (const SampleText& sample : sampleTexts()) {
        wellFormed += sample.wellFormed ? 1 : 0;
    }
    // Two samples falling together under one id would make the count too small, and a refused
    // sample stored under an altered id would make it too large. This needs the well-formed
    // samples to differ from each other.
    EXPECT_EQ(named.size(), wellFormed);
}

TEST(WellFormedTextStores, ThePreferencesStoreKeepsATextExactlyOrRefusesIt)
{
    QTemporaryDir dir;
    platform::SqlitePreferencesStore store(dir.filePath(u"preferences.sqlite"_s));
    ASSERT_TRUE(runTask(store.setString(u"name"_s, u"before"_s)));
    ASSERT_TRUE(runTask(store.setStringList(u"names"_s, {u"before"_s})));
    for (const SampleText& sample : sampleTexts()) {
        SCOPED_TRACE(sample.name);
        // An empty string here means that the write succeeded. The "?" stands for a task that gave
        // no outcome; it is neither empty nor a surrogate message, so it fails the checks in both
        // branches.
        const QString text = runTask(failureOf(store.setString(u"name"_s, sample.text))).value_or(u"?"_s);
        // The first element is fine on purpose: one bad element must refuse the whole list, not
        // just drop out of it.
        const QString list = runTask(failureOf(store.setStringList(u"names"_s, {u"a"_s, sample.text}))).value_or(u"?"_s);
        const QString key = runTask(failureOf(store.setString(u"key "_s + sample.text, u"v"_s))).value_or(u"?"_s);
        if (sample.wellFormed) {
            EXPECT_EQ(text, QString());
            EXPECT_EQ(list, QString());
            EXPECT_EQ(key, QString());
            EXPECT_TRUE(sameUnits(runTask(store.getString(u"name"_s)).value().value_or(QString()), sample.text));
            EXPECT_EQ(runTask(store.getStringList(u"names"_s)).value(), (QStringList{u"a"_s, sample.text}));
            EXPECT_EQ(runTask(store.getString(u"key "_s + sample.text)).value(), u"v"_s);
            // Restores the starting values, because a refused sample that comes next is checked
            // against "before".
            ASSERT_TRUE(runTask(store.setString(u"name"_s, u"before"_s)));
            ASSERT_TRUE(runTask(store.setStringList(u"names"_s, {u"before"_s})));
        } else {
            for (const QString& failure : {text, list, key}) {
                EXPECT_TRUE(failure.contains(u"lone surrogate"_s)) << failure.toStdString();
            }
            EXPECT_EQ(runTask(store.getString(u"name"_s)).value(), u"before"_s);
            EXPECT_EQ(runTask(store.getStringList(u"names"_s)).value(), QStringList{u"before"_s});
        }
    }
    // No key was stored as another.
    const QStringList keys = runTask(store.keys()).value_or(QStringList());
    for (const QString& key : keys) {
        EXPECT_TRUE(WellFormedText::isWellFormed(key));
        // A lossy conversion can turn a lone surrogate into '?', which is well-formed and would
        // pass the line above. The check holds only as long as no well-formed sample contains a
        // '?' itself.
        EXPECT_FALSE(key.contains(u'?')) << key.toStdString();
    }
}

TEST(WellFormedTextStores, ASqliteStatementRefusesATextItCannotKeep)
{
    QTemporaryDir dir;
    QString error;
    auto db = platform::SqliteDatabase::open(dir.filePath(u"t.db"_s), &error);
    ASSERT_TRUE(db) << error.toStdString();
    db->exec(u"CREATE TABLE t (x TEXT)"_s);
    auto insert = db->prepare(u"INSERT INTO t (x) VALUES (?1)"_s);
    auto select = db->prepare(u"SELECT x FROM t"_s);
    ASSERT_TRUE(insert && select);
    for (const SampleText& sample : sampleTexts()) {
        SCOPED_TRACE(sample.name);
        // Leaves at most one row, this sample's, so finding any row tells whether the insert took
        // place.
        db->exec(u"DELETE FROM t"_s);
        // The statement is reused for every sample, and SQLite takes new bindings only once a
        // statement that has run is reset.
        insert->reset();
        insert->bind(1, sample.text);
        const platform::SqliteStatus status = insert->run();
        // Starts the query again from the top; otherwise step() would go on from where the
        // previous sample left it.
        select->reset();
        const bool row = select->step().code == SQLITE_ROW;
        if (sample.wellFormed) {
            EXPECT_TRUE(status.ok()) << status.message.toStdString();
            ASSERT_TRUE(row);
            EXPECT_TRUE(sameUnits(select->text(0), sample.text));
        } else {
            // The result of bind() is not looked at: the refusal has to show when the statement
            // runs, so that a caller who checks only run() still learns of it.
            EXPECT_EQ(status.code, SQLITE_MISMATCH);
            EXPECT_TRUE(status.message.contains(u"lone surrogate"_s)) << status.message.toStdString();
            EXPECT_FALSE(row);
        }
    }
}

} // namespace well_formed_text_test
} // namespace
