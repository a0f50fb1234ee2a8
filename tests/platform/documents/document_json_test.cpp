/*
 * Sends values through encodeValue and decodeValue and checks what comes out. One group goes from
 * a QVariant to JSON and back, mostly through serialized text, and must keep type and value. A
 * second group starts from Qt types that are converted on the way, or that must be refused with a
 * BackendError. A third group skips the encoder and hands hand-written JSON to the decoder,
 * checking the error code and the place it names. The tests share no state, only the small parsing
 * helper.
 */
#include <platform/backend_error.h>
#include <platform/documents/document_json.h>
#include <platform/documents/field_value.h>
#include <platform/documents/timestamp.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QPoint>
#include <QSize>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
namespace json = platform::document_json;

namespace {

// The text is wrapped in an array because a QJsonDocument holds an array or an object at its top
// level: "5" becomes "[5]", and element 0 is the bare value.
QJsonValue parsed(const char* text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// Every stored kind, the doubles JSON has no number for and integers past a double's 53 bits come
// back as they went; the kind tags keep an integer 1 apart from a double 1.0.
TEST(DocumentJson, EveryKindComesBackAsItWent)
{
    // Integers are spelled qint64 because a plain int literal would come back as a qint64 and fail
    // the type comparison below.
    const QVariantList values{
        QVariant::fromValue(nullptr), true, false, qint64(1), 1.0, std::numeric_limits<qint64>::max(),
        std::numeric_limits<qint64>::min(), -0.5, std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(), u""_s,
        u"a\u0000b 🏈"_s, QVariant::fromValue(platform::Timestamp::fromMicros(-1)),
        QVariantList{qint64(1), QVariantMap{{u"x"_s, QVariantList{}}}}, QVariantMap{{u"a.b"_s, QVariantMap{}}},
    };
    for (const QVariant& value : values) {
        // Puts the compact wire form into a failure message, since several values would look alike
        // or be invisible if printed themselves.
        SCOPED_TRACE(QJsonDocument(QJsonArray{json::encodeValue(value)}).toJson(QJsonDocument::Compact).toStdString());
        // Goes through serialized bytes rather than a QJsonValue in memory, so that anything lost
        // in writing or parsing the text shows up too.
        const QByteArray wire = QJsonDocument(QJsonArray{json::encodeValue(value)}).toJson();
        const QVariant back = json::decodeValue(QJsonDocument::fromJson(wire).array().at(0), u"v"_s);
        // The type needs its own check: QVariant's comparison converts between numeric types, so
        // qint64(1) and 1.0 would count as equal.
        EXPECT_EQ(back.metaType(), value.metaType());
        EXPECT_EQ(back, value);
    }
    // NaN stands outside the table because it compares unequal even to itself; type and isnan are
    // checked instead.
    const QVariant nan = json::decodeValue(json::encodeValue(std::numeric_limits<double>::quiet_NaN()), u"v"_s);
    EXPECT_EQ(nan.metaType().id(), QMetaType::Double);
    EXPECT_TRUE(std::isnan(nan.toDouble()));
    // Write instructions travel inside a QVariant, so the FieldValue is taken out on both sides
    // and those are compared.
    for (const QVariant& instruction :
         {platform::FieldValue::serverTimestamp(), platform::FieldValue::deleteField(),
          platform::FieldValue::arrayUnion({qint64(1), u"x"_s}), platform::FieldValue::arrayRemove({2.5})}) {
        EXPECT_EQ(*platform::FieldValue::from(json::decodeValue(json::encodeValue(instruction), u"v"_s)),
                  *platform::FieldValue::from(instruction));
    }
}

// Caller data of the types the embedded backend stores by converting them goes over the wire as
// the document will hold it, at any depth; what no document holds is refused, never sent as null.
TEST(DocumentJson, CallerTypesGoAsStoredAndWhatNoDocumentHoldsIsRefused)
{
    // Milliseconds become microseconds on the way: 1'700'000'000'123 here must come back as
    // 1'700'000'000'123'000 in the table.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    // The value column is what a caller passes, the stored column is what decoding must give; the
    // two differ in type on purpose.
    const struct {
        const char* name;
        QVariant value;
        QVariant stored;
    } cases[] = {
        {"int", QVariant(7), QVariant(qint64(7))},
        {"unsigned int", QVariant(7u), QVariant(qint64(7))},
        {"short", QVariant::fromValue(short(-3)), QVariant(qint64(-3))},
        {"float", QVariant(1.5f), QVariant(1.5)},
        {"date and time", QVariant(moment), QVariant::fromValue(platform::Timestamp::fromMicros(1'700'000'000'123'000))},
        {"text list", QVariant(QStringList{u"a"_s, u"b"_s}), QVariant(QVariantList{u"a"_s, u"b"_s})},
        {"int in a list", QVariant(QVariantList{1, 2}), QVariant(QVariantList{qint64(1), qint64(2)})},
        {"int in a map", QVariant(QVariantMap{{u"i"_s, 4}}), QVariant(QVariantMap{{u"i"_s, qint64(4)}})},
        {"int in a hash", QVariant(QVariantHash{{u"i"_s, 4}}), QVariant(QVariantMap{{u"i"_s, qint64(4)}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant back = json::decodeValue(json::encodeValue(c.value), u"v"_s);
        EXPECT_EQ(back.metaType(), c.stored.metaType());
        EXPECT_EQ(back, c.stored);
    }
    // The size is refused at the top level, the point inside a list, so the second case fails only
    // if the encoder looks into containers.
    for (const QVariant& unheld : {QVariant(QSize(1, 2)), QVariant(QVariantList{QVariant(QPoint(1, 1))})}) {
        SCOPED_TRACE(unheld.metaType().name());
        try {
            json::encodeValue(unheld);
            // Reached only when nothing was thrown; without it a value that encodes quietly would
            // pass the test.
            ADD_FAILURE() << "encoded";
        } catch (const platform::BackendError& e) {
            EXPECT_EQ(e.code(), u"invalid-argument"_s);
        }
    }
}

// Covers input with no kind tag, two tags, an unknown tag, or a payload of the wrong JSON type or
// range.
TEST(DocumentJson, AnythingElseIsRefusedNamingItsPlace)
{
    // The expected place starts with the name given to decodeValue, "v"; list elements add an
    // index and map entries a dotted key. A bad second element of an array is "v[1]", and a bad
    // entry b in map a is "v.a.b".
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
            // The place is read from the error's details, under "field", not from its message
            // text.
            EXPECT_EQ(error.details().value(u"field"_s).toString(), QString::fromUtf8(c.where));
        }
    }
}

} // namespace
