/*
 * Turns requests into keys for two independent counters, one by client address and one by e-mail
 * address, and turns a refusal into a BackendError. clientKey() and the folding in admitEmail()
 * decide which requests share a window.
 */
#include "auth_request_limits.h"

#include <platform/backend_error.h>
#include <platform/server/http_request.h>

#include <QHostAddress>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace server {
namespace {

[[noreturn]] void refuseTooMany(const QString& message, qint64 retryAfterMs)
{
    // Rounded up, so that a client waiting this long is not early: 1 ms and 1000 ms both give 1 s,
    // 1001 ms gives 2 s.
    const qint64 seconds = std::max<qint64>(1, (retryAfterMs + 999) / 1000);
    throw platform::BackendError(u"too-many-requests"_s, message,
                                 QVariantMap{{u"retryAfterSeconds"_s, seconds}});
}

} // namespace

AuthRequestLimits::AuthRequestLimits(const platform::Clock& clock, const ServerConfig::AuthRateLimit& limits)
    : m_byClient(clock, limits.perAddress, limits.windowMs), m_byEmail(clock, limits.perEmail, limits.windowMs)
{
}

QString AuthRequestLimits::clientKey(const platform::HttpRequest& request)
{
    const QHostAddress& address = request.peerAddress();
    bool isIpv4 = false;
    // Also succeeds for an IPv4 address mapped into IPv6, so a client has one key whichever way
    // its address is presented.
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    if (isIpv4) {
        return QHostAddress(ipv4).toString();
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        Q_IPV6ADDR bytes = address.toIPv6Address();
        // Clears the lower 64 bits, so that addresses differing only there share one window.
        for (int i = 8; i < 16; ++i) {
            bytes[i] = 0;
        }
        return QHostAddress(bytes).toString() + u"/64"_s;
    }
    return address.toString();
}

bool AuthRequestLimits::admitsClient(const platform::HttpRequest& request)
{
    // Draws on the same counter as admitClient(): calling both for one request counts it twice.
    return m_byClient.admit(clientKey(request));
}

void AuthRequestLimits::admitClient(const platform::HttpRequest& request)
{
    qint64 retryAfterMs = 0;
    if (!m_byClient.admit(clientKey(request), &retryAfterMs)) {
        refuseTooMany(u"Too many attempts from this address. Try again later."_s, retryAfterMs);
    }
}

void AuthRequestLimits::admitEmail(const QString& email)
{
    qint64 retryAfterMs = 0;
    // Surrounding spaces and letter case do not open a fresh window.
    if (!m_byEmail.admit(email.trimmed().toLower(), &retryAfterMs)) {
        refuseTooMany(u"Too many attempts for this account. Try again later."_s, retryAfterMs);
    }
}

} // namespace server
