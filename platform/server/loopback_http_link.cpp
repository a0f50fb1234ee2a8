#include "loopback_http_link.h"

#include "loopback_http_worker.h"

#include <QMetaObject>

namespace platform {

void LoopbackHttpLink::post(std::function<void(LoopbackHttpWorker& worker)> work)
{
    const QMutexLocker lock(&m_mutex);
    if (m_worker == nullptr) {
        return;
    }
    // Posting only queues an event; the worker is alive while the link is not cut, and events
    // still queued for it when it is deleted are dropped with it.
    LoopbackHttpWorker* worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, work = std::move(work)] { work(*worker); }, Qt::QueuedConnection);
}

void LoopbackHttpLink::cut()
{
    const QMutexLocker lock(&m_mutex);
    m_worker = nullptr;
}

} // namespace platform
