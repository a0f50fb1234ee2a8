#include "function_dispatcher.h"

#include <platform/backend_error.h>
#include <platform/log.h>

#include <QDeadlineTimer>
#include <QObject>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// One call in flight: the handler's runner fills it in and emits finished(); the waiting caller
// reads it unless its deadline passed first. Shared by both, so neither outlives it.
class PendingCall : public QObject {
    Q_OBJECT

public:
    bool done = false;
    bool abandoned = false; // the caller stopped waiting
    QVariantMap result;
    std::optional<BackendError> error;

signals:
    void finished();
};

// Runs a handler to its end, whatever the caller does meanwhile, and turns every failure into
// a BackendError. Never throws: nobody awaits it.
QCoro::Task<void> runHandler(FunctionHandler handler, QString name, QVariantMap data, Caller caller,
                             std::shared_ptr<PendingCall> pending)
{
    try {
        pending->result = co_await handler(std::move(data), std::move(caller));
    } catch (const BackendError& error) {
        pending->error = error;
    } catch (const std::exception& error) {
        logLine(u"[Functions] %1 failed: %2"_s.arg(name, QString::fromLocal8Bit(error.what())));
        pending->error = BackendError(u"internal"_s, u"Internal error"_s);
    } catch (...) {
        logLine(u"[Functions] %1 failed with an unknown exception"_s.arg(name));
        pending->error = BackendError(u"internal"_s, u"Internal error"_s);
    }
    pending->done = true;
    if (pending->abandoned) {
        logLine(u"[Functions] Late answer of %1 dropped"_s.arg(name));
    }
    emit pending->finished();
}

BackendError deadlineExceeded(const QString& name, std::chrono::milliseconds timeout)
{
    return BackendError(u"deadline-exceeded"_s,
                        u"Function %1 did not answer within %2 ms"_s.arg(name).arg(timeout.count()));
}

} // namespace

void FunctionDispatcher::registerFunction(const QString& name, FunctionHandler handler)
{
    m_handlers.insert(name, std::move(handler));
}

QStringList FunctionDispatcher::functionNames() const
{
    QStringList names = m_handlers.keys();
    std::sort(names.begin(), names.end());
    return names;
}

QCoro::Task<QVariantMap> FunctionDispatcher::invoke(QString name, QVariantMap data, Caller caller,
                                                    std::chrono::milliseconds timeout)
{
    // Everything of this object is read before the first wait.
    const FunctionHandler handler = m_handlers.value(name);
    const QDeadlineTimer deadline(timeout);

    // Answer on a later turn of the event loop, as a remote call would.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    if (!handler) {
        throw BackendError(u"not-found"_s, u"No function is named %1"_s.arg(name));
    }
    if (timeout.count() <= 0) {
        throw deadlineExceeded(name, timeout);
    }

    auto pending = std::make_shared<PendingCall>();
    runHandler(handler, name, std::move(data), std::move(caller), pending);
    if (!pending->done) {
        const auto remaining = std::max(std::chrono::milliseconds(0),
                                        std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline.remainingTimeAsDuration()));
        const auto signalled = co_await qCoro(pending.get(), &PendingCall::finished, remaining);
        if (!signalled.has_value() && !pending->done) {
            pending->abandoned = true;
            throw deadlineExceeded(name, timeout);
        }
    }
    if (pending->error) {
        throw *pending->error;
    }
    co_return std::move(pending->result);
}

} // namespace platform

#include "function_dispatcher.moc"
