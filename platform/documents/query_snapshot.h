#pragma once

#include "document_snapshot.h"

#include <QList>

namespace platform {

// The documents a query returned, in the query's order.
class QuerySnapshot {
public:
    QuerySnapshot() = default;
    explicit QuerySnapshot(QList<DocumentSnapshot> documents) : m_documents(std::move(documents)) {}

    const QList<DocumentSnapshot>& documents() const { return m_documents; }
    qsizetype size() const { return m_documents.size(); }
    bool isEmpty() const { return m_documents.isEmpty(); }
    const DocumentSnapshot& at(qsizetype index) const { return m_documents.at(index); }
    auto begin() const { return m_documents.cbegin(); }
    auto end() const { return m_documents.cend(); }

private:
    QList<DocumentSnapshot> m_documents;
};

} // namespace platform
