#include "write_batch.h"

namespace platform {

QCoro::Task<void> WriteBatch::commit() const
{
    return DocumentStore::commit(m_store, m_writes, m_error);
}

} // namespace platform
