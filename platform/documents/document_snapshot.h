#pragma once

#include "field_path.h"
#include "timestamp.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace platform {

// One document as read at one moment: whether it exists, its fields and its times. The path
// tells where it lives, so that a collection-group result names its parent. A cheap value:
// copies share the fields (an implicitly shared map, read-only once made).
class DocumentSnapshot {
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(QString path, bool exists, QVariantMap data = {}, Timestamp createTime = {},
                     Timestamp updateTime = {}, qint64 version = 0);
    // The document identifier (last path segment).
    QString id() const;
    const QString& path() const { return m_path; }
    // Path of the collection that holds the document ("teams/T1/members").
    QString parentPath() const;
    // Path of the document that holds that collection ("teams/T1"); empty for a top-level one.
    QString parentDocumentPath() const;

    bool exists() const { return m_exists; }
    // The fields; empty when the document does not exist.
    const QVariantMap& data() const { return m_data; }
    // The value at a field path; an invalid QVariant when missing (see contains()).
    QVariant get(const FieldPath& field) const;
    QVariant get(const QString& dottedField) const { return get(FieldPath::fromDotted(dottedField)); }
    bool contains(const FieldPath& field) const;

    Timestamp createTime() const { return m_createTime; }
    Timestamp updateTime() const { return m_updateTime; }
    // Changes with every commit that changes the document; 0 when it does not exist.
    qint64 version() const { return m_version; }

private:
    QString m_path;
    QVariantMap m_data;
    Timestamp m_createTime;
    Timestamp m_updateTime;
    qint64 m_version = 0;
    bool m_exists = false;
};

} // namespace platform

// A path, an implicitly shared map and plain values: moved in memory as bytes, so that a list of
// results takes one in or out by moving the bytes of those after it.
Q_DECLARE_TYPEINFO(platform::DocumentSnapshot, Q_RELOCATABLE_TYPE);
