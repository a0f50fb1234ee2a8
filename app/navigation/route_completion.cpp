/*
 * Keeps a route's first result and queues the resumption of the coroutine that waits for it; later
 * calls of complete() change nothing.
 */
#include "route_completion.h"

#include <QCoreApplication>
#include <QMetaObject>

void RouteCompletion::complete(const QVariant& value)
{
    if (m_done) {
        return;
    }
    m_done = true;
    m_value = value;
    if (!m_waiter) {
        return;
    }
    const std::coroutine_handle<> waiter = std::exchange(m_waiter, {});
    if (QCoreApplication::instance() != nullptr) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}
