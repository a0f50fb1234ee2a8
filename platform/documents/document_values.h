#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Rules for the values stored in documents: which Qt types are accepted and what they become,
// how values are ordered and compared, and how fields are reached by path. Stored values are
// null (an invalid QVariant), bool, qint64, double, QString, Timestamp, QVariantList and
// QVariantMap; an integer stays an integer and a double a double.
namespace platform::document_values {

enum class Kind { Null, Boolean, Integer, Double, String, Timestamp, Array, Map, Sentinel, Unsupported };

// Where values of different kinds fall relative to each other in an ordering: null, booleans,
// numbers (integers and doubles together, NaN first), timestamps, text, arrays, maps.
enum class TypeOrder { Null, Boolean, Number, Timestamp, String, Array, Map };

// Deepest nesting of maps and arrays a stored value may have.
constexpr int kMaxDepth = 20;

Kind kindOf(const QVariant& value);
TypeOrder typeOrder(Kind kind);

// Converts caller data to stored kinds: every integer type to qint64, float to double, QDateTime
// to Timestamp, QStringList and QVariantHash to list and map, JSON values to their equivalents.
// Field-value instructions are kept where `sentinelsAllowed` is true (never inside arrays).
// Throws BackendError "invalid-argument" naming `fieldPath` for anything else, and for a text or map
// key that is not well-formed UTF-16 (WellFormedText), which no document can hold.
QVariant normalize(const QVariant& value, bool sentinelsAllowed, const QString& fieldPath, int depth = 0);
QVariantMap normalizeMap(const QVariantMap& map, bool sentinelsAllowed, const QString& fieldPath, int depth = 0);

// Total order of stored values (numbers by value across integer and double; text by code point).
int compare(const QVariant& a, const QVariant& b);
// Equality as queries see it: compare() == 0, so 1 equals 1.0 and NaN equals NaN.
bool equalForQuery(const QVariant& a, const QVariant& b);
// Equality with kinds kept: 1 and 1.0 differ. Used by array union and removal.
bool identical(const QVariant& a, const QVariant& b);
// Text order by Unicode code point (the order of the UTF-8 bytes). When `lowest` is given, that
// character sorts below every other (paths compare with "/" lowest, segment by segment).
int compareStrings(const QString& a, const QString& b, char16_t lowest = 0);

// The value at a field path, or nothing when a segment is missing or a parent is not a map.
std::optional<QVariant> valueAt(const QVariantMap& map, const QStringList& segments);
// Sets the value at a field path, creating maps on the way and replacing parents that are no maps.
void setAt(QVariantMap& map, const QStringList& segments, const QVariant& value);
// Removes the field at a path; nothing happens when it is not there.
void removeAt(QVariantMap& map, const QStringList& segments);
// The text under `key`, or empty text when it is absent or holds anything else.
QString textAt(const QVariantMap& map, const QString& key);

} // namespace platform::document_values
