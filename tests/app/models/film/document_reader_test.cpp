/*
 * Exercises a reader that takes typed values out of a document's map by key. Absent and null keys
 * give the caller's default. A value of the wrong type does not stop the reading: the reader
 * remembers the first failure, and finish() then returns that error instead of the value handed to
 * it. Errors carry a key path and a document id, which can be added from the inside out with
 * under() and inDocument().
 */
#include <app/models/film/document_reader.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

using namespace Qt::StringLiterals;
using film_test::integer;

namespace {

// A valid QVariant holding nullptr, unlike a default-constructed QVariant, which is invalid.
const QVariant kNull = QVariant::fromValue(nullptr);

} // namespace

TEST(DocumentReader, AbsentAndNullKeysTakeTheirDefaults)
{
    const QVariantMap data{{u"name"_s, kNull}, {u"count"_s, kNull}, {u"tags"_s, kNull}, {u"at"_s, kNull}};
    DocumentReader reader(data, u"d1"_s);
    EXPECT_EQ(reader.text("name"_L1, u"fallback"_s), u"fallback"_s);
    EXPECT_EQ(reader.text("missing"_L1), QString());
    EXPECT_EQ(reader.integer("count"_L1, 7), 7);
    EXPECT_EQ(reader.real("missing"_L1, 2.5), 2.5);
    EXPECT_TRUE(reader.textList("tags"_L1).isEmpty());
    EXPECT_EQ(reader.timestamp("at"_L1), std::nullopt);
    EXPECT_FALSE(reader.boolean("missing"_L1, false));
    // Falling back to a default is not a failure, even for keys that are present but null.
    EXPECT_FALSE(reader.failed());
}

TEST(DocumentReader, NumbersAreRealsOrIntegersTruncatedTowardZero)
{
    const QVariantMap data{{u"i"_s, integer(3)}, {u"r"_s, 2.75}, {u"n"_s, -2.75}};
    DocumentReader reader(data, u"d1"_s);
    EXPECT_EQ(reader.real("i"_L1, 0), 3.0);
    EXPECT_EQ(reader.real("r"_L1, 0), 2.75);
    EXPECT_EQ(reader.integer("r"_L1, 0), 2);
    // Truncation shows on the negative value: rounding down would give -3.
    EXPECT_EQ(reader.integer("n"_L1, 0), -2);
    EXPECT_FALSE(reader.failed());
}

// Each mistyped value fails the read with the document, the key and what the key held.
TEST(DocumentReader, TheFirstMistypedKeyFailsTheReadByName)
{
    using Read = std::function<void(DocumentReader&)>;
    // The values read are dropped, because a failure shows in what finish() returns.
    const Read text = [](DocumentReader& r) { (void)r.text("k"_L1); };
    const Read real = [](DocumentReader& r) { (void)r.real("k"_L1, 0); };
    const Read whole = [](DocumentReader& r) { (void)r.integer("k"_L1, 0); };
    const Read list = [](DocumentReader& r) { (void)r.list("k"_L1); };
    const Read time = [](DocumentReader& r) { (void)r.timestamp("k"_L1); };
    const Read flag = [](DocumentReader& r) { (void)r.boolean("k"_L1, false); };
    const Read texts = [](DocumentReader& r) { (void)r.textList("k"_L1); };
    const struct {
        QVariant value;
        Read read;
        const char* message;
    } cases[] = {
        {integer(5), text, R"(document "c1": "k" holds an integer, not text)"},
        {u"12"_s, real, R"(document "c1": "k" holds text, not a number)"},
        {true, whole, R"(document "c1": "k" holds a boolean, not a number)"},
        {QVariantMap{}, list, R"(document "c1": "k" holds a map, not a list)"},
        {1.5, time, R"(document "c1": "k" holds a real number, not a timestamp)"},
        {u"true"_s, flag, R"(document "c1": "k" holds text, not a boolean)"},
        {std::numeric_limits<double>::quiet_NaN(), real, R"(document "c1": "k" holds a number that is not finite)"},
        {std::numeric_limits<double>::infinity(), whole, R"(document "c1": "k" holds a number that is not finite)"},
        {1e300, whole, R"(document "c1": "k" holds a number beyond the integer range)"},
        {QVariantList{u"a"_s, integer(2)}, texts, R"(document "c1": "k[1]" holds an integer, not text)"},
    };
    for (const auto& c : cases) {
        // The integer under "later" makes the second read, as text, a mistake too; were it text,
        // that read would prove nothing about which failure is kept.
        DocumentReader reader(QVariantMap{{u"k"_s, c.value}, {u"later"_s, integer(1)}}, u"c1"_s);
        c.read(reader);
        // A later mistyped read does not replace the first failure.
        (void)reader.text("later"_L1);
        const DocumentReadResult<int> result = reader.finish(1);
        ASSERT_FALSE(result.ok()) << c.message;
        EXPECT_EQ(result.error().message(), QString::fromUtf8(c.message));
    }
}

TEST(DocumentReader, NestedFailuresNameTheirPathInTheDocument)
{
    const DocumentReadError inner{QString(), u"width"_s, u"holds text, not a number"_s};
    // Without a document id the message starts at the key.
    EXPECT_EQ(inner.message(), uR"("width" holds text, not a number)"_s);
    // under() puts the parent's path and a dot before the key, so "width" becomes
    // "strokes[2].width".
    EXPECT_EQ(inner.under(u"strokes[2]"_s).inDocument(u"a1"_s).message(),
              uR"(document "a1": "strokes[2].width" holds text, not a number)"_s);
}

// Keys need not be literals: a key whose characters sit where another key's were, with the same
// length or not, reads its own value; and more keys than a reader keeps texts for all read right,
// again and again.
TEST(DocumentReader, KeysAreReadByTheirCharactersWhereverTheyLie)
{
    QVariantMap data;
    for (int i = 0; i < 100; ++i) {
        // Padding to three digits gives key000 to key099 one length, so only their characters tell
        // them apart.
        data.insert(u"key%1"_s.arg(i, 3, 10, QLatin1Char('0')), integer(i));
    }
    data.insert(u"other"_s, u"o"_s);
    DocumentReader reader(data, u"d1"_s);
    // Every key read through keyIn() lies in this one buffer, so a lookup remembered by address
    // alone, or by address and length, would answer with an earlier key's value.
    char buffer[8] = {};
    const auto keyIn = [&buffer](const char* text) {
        // At most 7 characters are copied and shorter texts are padded with zeros, so the last
        // byte stays zero and nothing of a longer earlier key is left. The view returned holds
        // only until the next call overwrites the buffer.
        std::strncpy(buffer, text, sizeof buffer - 1);
        return QLatin1StringView(buffer, qsizetype(std::strlen(buffer)));
    };
    // The second and third rounds ask for each key again after the 99 others have passed through
    // the buffer.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i) {
            const QByteArray key = QStringLiteral("key%1").arg(i, 3, 10, QLatin1Char('0')).toLatin1();
            EXPECT_EQ(reader.integer(keyIn(key.constData()), -1), i) << key.constData();
        }
    }
    // Five characters where the six of "key099" were: the same address with another length.
    EXPECT_EQ(reader.text(keyIn("other")), u"o"_s);
    EXPECT_EQ(reader.integer(keyIn("key007"), -1), 7);
    // "absent" is as long as "key007", read just before from the same place, yet must count as
    // missing.
    EXPECT_EQ(reader.text(keyIn("absent"), u"none"_s), u"none"_s);
    EXPECT_EQ(reader.integer(keyIn("key042"), -1), 42);
    EXPECT_FALSE(reader.failed());
}
