/*
 * Gives document fields one set of stored types, one ordering and one way to walk nested maps.
 * normalize turns what callers pass into that set or throws "invalid-argument" naming the field.
 * kindOf names the exact stored type, and on the strength of it compare and identical read values
 * in place without converting them. compare ranks by type first and by value second, while
 * identical also tells apart numbers that compare as equal. valueAt, setAt and removeAt descend
 * one map per segment and do not enter arrays.
 */
#include "document_values.h"

#include "field_value.h"
#include "timestamp.h"

#include <platform/backend_error.h>
#include <platform/well_formed_text.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace platform::document_values {

namespace {

[[noreturn]] void invalid(const QString& message)
{
    throw BackendError(u"invalid-argument"_s, message);
}

QString describe(const QString& fieldPath)
{
    return fieldPath.isEmpty() ? u"the document"_s : u"field \"%1\""_s.arg(fieldPath);
}

// A text no document can hold (see WellFormedText): refused with its place.
void checkText(const QString& text, const QString& fieldPath)
{
    if (!WellFormedText::isWellFormed(text)) {
        invalid(u"%1 %2, which no document can hold"_s.arg(describe(fieldPath), WellFormedText::fault(text)));
    }
}

void checkKey(const QString& key, const QString& fieldPath)
{
    if (!WellFormedText::isWellFormed(key)) {
        invalid(u"%1 has a key that %2, which no document can hold"_s.arg(describe(fieldPath), WellFormedText::fault(key)));
    }
}

// The joined path only serves error messages, so a dot inside a key is not escaped: key "c" under
// "a.b" reads "a.b.c".
QString childPath(const QString& parent, const QString& key)
{
    return parent.isEmpty() ? key : parent + u'.' + key;
}

// Gives doubles a total order, which the plain operators do not: NaN equals NaN and sorts below
// every other number, minus infinity included. 0.0 and -0.0 compare as equal.
int compareDoubles(double a, double b)
{
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    if (nanA || nanB) {
        return nanA == nanB ? 0 : (nanA ? -1 : 1);
    }
    if (a < b) {
        return -1;
    }
    return a > b ? 1 : 0;
}

// Exact comparison of an integer with a double (no rounding of large integers).
int compareIntegerWithDouble(qint64 i, double d)
{
    // NaN sorts below every integer, as it does among doubles.
    if (std::isnan(d)) {
        return 1;
    }
    // 2^63 is one more than the largest qint64, so a double from there up is greater than any
    // integer, while -2^63 is itself a qint64 and stays in range. Both tests must come before the
    // cast below, which is undefined for a double outside the range.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    if (d >= kTwoTo63) {
        return -1;
    }
    if (d < -kTwoTo63) {
        return 1;
    }
    // Whole parts are compared as integers: 9007199254740993 against 9007199254740992.0 gives 1,
    // where turning the integer into a double would round it and make them equal.
    const double whole = std::trunc(d);
    const auto wholeInt = static_cast<qint64>(whole);
    if (i != wholeInt) {
        return i < wholeInt ? -1 : 1;
    }
    // With equal whole parts the fraction decides. trunc rounds towards zero, so -2 against -2.5
    // compares -2 with -2, then finds the fraction -0.5 and answers 1, as -2 is the greater.
    const double fraction = d - whole;
    if (fraction > 0) {
        return -1;
    }
    return fraction < 0 ? 1 : 0;
}

// Stored numbers are exactly qint64 or double (see kindOf), so they are read in place.
qint64 integerOf(const QVariant& value)
{
    // The caller must have seen Kind::Integer first: the bytes are read as they lie, and any other
    // type would be misread. The same holds for doubleOf with Kind::Double.
    return *static_cast<const qint64*>(value.constData());
}

double doubleOf(const QVariant& value)
{
    return *static_cast<const double*>(value.constData());
}

int compareNumbers(const QVariant& a, Kind ka, const QVariant& b, Kind kb)
{
    if (ka == Kind::Integer && kb == Kind::Integer) {
        const qint64 x = integerOf(a);
        const qint64 y = integerOf(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ka == Kind::Double && kb == Kind::Double) {
        return compareDoubles(doubleOf(a), doubleOf(b));
    }
    if (ka == Kind::Integer) {
        return compareIntegerWithDouble(integerOf(a), doubleOf(b));
    }
    // The integer is on the right here, so the operands are swapped and the sign turned: 2.5
    // against 2 asks for 2 against 2.5, gets -1 and answers 1.
    return -compareIntegerWithDouble(integerOf(b), doubleOf(a));
}

} // namespace

// Classifies by exact type and converts nothing, so a plain int is Unsupported until normalize has
// made it a qint64. An invalid QVariant and a nullptr are both Null.
Kind kindOf(const QVariant& value)
{
    // The ids of these registered types are known only at run time, so they cannot be case labels
    // and are compared after the switch.
    static const int timestampId = qMetaTypeId<Timestamp>();
    static const int fieldValueId = qMetaTypeId<FieldValue>();
    const int id = value.metaType().id();
    switch (id) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return Kind::Null;
    case QMetaType::Bool:
        return Kind::Boolean;
    case QMetaType::LongLong:
        return Kind::Integer;
    case QMetaType::Double:
        return Kind::Double;
    case QMetaType::QString:
        return Kind::String;
    case QMetaType::QVariantList:
        return Kind::Array;
    case QMetaType::QVariantMap:
        return Kind::Map;
    default:
        break;
    }
    if (id == timestampId) {
        return Kind::Timestamp;
    }
    if (id == fieldValueId) {
        return Kind::Sentinel;
    }
    return Kind::Unsupported;
}

// Integer and Double share one rank, which lets 1 and 1.5 be ordered by value. Sentinel and
// Unsupported fall to the rank of Null, so compare finds them equal to null and to each other.
TypeOrder typeOrder(Kind kind)
{
    switch (kind) {
    case Kind::Boolean:
        return TypeOrder::Boolean;
    case Kind::Integer:
    case Kind::Double:
        return TypeOrder::Number;
    case Kind::Timestamp:
        return TypeOrder::Timestamp;
    case Kind::String:
        return TypeOrder::String;
    case Kind::Array:
        return TypeOrder::Array;
    case Kind::Map:
        return TypeOrder::Map;
    default:
        return TypeOrder::Null;
    }
}

// Checks every key and normalizes every value into a new map, leaving the source untouched. The
// first fault throws, so a caller never gets a partial result.
QVariantMap normalizeMap(const QVariantMap& map, bool sentinelsAllowed, const QString& fieldPath, int depth)
{
    if (depth > kMaxDepth) {
        invalid(u"%1 nests maps and arrays deeper than %2 levels"_s.arg(describe(fieldPath)).arg(kMaxDepth));
    }
    QVariantMap result;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key().isEmpty()) {
            invalid(u"%1 holds a map with an empty key"_s.arg(describe(fieldPath)));
        }
        checkKey(it.key(), fieldPath);
        // The source yields its keys in ascending order, so each belongs at the end and the hint
        // saves a search. Each value is one level deeper than its map.
        result.insert(result.cend(), it.key(), normalize(it.value(), sentinelsAllowed, childPath(fieldPath, it.key()), depth + 1));
    }
    return result;
}

// Values of a stored type pass through, containers are rebuilt element by element, and other known
// types are converted to a stored one. The depth test comes before the type is looked at, so plain
// values count too: a container at kMaxDepth passes only when it is empty.
QVariant normalize(const QVariant& value, bool sentinelsAllowed, const QString& fieldPath, int depth)
{
    if (depth > kMaxDepth) {
        invalid(u"%1 nests maps and arrays deeper than %2 levels"_s.arg(describe(fieldPath)).arg(kMaxDepth));
    }
    switch (kindOf(value)) {
    case Kind::Null:
        return QVariant();
    case Kind::String:
        checkText(*static_cast<const QString*>(value.constData()), fieldPath);
        return value;
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Double:
    case Kind::Timestamp:
        return value;
    case Kind::Array: {
        QVariantList result;
        const QVariantList list = value.toList();
        result.reserve(list.size());
        for (const QVariant& element : list) {
            // Tested here to give the message that speaks of arrays. Passing false below also
            // refuses sentinels in maps nested inside the array.
            if (kindOf(element) == Kind::Sentinel) {
                invalid(u"%1: field values such as serverTimestamp cannot be used inside arrays"_s.arg(describe(fieldPath)));
            }
            result.append(normalize(element, false, fieldPath, depth + 1));
        }
        return result;
    }
    case Kind::Map:
        // The depth is not raised, because the map is this same value; normalizeMap raises it for
        // the children.
        return normalizeMap(value.toMap(), sentinelsAllowed, fieldPath, depth);
    case Kind::Sentinel: {
        if (!sentinelsAllowed) {
            invalid(u"%1: field values such as serverTimestamp cannot be used here"_s.arg(describe(fieldPath)));
        }
        const FieldValue* sentinel = FieldValue::from(value);
        // The elements of a union or removal will meet stored values, so they go through the array
        // rules above and are wrapped again. Other sentinels pass unchanged.
        if (sentinel->kind() == FieldValue::Kind::ArrayUnion) {
            return FieldValue::arrayUnion(normalize(sentinel->elements(), false, fieldPath, depth).toList());
        }
        if (sentinel->kind() == FieldValue::Kind::ArrayRemove) {
            return FieldValue::arrayRemove(normalize(sentinel->elements(), false, fieldPath, depth).toList());
        }
        return value;
    }
    case Kind::Unsupported:
        break;
    }
    // What kindOf does not know as a stored type may still have an exact counterpart among them.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        // Tested before the cast, which would turn a larger number negative: 9223372036854775807
        // passes, 9223372036854775808 is refused.
        if (unsignedValue > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            invalid(u"%1 holds an integer larger than 64-bit signed range"_s.arg(describe(fieldPath)));
        }
        return QVariant(static_cast<qint64>(unsignedValue));
    }
    case QMetaType::Float:
        return QVariant(static_cast<double>(value.toFloat()));
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid()) {
            invalid(u"%1 holds an invalid date-time"_s.arg(describe(fieldPath)));
        }
        return QVariant::fromValue(Timestamp::fromDateTime(dateTime));
    }
    case QMetaType::QStringList:
    case QMetaType::QJsonArray:
        // The converted list goes through normalize again so that its elements are checked too. It
        // is the same value in another type, so the depth stays as it is; maps and JSON values
        // below do likewise.
        return normalize(QVariant(value.toList()), sentinelsAllowed, fieldPath, depth);
    case QMetaType::QVariantHash:
    case QMetaType::QJsonObject:
        return normalize(QVariant(value.toMap()), sentinelsAllowed, fieldPath, depth);
    case QMetaType::QJsonValue:
        return normalize(value.value<QJsonValue>().toVariant(), sentinelsAllowed, fieldPath, depth);
    default:
        break;
    }
    invalid(u"%1 holds a value of unsupported type %2"_s.arg(describe(fieldPath), QString::fromLatin1(value.typeName())));
}

// Compares by code point, except that the character given as lowest sorts before all others. With
// '/' as lowest, "a/b" comes before "a-b", although '-' has the smaller code.
int compareStrings(const QString& a, const QString& b, char16_t lowest)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = a.at(i).unicode();
        const char16_t cb = b.at(i).unicode();
        if (ca == cb) {
            continue;
        }
        if (ca == lowest) {
            return -1;
        }
        if (cb == lowest) {
            return 1;
        }
        // UTF-16 order equals code point order except that surrogates (code points above U+FFFF)
        // must sort after U+E000..U+FFFF.
        const bool sa = QChar::isSurrogate(ca);
        const bool sb = QChar::isSurrogate(cb);
        if (sa != sb) {
            // U+1F600 starts with the unit D83D, which is below FF01, yet its code point is above
            // U+FF01, so the side with the surrogate is the greater.
            return sa ? 1 : -1;
        }
        return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) {
        return 0;
    }
    // One text is the start of the other, and the shorter sorts first: "ab" before "abc".
    return a.size() < b.size() ? -1 : 1;
}

// Returns -1, 0 or 1. Values of different rank never get as far as their contents, and equal ranks
// guarantee that the casts below meet the type they name.
int compare(const QVariant& a, const QVariant& b)
{
    const Kind ka = kindOf(a);
    const Kind kb = kindOf(b);
    const TypeOrder oa = typeOrder(ka);
    const TypeOrder ob = typeOrder(kb);
    if (oa != ob) {
        return oa < ob ? -1 : 1;
    }
    switch (oa) {
    case TypeOrder::Null:
        return 0;
    case TypeOrder::Boolean: {
        const bool x = a.toBool();
        const bool y = b.toBool();
        return x == y ? 0 : (x ? 1 : -1);
    }
    case TypeOrder::Number:
        return compareNumbers(a, ka, b, kb);
    case TypeOrder::Timestamp: {
        const qint64 x = a.value<Timestamp>().microsSinceEpoch;
        const qint64 y = b.value<Timestamp>().microsSinceEpoch;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case TypeOrder::String:
        return compareStrings(*static_cast<const QString*>(a.constData()), *static_cast<const QString*>(b.constData()));
    case TypeOrder::Array: {
        const auto& x = *static_cast<const QVariantList*>(a.constData());
        const auto& y = *static_cast<const QVariantList*>(b.constData());
        const qsizetype n = std::min(x.size(), y.size());
        // The first differing element decides and length counts only after that: [1, 9] sorts
        // before [2], and [1] before [1, 0].
        for (qsizetype i = 0; i < n; ++i) {
            if (const int c = compare(x.at(i), y.at(i)); c != 0) {
                return c;
            }
        }
        return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
    }
    case TypeOrder::Map: {
        const auto& x = *static_cast<const QVariantMap*>(a.constData());
        const auto& y = *static_cast<const QVariantMap*>(b.constData());
        auto ix = x.cbegin();
        auto iy = y.cbegin();
        // Both maps are walked in key order, and at each position the key is compared before the
        // value: {a: 5} sorts before {b: 1} because of the key. A map that runs out first is the
        // smaller.
        for (; ix != x.cend() && iy != y.cend(); ++ix, ++iy) {
            if (const int c = compareStrings(ix.key(), iy.key()); c != 0) {
                return c;
            }
            if (const int c = compare(ix.value(), iy.value()); c != 0) {
                return c;
            }
        }
        return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
    }
    }
    return 0;
}

// Equality follows the ordering, so 1 equals 1.0, NaN equals NaN and null equals null.
bool equalForQuery(const QVariant& a, const QVariant& b)
{
    return compare(a, b) == 0;
}

// Stricter than equalForQuery: the kinds must match, so 1 and 1.0 differ, at any depth of arrays
// and maps.
bool identical(const QVariant& a, const QVariant& b)
{
    const Kind ka = kindOf(a);
    if (ka != kindOf(b)) {
        return false;
    }
    switch (ka) {
    case Kind::Null:
        return true;
    case Kind::Boolean:
        return a.toBool() == b.toBool();
    case Kind::Integer:
        return a.toLongLong() == b.toLongLong();
    case Kind::Double: {
        const double x = a.toDouble();
        const double y = b.toDouble();
        // NaN is unequal to itself under ==, so it needs a case of its own to count as unchanged.
        if (std::isnan(x) || std::isnan(y)) {
            return std::isnan(x) && std::isnan(y);
        }
        // == takes 0.0 and -0.0 as equal; the sign bit tells them apart.
        return x == y && std::signbit(x) == std::signbit(y);
    }
    case Kind::String:
        return *static_cast<const QString*>(a.constData()) == *static_cast<const QString*>(b.constData());
    case Kind::Timestamp:
        return a.value<Timestamp>() == b.value<Timestamp>();
    case Kind::Array: {
        const auto& x = *static_cast<const QVariantList*>(a.constData());
        const auto& y = *static_cast<const QVariantList*>(b.constData());
        if (x.size() != y.size()) {
            return false;
        }
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!identical(x.at(i), y.at(i))) {
                return false;
            }
        }
        return true;
    }
    case Kind::Map: {
        const auto& x = *static_cast<const QVariantMap*>(a.constData());
        const auto& y = *static_cast<const QVariantMap*>(b.constData());
        // Equal sizes let the loop below test only one iterator for the end.
        if (x.size() != y.size()) {
            return false;
        }
        for (auto ix = x.cbegin(), iy = y.cbegin(); ix != x.cend(); ++ix, ++iy) {
            if (ix.key() != iy.key() || !identical(ix.value(), iy.value())) {
                return false;
            }
        }
        return true;
    }
    case Kind::Sentinel:
        return *FieldValue::from(a) == *FieldValue::from(b);
    case Kind::Unsupported:
        return a == b;
    }
    return false;
}

// Nothing means the path leads nowhere, whereas a stored null comes back as a present, invalid
// QVariant. An empty path finds nothing.
std::optional<QVariant> valueAt(const QVariantMap& map, const QStringList& segments)
{
    // A pointer moves down through the nested maps, so none of them is copied on the way.
    const QVariantMap* current = &map;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const auto it = current->constFind(segments.at(i));
        if (it == current->cend()) {
            return std::nullopt;
        }
        if (i == segments.size() - 1) {
            return it.value();
        }
        // A value that is not a map has no fields: "a.b" in {a: 5} finds nothing.
        if (it.value().metaType().id() != QMetaType::QVariantMap) {
            return std::nullopt;
        }
        current = static_cast<const QVariantMap*>(it.value().constData());
    }
    return std::nullopt;
}

// Creates the maps that are missing along the path. A value in the way that is not a map is
// replaced: setting "a.b" to 1 in {a: 5} gives {a: {b: 1}}.
void setAt(QVariantMap& map, const QStringList& segments, const QVariant& value)
{
    if (segments.isEmpty()) {
        return;
    }
    if (segments.size() == 1) {
        map.insert(segments.first(), value);
        return;
    }
    QVariantMap child;
    const auto it = map.constFind(segments.first());
    if (it != map.cend() && it.value().metaType().id() == QMetaType::QVariantMap) {
        // Starting from the existing map keeps its other fields.
        child = it.value().toMap();
    }
    setAt(child, segments.mid(1), value);
    // The child is a copy, so the change reaches the parent only by putting it back.
    map.insert(segments.first(), child);
}

// Unlike setAt it creates nothing: a path that is missing or runs into a value that is not a map
// leaves everything as it was.
void removeAt(QVariantMap& map, const QStringList& segments)
{
    if (segments.isEmpty()) {
        return;
    }
    if (segments.size() == 1) {
        map.remove(segments.first());
        return;
    }
    const auto it = map.constFind(segments.first());
    if (it == map.cend() || it.value().metaType().id() != QMetaType::QVariantMap) {
        return;
    }
    QVariantMap child = it.value().toMap();
    removeAt(child, segments.mid(1));
    // A child emptied by the removal stays: removing "a.b" from {a: {b: 1}} leaves {a: {}}.
    map.insert(segments.first(), child);
}

QString textAt(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    // Only a real text is answered, with no conversion: a stored 5 gives an empty QString and not
    // "5", just as a missing key does.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace platform::document_values
