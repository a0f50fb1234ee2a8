#pragma once

#include <engine/binary_messenger.h>

#include <QHash>
#include <QObject>

#include <memory>

namespace engine {

// The in-process messenger of the engine: two connected ends, one for the host and one for the
// application. A message sent on one end reaches the handler of the same channel on the other end.
// Delivery and replies are posted to the thread this object lives on (the main thread), so a
// handler never runs inside send() and a reply never runs inside respond().
class EngineMessenger : public QObject {
    Q_OBJECT
public:
    explicit EngineMessenger(QObject* parent = nullptr);
    ~EngineMessenger() override;

    BinaryMessenger& hostSide();
    BinaryMessenger& appSide();

private:
    class Endpoint;
    friend class Endpoint;

    void post(std::function<void()> work);
    void deliver(Endpoint& target, const QString& channel, const QByteArray& message, BinaryReply reply);

    std::unique_ptr<Endpoint> m_host;
    std::unique_ptr<Endpoint> m_app;
};

} // namespace engine
