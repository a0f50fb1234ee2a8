/*
 * Runs registered handlers around a commit on a document engine. The commit path first collects,
 * for each trigger, the written documents its pattern matches along with their old fields, then
 * commits, then reads the new fields and hands the handler those that differ. The old fields have
 * to be read first, since after the commit the engine answers with the new ones. Commits made by
 * handlers go straight to the engine, so they do not come back through this path.
 */
#include "document_triggers.h"

#include "document_rules.h"

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

std::optional<QVariantMap> readForTrigger(DocumentEngine& engine, const QString& path)
{
    try {
        const DocumentSnapshot snapshot = engine.get(path, DocumentTriggers::kBackend);
        return snapshot.exists() ? std::optional<QVariantMap>(snapshot.data()) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt; // A damaged document counts as none.
    }
}

} // namespace

const DocumentEngine::Access DocumentTriggers::kBackend{Caller::nobody(), true};

void DocumentTriggers::onWrite(const QString& pattern, Handler handler)
{
    // A registration without a pattern or a handler is dropped silently. The others run in the
    // order they were added.
    if (!pattern.isEmpty() && handler) {
        m_triggers.append(Trigger{pattern, std::move(handler)});
    }
}

void DocumentTriggers::commitAsBackend(DocumentEngine& engine, const QList<DocumentWrite>& writes)
{
    // Each slice is a commit of its own: with a limit of 3, seven writes go as 3, 3 and 1, and a
    // failure of the second leaves the first stored.
    for (qsizetype start = 0; start < writes.size(); start += DocumentEngine::kMaxWritesPerCommit) {
        engine.commit(writes.mid(start, DocumentEngine::kMaxWritesPerCommit), kBackend);
    }
}

DocumentEngine::CommitResult DocumentTriggers::commit(const DocumentTriggers* triggers, DocumentEngine& engine,
                                                      const QList<DocumentWrite>& writes,
                                                      const DocumentEngine::Access& access,
                                                      const QString& receiptPath)
{
    if (triggers == nullptr || triggers->isEmpty()) {
        return engine.commit(writes, access, receiptPath);
    }
    // The matched documents as they were, read before the commit in the same worker job, so that
    // nothing can come between the two.
    QList<QList<Change>> fired(triggers->m_triggers.size());
    // Keeps the old fields by path, so that a document matched by several patterns is read once.
    QHash<QString, std::optional<QVariantMap>> before;
    for (const DocumentWrite& write : writes) {
        if (write.kind == DocumentWrite::Kind::Verify) {
            continue;
        }
        for (qsizetype t = 0; t < triggers->m_triggers.size(); ++t) {
            std::optional<QHash<QString, QString>> params =
                DocumentRules::matchPath(triggers->m_triggers.at(t).pattern, write.path);
            if (!params) {
                continue;
            }
            QList<Change>& changes = fired[t];
            // Several writes to one document make one change, since its before and after span the
            // whole commit.
            const bool seen = std::any_of(changes.cbegin(), changes.cend(),
                                          [&write](const Change& change) { return change.path == write.path; });
            if (seen) {
                continue;
            }
            if (!before.contains(write.path)) {
                before.insert(write.path, readForTrigger(engine, write.path));
            }
            changes.append(Change{write.path, std::move(*params), before.value(write.path), std::nullopt});
        }
    }

    const DocumentEngine::CommitResult result = engine.commit(writes, access, receiptPath);
    if (result.changedDocuments == 0) {
        return result;
    }
    QHash<QString, std::optional<QVariantMap>> after;
    for (qsizetype t = 0; t < triggers->m_triggers.size(); ++t) {
        QList<Change> changes;
        for (Change change : std::as_const(fired[t])) {
            if (!after.contains(change.path)) {
                after.insert(change.path, readForTrigger(engine, change.path));
            }
            change.after = after.value(change.path);
            // A write that left the fields as they were is dropped. Creating an empty document
            // still counts: no value differs from an empty map.
            if (change.before != change.after) {
                changes.append(std::move(change));
            }
        }
        if (changes.isEmpty()) {
            continue;
        }
        const Trigger& trigger = triggers->m_triggers.at(t);
        // After a failure the loop goes on, so later triggers still run and the caller still gets
        // the result of its own commit.
        try {
            trigger.handler(engine, changes);
        } catch (const std::exception& e) {
            qWarning("[DocumentTriggers] The trigger of %s failed: %s", qPrintable(trigger.pattern), e.what());
        }
    }
    return result;
}

} // namespace platform
