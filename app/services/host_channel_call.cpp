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

} // namespace

HostChannelError::HostChannelError(QString code, QString message)
    : m_code(std::move(code)), m_message(std::move(message)), m_what((m_code + u": "_s + m_message).toUtf8())
{
}

QCoro::Task<engine::MethodOutcome> callHostMethod(engine::MethodChannel channel, QString method, QVariant arguments)
{
    auto slot = std::make_shared<AnswerSlot>();
    std::weak_ptr<AnswerSlot> weak = slot;
    channel.invokeMethod(method, arguments, [weak](const engine::MethodOutcome& outcome) {
        if (auto alive = weak.lock()) {
            alive->deliver(outcome);
        }
    });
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
