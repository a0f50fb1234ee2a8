/*
 * Turns a collection path into a query over that collection and into references to its documents.
 * A wrong path does not throw here: its error text goes to the Query base, and doc() then answers
 * a reference with an empty path.
 */
#include "collection_reference.h"

using namespace Qt::StringLiterals;

namespace platform {

namespace {

QueryDefinition specFor(const DocumentPath& path)
{
    QueryDefinition spec;
    spec.collectionPath = path.toString();
    return spec;
}

// An empty result means the path names a collection.
QString errorFor(const DocumentPath& path)
{
    if (path.isCollection()) {
        return {};
    }
    if (!path.isValid()) {
        return path.error().isEmpty() ? u"Invalid collection path"_s : path.error();
    }
    return u"\"%1\" is a document path, not a collection path"_s.arg(path.toString());
}

} // namespace

// The base is initialised before m_path, so both helpers read `path` before it is moved from.
CollectionReference::CollectionReference(DocumentStore store, DocumentPath path)
    : Query(std::move(store), specFor(path), errorFor(path)), m_path(std::move(path))
{
}

DocumentReference CollectionReference::parent() const
{
    return DocumentReference(m_store, m_path.parent());
}

DocumentReference CollectionReference::doc(const QString& documentId) const
{
    if (!isValid()) {
        return DocumentReference(m_store, DocumentPath());
    }
    return DocumentReference(m_store, m_path.child(documentId));
}

DocumentReference CollectionReference::doc() const
{
    return doc(m_store.newDocumentId());
}

QCoro::Task<DocumentReference> CollectionReference::add(const QVariantMap& data) const
{
    return create(doc(), data);
}

// Static, with parameters by value: the coroutine's frame owns them, so the collection may go away
// during the write.
QCoro::Task<DocumentReference> CollectionReference::create(DocumentReference reference, QVariantMap data)
{
    co_await reference.set(data);
    co_return reference;
}

} // namespace platform
