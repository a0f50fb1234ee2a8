/*
 * Drives a job queue from a single loop that holds the mutex except while job code runs or it
 * waits or watches for work. Callers change the shared state under that mutex, and the loop starts
 * over after each step, so the order of its tests is the priority: a due periodic job, the queue,
 * an idle piece, closing, an expected job, sleep. Two atomics mirror the queue's size and the
 * closing flag, which lets the thread watch for work without taking the lock.
 */
#include "worker_thread.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

#include <chrono>
#include <exception>
#include <utility>

namespace platform {

namespace {

// A job escaping here would end the process; the jobs given to this thread catch their own
// failures, so reaching this is a programmer error.
void runGuarded(const WorkerThread::Job& job, const QString& thread)
{
    try {
        job();
    } catch (const std::exception& error) {
        qWarning("[%s] A job threw: %s", qPrintable(thread), error.what());
    } catch (...) {
        qWarning("[%s] A job threw", qPrintable(thread));
    }
}

} // namespace

WorkerThread::WorkerThread(const QString& name)
{
    // The name must be set before start(), since run() copies it once for its warnings.
    setObjectName(name);
    start();
}

WorkerThread::~WorkerThread()
{
    close();
}

bool WorkerThread::post(Job job)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_closing) {
            m_queue.push_back(Entry{std::move(job), false});
            m_queued.store(static_cast<int>(m_queue.size()), std::memory_order_release);
            m_wake.wakeOne();
            return true;
        }
    }
    job = {}; // outside the lock: destroying a job may post an answer
    return false;
}

void WorkerThread::expectJob()
{
    QMutexLocker lock(&m_mutex);
    if (!m_closing) {
        m_jobExpected = true;
        m_wake.wakeOne();
    }
}

void WorkerThread::setPeriodicJob(int intervalMs, Job job)
{
    QMutexLocker lock(&m_mutex);
    m_periodic = std::move(job);
    m_periodicIntervalMs = intervalMs;
    m_wake.wakeOne();
}

void WorkerThread::setIdleJob(IdleJob piece)
{
    QMutexLocker lock(&m_mutex);
    // run() takes its own reference before calling a piece outside the lock, so replacing the idle
    // job here leaves a running piece intact.
    m_idle = piece ? std::make_shared<const IdleJob>(std::move(piece)) : nullptr;
}

void WorkerThread::pause()
{
    QMutexLocker lock(&m_mutex);
    if (!m_closing) {
        // The pause travels through the queue as an entry without a job: with A and B posted
        // before it and C after, A and B run and C stays queued.
        m_queue.push_back(Entry{{}, true});
        m_queued.store(static_cast<int>(m_queue.size()), std::memory_order_release);
        m_wake.wakeOne(); // so that it holds from now, not from its next job or periodic run
    }
}

void WorkerThread::resume()
{
    QMutexLocker lock(&m_mutex);
    // Markers not yet reached go too, or the thread would still pause after this call. Held jobs
    // keep their order.
    std::erase_if(m_queue, [](const Entry& entry) { return entry.pauses; });
    m_queued.store(static_cast<int>(m_queue.size()), std::memory_order_release);
    m_paused = false;
    m_wake.wakeOne();
}

void WorkerThread::close(Job last)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_closing) {
            return;
        }
        m_closing = true;
        m_closingFlag.store(true, std::memory_order_release);
        m_last = std::move(last);
        m_wake.wakeOne();
    }
    wait();
}

bool WorkerThread::isHolding() const
{
    QMutexLocker lock(&m_mutex);
    return m_paused && !m_closing;
}

bool WorkerThread::isClosing() const
{
    QMutexLocker lock(&m_mutex);
    return m_closing;
}

bool WorkerThread::lingerForNextJob() const
{
    const QDeadlineTimer deadline{std::chrono::microseconds(kLingerMicros)};
    while (m_queued.load(std::memory_order_acquire) == 0 && !m_closingFlag.load(std::memory_order_acquire)) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::yieldCurrentThread();
    }
    return true;
}

void WorkerThread::run()
{
    const QString name = objectName();
    QDeadlineTimer nextPeriodic(QDeadlineTimer::Forever);
    int periodicInterval = 0;
    QMutexLocker lock(&m_mutex);
    for (;;) {
        // Only a changed interval restarts the countdown; a new job with the same interval takes
        // over the current due time.
        if (m_periodicIntervalMs != periodicInterval) {
            periodicInterval = m_periodicIntervalMs;
            nextPeriodic = m_periodic ? QDeadlineTimer(periodicInterval) : QDeadlineTimer(QDeadlineTimer::Forever);
        }
        const bool periodicRuns = m_periodic && !m_paused && !m_closing;
        // Tested before the queue, so a steady stream of posted jobs cannot starve the periodic
        // job. It runs from a copy, because setPeriodicJob() may replace the member while the lock
        // is released.
        if (periodicRuns && nextPeriodic.hasExpired()) {
            const Job periodic = m_periodic;
            lock.unlock();
            runGuarded(periodic, name);
            lock.relock();
            nextPeriodic = QDeadlineTimer(periodicInterval);
            continue;
        }
        if (!m_paused && !m_queue.empty()) {
            Entry entry = std::move(m_queue.front());
            m_queue.pop_front();
            m_queued.store(static_cast<int>(m_queue.size()), std::memory_order_release);
            if (entry.pauses) {
                m_paused = true;
                continue;
            }
            lock.unlock();
            runGuarded(entry.job, name);
            // Destroyed before relocking: a job's destructor may call post(), which would deadlock
            // on the held mutex.
            entry.job = {};
            lock.relock();
            if (m_idle) {
                m_idlePending = true; // it lingers once the idle job is done
            } else {
                lock.unlock();
                lingerForNextJob();
                lock.relock();
            }
            continue;
        }
        if (m_idlePending && m_idle && !m_paused && !m_closing) {
            const std::shared_ptr<const IdleJob> idle = m_idle;
            lock.unlock();
            bool more = false;
            try {
                // If the piece throws, `more` stays false, so it is not tried again until another
                // posted job has run.
                more = (*idle)();
            } catch (...) {
                qWarning("[%s] The idle job threw", qPrintable(name));
            }
            if (!more) {
                lingerForNextJob();
            }
            lock.relock();
            m_idlePending = more;
            continue;
        }
        // Unless paused, the queue is empty by now, because the branch above empties it first.
        if (m_closing) {
            break;
        }
        // Cleared before watching, so one announcement buys one watch and the thread then sleeps.
        if (std::exchange(m_jobExpected, false)) {
            lock.unlock();
            lingerForNextJob();
            lock.relock();
            continue;
        }
        m_wake.wait(&m_mutex, periodicRuns ? nextPeriodic : QDeadlineTimer(QDeadlineTimer::Forever));
    }
    // Closing: what pause() held is dropped, the periodic job ends, `last` runs.
    std::deque<Entry> dropped = std::exchange(m_queue, {});
    Job periodic = std::exchange(m_periodic, {});
    Job last = std::exchange(m_last, {});
    lock.unlock();
    dropped.clear();
    periodic = {};
    if (last) {
        runGuarded(last, name);
    }
}

} // namespace platform
