/*
 * Works out the fields a document holds after a set, a merge or an update, on maps in memory
 * alone. The three entry points share resolve, which turns write instructions into plain values;
 * merge and update handle removals themselves before calling it, because it refuses them. The
 * commit time is passed in, so the server timestamps resolved in one call are equal. A set builds
 * a new map, while merge and update change the caller's map in place.
 */
#include "document_mutations.h"

#include "document_values.h"
#include "field_value.h"

#include <platform/backend_error.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform::document_mutations {

namespace dv = document_values;

namespace {

// A missing value or one that is no array counts as empty. Elements are checked against the
// growing result, so repeats among them are added once, while repeats already stored stay: [1, 1]
// with [2, 2] gives [1, 1, 2].
QVariantList arrayUnion(const std::optional<QVariant>& existing, const QVariantList& elements)
{
    QVariantList result;
    if (existing && dv::kindOf(*existing) == dv::Kind::Array) {
        result = existing->toList();
    }
    for (const QVariant& element : elements) {
        const bool present = std::any_of(result.cbegin(), result.cend(),
                                         [&element](const QVariant& other) { return dv::identical(element, other); });
        if (!present) {
            result.append(element);
        }
    }
    return result;
}

// Drops every occurrence: [1, 2, 1] without [1] gives [2]. With no array there, the answer is an
// empty list, which then replaces whatever stood at that place.
QVariantList arrayRemove(const std::optional<QVariant>& existing, const QVariantList& elements)
{
    QVariantList result;
    if (!existing || dv::kindOf(*existing) != dv::Kind::Array) {
        return result;
    }
    for (const QVariant& value : existing->toList()) {
        const bool removed = std::any_of(elements.cbegin(), elements.cend(),
                                         [&value](const QVariant& element) { return dv::identical(value, element); });
        if (!removed) {
            result.append(value);
        }
    }
    return result;
}

// Resolves the instructions in a value that replaces whatever stood at its place: instructions
// nested in maps see no earlier value; a top-level instruction sees `existing`.
QVariant resolve(const QVariant& value, const std::optional<QVariant>& existing, const QVariant& commitTime)
{
    const dv::Kind kind = dv::kindOf(value);
    if (kind == dv::Kind::Sentinel) {
        const FieldValue* sentinel = FieldValue::from(value);
        switch (sentinel->kind()) {
        case FieldValue::Kind::ServerTimestamp:
            return commitTime;
        case FieldValue::Kind::ArrayUnion:
            return arrayUnion(existing, sentinel->elements());
        case FieldValue::Kind::ArrayRemove:
            return arrayRemove(existing, sentinel->elements());
        case FieldValue::Kind::Delete:
            // Leaves the switch for the throw below.
            break;
        }
        throw BackendError(u"invalid-argument"_s, u"deleteField can only be used with update and set with merge"_s);
    }
    if (kind == dv::Kind::Map) {
        QVariantMap result;
        const auto& map = *static_cast<const QVariantMap*>(value.constData());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // The source map is walked in ascending key order, so the end is the right hint and no
            // insertion has to search.
            result.insert(result.cend(), it.key(), resolve(it.value(), std::nullopt, commitTime));
        }
        return result;
    }
    // Arrays come back as they are; their elements are not searched for instructions.
    return value;
}

bool isDelete(const QVariant& value)
{
    const FieldValue* sentinel = FieldValue::from(value);
    return sentinel != nullptr && sentinel->kind() == FieldValue::Kind::Delete;
}

} // namespace

QVariantMap applySet(const QVariantMap& data, const QVariant& commitTime)
{
    // No earlier value is passed down, so an arrayUnion in a set yields just its own distinct
    // elements.
    return resolve(QVariant(data), std::nullopt, commitTime).toMap();
}

void applyMerge(QVariantMap& target, const QVariantMap& data, const QVariant& commitTime)
{
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const auto existingIt = target.constFind(it.key());
        const bool hasExisting = existingIt != target.cend();
        // An empty map is not descended into but stored as a value: merging {"a": {}} over {"a":
        // {"b": 1}} leaves {"a": {}}.
        if (dv::kindOf(it.value()) == dv::Kind::Map && !static_cast<const QVariantMap*>(it.value().constData())->isEmpty()) {
            QVariantMap child;
            const bool existingIsMap = hasExisting && dv::kindOf(existingIt.value()) == dv::Kind::Map;
            if (existingIsMap) {
                child = existingIt.value().toMap();
            }
            applyMerge(child, *static_cast<const QVariantMap*>(it.value().constData()), commitTime);
            // Merging only removals creates no map: a missing field stays missing and a value
            // that is no map stays as it is (there is no field below it to remove).
            if (existingIsMap || !child.isEmpty()) {
                target.insert(it.key(), child);
            }
            continue;
        }
        if (isDelete(it.value())) {
            target.remove(it.key());
            continue;
        }
        const std::optional<QVariant> existing = hasExisting ? std::optional<QVariant>(existingIt.value()) : std::nullopt;
        target.insert(it.key(), resolve(it.value(), existing, commitTime));
    }
}

// Updates apply in list order, each seeing the results of those before it. A map value replaces
// the old one whole, and a deleteField nested inside it makes resolve throw.
void applyUpdate(QVariantMap& target, const QList<FieldUpdate>& fields, const QVariant& commitTime)
{
    for (const FieldUpdate& field : fields) {
        if (isDelete(field.second)) {
            dv::removeAt(target, field.first.segments());
        } else {
            dv::setAt(target, field.first.segments(),
                      resolve(field.second, dv::valueAt(target, field.first.segments()), commitTime));
        }
    }
}

// Looks through nested maps but not into arrays, the same reach as resolve.
bool containsDelete(const QVariant& value)
{
    const dv::Kind kind = dv::kindOf(value);
    if (kind == dv::Kind::Sentinel) {
        return isDelete(value);
    }
    if (kind == dv::Kind::Map) {
        const auto& map = *static_cast<const QVariantMap*>(value.constData());
        return std::any_of(map.cbegin(), map.cend(), containsDelete);
    }
    return false;
}

} // namespace platform::document_mutations
