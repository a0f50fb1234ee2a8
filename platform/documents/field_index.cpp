#include "field_index.h"

#include "document_values.h"
#include "query_matching.h"
#include "timestamp.h"

#include <platform/sqlite/sqlite_database.h>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <vector>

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
            const auto& elements = *static_cast<const QVariantList*>(it.value().constData());
            out.reserve(out.size() + elements.size());
            // The first of each set of elements that queries find equal (1 and 1.0, NaN and NaN),
            // in the array's order: sorted by value, the first of each run of equals is kept.
            std::vector<qsizetype> scalars;
            scalars.reserve(static_cast<size_t>(elements.size()));
            for (qsizetype i = 0; i < elements.size(); ++i) {
                if (isScalar(dv::kindOf(elements.at(i)))) {
                    scalars.push_back(i);
                }
            }
            std::stable_sort(scalars.begin(), scalars.end(), [&elements](qsizetype a, qsizetype b) {
                return dv::compare(elements.at(a), elements.at(b)) < 0;
            });
            std::vector<bool> kept(static_cast<size_t>(elements.size()), false);
            for (size_t i = 0; i < scalars.size(); ++i) {
                kept[static_cast<size_t>(scalars[i])] =
                    i == 0 || dv::compare(elements.at(scalars[i - 1]), elements.at(scalars[i])) != 0;
            }
            for (qsizetype i = 0; i < elements.size(); ++i) {
                if (kept[static_cast<size_t>(i)]) {
                    const QVariant& element = elements.at(i);
                    out.append({field, true, static_cast<int>(dv::typeOrder(dv::kindOf(element))), element});
                }
            }
        }
    }
}

// An entry's key in the index, or its whole stored form, as a value that can be hashed: field,
// element mark, kind and the stored value. In a key an integral double is the integer of the
// same number (SQLite finds them equal); in the stored form it stays a double.
struct StoredKey {
    enum class Type : quint8 { Null, Integer, Real, Text };

    QString field;
    bool element = false;
    int kind = 0;
    Type type = Type::Null;
    qint64 integer = 0;
    double real = 0.0;
    QString text;

    friend bool operator==(const StoredKey& a, const StoredKey& b)
    {
        return a.type == b.type && a.kind == b.kind && a.element == b.element && a.integer == b.integer
               && a.real == b.real && a.text == b.text && a.field == b.field;
    }
};

size_t qHash(const StoredKey& key, size_t seed = 0)
{
    // -0.0 and 0.0 are stored alike: one hash for both.
    const double real = key.real == 0.0 ? 0.0 : key.real;
    return qHashMulti(seed, key.field, key.element, key.kind, static_cast<quint8>(key.type), key.integer, real, key.text);
}

enum class NumberForm { Stored, Unified };

StoredKey storedKeyOf(const FieldIndex::Entry& entry, NumberForm form)
{
    StoredKey key{entry.field, entry.element, entry.kind, StoredKey::Type::Null, 0, 0.0, {}};
    const QVariant stored = storedForm(entry.value);
    switch (stored.typeId()) {
    case QMetaType::LongLong:
        key.type = StoredKey::Type::Integer;
        key.integer = stored.toLongLong();
        break;
    case QMetaType::Double: {
        const double real = stored.toDouble();
        if (form == NumberForm::Unified && real >= -0x1p63 && real < 0x1p63 && real == std::trunc(real)) {
            key.type = StoredKey::Type::Integer;
            key.integer = static_cast<qint64>(real);
        } else {
            key.type = StoredKey::Type::Real;
            key.real = real;
        }
        break;
    }
    case QMetaType::QString:
        key.type = StoredKey::Type::Text;
        key.text = *static_cast<const QString*>(stored.constData());
        break;
    default:
        break;
    }
    return key;
}

} // namespace

FieldIndex::Changes FieldIndex::changesBetween(const QList<Entry>& stale, const QList<Entry>& fresh)
{
    // Entries stored alike have one key, and each list holds a key once.
    QHash<StoredKey, qsizetype> staleAlike;
    staleAlike.reserve(stale.size());
    for (qsizetype i = 0; i < stale.size(); ++i) {
        staleAlike.insert(storedKeyOf(stale.at(i), NumberForm::Stored), i);
    }
    std::vector<bool> stays(static_cast<size_t>(stale.size()), false);
    Changes changes;
    QSet<StoredKey> addedKeys;
    for (const Entry& entry : fresh) {
        const auto alike = staleAlike.constFind(storedKeyOf(entry, NumberForm::Stored));
        if (alike != staleAlike.cend()) {
            stays[static_cast<size_t>(alike.value())] = true;
        } else {
            changes.added.append(&entry);
            addedKeys.insert(storedKeyOf(entry, NumberForm::Unified));
        }
    }
    for (qsizetype i = 0; i < stale.size(); ++i) {
        if (!stays[static_cast<size_t>(i)] && !addedKeys.contains(storedKeyOf(stale.at(i), NumberForm::Unified))) {
            changes.removed.append(&stale.at(i));
        }
    }
    return changes;
}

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
    return storedKeyOf(a, NumberForm::Unified) == storedKeyOf(b, NumberForm::Unified);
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
