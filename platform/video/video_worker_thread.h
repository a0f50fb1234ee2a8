#pragma once

#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;

namespace platform {

// A named thread of the video service that runs the jobs posted to it one after another, in the
// order they were posted. The thread starts with the first job (a service that is never used
// makes no threads). Stopping (or destroying) it lets the job in progress finish and drops the
// jobs still waiting.
class VideoWorkerThread {
public:
    explicit VideoWorkerThread(const QString& name);
    ~VideoWorkerThread();
    VideoWorkerThread(const VideoWorkerThread&) = delete;
    VideoWorkerThread& operator=(const VideoWorkerThread&) = delete;

    // Runs `job` on the thread and answers true; once stopped, answers false and destroys the job
    // unrun before returning. Callable from any thread.
    bool post(std::function<void()> job) const;
    void stop();

    QThread* thread() const { return m_thread.get(); }

private:
    std::unique_ptr<QThread> m_thread;
    mutable QMutex m_mutex;
    // Lives on m_thread; jobs are queued calls to it. Null once stopped (guarded by m_mutex, so a
    // post never reaches an anchor that is being deleted).
    QObject* m_anchor = nullptr;
    mutable bool m_started = false; // guarded by m_mutex
};

} // namespace platform
