#pragma once

#include "document_engine.h"
#include "document_write.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// What the backend does after documents are written, as the hosted service's document triggers
// do: a handler registered for a path pattern (the patterns of DocumentRules::allow, such as
// "filmWatch/{teamId}/sessions/{sessionId}") runs after every commit that wrote a matching
// document, whoever wrote it.
//
// Handlers run on the database's worker thread, inside the job of the commit that fired them:
// after that commit and before its caller hears of it, and before listeners are refreshed, so
// that a snapshot never shows the write without what the backend made of it. They work on the
// engine with the backend's own rights (DocumentTriggers::kBackend), reading and committing
// synchronously; their commits fire no triggers. A handler's failure is logged and does not undo
// the commit that fired it.
class DocumentTriggers {
public:
    // One written document of the commit.
    struct Change {
        QString path;
        // Segments captured by the pattern ("teamId" -> "T1").
        QHash<QString, QString> params;
        // The document before and after the commit; nothing where it did not exist.
        std::optional<QVariantMap> before;
        std::optional<QVariantMap> after;
    };

    // Receives every change of one commit that matched its pattern, in write order.
    using Handler = std::function<void(DocumentEngine& engine, const QList<Change>& changes)>;

    // The backend's rights: no caller, past the access rules.
    static const DocumentEngine::Access kBackend;

    void onWrite(const QString& pattern, Handler handler);
    bool isEmpty() const { return m_triggers.isEmpty(); }

    // For handlers: commits `writes` with the backend's rights in as many commits as the
    // database's limit per commit asks for (no triggers fire).
    static void commitAsBackend(DocumentEngine& engine, const QList<DocumentWrite>& writes);

    // Commits `writes` on `engine` for `access` and then runs the triggers the commit fired
    // (`triggers` may be null: a plain commit). Failures of the commit itself pass on. A commit
    // with a receipt found already applied fires nothing (DocumentEngine::commit).
    static DocumentEngine::CommitResult commit(const DocumentTriggers* triggers, DocumentEngine& engine,
                                               const QList<DocumentWrite>& writes,
                                               const DocumentEngine::Access& access,
                                               const QString& receiptPath = {});

private:
    struct Trigger {
        QString pattern;
        Handler handler;
    };

    QList<Trigger> m_triggers;
};

} // namespace platform
