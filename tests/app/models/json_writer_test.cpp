/*
 * Builds small documents with JsonWriter and compares the exact bytes, or parses them back with
 * Qt's JSON reader. A document comes from calls made in document order: begin an object or array,
 * write keys and values, end it, then take text(). Byte comparison covers what a parser would
 * hide, such as key order and the spelling of numbers; reading back covers escapes and exact
 * doubles.
 */
#include <app/models/json_writer.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

TEST(JsonWriter, KeepsKeyOrderAndWritesRealsAsReals)
{
    JsonWriter writer;
    writer.beginObject();
    // The keys z, a, m are out of alphabetical order on purpose, since a QJsonObject would sort
    // them; 3.0 must keep its decimal part so that it still reads as a real.
    writer.realField("z"_L1, 3.0);
    writer.realField("a"_L1, 0.1);
    // 4294967295 is the largest unsigned 32-bit value, too big for a 32-bit signed int, hence the
    // LL.
    writer.integerField("m"_L1, 4294967295LL);
    writer.key("list"_L1);
    writer.beginArray();
    writer.boolean(true);
    writer.null();
    writer.real(-2.5e-7);
    writer.endArray();
    writer.endObject();
    EXPECT_EQ(writer.text(), QByteArray(R"({"z":3.0,"a":0.1,"m":4294967295,"list":[true,null,-2.5e-07]})"));
}

TEST(JsonWriter, EscapesTextSoThatItReadsBack)
{
    const QString awkward = u"quote \" backslash \\ newline \n tab \t bell \u0007 é 🏈"_s;
    JsonWriter writer;
    writer.beginObject();
    writer.textKey(u"key \"with\" quotes"_s);
    writer.string(awkward);
    writer.endObject();
    const QJsonObject read = QJsonDocument::fromJson(writer.text()).object();
    EXPECT_EQ(read.value(u"key \"with\" quotes"_s).toString(), awkward);
}

// Qt's reader (and QString::fromUtf8) drops U+FEFF where a text starts, so it is written escaped
// wherever it stands; every other character is written as UTF-8.
TEST(JsonWriter, WritesTheByteOrderMarkEscapedInTextsAndKeys)
{
    struct Case {
        QString text;
        QByteArray written;
    };
    const QChar bom(0xFEFF);
    const Case cases[] = {
        {QString(bom), R"("\ufeff")"},
        {bom + u"QB"_s, R"("\ufeffQB")"},
        {u"Q"_s + bom + u"B"_s + bom, R"("Q\ufeffB\ufeff")"},
        {QString(bom) + bom, R"("\ufeff\ufeff")"},
        {u"\uFFFE\uFFFF é"_s, "\"\xEF\xBF\xBE\xEF\xBF\xBF \xC3\xA9\""},
    };
    for (const Case& c : cases) {
        JsonWriter writer;
        writer.beginObject();
        writer.textKey(c.text);
        writer.string(c.text);
        writer.endObject();
        // The same text goes through textKey and string, so both must escape it alike.
        EXPECT_EQ(writer.text(), "{" + c.written + ":" + c.written + "}");
        const QJsonObject read = QJsonDocument::fromJson(writer.text()).object();
        EXPECT_EQ(read.keys(), QStringList{c.text});
        EXPECT_EQ(read.value(c.text).toString(), c.text);
    }
}

TEST(JsonWriter, WritesNonFiniteRealsAsZero)
{
    JsonWriter writer;
    writer.beginArray();
    // JSON has no spelling for NaN or infinity, and a bare nan would make the whole document
    // unreadable.
    writer.real(std::numeric_limits<double>::quiet_NaN());
    writer.real(std::numeric_limits<double>::infinity());
    writer.endArray();
    EXPECT_EQ(writer.text(), QByteArray("[0.0,0.0]"));
}

TEST(JsonWriter, ShortestRealsReadBackExactly)
{
    // These values have no exact binary form, so one digit too few would read back as a
    // neighbouring double and fail the exact comparison.
    for (double value : {0.1, 1.0 / 3.0, 0.35, 123456.789, 1e-300}) {
        JsonWriter writer;
        writer.beginArray();
        writer.real(value);
        writer.endArray();
        EXPECT_EQ(QJsonDocument::fromJson(writer.text()).array().at(0).toDouble(), value);
    }
}

} // namespace
