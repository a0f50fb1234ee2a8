#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

namespace platform {

// A named thread that runs the jobs posted to it one at a time, in the order they were posted.
// It has no event loop of its own. After a job it watches for the next one for a moment
// (kLingerMicros) before it sleeps, so that the jobs of a conversation (a write, then the read
// that follows its answer) start without waking a sleeping thread; then it sleeps until a job
// arrives or a periodic job is due.
//
// Work that may wait (freeing what callers handed back) is done between jobs, in small pieces, by
// the idle job: it runs after a job while no other job waits, one piece at a time, so that a job
// posted meanwhile waits for one piece at most.
//
// Closing refuses every later job and ends the thread once the jobs already posted have run;
// jobs held by pause() are dropped instead (their destructors run on this thread). The periodic
// job stops with the close. The thread is started by the constructor and joined by close() or
// the destructor.
class WorkerThread final : public QThread {
public:
    using Job = std::function<void()>;

    // How long the thread watches for a next job after one has run.
    static constexpr int kLingerMicros = 50;

    explicit WorkerThread(const QString& name);
    ~WorkerThread() override;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Queues a job. False, and the job is destroyed at once, once the thread is closing.
    bool post(Job job);
    // Tells the thread that a job is about to be posted: a sleeping thread wakes now and watches
    // for it (kLingerMicros), so that waking it up, which can take longer than the job itself on a
    // machine whose cores sleep, overlaps the caller's preparation of the job. Runs nothing.
    void expectJob();
    // Runs `job` about every `intervalMs` (counted from the end of its last run), between posted
    // jobs, until closed; not while paused.
    void setPeriodicJob(int intervalMs, Job job);

    // Sets the idle job: after each posted job, while no job waits and the thread neither holds
    // nor closes, `piece` is called again and again until it answers false (nothing more to do).
    // It runs on this thread; what it leaves undone when the thread closes stays undone.
    using IdleJob = std::function<bool()>;
    void setIdleJob(IdleJob piece);

    // Jobs posted after this call wait, in order, until resume(); the ones posted before it
    // still run.
    void pause();
    void resume();
    // True once the thread has run everything posted before pause() and holds: from then until
    // resume() or close() it runs nothing, the periodic job included.
    bool isHolding() const;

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

    // Waits up to kLingerMicros for a job to be queued; true when one was.
    bool lingerForNextJob() const;

    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<Entry> m_queue;
    Job m_periodic;
    int m_periodicIntervalMs = 0;
    Job m_last;
    std::shared_ptr<const IdleJob> m_idle;
    // The idle job may have more to do: a job ran since it last answered false.
    bool m_idlePending = false;
    bool m_paused = false;
    bool m_closing = false;
    // expectJob() was called: the thread watches for a job once before it sleeps.
    bool m_jobExpected = false;
    // What the queue holds and whether it closes, readable without the mutex while lingering.
    std::atomic<int> m_queued = 0;
    std::atomic<bool> m_closingFlag = false;
};

} // namespace platform
