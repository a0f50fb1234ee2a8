#pragma once

#include "channel_call.h"

#include <engine/engine_messenger.h>
#include <engine/method_channel.h>
#include <host/film_trim_router.h>

#include <QWidget>

namespace host_testing {

// The film trim router on the host end of an engine messenger, and a channel on the application end
// to call it with.
class TrimChannelHarness {
public:
    explicit TrimChannelHarness(host::FilmTrimRouter::Folders folders, QWidget* window = nullptr);

    std::shared_ptr<std::optional<ReceivedAnswer>> callLater(const QString& method, const QVariant& arguments = {});
    std::optional<ReceivedAnswer> call(const QString& method, const QVariant& arguments = {}, int timeoutMs = 30000);

private:
    engine::EngineMessenger m_messenger;
    host::FilmTrimRouter m_router;
    engine::MethodChannel m_hostChannel;
    engine::MethodChannel m_appChannel;
};

} // namespace host_testing
