/*
 * Keeps the display awake through the session bus's screen saver service. begin sends the request
 * without waiting, and the reply brings a cookie that end later hands back through release. m_held
 * says whether the hold is still wanted, and m_request numbers each change so that a late reply
 * can be matched to the begin that asked for it.
 */
#include "dbus_idle_inhibitor.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace host {
namespace {

const QString kService = u"org.freedesktop.ScreenSaver"_s;
const QString kPath = u"/org/freedesktop/ScreenSaver"_s;
const QString kInterface = u"org.freedesktop.ScreenSaver"_s;

void logUnavailable(const QString& why)
{
    std::fprintf(stderr, "host: the display can't be kept awake: %s\n", why.toLocal8Bit().constData());
}

} // namespace

DBusIdleInhibitor::DBusIdleInhibitor(QObject* parent) : QObject(parent) {}

DBusIdleInhibitor::~DBusIdleInhibitor()
{
    end();
}

void DBusIdleInhibitor::begin(const QString& reason)
{
    if (m_held) {
        return;
    }
    m_held = true;
    const int request = ++m_request;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        logUnavailable(u"there is no session bus"_s);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, u"Inhibit"_s);
    call << QApplication::applicationName() << reason;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // Having this object as context drops the handler if the inhibitor is destroyed before the
    // reply comes.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError()) {
            logUnavailable(reply.error().message());
            return;
        }
        // With begin, end, begin, the first request is number 1 and the counter then stands at 3.
        // Reply 1 fails the match although m_held is true, so its cookie is released and can't
        // take the place of the current one.
        if (request != m_request || !m_held) {
            release(reply.value()); // ended while the request was on its way
            return;
        }
        m_cookie = reply.value();
    });
}

void DBusIdleInhibitor::end()
{
    if (!m_held) {
        return;
    }
    m_held = false;
    ++m_request;
    // There is no cookie while a reply is pending or after a failed request; a pending one is
    // released by the reply handler instead.
    if (m_cookie) {
        release(*m_cookie);
        m_cookie.reset();
    }
}

void DBusIdleInhibitor::release(uint cookie)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, u"UnInhibit"_s);
    call << cookie;
    bus.asyncCall(call);
}

} // namespace host
