#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace platform {
class Clock;
class DocumentDatabase;
} // namespace platform

namespace server {

// Keeps the commit receipts (the documents that make a resent commit land once, TeamServerApi)
// from growing without end: every `interval` it deletes the receipts older than `lifetime`, by
// their "commitTime", oldest first, up to `perCommit` in each commit of the backend's own.
//
// A client resends a commit whose answer it lost when it is back online, within moments or, from
// a device that was offline, days later; a commit resent after its receipt has gone lands again.
// The lifetime bounds how long that takes, and with the rate of commits the receipts kept.
class CommitReceiptPruner : public QObject {
public:
    // Where receipts live: one document each, holding the field "commitTime".
    static constexpr const char* kCollection = "commitReceipts";

    struct Options {
        std::shared_ptr<platform::DocumentDatabase> database;
        // Commit times are compared with its time; the system clock when null.
        const platform::Clock* clock = nullptr;
        std::chrono::milliseconds lifetime = std::chrono::hours(7 * 24);
        // 0: only prune() prunes.
        std::chrono::milliseconds interval = std::chrono::hours(1);
        int perCommit = 500;
    };

    explicit CommitReceiptPruner(Options options, QObject* parent = nullptr);

    // Deletes every receipt older than the lifetime now; answers how many.
    QCoro::Task<int> prune();

private:
    // prune() from the timer: its failure (the database away) is logged, and the next round tries again.
    QCoro::Task<void> pruneOnTime();

    Options m_options;
    QTimer m_timer;
    bool m_pruning = false;
};

} // namespace server
