#pragma once

#include "document_store.h"
#include "listener_registration.h"
#include "query_snapshot.h"
#include "query_definition.h"

#include <platform/backend_error.h>

#include <QObject>
#include <QString>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>

namespace platform {

// A query over one collection or a collection group. Builders return a new query; nothing runs
// until get() or onSnapshot(). The database checks the query when it runs: more than 30 "in"
// values or 10 "array-contains-any" values, a bad field path or a non-positive limit fail with
// "invalid-argument". Documents that lack a field the query orders by are left out; results
// are ordered by the given fields, then by document path.
class Query {
public:
    using SnapshotCallback = std::function<void(const QuerySnapshot& snapshot)>;
    using ErrorCallback = std::function<void(const BackendError& error)>;

    Query() = default;
    Query(DocumentStore store, QueryDefinition spec, QString error = {});

    Query where(const FieldPath& field, QueryOperator op, const QVariant& value) const;
    // `field` is dotted text ("owner.uid").
    Query where(const QString& field, QueryOperator op, const QVariant& value) const;
    Query orderBy(const FieldPath& field, QueryDirection direction = QueryDirection::Ascending) const;
    Query orderBy(const QString& field, QueryDirection direction = QueryDirection::Ascending) const;
    Query limit(int count) const;

    const QueryDefinition& spec() const { return m_spec; }
    const DocumentStore& store() const { return m_store; }

    QCoro::Task<QuerySnapshot> get() const;
    // Delivers the results now and after every commit that changes them, through the event loop,
    // until the registration ends or `context` is destroyed.
    ListenerRegistration onSnapshot(QObject* context, SnapshotCallback onNext, ErrorCallback onError = {}) const;

protected:
    DocumentStore m_store;
    QueryDefinition m_spec;
    // Why the query cannot run (a bad collection path), or empty.
    QString m_error;

private:
    static QCoro::Task<QuerySnapshot> run(Query query);
};

} // namespace platform
