#pragma once

#include "document_reference.h"
#include "document_store.h"
#include "document_write.h"

#include <platform/backend_error.h>

#include <QList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

// Writes that commit together: all of them or none. At most 500; more, a bad reference or
// bad data, or an update of a missing document fail the commit and nothing is written.
class WriteBatch {
public:
    explicit WriteBatch(DocumentStore store) : m_store(std::move(store)) {}

    WriteBatch& set(const DocumentReference& reference, const QVariantMap& data, SetMode mode = SetMode::Replace);
    WriteBatch& update(const DocumentReference& reference, const QVariantMap& dottedFields);
    WriteBatch& update(const DocumentReference& reference, const QList<FieldUpdate>& fields);
    WriteBatch& remove(const DocumentReference& reference);

    qsizetype size() const { return m_writes.size(); }
    bool isEmpty() const { return m_writes.isEmpty(); }
    QCoro::Task<void> commit() const;

private:
    void add(const DocumentReference& reference, DocumentWrite write);
    DocumentStore m_store;
    QList<DocumentWrite> m_writes;
    std::optional<BackendError> m_error;
};

} // namespace platform
