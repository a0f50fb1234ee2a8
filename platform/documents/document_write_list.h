#pragma once

#include "document_reference.h"
#include "document_write.h"

#include <platform/backend_error.h>

#include <QList>
#include <QVariantMap>

#include <optional>

namespace platform {

// The writes a batch or a transaction collects before it commits them together. The first bad
// reference is remembered; the commit then fails with it and writes nothing.
template <typename Derived>
class DocumentWriteList {
public:
    Derived& set(const DocumentReference& reference, const QVariantMap& data, SetMode mode = SetMode::Replace)
    {
        return add(reference, reference.setWrite(data, mode));
    }
    // `dottedFields` keys are dotted field paths, as in DocumentReference::update.
    Derived& update(const DocumentReference& reference, const QVariantMap& dottedFields)
    {
        return add(reference, reference.updateWrite(DocumentReference::fieldUpdates(dottedFields)));
    }
    Derived& update(const DocumentReference& reference, const QList<FieldUpdate>& fields)
    {
        return add(reference, reference.updateWrite(fields));
    }
    Derived& remove(const DocumentReference& reference) { return add(reference, reference.removeWrite()); }

    qsizetype size() const { return m_writes.size(); }
    bool isEmpty() const { return m_writes.isEmpty(); }

protected:
    QList<DocumentWrite> m_writes;
    std::optional<BackendError> m_error;

private:
    Derived& add(const DocumentReference& reference, DocumentWrite write)
    {
        if (!reference.isValid() && !m_error) {
            m_error = BackendError(QStringLiteral("invalid-argument"), reference.error());
        }
        m_writes.append(std::move(write));
        return static_cast<Derived&>(*this);
    }
};

} // namespace platform
