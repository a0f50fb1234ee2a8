#include "write_batch.h"

using namespace Qt::StringLiterals;

namespace platform {

void WriteBatch::add(const DocumentReference& reference, DocumentWrite write)
{
    if (!reference.isValid() && !m_error) {
        m_error = BackendError(u"invalid-argument"_s, reference.error());
    }
    m_writes.append(std::move(write));
}

WriteBatch& WriteBatch::set(const DocumentReference& reference, const QVariantMap& data, SetMode mode)
{
    add(reference, reference.setWrite(data, mode));
    return *this;
}

WriteBatch& WriteBatch::update(const DocumentReference& reference, const QVariantMap& dottedFields)
{
    add(reference, reference.updateWrite(DocumentReference::fieldUpdates(dottedFields)));
    return *this;
}

WriteBatch& WriteBatch::update(const DocumentReference& reference, const QList<FieldUpdate>& fields)
{
    add(reference, reference.updateWrite(fields));
    return *this;
}

WriteBatch& WriteBatch::remove(const DocumentReference& reference)
{
    add(reference, reference.removeWrite());
    return *this;
}

QCoro::Task<void> WriteBatch::commit() const
{
    return DocumentStore::commit(m_store, m_writes, m_error);
}

} // namespace platform
