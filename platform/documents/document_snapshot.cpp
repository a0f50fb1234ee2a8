#include "document_snapshot.h"

#include "document_codec.h"
#include "document_values.h"

#include <atomic>
#include <mutex>

namespace platform {

struct DocumentSnapshot::Fields {
    QByteArray encoded;
    QVariantMap data;
    std::atomic<bool> decoded{false};
    std::mutex decoding;
};

DocumentSnapshot::DocumentSnapshot(QString path, bool exists, QVariantMap data, Timestamp createTime,
                                   Timestamp updateTime, qint64 version)
    : m_path(std::move(path)), m_createTime(createTime), m_updateTime(updateTime), m_version(version), m_exists(exists)
{
    if (!data.isEmpty()) {
        m_fields = std::make_shared<Fields>();
        m_fields->data = std::move(data);
        m_fields->decoded.store(true, std::memory_order_relaxed);
    }
}

DocumentSnapshot DocumentSnapshot::fromEncoded(QString path, QByteArray encodedFields, Timestamp createTime,
                                               Timestamp updateTime, qint64 version)
{
    DocumentSnapshot snapshot(std::move(path), true, {}, createTime, updateTime, version);
    snapshot.m_fields = std::make_shared<Fields>();
    snapshot.m_fields->encoded = std::move(encodedFields);
    return snapshot;
}

const QVariantMap& DocumentSnapshot::data() const
{
    static const QVariantMap empty;
    if (!m_fields) {
        return empty;
    }
    Fields& fields = *m_fields;
    if (!fields.decoded.load(std::memory_order_acquire)) {
        std::lock_guard lock(fields.decoding);
        if (!fields.decoded.load(std::memory_order_relaxed)) {
            if (!fields.encoded.isEmpty()) {
                fields.data = DocumentCodec::decode(fields.encoded).value_or(QVariantMap());
                fields.encoded.clear();
            }
            fields.decoded.store(true, std::memory_order_release);
        }
    }
    return fields.data;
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
    const QString collection = parentPath();
    const qsizetype slash = collection.lastIndexOf(u'/');
    return slash < 0 ? QString() : collection.left(slash);
}

QVariant DocumentSnapshot::get(const FieldPath& field) const
{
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
    return field.isValid() && !field.isDocumentId() && document_values::valueAt(data(), field.segments()).has_value();
}

} // namespace platform
