#pragma once

#include <engine/method_channel.h>
#include <engine/method_outcome.h>

#include <QString>
#include <QThread>
#include <QVariant>

#include <memory>
#include <optional>

namespace host_testing {

// One answer received on a channel, with the thread it arrived on.
struct ReceivedAnswer {
    engine::MethodOutcome outcome;
    QThread* thread = nullptr;
};

// Calls a method; the answer lands in the returned slot when it arrives.
std::shared_ptr<std::optional<ReceivedAnswer>> callLater(engine::MethodChannel& channel, const QString& method,
                                                         const QVariant& arguments = {});

// Calls a method and runs the event loop until the answer arrives or the time-out passes.
std::optional<ReceivedAnswer> callAndWait(engine::MethodChannel& channel, const QString& method,
                                          const QVariant& arguments = {}, int timeoutMs = 30000);

} // namespace host_testing
