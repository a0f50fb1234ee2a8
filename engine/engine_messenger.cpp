/*
 * Connects two message endpoints inside one process, each sending into the handler table of its
 * peer. A send posts the delivery to the event loop, the delivery looks up the receiving handler,
 * and the answer is posted back in the same way. The responder given to a handler owns the
 * sender's reply callback, so dropping it unanswered still produces a reply. All posted work uses
 * the messenger as its context object, so work pending when the messenger is destroyed is
 * discarded and does not touch the freed endpoints.
 */
#include "engine_messenger.h"

#include <QMetaObject>
#include <QPointer>

namespace engine {

class EngineMessenger::Endpoint final : public BinaryMessenger {
public:
    Endpoint(EngineMessenger& owner) : m_owner(owner) {}

    void setPeer(Endpoint* peer) { m_peer = peer; }

    void send(const QString& channel, const QByteArray& message, BinaryReply reply) override
    {
        m_owner.deliver(*m_peer, channel, message, std::move(reply));
    }

    void setMessageHandler(const QString& channel, BinaryMessageHandler handler) override
    {
        if (handler) {
            m_handlers.insert(channel, std::move(handler));
        } else {
            m_handlers.remove(channel);
        }
    }

    // Returns a copy, or an empty function for an unknown channel. The copy lets a running handler
    // replace or remove its own entry in m_handlers.
    BinaryMessageHandler handlerFor(const QString& channel) const { return m_handlers.value(channel); }

private:
    EngineMessenger& m_owner;
    Endpoint* m_peer = nullptr;
    QHash<QString, BinaryMessageHandler> m_handlers;
};

namespace {

// Posts the answer back to the main thread; answers once, even when dropped unanswered.
class QueuedResponder final : public BinaryResponder {
public:
    QueuedResponder(QPointer<QObject> context, BinaryReply reply)
        : m_context(std::move(context)), m_reply(std::move(reply))
    {
    }

    ~QueuedResponder() override
    {
        if (!m_answered) {
            post(std::nullopt);
        }
    }

    void respond(const QByteArray& answer) override
    {
        if (m_answered) {
            return;
        }
        m_answered = true;
        post(answer);
    }

private:
    void post(std::optional<QByteArray> answer)
    {
        if (!m_reply || !m_context) {
            return;
        }
        // The reply is moved into the queued call, which therefore no longer needs this responder;
        // it may be destroyed at once.
        QMetaObject::invokeMethod(
            m_context.data(), [reply = std::move(m_reply), answer = std::move(answer)] { reply(answer); },
            Qt::QueuedConnection);
    }

    QPointer<QObject> m_context;
    BinaryReply m_reply;
    bool m_answered = false;
};

} // namespace

EngineMessenger::EngineMessenger(QObject* parent)
    : QObject(parent), m_host(std::make_unique<Endpoint>(*this)), m_app(std::make_unique<Endpoint>(*this))
{
    m_host->setPeer(m_app.get());
    m_app->setPeer(m_host.get());
}

// Defined here because unique_ptr needs the complete Endpoint type to delete it.
EngineMessenger::~EngineMessenger() = default;

BinaryMessenger& EngineMessenger::hostSide()
{
    return *m_host;
}

BinaryMessenger& EngineMessenger::appSide()
{
    return *m_app;
}

void EngineMessenger::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void EngineMessenger::deliver(Endpoint& target, const QString& channel, const QByteArray& message,
                              BinaryReply reply)
{
    Endpoint* targetPtr = &target;
    post([this, targetPtr, channel, message, reply = std::move(reply)]() mutable {
        // The lookup happens at delivery, not in send(): a handler installed in between still gets
        // the message, and one removed in between does not.
        const BinaryMessageHandler handler = targetPtr->handlerFor(channel);
        if (!handler) {
            if (reply) {
                // Posted once more, so this reply is queued after the delivery just as a handler's
                // answer is.
                post([reply = std::move(reply)] { reply(std::nullopt); });
            }
            return;
        }
        handler(message, std::make_unique<QueuedResponder>(QPointer<QObject>(this), std::move(reply)));
    });
}

} // namespace engine
