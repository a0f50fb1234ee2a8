#include "worker_thread.h"

#include <QMetaObject>

namespace host {

WorkerThread::WorkerThread(const QString& name) : m_context(std::make_unique<QObject>())
{
    // The object name becomes the thread's name in the system's tools.
    m_thread.setObjectName(name);
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

WorkerThread::~WorkerThread()
{
    m_thread.quit();
    m_thread.wait();
    // The thread has ended, so nothing runs on the context any more; deleting it drops the work
    // still queued.
    m_context.reset();
}

void WorkerThread::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(m_context.get(), std::move(work), Qt::QueuedConnection);
}

} // namespace host

namespace host {

void WorkerThread::runAndWait(std::function<void()> work)
{
    if (!m_thread.isRunning()) {
        return;
    }
    QMetaObject::invokeMethod(m_context.get(), std::move(work), Qt::BlockingQueuedConnection);
}

} // namespace host
