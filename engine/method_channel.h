#pragma once

#include <engine/method_call.h>
#include <engine/method_outcome.h>
#include <engine/method_result.h>

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace engine {

class BinaryMessenger;

// A named channel of method calls over a BinaryMessenger, encoded with the StandardCodec.
//
// Both the host and the application use this class; only encoded bytes cross between them.
// Callbacks run on the main thread, queued, after invokeMethod() has returned.
class MethodChannel {
public:
    using ResultCallback = std::function<void(const MethodOutcome& outcome)>;
    using CallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

    MethodChannel(BinaryMessenger& messenger, QString name);

    const QString& name() const { return m_name; }

    // Sends a call. The callback receives exactly one outcome: the other side's answer, or an
    // error when the arguments cannot be encoded, nobody handles the channel, or the answer is
    // malformed.
    void invokeMethod(const QString& method, const QVariant& arguments = {}, ResultCallback callback = {});

    // Installs the handler of incoming calls; an empty handler removes it. Malformed calls are
    // answered with an error without reaching the handler.
    void setMethodCallHandler(CallHandler handler);

private:
    BinaryMessenger& m_messenger;
    QString m_name;
};

} // namespace engine
