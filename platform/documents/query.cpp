/*
 * Builds queries as values and hands them to the store's backend, for one read or as a live
 * listener. Each builder changes a copy, so one base query can be refined in several ways. Field
 * paths and limits pass through unchecked; an error given at construction surfaces only when the
 * query runs, thrown by get() or sent to the error callback by onSnapshot().
 */
#include "query.h"

using namespace Qt::StringLiterals;

namespace platform {

Query::Query(DocumentStore store, QueryDefinition spec, QString error)
    : m_store(std::move(store)), m_spec(std::move(spec)), m_error(std::move(error))
{
}

Query Query::where(const FieldPath& field, QueryOperator op, const QVariant& value) const
{
    Query query = *this;
    query.m_spec.filters.append(QueryFilter{field, op, value});
    return query;
}

Query Query::where(const QString& field, QueryOperator op, const QVariant& value) const
{
    return where(FieldPath::fromDotted(field), op, value);
}

Query Query::orderBy(const FieldPath& field, QueryDirection direction) const
{
    Query query = *this;
    query.m_spec.orders.append(QueryOrder{field, direction});
    return query;
}

Query Query::orderBy(const QString& field, QueryDirection direction) const
{
    return orderBy(FieldPath::fromDotted(field), direction);
}

Query Query::limit(int count) const
{
    Query query = *this;
    query.m_spec.limit = count;
    return query;
}

QCoro::Task<QuerySnapshot> Query::get() const
{
    // The coroutine takes the query by value, so its frame owns a copy and this object may be
    // destroyed while the task is suspended.
    return run(*this);
}

QCoro::Task<QuerySnapshot> Query::run(Query query)
{
    if (!query.m_error.isEmpty()) {
        throw BackendError(u"invalid-argument"_s, query.m_error);
    }
    const std::shared_ptr<DocumentBackend> backend = query.m_store.backend();
    if (!backend) {
        throw BackendError(u"unavailable"_s, u"No document database"_s);
    }
    // Read before the suspension, so the whole run uses the access in force when it started.
    const DocumentBackend::Access access = query.m_store.currentAccess();
    QList<DocumentSnapshot> documents = co_await backend->runQuery(query.m_spec, access);
    // The results go back to the backend (the database's thread) to be freed when the caller is
    // done with them.
    const std::weak_ptr<DocumentBackend> weakBackend = backend;
    // Holds the backend weakly, so a snapshot that is kept for long does not keep the backend
    // alive.
    QuerySnapshot::Release release = [weakBackend](QList<DocumentSnapshot>&& released) {
        if (const std::shared_ptr<DocumentBackend> owner = weakBackend.lock()) {
            owner->releaseDocuments(std::move(released));
        }
    };
    co_return QuerySnapshot(std::move(documents), std::move(release));
}

ListenerRegistration Query::onSnapshot(QObject* context, SnapshotCallback onNext, ErrorCallback onError) const
{
    DocumentBackend* backend = m_store.backend().get();
    if (backend == nullptr) {
        return {};
    }
    // The failure travels through a listener of its own, so the caller handles it in the same
    // callback as later errors.
    if (!m_error.isEmpty()) {
        return ListenerRegistration(
            backend, backend->addFailedListener(BackendError(u"invalid-argument"_s, m_error), context, std::move(onError)));
    }
    DocumentBackend::Target target;
    target.query = m_spec;
    auto onDocuments = [onNext = std::move(onNext)](const QList<DocumentSnapshot>& documents) {
        if (onNext) {
            onNext(QuerySnapshot(documents));
        }
    };
    return ListenerRegistration(backend, backend->addListener(std::move(target), m_store.currentAccess(), context,
                                                                std::move(onDocuments), std::move(onError)));
}

} // namespace platform
