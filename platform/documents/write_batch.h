#pragma once

#include "document_store.h"
#include "document_write_list.h"

#include <qcoro/qcorotask.h>

namespace platform {

// Writes that commit together: all of them or none. At most 500; more, a bad reference or
// bad data, or an update of a missing document fail the commit and nothing is written.
class WriteBatch : public DocumentWriteList<WriteBatch> {
public:
    // The database's thread is woken as the batch is started, so that it is awake when the batch
    // (built meanwhile) is committed.
    explicit WriteBatch(DocumentStore store);

    QCoro::Task<void> commit() const;

private:
    DocumentStore m_store;
};

} // namespace platform
