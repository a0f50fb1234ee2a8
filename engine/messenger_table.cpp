/*
 * Carries a C++ messenger across a C function table. The server half fills the table with
 * functions that forward to a real BinaryMessenger; TableMessenger is the opposite half, turning
 * C++ calls into calls through that table. C++ objects cross only as opaque pointers: a
 * heap-allocated BinaryReply travels as reply user data and a GwResponder wraps the responder of
 * an incoming message. Each is freed by the half that allocated it, when the reply or answer comes
 * back. Byte buffers are borrowed for the length of a call and copied by the receiver.
 */
#include "messenger_table.h"

namespace engine {
namespace {

BinaryMessenger& messengerOf(void* messenger)
{
    // The pointer must have been stored as a BinaryMessenger*, as the MessengerTableServer
    // constructor does; a pointer to a derived class turned into void* could have another address.
    return *static_cast<BinaryMessenger*>(messenger);
}

QByteArray bytesOf(const uint8_t* data, size_t size)
{
    if (data == nullptr || size == 0) {
        return QByteArray();
    }
    // Makes a deep copy, so the caller's buffer need not outlive the call.
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace
} // namespace engine

// The opaque responder handed across the C boundary.
struct GwResponder {
    std::unique_ptr<engine::BinaryResponder> responder;
};

namespace engine {
namespace {

void serverSend(void* messenger, const char* channel, const uint8_t* data, size_t size, GwReplyFn reply,
                void* replyUserData)
{
    messengerOf(messenger).send(QString::fromUtf8(channel), bytesOf(data, size),
                                [reply, replyUserData](std::optional<QByteArray> answer) {
                                    // A caller may pass no reply function; the answer is then
                                    // dropped.
                                    if (reply == nullptr) {
                                        return;
                                    }
                                    if (!answer) {
                                        // The third argument separates the two empty cases: 0
                                        // means that no answer came, while an empty answer arrives
                                        // with size 0 and 1.
                                        reply(nullptr, 0, 0, replyUserData);
                                        return;
                                    }
                                    // The pointer refers to the bytes of `answer` and is valid
                                    // only until the reply function returns.
                                    reply(reinterpret_cast<const uint8_t*>(answer->constData()),
                                          static_cast<size_t>(answer->size()), 1, replyUserData);
                                });
}

void serverSetHandler(void* messenger, const char* channel, GwHandlerFn handler, void* handlerUserData)
{
    if (handler == nullptr) {
        messengerOf(messenger).setMessageHandler(QString::fromUtf8(channel), {});
        return;
    }
    messengerOf(messenger).setMessageHandler(
        QString::fromUtf8(channel),
        [handler, handlerUserData](const QByteArray& message, std::unique_ptr<BinaryResponder> responder) {
            // Ownership passes to the C handler as a raw pointer; serverRespond takes it back and
            // deletes it.
            auto* handle = new GwResponder{std::move(responder)};
            handler(reinterpret_cast<const uint8_t*>(message.constData()), static_cast<size_t>(message.size()),
                    handle, handlerUserData);
        });
}

void serverRespond(void*, GwResponder* responder, const uint8_t* data, size_t size)
{
    if (responder == nullptr) {
        return;
    }
    // Owned again from here, so the handle is deleted on return and must not be used for a second
    // answer.
    std::unique_ptr<GwResponder> owned(responder);
    owned->responder->respond(bytesOf(data, size));
}

} // namespace

MessengerTableServer::MessengerTableServer(BinaryMessenger& messenger) : m_messenger(messenger)
{
    m_table.struct_size = sizeof(GwMessengerTable);
    m_table.messenger = &m_messenger;
    m_table.send = &serverSend;
    m_table.set_handler = &serverSetHandler;
    m_table.respond = &serverRespond;
}

MessengerTableServer::~MessengerTableServer() = default;

// ---------------------------------------------------------------------------------------------

struct TableMessenger::HandlerSlot {
    // The slot is the user data of a C handler, so it holds what a function without captures
    // needs: the table to answer through and the C++ handler to run.
    const GwMessengerTable* table = nullptr;
    BinaryMessageHandler handler;
};

namespace {

class TableResponder final : public BinaryResponder {
public:
    TableResponder(const GwMessengerTable* table, GwResponder* handle) : m_table(table), m_handle(handle) {}
    ~TableResponder() override
    {
        // Dropped unanswered: the caller hears "not implemented" rather than nothing.
        if (m_handle != nullptr) {
            // Null data becomes an empty answer, which StandardCodec::decodeOutcome reads as not
            // implemented.
            m_table->respond(m_table->messenger, m_handle, nullptr, 0);
        }
    }

    void respond(const QByteArray& answer) override
    {
        if (m_handle == nullptr) {
            return;
        }
        // Cleared before the call because respond releases the handle; the destructor then finds
        // null and does not answer again.
        GwResponder* handle = std::exchange(m_handle, nullptr);
        m_table->respond(m_table->messenger, handle, reinterpret_cast<const uint8_t*>(answer.constData()),
                         static_cast<size_t>(answer.size()));
    }

private:
    const GwMessengerTable* m_table;
    GwResponder* m_handle;
};

void tableReply(const uint8_t* data, size_t size, int hasAnswer, void* userData)
{
    // Takes back the BinaryReply allocated in send(), so this function may run only once for each
    // send.
    std::unique_ptr<BinaryReply> reply(static_cast<BinaryReply*>(userData));
    if (!*reply) {
        return;
    }
    if (hasAnswer == 0) {
        (*reply)(std::nullopt);
        return;
    }
    (*reply)(bytesOf(data, size));
}

} // namespace

TableMessenger::TableMessenger(const GwMessengerTable* table) : m_table(table) {}

TableMessenger::~TableMessenger()
{
    // The table's other side holds raw pointers to the slots, so each handler is unregistered
    // before m_handlers frees them.
    for (auto it = m_handlers.cbegin(); it != m_handlers.cend(); ++it) {
        m_table->set_handler(m_table->messenger, it.key().toUtf8().constData(), nullptr, nullptr);
    }
}

void TableMessenger::send(const QString& channel, const QByteArray& message, BinaryReply reply)
{
    // Allocated even for an empty reply; tableReply checks for that and frees it either way.
    auto* userData = new BinaryReply(std::move(reply));
    m_table->send(m_table->messenger, channel.toUtf8().constData(), reinterpret_cast<const uint8_t*>(message.constData()),
                  static_cast<size_t>(message.size()), &tableReply, userData);
}

void TableMessenger::setMessageHandler(const QString& channel, BinaryMessageHandler handler)
{
    const QByteArray channelUtf8 = channel.toUtf8();
    if (!handler) {
        // Unregistered first, so the slot is freed only once the table no longer refers to it.
        m_table->set_handler(m_table->messenger, channelUtf8.constData(), nullptr, nullptr);
        m_handlers.remove(channel);
        return;
    }
    auto slot = std::make_shared<HandlerSlot>();
    slot->table = m_table;
    slot->handler = std::move(handler);
    m_table->set_handler(
        m_table->messenger, channelUtf8.constData(),
        [](const uint8_t* data, size_t size, GwResponder* responder, void* userData) {
            auto* handlerSlot = static_cast<HandlerSlot*>(userData);
            // Called through a copy: a handler may remove or replace itself (and so its slot) while
            // it runs.
            const BinaryMessageHandler running = handlerSlot->handler;
            running(bytesOf(data, size), std::make_unique<TableResponder>(handlerSlot->table, responder));
        },
        slot.get());
    // Inserting frees a previous slot of the same channel, which is why the new one is registered
    // above first.
    m_handlers.insert(channel, std::move(slot));
}

} // namespace engine
