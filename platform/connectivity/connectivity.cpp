#include "connectivity.h"

#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>

namespace platform {

Connectivity::Connectivity(QObject* parent) : QObject(parent) {}

QCoro::Task<bool> Connectivity::checkOnline()
{
    // Read now, answer on the next turn: nothing of this object is touched after the wait.
    const bool online = m_online;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_return online;
}

ConnectivitySubscription Connectivity::subscribe(QObject* context, std::function<void(bool online)> onChange,
                                                 std::function<void(const QString& error)> onError)
{
    // The carrier is the context of every connection of this subscription: deleting it (through
    // the subscription, or with `context`, its parent) ends them all.
    auto* carrier = new QObject(context);
    auto changeSeen = std::make_shared<bool>(false);
    auto listener = std::make_shared<std::function<void(bool)>>(std::move(onChange));
    connect(this, &Connectivity::onlineChanged, carrier, [listener, changeSeen](bool online) {
        *changeSeen = true;
        (*listener)(online);
    });
    if (onError) {
        connect(this, &Connectivity::errorOccurred, carrier, std::move(onError));
    }
    QTimer::singleShot(0, carrier, [self = QPointer<Connectivity>(this), listener, changeSeen] {
        if (self && !*changeSeen) {
            (*listener)(self->m_online);
        }
    });
    return ConnectivitySubscription(carrier);
}

void Connectivity::updateOnline(bool online)
{
    if (online == m_online) {
        return;
    }
    m_online = online;
    emit onlineChanged(online);
}

} // namespace platform
