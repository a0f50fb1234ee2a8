/*
 * Puts a film trim router behind the host end of a messenger, so that a test calls it by channel
 * as the application would.
 */
#include "trim_channel_harness.h"

using namespace Qt::StringLiterals;

namespace host_testing {

TrimChannelHarness::TrimChannelHarness(host::FilmTrimRouter::Folders folders, QWidget* window)
    : m_router(window, std::move(folders)),
      m_hostChannel(m_messenger.hostSide(), u"gridwright/film_trim"_s),
      m_appChannel(m_messenger.appSide(), u"gridwright/film_trim"_s)
{
    // The router is declared before the channels and so outlives the handler that refers to it.
    m_hostChannel.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            m_router.handle(call, std::move(result));
        });
}

std::shared_ptr<std::optional<ReceivedAnswer>> TrimChannelHarness::callLater(const QString& method,
                                                                              const QVariant& arguments)
{
    // The qualification is needed: the member of the same name hides the free function.
    return host_testing::callLater(m_appChannel, method, arguments);
}

std::optional<ReceivedAnswer> TrimChannelHarness::call(const QString& method, const QVariant& arguments, int timeoutMs)
{
    return callAndWait(m_appChannel, method, arguments, timeoutMs);
}

} // namespace host_testing
