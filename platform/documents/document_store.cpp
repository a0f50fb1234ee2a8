/*
 * Builds references, queries and batches around copies of the store, and carries reads and writes
 * to the backend those copies share. An error known before a read or commit starts surfaces as a
 * BackendError when that operation runs. Both paths keep one order: report such an error, then a
 * missing backend, then take the current access and call the backend.
 */
#include "document_store.h"

#include "collection_reference.h"
#include "document_path.h"
#include "document_reference.h"
#include "query.h"
#include "write_batch.h"

#include <platform/random_source.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

const QString kIdAlphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_s;
constexpr int kIdLength = 20;

// The store and the references are taken by value, because a coroutine's reference parameters
// could dangle once it suspends.
QCoro::Task<QList<DocumentSnapshot>> readAll(DocumentStore store, QList<DocumentReference> references)
{
    QStringList paths;
    paths.reserve(references.size());
    for (const DocumentReference& reference : std::as_const(references)) {
        // One bad reference fails the whole call before the backend is asked for anything.
        if (!reference.isValid()) {
            throw BackendError(u"invalid-argument"_s, reference.error());
        }
        paths.append(reference.path());
    }
    const std::shared_ptr<DocumentBackend> backend = store.backend();
    if (!backend) {
        throw BackendError(u"unavailable"_s, u"No document database"_s);
    }
    co_return co_await backend->getAll(std::move(paths), store.currentAccess());
}

} // namespace

// Held as const by every copy of a store, so no copy can change it for the others. The random
// source is a plain pointer that is not owned: it must outlive all copies.
struct DocumentStore::Private {
    std::shared_ptr<DocumentBackend> backend;
    CallerProvider callerProvider;
    bool privileged = false;
    RandomSource* random = nullptr;
};

DocumentStore::DocumentStore(std::shared_ptr<DocumentBackend> backend, CallerProvider callerProvider, Access access,
                             RandomSource* random)
    : d(std::make_shared<const Private>(
        Private{std::move(backend), std::move(callerProvider), access == Access::Privileged, random}))
{
}

bool DocumentStore::isValid() const
{
    return d && d->backend;
}

CollectionReference DocumentStore::collection(const QString& path) const
{
    return CollectionReference(*this, DocumentPath::parse(path));
}

DocumentReference DocumentStore::doc(const QString& path) const
{
    return DocumentReference(*this, DocumentPath::parse(path));
}

Query DocumentStore::collectionGroup(const QString& collectionId) const
{
    QueryDefinition spec;
    spec.collectionGroup = collectionId;
    // A bad identifier does not throw here: the query carries the error text, and an empty text
    // means there is none.
    const QString error = DocumentPath::segmentError(collectionId);
    return Query(*this, std::move(spec), error.isEmpty() ? QString() : u"Invalid collection group: "_s + error);
}

WriteBatch DocumentStore::batch() const
{
    return WriteBatch(*this);
}

QCoro::Task<QList<DocumentSnapshot>> DocumentStore::getAll(QList<DocumentReference> references) const
{
    return readAll(*this, std::move(references));
}

QString DocumentStore::newDocumentId() const
{
    // A default-made store can make identifiers too. Twenty characters out of 62 allow about 7e35
    // different ones.
    RandomSource& random = (d && d->random) ? *d->random : RandomSource::system();
    return random.text(kIdLength, kIdAlphabet);
}

const std::shared_ptr<DocumentBackend>& DocumentStore::backend() const
{
    // The method returns a reference, so the empty answer needs an object that outlives the call.
    static const std::shared_ptr<DocumentBackend> none;
    return d ? d->backend : none;
}

DocumentBackend::Access DocumentStore::currentAccess() const
{
    DocumentBackend::Access access;
    if (d) {
        // A missing provider makes the caller nobody but leaves the privilege as the store has it.
        access.caller = d->callerProvider ? d->callerProvider() : Caller::nobody();
        access.privileged = d->privileged;
    }
    return access;
}

QCoro::Task<void> DocumentStore::commit(DocumentStore store, QList<DocumentWrite> writes,
                                        std::optional<BackendError> error)
{
    // A given error wins over a missing backend.
    if (error) {
        throw *error;
    }
    const std::shared_ptr<DocumentBackend> backend = store.backend();
    if (!backend) {
        throw BackendError(u"unavailable"_s, u"No document database"_s);
    }
    co_await backend->commit(std::move(writes), store.currentAccess());
}

} // namespace platform
