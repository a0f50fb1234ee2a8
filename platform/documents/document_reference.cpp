/*
 * Binds a document path to a store and turns reads, writes and listening into backend calls. A
 * read asks the backend directly, while set(), update() and remove() build a DocumentWrite and
 * commit it through DocumentStore as a list of one. read() and write() check the path before they
 * touch the store, and their BackendError is thrown inside the coroutine, so it reaches whoever
 * awaits the task. The write builders do not check the path themselves.
 */
#include "document_reference.h"

#include "collection_reference.h"

using namespace Qt::StringLiterals;

namespace platform {

DocumentReference::DocumentReference(DocumentStore store, DocumentPath path)
    : m_store(std::move(store)), m_path(std::move(path))
{
}

QString DocumentReference::error() const
{
    if (m_path.isDocument()) {
        return {};
    }
    if (!m_path.isValid()) {
        // A default-constructed path is invalid but has no error text; without the fallback this
        // would return empty text, which means "usable".
        return m_path.error().isEmpty() ? u"Invalid document path"_s : m_path.error();
    }
    return u"\"%1\" is a collection path, not a document path"_s.arg(m_path.toString());
}

CollectionReference DocumentReference::parent() const
{
    return CollectionReference(m_store, m_path.parent());
}

CollectionReference DocumentReference::collection(const QString& collectionId) const
{
    if (!isValid()) {
        return CollectionReference(m_store, m_path);
    }
    return CollectionReference(m_store, m_path.child(collectionId));
}

QCoro::Task<DocumentSnapshot> DocumentReference::get() const
{
    return read(*this);
}

// Static, with the reference taken by value, so that the coroutine's frame owns a copy. A member
// coroutine would keep only `this`, which dangles when get() is called on a temporary and the task
// suspends. write() is built the same way for the same reason.
QCoro::Task<DocumentSnapshot> DocumentReference::read(DocumentReference reference)
{
    if (!reference.isValid()) {
        throw BackendError(u"invalid-argument"_s, reference.error());
    }
    // The shared pointer lives in the coroutine's frame and keeps the backend alive until the
    // awaited read has ended.
    const std::shared_ptr<DocumentBackend> backend = reference.m_store.backend();
    if (!backend) {
        throw BackendError(u"unavailable"_s, u"No document database"_s);
    }
    co_return co_await backend->get(reference.path(), reference.m_store.currentAccess());
}

QCoro::Task<void> DocumentReference::write(DocumentReference reference, DocumentWrite write)
{
    if (!reference.isValid()) {
        throw BackendError(u"invalid-argument"_s, reference.error());
    }
    QList<DocumentWrite> writes;
    writes.append(std::move(write));
    co_await DocumentStore::commit(reference.m_store, std::move(writes));
}

DocumentWrite DocumentReference::setWrite(const QVariantMap& data, SetMode mode) const
{
    DocumentWrite write;
    write.kind = mode == SetMode::Merge ? DocumentWrite::Kind::Merge : DocumentWrite::Kind::Set;
    write.path = path();
    write.data = data;
    return write;
}

DocumentWrite DocumentReference::updateWrite(const QList<FieldUpdate>& fields) const
{
    DocumentWrite write;
    write.kind = DocumentWrite::Kind::Update;
    write.path = path();
    write.fields = fields;
    return write;
}

DocumentWrite DocumentReference::removeWrite() const
{
    DocumentWrite write;
    write.kind = DocumentWrite::Kind::Delete;
    write.path = path();
    return write;
}

QList<FieldUpdate> DocumentReference::fieldUpdates(const QVariantMap& dottedFields)
{
    QList<FieldUpdate> fields;
    fields.reserve(dottedFields.size());
    // QVariantMap iterates in key order, so the updates are sorted by their dotted key, whatever
    // order the caller inserted them in.
    for (auto it = dottedFields.cbegin(); it != dottedFields.cend(); ++it) {
        fields.append(FieldUpdate(FieldPath::fromDotted(it.key()), it.value()));
    }
    return fields;
}

QCoro::Task<void> DocumentReference::set(const QVariantMap& data, SetMode mode) const
{
    return write(*this, setWrite(data, mode));
}

QCoro::Task<void> DocumentReference::update(const QVariantMap& dottedFields) const
{
    return write(*this, updateWrite(fieldUpdates(dottedFields)));
}

QCoro::Task<void> DocumentReference::update(const QList<FieldUpdate>& fields) const
{
    return write(*this, updateWrite(fields));
}

QCoro::Task<void> DocumentReference::remove() const
{
    return write(*this, removeWrite());
}

ListenerRegistration DocumentReference::onSnapshot(QObject* context, SnapshotCallback onNext, ErrorCallback onError) const
{
    DocumentBackend* backend = m_store.backend().get();
    if (backend == nullptr) {
        return {};
    }
    // This is no coroutine and has no task to carry an exception, so the error goes to the backend
    // together with onError, and the caller still gets a registration.
    if (!isValid()) {
        return ListenerRegistration(
            backend, backend->addFailedListener(BackendError(u"invalid-argument"_s, error()), context, std::move(onError)));
    }
    DocumentBackend::Target target;
    target.documentPath = path();
    // The backend reports lists of documents; a listener on one document passes on the first and
    // ignores an empty list.
    auto onDocuments = [onNext = std::move(onNext)](const QList<DocumentSnapshot>& documents) {
        if (onNext && !documents.isEmpty()) {
            onNext(documents.first());
        }
    };
    return ListenerRegistration(backend, backend->addListener(std::move(target), m_store.currentAccess(), context,
                                                                std::move(onDocuments), std::move(onError)));
}

} // namespace platform
