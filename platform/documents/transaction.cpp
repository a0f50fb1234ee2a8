/*
 * Runs the read and commit side of one transaction attempt. Each read records the version it saw
 * in m_readVersions, and commitWrites turns those versions into preconditions on the writes. Reads
 * are refused once m_writes holds anything.
 */
#include "transaction.h"

using namespace Qt::StringLiterals;

namespace platform {

QCoro::Task<DocumentSnapshot> Transaction::get(const DocumentReference& reference)
{
    // The static coroutine takes the reference by value, so its frame owns a copy and the caller's
    // may go before the task is awaited.
    return read(this, reference);
}

QCoro::Task<DocumentSnapshot> Transaction::read(Transaction* transaction, DocumentReference reference)
{
    if (!transaction->m_writes.isEmpty()) {
        throw BackendError(u"invalid-argument"_s, u"A transaction must do all its reads before its writes"_s);
    }
    DocumentSnapshot snapshot = co_await reference.get();
    // The transaction outlives its body, which awaits this read.
    const auto it = transaction->m_readVersions.constFind(snapshot.path());
    // Reading a document twice must give the same version, or the body would work on two states.
    if (it != transaction->m_readVersions.cend() && it.value() != snapshot.version()) {
        throw BackendError(u"aborted"_s, u"The document %1 changed during the transaction"_s.arg(snapshot.path()));
    }
    transaction->m_readVersions.insert(snapshot.path(), snapshot.version());
    co_return snapshot;
}

QList<DocumentWrite> Transaction::commitWrites() const
{
    QList<DocumentWrite> writes;
    // With A read at 5 and B at 7, and A written twice, the first A write expects 5, the second is
    // left as it was, and a Verify of B at 7 follows.
    QHash<QString, qint64> unwritten = m_readVersions;
    for (DocumentWrite write : m_writes) {
        const auto it = unwritten.constFind(write.path);
        if (it != unwritten.cend()) {
            // Only the first write of a document carries the check; later ones see its result.
            write.expectedVersion = it.value();
            unwritten.remove(write.path);
        }
        writes.append(std::move(write));
    }
    for (auto it = unwritten.cbegin(); it != unwritten.cend(); ++it) {
        DocumentWrite verify;
        verify.kind = DocumentWrite::Kind::Verify;
        verify.path = it.key();
        verify.expectedVersion = it.value();
        writes.append(std::move(verify));
    }
    return writes;
}

QCoro::Task<void> Transaction::commit() const
{
    return DocumentStore::commit(m_store, commitWrites(), m_error);
}

} // namespace platform
