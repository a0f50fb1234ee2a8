#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace host {

// A named thread with its own event loop that runs posted work one item at a time, in order.
// Destroying it finishes the item that is running, drops the ones still waiting (destroying what
// they captured on the destroying thread) and joins the thread.
class WorkerThread {
public:
    explicit WorkerThread(const QString& name);
    ~WorkerThread();

    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void post(std::function<void()> work);
    // Runs work on the thread after what is already posted, and waits for it. Only for shutting
    // down: the caller blocks.
    void runAndWait(std::function<void()> work);

    QThread* thread() { return &m_thread; }
    // An object living on the thread, to receive queued calls and signals there.
    QObject* context() const { return m_context.get(); }

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_context;
};

} // namespace host
