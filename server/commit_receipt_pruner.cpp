/*
 * Deletes old commit receipts in batches, on a timer or on request. prune() queries and deletes
 * page by page until none older than its cutoff is left; pruneOnTime() wraps it for the timer,
 * keeping timed rounds from overlapping and logging the outcome. The object may be destroyed while
 * either coroutine waits, so after a wait they use only locals or a guarded pointer.
 */
#include "commit_receipt_pruner.h"

#include <platform/clock.h>
#include <platform/documents/document_database.h>
#include <platform/documents/document_write.h>
#include <platform/documents/query_definition.h>
#include <platform/documents/timestamp.h>
#include <platform/log.h>

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace server {

CommitReceiptPruner::CommitReceiptPruner(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    if (m_options.clock == nullptr) {
        m_options.clock = &platform::Clock::system();
    }
    if (m_options.interval.count() > 0) {
        m_timer.setInterval(m_options.interval);
        connect(&m_timer, &QTimer::timeout, this, [this] { pruneOnTime(); });
        m_timer.start();
    }
}

QCoro::Task<int> CommitReceiptPruner::prune()
{
    // Taken before the first wait: the pruner may go while the database answers.
    const std::shared_ptr<platform::DocumentDatabase> database = m_options.database;
    const int perCommit = std::max(1, m_options.perCommit);
    // The cutoff is fixed once for the whole run, in microseconds: a clock at 1000000 ms and a
    // lifetime of 400000 ms give 600000000. A receipt of exactly that time is kept, as the filter
    // is strictly less.
    const qint64 oldestKeptMicros =
        (m_options.clock->nowMs() - static_cast<qint64>(m_options.lifetime.count())) * 1000;
    const platform::DocumentDatabase::Access backend{platform::Caller::nobody(), true};
    platform::QueryDefinition older;
    older.collectionPath = QString::fromLatin1(kCollection);
    const platform::FieldPath commitTime({u"commitTime"_s});
    older.filters = {{commitTime, platform::QueryOperator::Less,
                      QVariant::fromValue(platform::Timestamp::fromMicros(oldestKeptMicros))}};
    older.orders = {{commitTime, platform::QueryDirection::Ascending}};
    older.limit = perCommit;
    int pruned = 0;
    for (;;) {
        // The query needs no cursor: the commit below has deleted the receipts it returned before,
        // so it now finds the next ones.
        const QList<platform::DocumentSnapshot> receipts = co_await database->runQuery(older, backend);
        if (receipts.isEmpty()) {
            break;
        }
        QList<platform::DocumentWrite> deletes;
        for (const platform::DocumentSnapshot& receipt : receipts) {
            deletes.append({platform::DocumentWrite::Kind::Delete, receipt.path(), {}, {}, std::nullopt});
        }
        co_await database->commit(std::move(deletes), backend);
        pruned += static_cast<int>(receipts.size());
        // A short page means nothing older is left: with 500 per commit, 1200 receipts take pages
        // of 500, 500 and 200, while 1000 need a third, empty query.
        if (receipts.size() < perCommit) {
            break;
        }
    }
    co_return pruned;
}

QCoro::Task<void> CommitReceiptPruner::pruneOnTime()
{
    if (m_pruning) {
        co_return; // the last round is still going
    }
    m_pruning = true;
    // Turns null when the pruner is destroyed during the wait; members are reached only through it
    // afterwards.
    QPointer self(this);
    try {
        const int pruned = co_await prune();
        if (pruned > 0) {
            platform::logLine(u"[CommitReceiptPruner] Pruned %1 commit receipts"_s.arg(pruned));
        }
    } catch (const std::exception& error) {
        platform::logLine(u"[CommitReceiptPruner] Pruning commit receipts failed: "_s + QString::fromUtf8(error.what()));
    }
    if (self) {
        self->m_pruning = false;
    }
}

} // namespace server
