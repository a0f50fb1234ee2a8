#include "host_channel_call.h"

#include <QObject>

#include <qcoro/qcorosignal.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

class AnswerSlot final : public QObject {
    Q_OBJECT
public:
    engine::MethodOutcome outcome;
    bool arrived = false;

    void deliver(const engine::MethodOutcome& answer)
    {
        outcome = answer;
        arrived = true;
        emit ready();
    }

signals:
    void ready();
};

// Held by the reply of one call: delivers the outcome once, or, destroyed with no outcome
// delivered (the reply was dropped unrun), answers the call with an error on a later turn of the
// event loop (never inside the messenger that is dropping it).
class UnansweredGuard {
public:
    UnansweredGuard(const std::shared_ptr<AnswerSlot>& slot, QString method) : m_slot(slot), m_method(std::move(method)) {}
    UnansweredGuard(const UnansweredGuard&) = delete;
    UnansweredGuard& operator=(const UnansweredGuard&) = delete;
    ~UnansweredGuard()
    {
        const std::shared_ptr<AnswerSlot> alive = m_slot.lock();
        if (m_delivered || !alive) {
            return;
        }
        const engine::MethodOutcome outcome = engine::MethodOutcome::error(
            QString::fromUtf16(engine::kChannelErrorNoAnswer), u"The host went away before answering "_s + m_method);
        QMetaObject::invokeMethod(
            alive.get(), [alive, outcome] { alive->deliver(outcome); }, Qt::QueuedConnection);
    }

    void deliver(const engine::MethodOutcome& outcome)
    {
        m_delivered = true;
        if (const std::shared_ptr<AnswerSlot> alive = m_slot.lock()) {
            alive->deliver(outcome);
        }
    }

private:
    std::weak_ptr<AnswerSlot> m_slot;
    QString m_method;
    bool m_delivered = false;
};

} // namespace

HostChannelError::HostChannelError(QString code, QString message)
    : m_code(std::move(code)), m_message(std::move(message)), m_what((m_code + u": "_s + m_message).toUtf8())
{
}

QCoro::Task<engine::MethodOutcome> callHostMethod(engine::MethodChannel channel, QString method, QVariant arguments)
{
    auto slot = std::make_shared<AnswerSlot>();
    // A messenger that goes away with the call still queued drops its reply unrun; the guard the
    // reply holds then answers the call, so that the caller never waits for an answer that cannot
    // come.
    auto unanswered = std::make_shared<UnansweredGuard>(slot, method);
    channel.invokeMethod(method, arguments, [unanswered](const engine::MethodOutcome& outcome) {
        unanswered->deliver(outcome);
    });
    unanswered.reset();
    if (!slot->arrived) {
        co_await qCoro(slot.get(), &AnswerSlot::ready);
    }
    co_return slot->outcome;
}

QCoro::Task<QVariant> callHostMethodValue(engine::MethodChannel channel, QString method, QVariant arguments)
{
    const engine::MethodOutcome outcome = co_await callHostMethod(channel, method, std::move(arguments));
    if (outcome.isError()) {
        throw HostChannelError(outcome.code, outcome.message);
    }
    if (outcome.isNotImplemented()) {
        throw HostChannelError(u"not-implemented"_s, u"The host does not offer "_s + method + u"."_s);
    }
    co_return outcome.value;
}

#include "host_channel_call.moc"
