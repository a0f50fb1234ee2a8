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
    writer.realField("z"_L1, 3.0);
    writer.realField("a"_L1, 0.1);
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

TEST(JsonWriter, WritesNonFiniteRealsAsZero)
{
    JsonWriter writer;
    writer.beginArray();
    writer.real(std::numeric_limits<double>::quiet_NaN());
    writer.real(std::numeric_limits<double>::infinity());
    writer.endArray();
    EXPECT_EQ(writer.text(), QByteArray("[0.0,0.0]"));
}

TEST(JsonWriter, ShortestRealsReadBackExactly)
{
    for (double value : {0.1, 1.0 / 3.0, 0.35, 123456.789, 1e-300}) {
        JsonWriter writer;
        writer.beginArray();
        writer.real(value);
        writer.endArray();
        EXPECT_EQ(QJsonDocument::fromJson(writer.text()).array().at(0).toDouble(), value);
    }
}

} // namespace
