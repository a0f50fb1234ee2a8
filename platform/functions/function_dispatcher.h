#pragma once

#include <platform/caller.h>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace platform {

// A callable function of the backend: the request data and the caller in, a result map out, or a
// platform::BackendError with the hosted service's code ("invalid-argument", "permission-denied",
// "not-found", "failed-precondition", ...), a message and details. Handlers are plain functions or
// lambdas that return the task of a member or free coroutine (never a capturing lambda that is
// itself a coroutine: its captures would die at its first suspension).
using FunctionHandler = std::function<QCoro::Task<QVariantMap>(QVariantMap data, Caller caller)>;

// The backend's callable functions: named handlers registered at start, run on the event loop.
//
// invoke() answers on a later turn of the event loop, never inside the call, and always with the
// hosted service's error shape:
// - an unknown name fails "not-found";
// - a handler that does not answer within the time-out fails "deadline-exceeded"; it is not
//   stopped, and its late answer is dropped;
// - a BackendError thrown by a handler reaches the caller with its code, message and details;
// - any other failure of a handler fails "internal" (its text is logged, not sent to the caller,
//   as a hosted service keeps its internals to itself).
class FunctionDispatcher {
public:
    // Registers `handler` under `name`, replacing an earlier handler of that name.
    void registerFunction(const QString& name, FunctionHandler handler);
    bool hasFunction(const QString& name) const { return m_handlers.contains(name); }
    QStringList functionNames() const;

    // Runs the named function for `caller`. A time-out of zero or less fails "deadline-exceeded"
    // without running the handler. The dispatcher may be destroyed while calls are in flight.
    QCoro::Task<QVariantMap> invoke(QString name, QVariantMap data, Caller caller, std::chrono::milliseconds timeout);

private:
    QHash<QString, FunctionHandler> m_handlers;
};

} // namespace platform
