#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <deque>
#include <functional>

namespace platform {

// A named thread that runs the jobs posted to it one at a time, in the order they were posted.
// It has no event loop of its own: it sleeps until a job arrives (or a periodic job is due), so
// a job starts within one wake-up of being posted.
//
// Closing refuses every later job and ends the thread once the jobs already posted have run;
// jobs held by pause() are dropped instead (their destructors run on this thread). The periodic
// job stops with the close. The thread is started by the constructor and joined by close() or
// the destructor.
class WorkerThread final : public QThread {
public:
    using Job = std::function<void()>;

    explicit WorkerThread(const QString& name);
    ~WorkerThread() override;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Queues a job. False, and the job is destroyed at once, once the thread is closing.
    bool post(Job job);
    // Runs `job` about every `intervalMs` (counted from the end of its last run), between posted
    // jobs, until closed; not while paused.
    void setPeriodicJob(int intervalMs, Job job);

    // Jobs posted after this call wait, in order, until resume(); the ones posted before it
    // still run.
    void pause();
    void resume();

    // Refuses later jobs, runs those posted before (or drops them while paused), then `last`,
    // and joins the thread. Closing again does nothing.
    void close(Job last = {});
    bool isClosing() const;

protected:
    void run() override;

private:
    struct Entry {
        Job job;
        // A marker: reaching it pauses the thread.
        bool pauses = false;
    };

    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<Entry> m_queue;
    Job m_periodic;
    int m_periodicIntervalMs = 0;
    Job m_last;
    bool m_paused = false;
    bool m_closing = false;
};

} // namespace platform
