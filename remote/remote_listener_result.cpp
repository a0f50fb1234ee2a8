#include "remote_listener_result.h"

#include <platform/documents/query_result_update.h>

#include <QSet>

namespace remote {

RemoteListenerResult::RemoteListenerResult(const platform::DocumentListenerHub::Target& target)
    : m_documentPath(target.documentPath)
{
    if (target.query) {
        // The query as asked is checked (its limit too) before it is planned without the limit.
        platform::QueryPlanner::plan(*target.query);
        platform::QueryDefinition unlimited = *target.query;
        unlimited.limit.reset();
        m_plan = std::make_unique<platform::QueryPlanner::Plan>(platform::QueryPlanner::plan(unlimited));
    }
}

RemoteListenerResult::~RemoteListenerResult() = default;

const QList<platform::DocumentSnapshot>& RemoteListenerResult::apply(bool full,
                                                                     const QList<platform::DocumentSnapshot>& documents,
                                                                     const QStringList& removed)
{
    if (!m_plan) {
        if (!documents.isEmpty()) {
            m_documents = {documents.first()};
        } else if (full || removed.contains(m_documentPath) || m_documents.isEmpty()) {
            m_documents = {platform::DocumentSnapshot(m_documentPath, false)};
        }
        return m_documents;
    }
    if (full) {
        m_documents = documents;
        return m_documents;
    }
    QSet<QString> changed;
    for (const platform::DocumentSnapshot& document : documents) {
        changed.insert(document.path());
    }
    for (const QString& path : removed) {
        changed.insert(path);
    }
    std::optional<platform::QueryResultUpdate::Outcome> outcome =
        platform::QueryResultUpdate(*m_plan).applyTaking(m_documents, changed, documents);
    if (outcome) {
        m_documents = std::move(outcome->results);
    } else {
        // Only a full limit answers nothing, and the plan has none; should it ever, the result
        // keeps every document the server named.
        m_documents.removeIf([&changed](const platform::DocumentSnapshot& d) { return changed.contains(d.path()); });
        m_documents.append(documents);
    }
    return m_documents;
}

} // namespace remote
