/*
 * Pins down how document values are ordered, compared, normalized and encoded. Values given as Qt
 * types pass through normalize, which turns them into the stored kinds or throws a BackendError;
 * compare then orders them, while equalForQuery and identical give a looser and a stricter
 * equality. The codec tests start from a map already in stored kinds, prove that it survives a
 * round trip, and then damage its bytes.
 */
#include <platform/backend_error.h>
#include <platform/documents/document_codec.h>
#include <platform/documents/document_values.h>
#include <platform/documents/field_value.h>
#include <platform/documents/timestamp.h>
#include <platform/random_source.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonObject>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
namespace dv = platform::document_values;
using platform::DocumentCodec;
using platform::Timestamp;

namespace {

QVariant ts(qint64 micros)
{
    return QVariant::fromValue(Timestamp::fromMicros(micros));
}

// Reduces a comparison to -1, 0 or 1, so that the tests depend on its direction and not on its
// magnitude.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

// Gives the code of the refusal, or an empty string when normalize accepts the value, so a wrongly
// accepted value fails the caller's comparison.
QString invalidArgumentOf(const QVariant& value)
{
    try {
        dv::normalize(value, false, u"f"_s);
    } catch (const platform::BackendError& error) {
        return error.code();
    }
    return {};
}

} // namespace

// Two neighbours in the table catch shortcuts. 9007199254740993 is 2^53 + 1, which rounds to 2^53
// as a double, so comparing through double would make it equal to the group before. The emoji must
// follow U+FFFF, which holds by code point but not by UTF-16 unit, as its first surrogate is the
// smaller number.
TEST(DocumentValues, OrderAcrossAndWithinKinds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Groups in ascending order; values within one group are equal.
    const QList<QVariantList> groups{
        {QVariant()},
        {false},
        {true},
        {nan},
        {-inf},
        {qint64(-1)},
        {-0.5},
        {qint64(0), 0.0, -0.0},
        {qint64(1), 1.0},
        {9007199254740992.0},
        {qint64(9007199254740993)},
        {inf},
        {ts(-5)},
        {ts(5)},
        {u""_s},
        {u"A"_s},
        {u"a"_s},
        {u"é"_s},
        {QString(QChar(0xFFFF))},
        {u"😀"_s},
        // Wrapped explicitly: Clang reads {QVariantList{1}} as a copy of the list (the group's values
        // 1), GCC as a group of one list value.
        {QVariant(QVariantList{})},
        {QVariant(QVariantList{1})},
        {QVariant(QVariantList{1, 2})},
        {QVariant(QVariantList{2})},
        {QVariantMap{}},
        {QVariantMap{{u"a"_s, 1}}},
        {QVariantMap{{u"a"_s, 2}}},
        {QVariantMap{{u"b"_s, 0}}},
    };
    // Visits each pair in both directions and each group against itself, so an order that is not
    // symmetric, or a value unequal to itself, shows up too.
    for (int i = 0; i < groups.size(); ++i) {
        for (int j = 0; j < groups.size(); ++j) {
            for (const QVariant& a : groups.at(i)) {
                for (const QVariant& b : groups.at(j)) {
                    const QVariant x = dv::normalize(a, false, {});
                    const QVariant y = dv::normalize(b, false, {});
                    // The index difference is the expected answer: -1 is group 5 and the zeros are
                    // group 7, so 5 - 7 gives the sign -1.
                    EXPECT_EQ(sign(dv::compare(x, y)), sign(i - j)) << "groups " << i << " and " << j;
                }
            }
        }
    }
}

TEST(DocumentValues, QueryEqualityComparesNumbersByValueWhileIdentityKeepsKinds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(dv::equalForQuery(qint64(1), 1.0));
    EXPECT_FALSE(dv::identical(qint64(1), 1.0));
    // Unlike the == of C++ doubles, both comparisons treat NaN as equal to itself.
    EXPECT_TRUE(dv::equalForQuery(nan, nan));
    EXPECT_TRUE(dv::identical(nan, nan));
    EXPECT_TRUE(dv::equalForQuery(0.0, -0.0));
    // The zeros differ only in their sign bit, which identity keeps and queries ignore.
    EXPECT_FALSE(dv::identical(0.0, -0.0));
    EXPECT_TRUE(dv::identical(QVariantMap{{u"a"_s, QVariantList{qint64(1)}}}, QVariantMap{{u"a"_s, QVariantList{qint64(1)}}}));
    // The kind of a number counts at depth as well: here it differs inside a list inside a map.
    EXPECT_FALSE(dv::identical(QVariantMap{{u"a"_s, QVariantList{qint64(1)}}}, QVariantMap{{u"a"_s, QVariantList{1.0}}}));
}

TEST(DocumentValues, NormalizeTurnsQtTypesIntoStoredKinds)
{
    const QVariant smallInt = dv::normalize(QVariant(int(5)), false, u"f"_s);
    EXPECT_EQ(smallInt.metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(dv::normalize(QVariant(1.5f), false, u"f"_s).metaType().id(), QMetaType::Double);
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
    // Milliseconds become microseconds, so the count gains three zeros.
    EXPECT_EQ(dv::normalize(moment, false, u"f"_s).value<Timestamp>().microsSinceEpoch, 1'700'000'000'123'000);
    EXPECT_EQ(dv::normalize(QStringList{u"a"_s}, false, u"f"_s).metaType().id(), QMetaType::QVariantList);
    const QVariant json = dv::normalize(QJsonObject{{u"n"_s, 3}, {u"x"_s, 0.5}}, false, u"f"_s);
    // A whole JSON number comes out as an integer and a fractional one as a double, although JSON
    // has a single number type.
    EXPECT_EQ(json.toMap().value(u"n"_s).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(json.toMap().value(u"x"_s).metaType().id(), QMetaType::Double);
    EXPECT_EQ(dv::normalize(QVariant::fromValue(nullptr), false, u"f"_s).isValid(), false);

    QVariant deep = 1;
    // Runs kMaxDepth + 2 times, each pass wrapping the value in one more list, which takes the
    // nesting past the limit.
    for (int i = 0; i <= dv::kMaxDepth + 1; ++i) {
        deep = QVariantList{deep};
    }
    const struct {
        const char* name;
        QVariant value;
    } refused[] = {
        {"bytes", QByteArray("x")},
        {"unsigned beyond 64-bit signed", QVariant(std::numeric_limits<quint64>::max())},
        {"invalid date-time", QDateTime()},
        {"instruction where none is allowed", platform::FieldValue::serverTimestamp()},
        {"too deep", deep},
        {"empty key", QVariantMap{{QString(), 1}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(invalidArgumentOf(c.value), u"invalid-argument"_s);
    }
}

TEST(DocumentCodec, DamagedBytesNeverDecode)
{
    const QVariantMap fields{
        {u"text"_s, u"Zoë"_s},       {u"n"_s, qint64(-123456789)}, {u"d"_s, 0.25},
        {u"t"_s, ts(42)},            {u"l"_s, QVariantList{true, QVariant(), u"x"_s}},
        {u"m"_s, QVariantMap{{u"0/3/2"_s, QVariantMap{{u"a.b"_s, false}}}}},
    };
    const QByteArray encoded = DocumentCodec::encode(fields);
    // Has to hold before the damage tests mean anything: if the intact bytes did not decode, every
    // truncation would pass for the wrong reason.
    ASSERT_EQ(DocumentCodec::decode(encoded), fields);
    // Tries every proper prefix, the empty one included, so no cut may look like a complete
    // document.
    for (qsizetype length = 0; length < encoded.size(); ++length) {
        EXPECT_FALSE(DocumentCodec::decode(encoded.left(length))) << "truncated to " << length;
    }
    EXPECT_FALSE(DocumentCodec::decode(encoded + 'x'));
    // Replaces just the first byte and keeps the rest intact, so the refusal can only come from
    // that byte.
    EXPECT_FALSE(DocumentCodec::decode(QByteArray("\x02", 1) + encoded.mid(1))) << "unknown format";

    // Random damage must fail cleanly or decode to something; it must never crash or hang.
    platform::SeededRandomSource random(99);
    for (int round = 0; round < 2000; ++round) {
        QByteArray damaged = encoded;
        const int flips = 1 + static_cast<int>(random.uniform(4));
        for (int i = 0; i < flips; ++i) {
            // Picks may hit the same position twice or write the byte already there, so the
            // damaged copy can equal the original; that is why the decoded result is not checked.
            damaged[static_cast<qsizetype>(random.uniform(static_cast<quint32>(damaged.size())))] =
                static_cast<char>(random.uniform(256));
        }
        DocumentCodec::decode(damaged);
    }
}
