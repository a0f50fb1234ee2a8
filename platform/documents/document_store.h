#pragma once

#include "document_backend.h"
#include "document_write.h"

#include <platform/backend_error.h>

#include <platform/caller.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace platform {

class CollectionReference;
class DocumentReference;
class DocumentSnapshot;
class Query;
class RandomSource;
class Transaction;
class WriteBatch;

// The client of the document database, shaped like the hosted service's SDK: references to
// collections and documents, queries, batched writes and transactions. A cheap handle: copies
// share one client. Each call asks the CallerProvider who is calling and hands that to the
// backend (the embedded DocumentDatabase, or a team server's client), whose access rules decide; a
// privileged client (backend code, test set-up) skips the rules.
//
//     DocumentStore store(database, [auth] { return auth->currentCaller(); });
//     const QVariantMap fields{{u"tagOrder"_s, list}};
//     co_await store.doc(u"users/u1"_s).set(fields, SetMode::Merge);
//     QuerySnapshot members = co_await store.collectionGroup(u"members"_s)
//                                 .where(u"uid"_s, QueryOperator::Equal, uid).get();
//
// In coroutines, build maps and lambdas in a local before the co_await: this platform's compiler
// (GCC 12) rejects braced lists inside a co_await expression and destroys the captures of a
// lambda written there twice.
//
// Include the header of each reference type used (collection_reference.h, query.h, ...);
// transaction.h for runTransaction.
class DocumentStore {
public:
    enum class Access { Rules, Privileged };

    // How often a transaction runs before a conflict fails it with "aborted".
    static constexpr int kTransactionAttempts = 5;

    DocumentStore() = default;
    // `random` makes document identifiers (the secure system source when null).
    DocumentStore(std::shared_ptr<DocumentBackend> backend, CallerProvider callerProvider,
                  Access access = Access::Rules, RandomSource* random = nullptr);

    bool isValid() const;
    // A collection at a slash path ("teams/T1/members"). A bad path gives a reference whose
    // every operation fails "invalid-argument".
    CollectionReference collection(const QString& path) const;
    // A document at a slash path ("teams/T1").
    DocumentReference doc(const QString& path) const;
    // Every collection named `collectionId`, wherever it sits.
    Query collectionGroup(const QString& collectionId) const;
    WriteBatch batch() const;
    // The documents `references` name, in that order, read together in one call: one consistent
    // state of the store, each judged by the access rules (one refusal fails them all).
    QCoro::Task<QList<DocumentSnapshot>> getAll(QList<DocumentReference> references) const;

    // Runs `body` (reads first, then writes) and commits its writes together, all or nothing.
    // When a document it read changed before the commit, the body runs again, up to
    // kTransactionAttempts times in all; then the failure is "aborted". Failures of the body pass
    // through and nothing is written. `body` is a free or static member coroutine that takes the
    // transaction and then `args` by value:
    //
    //     static QCoro::Task<QString> ensureTeam(Transaction& t, DocumentStore store, QString uid);
    //     const QString teamId = co_await store.runTransaction(&ensureTeam, store, uid);
    //
    // (A function pointer rather than a lambda: the compiler of this platform destroys lambda
    // captures twice when a capturing lambda is written inside a co_await expression.)
    // Defined in transaction.h.
    template <typename T, typename... Args>
    QCoro::Task<T> runTransaction(QCoro::Task<T> (*body)(Transaction&, Args...),
                                  std::type_identity_t<Args>... args) const;

    // A new document identifier: 20 letters and digits from a secure source.
    QString newDocumentId() const;

    const std::shared_ptr<DocumentBackend>& backend() const;
    // The caller of a call starting now.
    DocumentBackend::Access currentAccess() const;

    // Commits writes as one batch (what references, batches and transactions use); fails with
    // `error` instead, writing nothing, when one is given.
    static QCoro::Task<void> commit(DocumentStore store, QList<DocumentWrite> writes,
                                    std::optional<BackendError> error = std::nullopt);

private:
    template <typename T>
    static QCoro::Task<T> runTransactionIn(DocumentStore store, std::function<QCoro::Task<T>(Transaction&)> body);

    struct Private;
    std::shared_ptr<const Private> d;
};

} // namespace platform
