#pragma once

#include "document_reference.h"
#include "document_snapshot.h"
#include "document_store.h"
#include "document_write.h"
#include "document_write_list.h"

#include <platform/backend_error.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <type_traits>

namespace platform {

// The reads and writes of one attempt of DocumentStore::runTransaction. Reads come first: a
// read after a write fails "invalid-argument". Every document read is checked again at commit;
// if one changed, the attempt fails "aborted" and the transaction runs again. Only valid inside
// the body it was handed to. Writes: set, update and remove, as in a WriteBatch.
class Transaction : public DocumentWriteList<Transaction> {
public:
    QCoro::Task<DocumentSnapshot> get(const DocumentReference& reference);

private:
    friend class DocumentStore;

    explicit Transaction(DocumentStore store) : m_store(std::move(store)) {}
    // The writes with their preconditions, plus a check of every document read but not written.
    QList<DocumentWrite> commitWrites() const;
    QCoro::Task<void> commit() const;
    static QCoro::Task<DocumentSnapshot> read(Transaction* transaction, DocumentReference reference);

    DocumentStore m_store;
    QHash<QString, qint64> m_readVersions;
};

template <typename T, typename... Args>
QCoro::Task<T> DocumentStore::runTransaction(QCoro::Task<T> (*body)(Transaction&, Args...),
                                             std::type_identity_t<Args>... args) const
{
    // Built here, outside any co_await expression, and handed to the coroutine by value.
    std::function<QCoro::Task<T>(Transaction&)> attempt = [body, args...](Transaction& transaction) {
        return body(transaction, args...);
    };
    return runTransactionIn<T>(*this, std::move(attempt));
}

template <typename T>
QCoro::Task<T> DocumentStore::runTransactionIn(DocumentStore store, std::function<QCoro::Task<T>(Transaction&)> body)
{
    for (int attempt = 1;; ++attempt) {
        Transaction transaction(store);
        try {
            if constexpr (std::is_void_v<T>) {
                co_await body(transaction);
                co_await transaction.commit();
                co_return;
            } else {
                T result = co_await body(transaction);
                co_await transaction.commit();
                co_return result;
            }
        } catch (const BackendError& error) {
            if (error.code() != QLatin1String("aborted") || attempt >= kTransactionAttempts) {
                throw;
            }
        }
    }
}

} // namespace platform
