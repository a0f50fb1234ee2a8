#include "video_worker_thread.h"

#include <QObject>
#include <QThread>

#include <utility>

namespace platform {

VideoWorkerThread::VideoWorkerThread(const QString& name) : m_thread(std::make_unique<QThread>())
{
    m_thread->setObjectName(name);
    m_anchor = new QObject();
    m_anchor->moveToThread(m_thread.get());
    // The anchor goes with the thread's event loop, after the job in progress.
    QObject::connect(m_thread.get(), &QThread::finished, m_anchor, &QObject::deleteLater);
}

VideoWorkerThread::~VideoWorkerThread()
{
    stop();
}

bool VideoWorkerThread::post(std::function<void()> job) const
{
    {
        const QMutexLocker lock(&m_mutex);
        if (m_anchor != nullptr) {
            if (!m_started) {
                m_started = true;
                m_thread->start();
            }
            QMetaObject::invokeMethod(m_anchor, std::move(job), Qt::QueuedConnection);
            return true;
        }
    }
    job = {}; // outside the lock: what the job holds may post again as it goes
    return false;
}

void VideoWorkerThread::stop()
{
    {
        const QMutexLocker lock(&m_mutex);
        if (m_anchor == nullptr) {
            return;
        }
        if (!m_started) {
            // Nothing was ever posted: the anchor never saw its thread run.
            delete std::exchange(m_anchor, nullptr);
            return;
        }
        m_anchor = nullptr;
    }
    m_thread->quit();
    m_thread->wait();
}

} // namespace platform
