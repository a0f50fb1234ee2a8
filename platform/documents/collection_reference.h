#pragma once

#include "document_path.h"
#include "document_reference.h"
#include "query.h"

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace platform {

// A collection at a path; also the query of all its documents.
class CollectionReference : public Query {
public:
    CollectionReference() = default;
    CollectionReference(DocumentStore store, DocumentPath path);

    bool isValid() const { return m_path.isCollection(); }
    QString id() const { return m_path.lastSegment(); }
    QString path() const { return m_path.toString(); }
    // The document that holds this collection (invalid for a top-level collection).
    DocumentReference parent() const;
    // The document with this identifier; an identifier holding "/", or "." or "..", gives a
    // reference that fails "invalid-argument".
    DocumentReference doc(const QString& documentId) const;
    // A new document with a generated identifier (nothing is written yet).
    DocumentReference doc() const;
    // Creates a document with a generated identifier and answers its reference.
    QCoro::Task<DocumentReference> add(const QVariantMap& data) const;

private:
    static QCoro::Task<DocumentReference> create(DocumentReference reference, QVariantMap data);

    DocumentPath m_path;
};

} // namespace platform
