#pragma once

#include <engine/app_interface.h>
#include <engine/binary_messenger.h>

#include <QHash>

#include <memory>

namespace engine {

// Exposes a BinaryMessenger through the C table handed to libApp.so. The table refers to the
// messenger; both must outlive the application's use of them.
class MessengerTableServer {
public:
    explicit MessengerTableServer(BinaryMessenger& messenger);
    ~MessengerTableServer();

    MessengerTableServer(const MessengerTableServer&) = delete;
    MessengerTableServer& operator=(const MessengerTableServer&) = delete;

    const GwMessengerTable* table() const { return &m_table; }

private:
    BinaryMessenger& m_messenger;
    GwMessengerTable m_table{};
};

// The application's BinaryMessenger on top of the C table it received from the host.
class TableMessenger final : public BinaryMessenger {
public:
    explicit TableMessenger(const GwMessengerTable* table);
    ~TableMessenger() override;

    TableMessenger(const TableMessenger&) = delete;
    TableMessenger& operator=(const TableMessenger&) = delete;

    void send(const QString& channel, const QByteArray& message, BinaryReply reply) override;
    void setMessageHandler(const QString& channel, BinaryMessageHandler handler) override;

private:
    struct HandlerSlot;

    const GwMessengerTable* m_table;
    QHash<QString, std::shared_ptr<HandlerSlot>> m_handlers;
};

} // namespace engine
