#include <platform/backend_error.h>
#include <platform/documents/document_json.h>
#include <platform/documents/field_value.h>
#include <platform/documents/timestamp.h>

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
namespace json = platform::document_json;

namespace {

QJsonValue parsed(const char* text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// Every stored kind, the doubles JSON has no number for and integers past a double's 53 bits come
// back as they went; the kind tags keep an integer 1 apart from a double 1.0.
TEST(DocumentJson, EveryKindComesBackAsItWent)
{
    const QVariantList values{
        QVariant::fromValue(nullptr), true, false, qint64(1), 1.0, std::numeric_limits<qint64>::max(),
        std::numeric_limits<qint64>::min(), -0.5, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(), u""_s,
        u"a\u0000b 🏈"_s, QVariant::fromValue(platform::Timestamp::fromMicros(-1)),
        QVariantList{qint64(1), QVariantMap{{u"x"_s, QVariantList{}}}}, QVariantMap{{u"a.b"_s, QVariantMap{}}},
    };
    for (const QVariant& value : values) {
        SCOPED_TRACE(QJsonDocument(QJsonArray{json::encodeValue(value)}).toJson(QJsonDocument::Compact).toStdString());
        const QByteArray wire = QJsonDocument(QJsonArray{json::encodeValue(value)}).toJson();
        const QVariant back = json::decodeValue(QJsonDocument::fromJson(wire).array().at(0), u"v"_s);
        EXPECT_EQ(back.metaType(), value.metaType());
        EXPECT_EQ(back, value);
    }
    const QVariant nan = json::decodeValue(json::encodeValue(std::numeric_limits<double>::quiet_NaN()), u"v"_s);
    EXPECT_EQ(nan.metaType().id(), QMetaType::Double);
    EXPECT_TRUE(std::isnan(nan.toDouble()));
    for (const QVariant& instruction :
         {platform::FieldValue::serverTimestamp(), platform::FieldValue::deleteField(),
          platform::FieldValue::arrayUnion({qint64(1), u"x"_s}), platform::FieldValue::arrayRemove({2.5})}) {
        EXPECT_EQ(*platform::FieldValue::from(json::decodeValue(json::encodeValue(instruction), u"v"_s)),
                  *platform::FieldValue::from(instruction));
    }
}

TEST(DocumentJson, AnythingElseIsRefusedNamingItsPlace)
{
    const struct {
        const char* json;
        const char* where;
    } cases[] = {
        {"5", "v"},
        {"{}", "v"},
        {"{\"integer\": 5}", "v"},
        {"{\"integer\": \"5.5\"}", "v"},
        {"{\"integer\": \"99999999999999999999\"}", "v"},
        {"{\"double\": \"nan\"}", "v"},
        {"{\"string\": 5}", "v"},
        {"{\"boolean\": \"true\"}", "v"},
        {"{\"null\": 0}", "v"},
        {"{\"string\": \"a\", \"integer\": \"1\"}", "v"},
        {"{\"bytes\": \"AA==\"}", "v"},
        {"{\"serverTimestamp\": false}", "v"},
        {"{\"array\": [{\"integer\": \"1\"}, {\"float\": 2}]}", "v[1]"},
        {"{\"map\": {\"a\": {\"map\": {\"b\": true}}}}", "v.a.b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            json::decodeValue(parsed(c.json), u"v"_s);
            ADD_FAILURE() << "accepted";
        } catch (const platform::BackendError& error) {
            EXPECT_EQ(error.code(), u"invalid-argument"_s);
            EXPECT_EQ(error.details().value(u"field"_s).toString(), QString::fromUtf8(c.where));
        }
    }
}

} // namespace
