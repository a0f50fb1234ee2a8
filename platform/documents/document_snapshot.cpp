/*
 * Cuts the one slash path a snapshot carries into the document's name and its parents, and looks
 * fields up in the stored map; no method here changes the snapshot.
 */
#include "document_snapshot.h"

#include "document_values.h"

namespace platform {

DocumentSnapshot::DocumentSnapshot(QString path, bool exists, QVariantMap data, Timestamp createTime,
                                   Timestamp updateTime, qint64 version)
    : m_path(std::move(path)), m_data(std::move(data)), m_createTime(createTime), m_updateTime(updateTime),
      m_version(version), m_exists(exists)
{
}

QString DocumentSnapshot::id() const
{
    const qsizetype slash = m_path.lastIndexOf(u'/');
    return slash < 0 ? m_path : m_path.mid(slash + 1);
}

QString DocumentSnapshot::parentPath() const
{
    const qsizetype slash = m_path.lastIndexOf(u'/');
    return slash < 0 ? QString() : m_path.left(slash);
}

QString DocumentSnapshot::parentDocumentPath() const
{
    // Two cuts from the right: "teams/T1/members/u1" gives "teams/T1/members", then "teams/T1".
    const QString collection = parentPath();
    const qsizetype slash = collection.lastIndexOf(u'/');
    return slash < 0 ? QString() : collection.left(slash);
}

QVariant DocumentSnapshot::get(const FieldPath& field) const
{
    // The identifier comes from the path and not from the fields, so it is answered even when the
    // document does not exist.
    if (field.isDocumentId()) {
        return id();
    }
    if (!field.isValid()) {
        return {};
    }
    return document_values::valueAt(data(), field.segments()).value_or(QVariant());
}

bool DocumentSnapshot::contains(const FieldPath& field) const
{
    // A field that holds null counts as contained, which get() alone cannot tell from a missing
    // one.
    return field.isValid() && !field.isDocumentId() && document_values::valueAt(data(), field.segments()).has_value();
}

} // namespace platform
