#pragma once

#include <platform/caller.h>

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace platform {

class FunctionDispatcher;

// The application's end of the callable functions: call(name, data) as the hosted service's
// client offers it, with the caller taken from the bound CallerProvider at the moment of each call
// (normally the authentication service's current user). Failures arrive as platform::BackendError
// with code, message and details, as FunctionDispatcher describes.
class FunctionsClient {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{60'000};

    // The dispatcher must outlive the client; calls in flight survive the client.
    FunctionsClient(FunctionDispatcher& dispatcher, CallerProvider callerProvider);

    QCoro::Task<QVariantMap> call(QString name, QVariantMap data = {},
                                  std::chrono::milliseconds timeout = kDefaultTimeout);

private:
    FunctionDispatcher* m_dispatcher;
    CallerProvider m_callerProvider;
};

} // namespace platform
