#pragma once

#include "document_snapshot.h"
#include "document_write.h"
#include "query_definition.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>

namespace platform::document_json {

// Documents, writes and queries as JSON for the team server's protocol, with every value tagged
// by its kind so that nothing is lost on the way: {"null": null}, {"boolean": true},
// {"integer": "-12"} (decimal text: 64 bits exactly), {"double": 1.5} (or "NaN", "Infinity",
// "-Infinity"), {"string": "…"}, {"timestamp": "1700000000000001"} (microseconds since the epoch,
// decimal text), {"array": [values]}, {"map": {"name": value}}. Write instructions stand where a
// value stands: {"serverTimestamp": true}, {"arrayUnion": [values]}, {"arrayRemove": [values]},
// {"deleteField": true}. A field path is a list of its segments, or "__name__" for the document's
// identifier.
//
// Decoding refuses anything else with BackendError "invalid-argument", whose details name the
// place ("field": "writes[1].data.score"), before any of it is used.

// Caller data of other types is sent as the document stores it (int as integer, float as double,
// QDateTime as timestamp, …); a value no document can hold throws BackendError "invalid-argument".
QJsonValue encodeValue(const QVariant& value);
QJsonObject encodeMap(const QVariantMap& map);
// `where` names the value's place in messages.
QVariant decodeValue(const QJsonValue& json, const QString& where);
QVariantMap decodeMap(const QJsonValue& json, const QString& where);

QJsonValue encodeFieldPath(const FieldPath& path);
FieldPath decodeFieldPath(const QJsonValue& json, const QString& where);

// {"path", "exists", "data" (map of values), "createTime", "updateTime", "version"} (times and
// version as decimal text).
QJsonObject encodeSnapshot(const DocumentSnapshot& snapshot);
DocumentSnapshot decodeSnapshot(const QJsonValue& json, const QString& where);

// {"kind": "set" | "merge" | "update" | "delete" | "verify", "path", "data" (set, merge),
// "fields": [{"field": path, "value": value}] (update), "expectedVersion" (decimal text)}.
QJsonObject encodeWrite(const DocumentWrite& write);
QList<DocumentWrite> decodeWrites(const QJsonValue& json, const QString& where);

// {"collection": path} or {"collectionGroup": id}, "filters": [{"field", "op", "value"}] with op
// one of "==", "!=", "<", "<=", ">", ">=", "array-contains", "array-contains-any", "in",
// "not-in"; "orders": [{"field", "direction": "asc" | "desc"}]; "limit" (a whole number).
QJsonObject encodeQuery(const QueryDefinition& query);
QueryDefinition decodeQuery(const QJsonValue& json, const QString& where);

} // namespace platform::document_json
