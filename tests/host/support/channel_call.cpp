/*
 * Turns the callback of a method channel into a slot that a test can poll or wait on.
 */
#include "channel_call.h"

#include <tests/support/test_support.h>

#include <memory>

namespace host_testing {

std::shared_ptr<std::optional<ReceivedAnswer>> callLater(engine::MethodChannel& channel, const QString& method,
                                                         const QVariant& arguments)
{
    // The callback shares ownership of the slot, so an answer arriving after the caller gave up
    // still has somewhere to land.
    auto received = std::make_shared<std::optional<ReceivedAnswer>>();
    channel.invokeMethod(method, arguments, [received](const engine::MethodOutcome& outcome) {
        *received = ReceivedAnswer{outcome, QThread::currentThread()};
    });
    return received;
}

std::optional<ReceivedAnswer> callAndWait(engine::MethodChannel& channel, const QString& method,
                                          const QVariant& arguments, int timeoutMs)
{
    const auto received = callLater(channel, method, arguments);
    testing_support::waitUntil([&] { return received->has_value(); }, timeoutMs);
    // Still empty if the time-out passed first.
    return *received;
}

} // namespace host_testing
