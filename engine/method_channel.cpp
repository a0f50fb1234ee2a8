/*
 * Turns method calls into encoded messages on one named channel and answers back into outcomes. An
 * outgoing call is encoded, sent, and its reply decoded for the callback; an incoming message is
 * decoded and handed on with a MethodResult that carries the answer back. Failures on the way
 * become error outcomes with the channel's own codes, so a given callback sees them like any other
 * answer.
 */
#include "method_channel.h"

#include <engine/binary_messenger.h>
#include <engine/standard_codec.h>

#include <QCoreApplication>
#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace engine {

MethodChannel::MethodChannel(BinaryMessenger& messenger, QString name)
    : m_messenger(messenger), m_name(std::move(name))
{
}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments, ResultCallback callback)
{
    auto encoded = StandardCodec::encodeMethodCall(method, arguments);
    if (!encoded) {
        if (callback) {
            MethodOutcome outcome = MethodOutcome::error(QString::fromUtf16(kChannelErrorUnencodable),
                                                         u"Cannot send %1: %2"_s.arg(method, encoded.error()));
            // Queued on the application object, so the callback runs after invokeMethod() has
            // returned, as it does for a call that was really sent.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [callback = std::move(callback), outcome] { callback(outcome); },
                Qt::QueuedConnection);
        }
        return;
    }
    // The reply captures copies of the names and not `this`, so it can still run after the channel
    // object is gone.
    const QString channelName = m_name;
    m_messenger.send(m_name, encoded.value(),
                     [callback = std::move(callback), channelName, method](std::optional<QByteArray> answer) {
                         if (!callback) {
                             return;
                         }
                         if (!answer) {
                             callback(MethodOutcome::error(
                                 QString::fromUtf16(kChannelErrorNoHandler),
                                 u"No handler answered %1 on channel %2"_s.arg(method, channelName)));
                             return;
                         }
                         callback(StandardCodec::decodeOutcome(*answer));
                     });
}

void MethodChannel::setMethodCallHandler(CallHandler handler)
{
    if (!handler) {
        m_messenger.setMessageHandler(m_name, {});
        return;
    }
    m_messenger.setMessageHandler(
        m_name, [handler = std::move(handler)](const QByteArray& message, std::unique_ptr<BinaryResponder> responder) {
            // Created before decoding, so a malformed call can be answered through it as well.
            auto result = std::make_unique<MethodResult>(std::move(responder));
            auto call = StandardCodec::decodeMethodCall(message);
            if (!call) {
                result->error(QString::fromUtf16(kChannelErrorMalformed), u"Malformed call: "_s + call.error());
                return;
            }
            handler(call.value(), std::move(result));
        });
}

} // namespace engine
