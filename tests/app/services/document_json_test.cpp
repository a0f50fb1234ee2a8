/*
 * Checks that documentDataFromJson turns the text of a JSON object into a QVariantMap with typed
 * numbers and decoded strings, and throws BackendError on malformed text.
 */
#include <app/services/document_json.h>

#include <platform/backend_error.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(DocumentJson, NumbersKeepTheKindTheyWereWrittenIn)
{
    const QVariantMap data = documentDataFromJson(R"({"a":1,"b":1.0,"c":-2.5e3,"d":4294967295,"e":[0,0.0],"f":null,"g":true})");
    EXPECT_EQ(data.value(u"a"_s).typeId(), QMetaType::LongLong);
    EXPECT_EQ(data.value(u"b"_s).typeId(), QMetaType::Double);
    EXPECT_EQ(data.value(u"c"_s), QVariant(-2500.0));
    // 4294967295 is above the signed 32-bit maximum of 2147483647, so a narrower integer would
    // lose it.
    EXPECT_EQ(data.value(u"d"_s), QVariant(qint64(4294967295)));
    EXPECT_EQ(data.value(u"e"_s).toList().at(0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(data.value(u"e"_s).toList().at(1).typeId(), QMetaType::Double);
    EXPECT_TRUE(data.contains(u"f"_s));
    // A null keeps its key with an invalid QVariant, so only contains() tells it from a missing
    // key.
    EXPECT_FALSE(data.value(u"f"_s).isValid());
    EXPECT_EQ(data.value(u"g"_s), QVariant(true));
}

TEST(DocumentJson, StringsAreUnescaped)
{
    const QVariantMap data = documentDataFromJson(R"({"s":"q\" b\\ s\/ t\t n\n \u00e9 \ud83d\ude00 ✓"})");
    EXPECT_EQ(data.value(u"s"_s).toString(), u"q\" b\\ s/ t\t n\n é 😀 ✓"_s);
}

TEST(DocumentJson, TextThatIsNotAnObjectFails)
{
    for (const QByteArray& text : {QByteArray("[1]"), QByteArray("{\"a\":}"), QByteArray("{\"a\":1"), QByteArray("{\"a\":\"x}"),
                                   QByteArray("{\"a\":1} x"), QByteArray("{\"a\":tru}")}) {
        EXPECT_THROW(documentDataFromJson(text), platform::BackendError) << text.constData();
    }
}

} // namespace
