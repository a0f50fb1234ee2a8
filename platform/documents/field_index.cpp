#include "field_index.h"

#include "document_values.h"
#include "query_matching.h"
#include "timestamp.h"

#include <platform/sqlite/sqlite_database.h>

#include <algorithm>
#include <cmath>

#include <sqlite3.h>

namespace platform {

namespace dv = document_values;

namespace {

bool isScalar(dv::Kind kind)
{
    return kind == dv::Kind::Null || kind == dv::Kind::Boolean || kind == dv::Kind::Integer || kind == dv::Kind::Double
           || kind == dv::Kind::String || kind == dv::Kind::Timestamp;
}

bool isNaN(const QVariant& value)
{
    return dv::kindOf(value) == dv::Kind::Double && std::isnan(value.toDouble());
}

// A scalar as the index stores it: qint64, double, QString, or null (null and NaN).
QVariant storedForm(const QVariant& value)
{
    switch (dv::kindOf(value)) {
    case dv::Kind::Boolean:
        return qint64(value.toBool() ? 1 : 0);
    case dv::Kind::Integer:
        return value.toLongLong();
    case dv::Kind::Double:
        return std::isnan(value.toDouble()) ? QVariant() : QVariant(value.toDouble());
    case dv::Kind::String:
        return *static_cast<const QString*>(value.constData());
    case dv::Kind::Timestamp:
        return value.value<Timestamp>().microsSinceEpoch;
    default:
        return {};
    }
}

void collect(const QVariantMap& map, const QStringList& prefix, QList<FieldIndex::Entry>& out, int depth)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QStringList segments = prefix;
        segments.append(it.key());
        const dv::Kind kind = dv::kindOf(it.value());
        if (isScalar(kind)) {
            out.append({FieldPath(segments).toString(), false, static_cast<int>(dv::typeOrder(kind)), it.value()});
        } else if (kind == dv::Kind::Map && depth < FieldIndex::kMaxDepth) {
            collect(*static_cast<const QVariantMap*>(it.value().constData()), segments, out, depth + 1);
        } else if (kind == dv::Kind::Array) {
            const QString field = FieldPath(segments).toString();
            QVariantList seen;
            for (const QVariant& element : *static_cast<const QVariantList*>(it.value().constData())) {
                const dv::Kind elementKind = dv::kindOf(element);
                if (!isScalar(elementKind)) {
                    continue;
                }
                const bool duplicate = std::any_of(seen.cbegin(), seen.cend(), [&element](const QVariant& other) {
                    return dv::equalForQuery(element, other);
                });
                if (!duplicate) {
                    seen.append(element);
                    out.append({field, true, static_cast<int>(dv::typeOrder(elementKind)), element});
                }
            }
        }
    }
}

} // namespace

QList<FieldIndex::Entry> FieldIndex::entriesOf(const QVariantMap& fields)
{
    QList<Entry> entries;
    collect(fields, {}, entries, 0);
    return entries;
}

void FieldIndex::bindValue(SqliteStatement& statement, int index, const QVariant& value)
{
    const QVariant stored = storedForm(value);
    switch (stored.typeId()) {
    case QMetaType::LongLong:
        statement.bind(index, stored.toLongLong());
        return;
    case QMetaType::Double:
        statement.bind(index, stored.toDouble());
        return;
    case QMetaType::QString:
        statement.bind(index, *static_cast<const QString*>(stored.constData()));
        return;
    default:
        // The index is keyed by its values, and a key holds no SQL null: null and NaN are
        // stored as an empty blob, which no other value is stored as.
        sqlite3_bind_zeroblob(statement.handle(), index, 0);
        return;
    }
}

bool FieldIndex::sameKey(const Entry& a, const Entry& b)
{
    if (a.element != b.element || a.kind != b.kind || a.field != b.field) {
        return false;
    }
    const QVariant first = storedForm(a.value);
    const QVariant second = storedForm(b.value);
    const auto isNumber = [](const QVariant& value) {
        return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Double;
    };
    if (isNumber(first) && isNumber(second) && first.typeId() != second.typeId()) {
        // SQLite finds an integer and a double equal when they are the same number.
        const qint64 integer = first.typeId() == QMetaType::LongLong ? first.toLongLong() : second.toLongLong();
        const double real = first.typeId() == QMetaType::Double ? first.toDouble() : second.toDouble();
        return real == static_cast<double>(integer) && real >= -0x1p63 && real < 0x1p63
               && static_cast<qint64>(real) == integer;
    }
    return first.typeId() == second.typeId() && first == second;
}

bool FieldIndex::storedAlike(const Entry& a, const Entry& b)
{
    if (a.element != b.element || a.kind != b.kind || a.field != b.field) {
        return false;
    }
    const QVariant first = storedForm(a.value);
    const QVariant second = storedForm(b.value);
    return first.typeId() == second.typeId() && first == second;
}

int FieldIndex::rank(const QueryFilter& filter)
{
    if (filter.field.isDocumentId() || filter.field.segments().size() > kMaxDepth + 1) {
        return 0;
    }
    const auto usable = [](const QVariant& value) { return isScalar(dv::kindOf(value)) && !isNaN(value); };
    switch (filter.op) {
    case QueryOperator::Equal:
    case QueryOperator::ArrayContains:
        return usable(filter.value) ? 3 : 0;
    case QueryOperator::In:
    case QueryOperator::ArrayContainsAny: {
        // One kind for all values, so that one "kind = ?" narrows them all.
        const QVariantList values = filter.value.toList();
        const dv::TypeOrder order = dv::typeOrder(dv::kindOf(values.first()));
        const bool sameKind = std::all_of(values.cbegin(), values.cend(), [&](const QVariant& value) {
            return usable(value) && dv::kindOf(value) != dv::Kind::Null && dv::typeOrder(dv::kindOf(value)) == order;
        });
        return sameKind ? 2 : 0;
    }
    default:
        return query_matching::isRange(filter.op) && usable(filter.value) && dv::kindOf(filter.value) != dv::Kind::Null
                   ? 1
                   : 0;
    }
}

} // namespace platform
