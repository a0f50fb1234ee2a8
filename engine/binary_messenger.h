#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace engine {

// Answers one incoming message. Exactly one respond() per message.
class BinaryResponder {
public:
    virtual ~BinaryResponder() = default;
    virtual void respond(const QByteArray& answer) = 0;
};

// A reply to a sent message; std::nullopt when nobody on the other side handled it.
using BinaryReply = std::function<void(std::optional<QByteArray> answer)>;
using BinaryMessageHandler =
    std::function<void(const QByteArray& message, std::unique_ptr<BinaryResponder> responder)>;

// Moves encoded messages between the host and the application over named channels.
//
// Handlers and replies always run on the main thread, queued: never inside send() or respond().
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    virtual void send(const QString& channel, const QByteArray& message, BinaryReply reply) = 0;
    // Installs the handler of a channel's incoming messages; an empty handler removes it.
    virtual void setMessageHandler(const QString& channel, BinaryMessageHandler handler) = 0;
};

} // namespace engine
