#pragma once

#include <QObject>
#include <QPointer>

namespace platform {

// A listener's hold on a stream of state changes (connectivity and the like). The listener is
// called while this handle and the listener's context object both live; destroying the handle or
// calling cancel() stops every further call, including a first answer not yet delivered.
class ConnectivitySubscription {
public:
    ConnectivitySubscription() = default;
    // Takes the object that carries the listener's connections; deleting it ends them.
    explicit ConnectivitySubscription(QObject* carrier) : m_carrier(carrier) {}
    ~ConnectivitySubscription() { cancel(); }
    ConnectivitySubscription(ConnectivitySubscription&& other) noexcept : m_carrier(other.m_carrier)
    {
        other.m_carrier.clear();
    }
    ConnectivitySubscription& operator=(ConnectivitySubscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_carrier = other.m_carrier;
            other.m_carrier.clear();
        }
        return *this;
    }
    ConnectivitySubscription(const ConnectivitySubscription&) = delete;
    ConnectivitySubscription& operator=(const ConnectivitySubscription&) = delete;

    bool isActive() const { return !m_carrier.isNull(); }
    void cancel()
    {
        delete m_carrier.data();
        m_carrier.clear();
    }

private:
    QPointer<QObject> m_carrier;
};

} // namespace platform
