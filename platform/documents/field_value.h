#pragma once

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

namespace platform {

// A write instruction that stands in a field's place and is resolved by the database when the
// write commits: the server's commit time, an array union or removal, or the removal of the field.
// Allowed in set, merge and update data (also nested in maps), never inside arrays or queries.
class FieldValue {
public:
    enum class Kind { ServerTimestamp, ArrayUnion, ArrayRemove, Delete };

    FieldValue() = default;

    // The commit time of the write, as a Timestamp.
    static QVariant serverTimestamp();
    // Appends each element not yet in the array (deep equality); a field that is no array becomes one.
    static QVariant arrayUnion(const QVariantList& elements);
    // Removes every element equal to one of these; a field that is no array becomes an empty one.
    static QVariant arrayRemove(const QVariantList& elements);
    // Removes the field (set with merge and update only).
    static QVariant deleteField();

    // The instruction held by a value, or nullptr when the value is an ordinary one.
    static const FieldValue* from(const QVariant& value);

    Kind kind() const { return m_kind; }
    const QVariantList& elements() const { return m_elements; }

    friend bool operator==(const FieldValue&, const FieldValue&) = default;

private:
    FieldValue(Kind kind, QVariantList elements) : m_kind(kind), m_elements(std::move(elements)) {}

    Kind m_kind = Kind::Delete;
    QVariantList m_elements;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::FieldValue)
