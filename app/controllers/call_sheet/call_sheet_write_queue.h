#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>

// The writes of one call-sheet editor, run one after another in the order the edits were made, so
// that the document ends as the screen shows it even when two edits touch the same entry. Nobody
// waits for a write; each one that fails is handed to the failure callback (the screen says so)
// and the queue goes on with the next. The queue lives, through the shared pointer its running
// drain holds, until its last write has ended, so that edits made just before the editor closes
// are still stored.
class CallSheetWriteQueue : public QObject, public std::enable_shared_from_this<CallSheetWriteQueue> {
    Q_OBJECT
public:
    using Write = std::function<QCoro::Task<void>()>;
    // The error as shown to the user, and as logged.
    using OnFailure = std::function<void(const QString& shown, const QString& logged)>;

    static std::shared_ptr<CallSheetWriteQueue> create(OnFailure onFailure);

    // Starts `write` once every write enqueued before it has ended.
    void enqueue(Write write);
    // Writes enqueued and not yet ended.
    int pendingCount() const { return int(m_pending.size()) + (m_running ? 1 : 0); }

    // Completes once every write enqueued before the call has ended, done or failed.
    static QCoro::Task<void> settled(std::shared_ptr<CallSheetWriteQueue> queue);

signals:
    void writeEnded();

private:
    explicit CallSheetWriteQueue(OnFailure onFailure);
    static QCoro::Task<void> drain(std::shared_ptr<CallSheetWriteQueue> queue);

    OnFailure m_onFailure;
    std::deque<Write> m_pending;
    bool m_running = false;
    quint64 m_enqueued = 0;
    quint64 m_ended = 0;
};
