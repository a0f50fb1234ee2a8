#pragma once

#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace platform {

// The callable functions as the application calls them: call(name, data) with the signed-in user as
// the caller, answering a map or failing with platform::BackendError (code, message, details). The
// embedded FunctionsClient runs them in the process; a team server's client posts them.
class FunctionsBackend {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{60'000};

    virtual ~FunctionsBackend() = default;

    // Fails "deadline-exceeded" when no answer came within `timeout`.
    virtual QCoro::Task<QVariantMap> call(QString name, QVariantMap data = {},
                                          std::chrono::milliseconds timeout = kDefaultTimeout) = 0;

protected:
    FunctionsBackend() = default;
    FunctionsBackend(const FunctionsBackend&) = default;
    FunctionsBackend& operator=(const FunctionsBackend&) = default;
};

} // namespace platform
