#pragma once

#include <platform/connectivity/connectivity_subscription.h>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

namespace platform {

// The platform could not tell the connectivity state. what() is the reason, fit for a log line.
class ConnectivityError : public std::runtime_error {
public:
    explicit ConnectivityError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Whether the machine is online, and its changes.
//
// Implementations keep the last state the platform reported (online until told otherwise) and
// emit onlineChanged() only when it changes. A subscriber gets the current state on a later turn
// of the event loop, never inside subscribe(), and then every change, in order.
class Connectivity : public QObject {
    Q_OBJECT

public:
    explicit Connectivity(QObject* parent = nullptr);

    // The last state the platform reported.
    bool isOnline() const { return m_online; }

    // Asks for the current state once; answers on a later turn of the event loop, or throws
    // ConnectivityError when the platform cannot tell.
    virtual QCoro::Task<bool> checkOnline();

    // Called from `context`'s thread. Calls `onChange` there with the current state, soon and asynchronously,
    // then after each change; `onError` (optional) for each error the platform reports. The
    // calls stop when the subscription or `context` goes away. A change that arrives before the
    // first answer replaces it, so the first call is never stale.
    [[nodiscard]] ConnectivitySubscription subscribe(QObject* context, std::function<void(bool online)> onChange,
                                                     std::function<void(const QString& error)> onError = {});

signals:
    void onlineChanged(bool online);
    void errorOccurred(const QString& message);

protected:
    // Records a state from the platform; emits onlineChanged() when it differs from the last.
    void updateOnline(bool online);

private:
    bool m_online = true;
};

} // namespace platform
