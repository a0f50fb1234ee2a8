/*
 * Passes the collected writes to one DocumentStore::commit, having told the backend, if there is
 * one, to expect it at construction.
 */
#include "write_batch.h"

#include <platform/documents/document_backend.h>

namespace platform {

WriteBatch::WriteBatch(DocumentStore store) : m_store(std::move(store))
{
    if (const std::shared_ptr<DocumentBackend>& backend = m_store.backend()) {
        backend->expectCommit();
    }
}

QCoro::Task<void> WriteBatch::commit() const
{
    return DocumentStore::commit(m_store, m_writes, m_error);
}

} // namespace platform
