#pragma once

#include <platform/documents/document_listener_hub.h>
#include <platform/documents/document_snapshot.h>
#include <platform/documents/query_planner.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace remote {

// One live listener's result as the client holds it, rebuilt from the team server's snapshots: the
// first (and one after a resume that found changes) holds the whole result in order, each later one
// only the documents added or changed and the paths that left. The changes are placed by the same
// planner and ordering code the server and the document engine use (QueryResultUpdate), on the
// query without its limit: the server has already cut the result, so whatever it sends belongs in
// it. A document listener's result is that document, a missing one when it does not exist.
class RemoteListenerResult {
public:
    // Throws BackendError "invalid-argument" when the query cannot run.
    explicit RemoteListenerResult(const platform::DocumentListenerHub::Target& target);
    ~RemoteListenerResult();
    RemoteListenerResult(const RemoteListenerResult&) = delete;
    RemoteListenerResult& operator=(const RemoteListenerResult&) = delete;

    // Takes one snapshot and answers the whole result.
    const QList<platform::DocumentSnapshot>& apply(bool full, const QList<platform::DocumentSnapshot>& documents,
                                                   const QStringList& removed);
    const QList<platform::DocumentSnapshot>& documents() const { return m_documents; }

private:
    QString m_documentPath;
    // The query's plan without its limit; its address must not change (QueryResultUpdate keeps it).
    std::unique_ptr<platform::QueryPlanner::Plan> m_plan;
    QList<platform::DocumentSnapshot> m_documents;
};

} // namespace remote
