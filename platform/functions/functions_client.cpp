/*
 * Forwards each call to the dispatcher together with the caller the provider names at that moment,
 * or nobody when no provider was bound.
 */
#include "functions_client.h"

#include <platform/functions/function_dispatcher.h>

namespace platform {

FunctionsClient::FunctionsClient(FunctionDispatcher& dispatcher, CallerProvider callerProvider)
    : m_dispatcher(&dispatcher), m_callerProvider(std::move(callerProvider))
{
}

QCoro::Task<QVariantMap> FunctionsClient::call(QString name, QVariantMap data, std::chrono::milliseconds timeout)
{
    Caller caller = m_callerProvider ? m_callerProvider() : Caller::nobody();
    // The dispatcher's own task is handed on, so nothing here waits.
    return m_dispatcher->invoke(std::move(name), std::move(data), std::move(caller), timeout);
}

} // namespace platform
