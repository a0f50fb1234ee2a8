/*
 * Converts document values, snapshots, writes and queries to JSON and back. Each value travels as
 * an object with one key, its tag, so that the integer 5 becomes {"integer": "5"} and stays
 * distinct from the double {"double": 5}. The encoders recurse between encodeValue, encodeList and
 * encodeMap; the decoders recurse between decode, decodeList and decodeFields, counting depth as
 * they go. Decoders carry a "where" path that grows with each step down, and the first bad piece
 * of input throws a BackendError naming that path, so a caller gets a complete result or none. No
 * state is kept between calls.
 */
#include "document_json.h"

#include "document_values.h"
#include "field_value.h"
#include "timestamp.h"

#include <platform/backend_error.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace platform::document_json {
namespace dv = document_values;

namespace {

// Nesting a decoded value may have: the deepest a stored value may have, plus the instructions
// that hold values.
constexpr int kMaxDecodeDepth = dv::kMaxDepth + 2;

// Being [[noreturn]] matters to the callers: they use a value right after their check without an
// else branch, and decode ends in a call to this with no return statement behind it. The path goes
// into both the message text and the "field" detail of the error.
[[noreturn]] void refuse(const QString& where, const QString& message)
{
    throw BackendError(u"invalid-argument"_s, u"%1: %2"_s.arg(where, message), {{u"field"_s, where}});
}

// An empty path adds no leading dot, so a top-level key reads "data", and one below it
// "data.title".
QString member(const QString& where, const QString& name)
{
    return where.isEmpty() ? name : where + u'.' + name;
}

// Indexes count from 0, so the third entry of "writes" is "writes[2]".
QString element(const QString& where, qsizetype index)
{
    return u"%1[%2]"_s.arg(where).arg(index);
}

QJsonArray encodeList(const QVariantList& list)
{
    QJsonArray out;
    for (const QVariant& value : list) {
        out.append(encodeValue(value));
    }
    return out;
}

// Whole numbers travel as text because a JSON number read as a double is exact only up to 2^53:
// 9007199254740993 would come back as 9007199254740992. A JSON number, a missing member, empty
// text and a value beyond 64 bits all leave ok false and are refused.
qint64 decodeDecimal(const QJsonValue& json, const QString& where)
{
    bool ok = false;
    const qint64 number = json.isString() ? json.toString().toLongLong(&ok) : 0;
    if (!ok) {
        refuse(where, u"expected a whole number as decimal text"_s);
    }
    return number;
}

// Declared ahead because decodeList and decodeFields call it for their entries, while it calls
// them for arrays and maps.
QVariant decode(const QJsonValue& json, const QString& where, int depth);

// The list itself sits at the given depth and its elements one deeper, which is what makes the
// limit in decode count nesting.
QVariantList decodeList(const QJsonValue& json, const QString& where, int depth)
{
    if (!json.isArray()) {
        refuse(where, u"expected a list of values"_s);
    }
    const QJsonArray array = json.toArray();
    QVariantList out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        out.append(decode(array.at(i), element(where, i), depth + 1));
    }
    return out;
}

// Takes the bare object of a map, without its "map" tag; only the values inside are tagged. That
// lets decodeMap use it directly for document data.
QVariantMap decodeFields(const QJsonValue& json, const QString& where, int depth)
{
    if (!json.isObject()) {
        refuse(where, u"expected an object of values"_s);
    }
    const QJsonObject object = json.toObject();
    QVariantMap out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        out.insert(it.key(), decode(it.value(), member(where, it.key()), depth + 1));
    }
    return out;
}

// Reads the single key as the tag, then checks the inner value against that tag. For {"array":
// [{"integer": "5"}]} at depth 0, the tag "array" leads to decodeList, which calls back here at
// depth 1 for the element, and decodeDecimal turns "5" into a qint64.
QVariant decode(const QJsonValue& json, const QString& where, int depth)
{
    // Checked before anything is read, so hostile or broken input cannot drive the recursion
    // deeper than this limit and exhaust the stack.
    if (depth > kMaxDecodeDepth) {
        refuse(where, u"nested deeper than %1"_s.arg(dv::kMaxDepth));
    }
    // Exactly one key is required, since the code below takes the first key as the tag and would
    // otherwise ignore the rest. A missing member arrives as an undefined value and is refused
    // here too.
    if (!json.isObject() || json.toObject().size() != 1) {
        refuse(where, u"expected a value tagged with its kind, such as {\"string\": \"text\"}"_s);
    }
    const QJsonObject object = json.toObject();
    const QString tag = object.begin().key();
    const QJsonValue inner = object.begin().value();
    if (tag == u"null") {
        if (!inner.isNull()) {
            refuse(where, u"a null is {\"null\": null}"_s);
        }
        // A variant holding nullptr is a valid variant with a null value, unlike a
        // default-constructed QVariant, which holds no type at all.
        return QVariant::fromValue(nullptr);
    }
    if (tag == u"boolean") {
        if (!inner.isBool()) {
            refuse(where, u"a boolean is true or false"_s);
        }
        return inner.toBool();
    }
    if (tag == u"integer") {
        return decodeDecimal(inner, where);
    }
    // JSON has no literals for NaN and the infinities, so these three come as text. For an inner
    // value that is neither number nor text, toString() gives an empty string, which matches none
    // of the names and ends in the refusal.
    if (tag == u"double") {
        if (inner.isDouble()) {
            return inner.toDouble();
        }
        const QString text = inner.toString();
        if (text == u"NaN") {
            return std::numeric_limits<double>::quiet_NaN();
        }
        if (text == u"Infinity") {
            return std::numeric_limits<double>::infinity();
        }
        if (text == u"-Infinity") {
            return -std::numeric_limits<double>::infinity();
        }
        refuse(where, u"a double is a number, \"NaN\", \"Infinity\" or \"-Infinity\""_s);
    }
    if (tag == u"string") {
        if (!inner.isString()) {
            refuse(where, u"a string is JSON text"_s);
        }
        return inner.toString();
    }
    // The text counts microseconds since the epoch, so "1500000" is one and a half seconds after
    // it.
    if (tag == u"timestamp") {
        return QVariant::fromValue(Timestamp::fromMicros(decodeDecimal(inner, where)));
    }
    if (tag == u"array") {
        return decodeList(inner, where, depth);
    }
    if (tag == u"map") {
        return decodeFields(inner, where, depth);
    }
    // These two instructions carry no data, so the inner value must be exactly true; false or null
    // is refused rather than read as "no instruction".
    if (tag == u"serverTimestamp" || tag == u"deleteField") {
        if (inner != QJsonValue(true)) {
            refuse(where, u"%1 takes true"_s.arg(tag));
        }
        return tag == u"deleteField" ? FieldValue::deleteField() : FieldValue::serverTimestamp();
    }
    if (tag == u"arrayUnion") {
        return FieldValue::arrayUnion(decodeList(inner, where, depth));
    }
    if (tag == u"arrayRemove") {
        return FieldValue::arrayRemove(decodeList(inner, where, depth));
    }
    refuse(where, u"unknown kind \"%1\""_s.arg(tag));
}

QJsonObject requireObject(const QJsonValue& json, const QString& where)
{
    if (!json.isObject()) {
        refuse(where, u"expected an object"_s);
    }
    return json.toObject();
}

// A missing key, a value of another type and empty text are all refused alike, and the error names
// the member itself, such as "writes[0].path".
QString requireText(const QJsonObject& object, const QString& name, const QString& where)
{
    const QJsonValue value = object.value(name);
    if (!value.isString() || value.toString().isEmpty()) {
        refuse(member(where, name), u"expected text"_s);
    }
    return value.toString();
}

// One row pairs an operator with its wire name. encodeQuery searches the table by op and
// decodeQuery by name, so both directions stay in step.
struct OperatorName {
    QueryOperator op;
    QLatin1StringView name;
};
// A new QueryOperator needs a row here. Without one, encodeQuery finds no match and writes no
// "op", and decodeQuery then refuses that filter.
constexpr OperatorName kOperators[] = {
    {QueryOperator::Equal, "=="_L1},
    {QueryOperator::NotEqual, "!="_L1},
    {QueryOperator::Less, "<"_L1},
    {QueryOperator::LessOrEqual, "<="_L1},
    {QueryOperator::Greater, ">"_L1},
    {QueryOperator::GreaterOrEqual, ">="_L1},
    {QueryOperator::ArrayContains, "array-contains"_L1},
    {QueryOperator::ArrayContainsAny, "array-contains-any"_L1},
    {QueryOperator::In, "in"_L1},
    {QueryOperator::NotIn, "not-in"_L1},
};

// Serves encodeWrite and decodeWrites in the same two-way manner as the operator table. A new kind
// needs a row, and also a decision in both functions on which members it carries.
struct WriteKindName {
    DocumentWrite::Kind kind;
    QLatin1StringView name;
};
constexpr WriteKindName kWriteKinds[] = {
    {DocumentWrite::Kind::Set, "set"_L1},       {DocumentWrite::Kind::Merge, "merge"_L1},
    {DocumentWrite::Kind::Update, "update"_L1}, {DocumentWrite::Kind::Delete, "delete"_L1},
    {DocumentWrite::Kind::Verify, "verify"_L1},
};

} // namespace

// Write instructions are looked for first because they have tags of their own; everything else is
// tagged by the kind that document_values reports. Lists and maps come back here for each entry,
// so instructions inside them are encoded as well.
QJsonValue encodeValue(const QVariant& value)
{
    if (const FieldValue* instruction = FieldValue::from(value)) {
        switch (instruction->kind()) {
        case FieldValue::Kind::ServerTimestamp:
            return QJsonObject{{u"serverTimestamp"_s, true}};
        case FieldValue::Kind::Delete:
            return QJsonObject{{u"deleteField"_s, true}};
        case FieldValue::Kind::ArrayUnion:
            return QJsonObject{{u"arrayUnion"_s, encodeList(instruction->elements())}};
        case FieldValue::Kind::ArrayRemove:
            return QJsonObject{{u"arrayRemove"_s, encodeList(instruction->elements())}};
        }
    }
    switch (dv::kindOf(value)) {
    case dv::Kind::Boolean:
        return QJsonObject{{u"boolean"_s, value.toBool()}};
    case dv::Kind::Integer:
        return QJsonObject{{u"integer"_s, QString::number(value.toLongLong())}};
    // The non-finite values must be caught before the plain number is written, as JSON cannot
    // express them; decode reads the same three names back.
    case dv::Kind::Double: {
        const double number = value.toDouble();
        if (std::isnan(number)) {
            return QJsonObject{{u"double"_s, u"NaN"_s}};
        }
        if (std::isinf(number)) {
            return QJsonObject{{u"double"_s, number > 0 ? u"Infinity"_s : u"-Infinity"_s}};
        }
        return QJsonObject{{u"double"_s, number}};
    }
    case dv::Kind::String:
        return QJsonObject{{u"string"_s, value.toString()}};
    case dv::Kind::Timestamp:
        return QJsonObject{{u"timestamp"_s, QString::number(value.value<Timestamp>().microsSinceEpoch)}};
    case dv::Kind::Array:
        return QJsonObject{{u"array"_s, encodeList(value.toList())}};
    case dv::Kind::Map:
        return QJsonObject{{u"map"_s, encodeMap(value.toMap())}};
    // The normalized value goes through this function a second time, so the recursion ends only if
    // normalize returns a value of a supported kind or throws.
    case dv::Kind::Unsupported:
        // Caller data of other types (int, float, QDateTime, QStringList, …) goes as the document
        // will store it; what no document can hold is refused ("invalid-argument"), never sent
        // as null.
        return encodeValue(dv::normalize(value, false, QString()));
    // Every kind without a case above is written as null. A kind added to dv::Kind therefore needs
    // its own case, or its values would silently turn into nulls.
    default:
        return QJsonObject{{u"null"_s, QJsonValue::Null}};
    }
}

QJsonObject encodeMap(const QVariantMap& map)
{
    QJsonObject out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        out.insert(it.key(), encodeValue(it.value()));
    }
    return out;
}

QVariant decodeValue(const QJsonValue& json, const QString& where)
{
    return decode(json, where, 0);
}

// The untagged map counts as depth 0 and its values as depth 1, the same as for a tagged {"map":
// ...} given to decodeValue.
QVariantMap decodeMap(const QJsonValue& json, const QString& where)
{
    return decodeFields(json, where, 0);
}

// Segments go as a list, not joined with dots, so a segment that itself contains a dot survives:
// ["a.b", "c"] stays two segments. The document id is plain text instead of a list, which keeps it
// apart from a list holding one segment.
QJsonValue encodeFieldPath(const FieldPath& path)
{
    if (path.isDocumentId()) {
        return u"__name__"_s;
    }
    return QJsonArray::fromStringList(path.segments());
}

// The text form must be tested first, since the check after it accepts lists only. An empty list
// or an empty segment names no field and is refused.
FieldPath decodeFieldPath(const QJsonValue& json, const QString& where)
{
    if (json == QJsonValue(u"__name__"_s)) {
        return FieldPath::documentId();
    }
    if (!json.isArray() || json.toArray().isEmpty()) {
        refuse(where, u"a field path is a list of its segments, or \"__name__\""_s);
    }
    QStringList segments;
    for (const QJsonValue& segment : json.toArray()) {
        if (!segment.isString() || segment.toString().isEmpty()) {
            refuse(where, u"a field path's segments are non-empty text"_s);
        }
        segments.append(segment.toString());
    }
    return FieldPath(segments);
}

// A document that does not exist is written with its path and "exists" only; decodeSnapshot
// likewise stops reading there.
QJsonObject encodeSnapshot(const DocumentSnapshot& snapshot)
{
    QJsonObject out{{u"path"_s, snapshot.path()}, {u"exists"_s, snapshot.exists()}};
    if (snapshot.exists()) {
        out.insert(u"data"_s, encodeMap(snapshot.data()));
        out.insert(u"createTime"_s, QString::number(snapshot.createTime().microsSinceEpoch));
        out.insert(u"updateTime"_s, QString::number(snapshot.updateTime().microsSinceEpoch));
        out.insert(u"version"_s, QString::number(snapshot.version()));
    }
    return out;
}

DocumentSnapshot decodeSnapshot(const QJsonValue& json, const QString& where)
{
    const QJsonObject object = requireObject(json, where);
    const QString path = requireText(object, u"path"_s, where);
    // A missing or non-boolean "exists" reads as false, and the remaining members are then not
    // looked at.
    if (!object.value(u"exists"_s).toBool()) {
        return DocumentSnapshot(path, false);
    }
    // For an existing document all four members are required. C++ leaves the order in which these
    // arguments are evaluated open, so if several are bad, which one the error names is not fixed.
    return DocumentSnapshot(path, true, decodeMap(object.value(u"data"_s), member(where, u"data"_s)),
                            Timestamp::fromMicros(decodeDecimal(object.value(u"createTime"_s),
                                                                member(where, u"createTime"_s))),
                            Timestamp::fromMicros(decodeDecimal(object.value(u"updateTime"_s),
                                                                member(where, u"updateTime"_s))),
                            decodeDecimal(object.value(u"version"_s), member(where, u"version"_s)));
}

QJsonObject encodeWrite(const DocumentWrite& write)
{
    QJsonObject out{{u"path"_s, write.path}};
    for (const WriteKindName& kind : kWriteKinds) {
        if (kind.kind == write.kind) {
            out.insert(u"kind"_s, QString(kind.name));
        }
    }
    if (write.kind == DocumentWrite::Kind::Set || write.kind == DocumentWrite::Kind::Merge) {
        out.insert(u"data"_s, encodeMap(write.data));
    }
    // An update's target is a field path, encoded as a list or "__name__", and a list cannot be a
    // JSON key. Hence a list of field and value pairs, which also keeps their order.
    if (write.kind == DocumentWrite::Kind::Update) {
        QJsonArray fields;
        for (const FieldUpdate& update : write.fields) {
            fields.append(QJsonObject{{u"field"_s, encodeFieldPath(update.first)},
                                      {u"value"_s, encodeValue(update.second)}});
        }
        out.insert(u"fields"_s, fields);
    }
    // Left out when unset, so that an expected version of 0 remains different from having no
    // expectation.
    if (write.expectedVersion) {
        out.insert(u"expectedVersion"_s, QString::number(*write.expectedVersion));
    }
    return out;
}

// Entries are decoded in order and the first bad one throws, so no partial list is returned. With
// "writes" as the starting path, a bad value in the second write's first update is reported at
// "writes[1].fields[0].value".
QList<DocumentWrite> decodeWrites(const QJsonValue& json, const QString& where)
{
    if (!json.isArray()) {
        refuse(where, u"expected a list of writes"_s);
    }
    const QJsonArray array = json.toArray();
    QList<DocumentWrite> writes;
    writes.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString at = element(where, i);
        const QJsonObject object = requireObject(array.at(i), at);
        DocumentWrite write;
        const QString kind = requireText(object, u"kind"_s, at);
        const auto found = std::find_if(std::begin(kWriteKinds), std::end(kWriteKinds),
                                        [&kind](const WriteKindName& name) { return kind == name.name; });
        if (found == std::end(kWriteKinds)) {
            refuse(member(at, u"kind"_s), u"unknown write kind \"%1\""_s.arg(kind));
        }
        write.kind = found->kind;
        write.path = requireText(object, u"path"_s, at);
        // Members are read by kind, mirroring encodeWrite: "data" for set and merge, "fields" for
        // update. The other kinds need just a path, and a "data" member sent with them is ignored.
        if (write.kind == DocumentWrite::Kind::Set || write.kind == DocumentWrite::Kind::Merge) {
            write.data = decodeMap(object.value(u"data"_s), member(at, u"data"_s));
        }
        if (write.kind == DocumentWrite::Kind::Update) {
            const QString fieldsAt = member(at, u"fields"_s);
            const QJsonValue fields = object.value(u"fields"_s);
            if (!fields.isArray()) {
                refuse(fieldsAt, u"expected a list of field updates"_s);
            }
            for (qsizetype f = 0; f < fields.toArray().size(); ++f) {
                const QString updateAt = element(fieldsAt, f);
                const QJsonObject update = requireObject(fields.toArray().at(f), updateAt);
                write.fields.append({decodeFieldPath(update.value(u"field"_s), member(updateAt, u"field"_s)),
                                     decodeValue(update.value(u"value"_s), member(updateAt, u"value"_s))});
            }
        }
        // Tests for the key, not for a usable value: an "expectedVersion" of null is refused by
        // decodeDecimal rather than dropped, which would turn a conditional write into an
        // unconditional one.
        if (object.contains(u"expectedVersion"_s)) {
            write.expectedVersion = decodeDecimal(object.value(u"expectedVersion"_s), member(at, u"expectedVersion"_s));
        }
        writes.append(std::move(write));
    }
    return writes;
}

// Writes one of "collectionGroup" and "collection", never both. "filters" and "orders" are written
// even when empty, while "limit" appears only when set, so a limit of 0 is kept apart from no
// limit.
QJsonObject encodeQuery(const QueryDefinition& query)
{
    QJsonObject out;
    if (query.isCollectionGroup()) {
        out.insert(u"collectionGroup"_s, query.collectionGroup);
    } else {
        out.insert(u"collection"_s, query.collectionPath);
    }
    QJsonArray filters;
    for (const QueryFilter& filter : query.filters) {
        QJsonObject encoded{{u"field"_s, encodeFieldPath(filter.field)}, {u"value"_s, encodeValue(filter.value)}};
        for (const OperatorName& op : kOperators) {
            if (op.op == filter.op) {
                encoded.insert(u"op"_s, QString(op.name));
            }
        }
        filters.append(encoded);
    }
    out.insert(u"filters"_s, filters);
    QJsonArray orders;
    for (const QueryOrder& order : query.orders) {
        orders.append(QJsonObject{{u"field"_s, encodeFieldPath(order.field)},
                                  {u"direction"_s, order.direction == QueryDirection::Ascending ? u"asc"_s : u"desc"_s}});
    }
    out.insert(u"orders"_s, orders);
    if (query.limit) {
        out.insert(u"limit"_s, *query.limit);
    }
    return out;
}

QueryDefinition decodeQuery(const QJsonValue& json, const QString& where)
{
    const QJsonObject object = requireObject(json, where);
    QueryDefinition query;
    // When both keys are present, "collectionGroup" wins and "collection" is not read.
    if (object.contains(u"collectionGroup"_s)) {
        query.collectionGroup = requireText(object, u"collectionGroup"_s, where);
    } else {
        query.collectionPath = requireText(object, u"collection"_s, where);
    }
    const QString filtersAt = member(where, u"filters"_s);
    const QJsonValue filters = object.value(u"filters"_s);
    // A missing list is allowed: toArray() on the undefined value gives an empty array and the
    // loop does not run. An explicit null is not undefined and is refused. "orders" below follows
    // the same rule.
    if (!filters.isUndefined() && !filters.isArray()) {
        refuse(filtersAt, u"expected a list of filters"_s);
    }
    for (qsizetype i = 0; i < filters.toArray().size(); ++i) {
        const QString at = element(filtersAt, i);
        const QJsonObject filter = requireObject(filters.toArray().at(i), at);
        const QString op = requireText(filter, u"op"_s, at);
        const auto found = std::find_if(std::begin(kOperators), std::end(kOperators),
                                        [&op](const OperatorName& name) { return op == name.name; });
        if (found == std::end(kOperators)) {
            refuse(member(at, u"op"_s), u"unknown operator \"%1\""_s.arg(op));
        }
        const QVariant value = decodeValue(filter.value(u"value"_s), member(at, u"value"_s));
        // decodeValue is shared with writes and so accepts tags such as "serverTimestamp"; an
        // instruction as the value to compare with has to be turned away here.
        if (FieldValue::from(value) != nullptr) {
            refuse(member(at, u"value"_s), u"a write instruction cannot be a filter's value"_s);
        }
        query.filters.append({decodeFieldPath(filter.value(u"field"_s), member(at, u"field"_s)), found->op, value});
    }
    const QString ordersAt = member(where, u"orders"_s);
    const QJsonValue orders = object.value(u"orders"_s);
    if (!orders.isUndefined() && !orders.isArray()) {
        refuse(ordersAt, u"expected a list of orders"_s);
    }
    for (qsizetype i = 0; i < orders.toArray().size(); ++i) {
        const QString at = element(ordersAt, i);
        const QJsonObject order = requireObject(orders.toArray().at(i), at);
        // Ascending is the default when no direction is given.
        const QString direction = order.value(u"direction"_s).toString(u"asc"_s);
        if (direction != u"asc" && direction != u"desc") {
            refuse(member(at, u"direction"_s), u"expected \"asc\" or \"desc\""_s);
        }
        query.orders.append({decodeFieldPath(order.value(u"field"_s), member(at, u"field"_s)),
                             direction == u"asc" ? QueryDirection::Ascending : QueryDirection::Descending});
    }
    if (object.contains(u"limit"_s)) {
        const QJsonValue limit = object.value(u"limit"_s);
        // JSON numbers are read as doubles, so wholeness and range are checked by hand: 10 and
        // 10.0 pass, 2.5 and -1 do not. The upper bound must be tested before the cast below,
        // because converting a double that does not fit an int is undefined behaviour.
        const double number = limit.toDouble(-1);
        if (!limit.isDouble() || number < 0 || number > std::numeric_limits<int>::max() || number != std::floor(number)) {
            refuse(member(where, u"limit"_s), u"expected a whole number of at least 0"_s);
        }
        query.limit = static_cast<int>(number);
    }
    return query;
}

} // namespace platform::document_json
