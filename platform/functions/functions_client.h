#pragma once

#include <platform/caller.h>
#include <platform/functions/functions_backend.h>

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace platform {

class FunctionDispatcher;

// The application's end of the embedded callable functions (the FunctionsBackend of an embedded
// start): call(name, data) as the hosted service's
// client offers it, with the caller taken from the bound CallerProvider at the moment of each call
// (normally the authentication service's current user). Failures arrive as platform::BackendError
// with code, message and details, as FunctionDispatcher describes.
class FunctionsClient : public FunctionsBackend {
public:
    // The dispatcher must outlive the client; calls in flight survive the client.
    FunctionsClient(FunctionDispatcher& dispatcher, CallerProvider callerProvider);

    QCoro::Task<QVariantMap> call(QString name, QVariantMap data = {},
                                  std::chrono::milliseconds timeout = kDefaultTimeout) override;

private:
    FunctionDispatcher* m_dispatcher;
    CallerProvider m_callerProvider;
};

} // namespace platform
