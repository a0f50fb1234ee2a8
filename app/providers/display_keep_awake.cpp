/*
 * Turns the holds of many players into single messages to the host. A DisplayKeepAwakeHold passes
 * on only changes of its own state, DisplayKeepAwake counts the holds, and a message goes out when
 * the count leaves zero or returns to it. Sending runs as a coroutine that nobody waits for, so
 * the count changes whether or not the host accepts.
 */
#include "display_keep_awake.h"

#include <app/services/host_channel_call.h>

#include <engine/method_channel.h>

#include <platform/log.h>

#include <QPointer>
#include <QVariantMap>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<void> sendOnChannel(engine::MethodChannel channel, bool disabled)
{
    const QVariantMap arguments{{u"disabled"_s, disabled}};
    const QString method = QString::fromUtf16(DisplayKeepAwake::kMethod);
    co_await callHostMethodValue(channel, method, arguments);
}

QCoro::Task<void> sendQuietly(DisplayKeepAwake::Sender sender, bool disabled)
{
    try {
        co_await sender(disabled);
    } catch (const std::exception& error) {
        platform::logLine(u"[DisplayKeepAwake] the host refused "_s + QString::fromUtf16(DisplayKeepAwake::kMethod) +
                          u": "_s + QString::fromUtf8(error.what()));
    }
}

} // namespace

DisplayKeepAwake::DisplayKeepAwake(engine::BinaryMessenger* messenger, QObject* parent) : QObject(parent)
{
    if (messenger != nullptr) {
        m_channel = std::make_unique<engine::MethodChannel>(*messenger, QString::fromUtf16(kChannel));
        const engine::MethodChannel* channel = m_channel.get();
        m_sender = [channel](bool disabled) { return sendOnChannel(*channel, disabled); };
    }
}

DisplayKeepAwake::DisplayKeepAwake(Sender sender, QObject* parent) : QObject(parent), m_sender(std::move(sender)) {}

DisplayKeepAwake::~DisplayKeepAwake() = default;

void DisplayKeepAwake::acquire()
{
    // With two holders the count goes 0, 1, 2, 1, 0, and only the first and last steps send.
    if (++m_holders == 1) {
        send(true);
    }
}

void DisplayKeepAwake::release()
{
    // A release too many is ignored; a count of -1 would make the next acquire() reach 0 and send
    // nothing.
    if (m_holders == 0) {
        return;
    }
    if (--m_holders == 0) {
        send(false);
    }
}

void DisplayKeepAwake::send(bool disabled)
{
    if (!m_sender) {
        return;
    }
    // The answer is awaited by nobody; a refusal is logged.
    QCoro::connect(sendQuietly(m_sender, disabled), this, [] {});
}

DisplayKeepAwakeHold::DisplayKeepAwakeHold(DisplayKeepAwake* owner) : m_owner(owner) {}

DisplayKeepAwakeHold::~DisplayKeepAwakeHold()
{
    set(false);
}

void DisplayKeepAwakeHold::set(bool held)
{
    // Repeating a state must not count twice, and the owner may already be gone, which leaves the
    // pointer null.
    if (held == m_held || m_owner == nullptr) {
        return;
    }
    m_held = held;
    if (held) {
        m_owner->acquire();
    } else {
        m_owner->release();
    }
}
