#pragma once

#include "document_path.h"
#include "document_snapshot.h"
#include "document_store.h"
#include "document_write.h"
#include "listener_registration.h"

#include <platform/backend_error.h>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>

namespace platform {

class CollectionReference;

// How set() treats fields that the data does not mention.
enum class SetMode {
    Replace, // the document becomes exactly the data
    Merge,   // nested maps merge key by key; other fields stay
};

// A document at a path. Operations are coroutines that answer on the event loop; a reference
// with a bad path fails every operation with "invalid-argument" and touches nothing.
class DocumentReference {
public:
    using SnapshotCallback = std::function<void(const DocumentSnapshot& snapshot)>;
    using ErrorCallback = std::function<void(const BackendError& error)>;

    DocumentReference() = default;
    DocumentReference(DocumentStore store, DocumentPath path);

    bool isValid() const { return m_path.isDocument(); }
    // Why the reference is unusable, or empty.
    QString error() const;
    QString id() const { return m_path.lastSegment(); }
    QString path() const { return m_path.toString(); }
    const DocumentStore& store() const { return m_store; }
    CollectionReference parent() const;
    CollectionReference collection(const QString& collectionId) const;

    // Answers the document (exists() is false when there is none).
    QCoro::Task<DocumentSnapshot> get() const;
    QCoro::Task<void> set(const QVariantMap& data, SetMode mode = SetMode::Replace) const;
    // Changes fields of an existing document ("not-found" when there is none). Keys are dotted
    // field paths ("filmTapesSeen.t1"); use the FieldPath overload for keys holding "." or "/".
    QCoro::Task<void> update(const QVariantMap& dottedFields) const;
    QCoro::Task<void> update(const QList<FieldUpdate>& fields) const;
    // Deletes the document (nothing happens when there is none).
    QCoro::Task<void> remove() const;
    ListenerRegistration onSnapshot(QObject* context, SnapshotCallback onNext, ErrorCallback onError = {}) const;

    // The writes these operations make, for batches and transactions.
    DocumentWrite setWrite(const QVariantMap& data, SetMode mode) const;
    DocumentWrite updateWrite(const QList<FieldUpdate>& fields) const;
    DocumentWrite removeWrite() const;
    static QList<FieldUpdate> fieldUpdates(const QVariantMap& dottedFields);

    friend bool operator==(const DocumentReference& a, const DocumentReference& b) { return a.m_path == b.m_path; }

private:
    static QCoro::Task<DocumentSnapshot> read(DocumentReference reference);
    static QCoro::Task<void> write(DocumentReference reference, DocumentWrite write);

    DocumentStore m_store;
    DocumentPath m_path;
};

} // namespace platform
