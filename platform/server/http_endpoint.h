#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QSslConfiguration>

#include <optional>

namespace platform {

// Where and how a LoopbackHttpServer listens. The default is the embedded backend's: plain HTTP on
// 127.0.0.1, answering only requests whose Host field names the loopback interface with the
// server's port.
struct HttpEndpoint {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    // With it the server speaks HTTPS only (the configuration carries the certificate and key);
    // a client that does not complete the handshake within the head time-out is dropped.
    std::optional<QSslConfiguration> tls;
    // The names clients reach the server by besides its listen address, each "name" (the
    // scheme's default port) or "name:port". When given, a request's Host field must name the
    // listen address with its port, or one of these; else it is refused with 421.
    QList<QByteArray> publicHosts;

    bool isLoopbackDefault() const { return !tls && publicHosts.isEmpty() && address == QHostAddress::LocalHost; }
};

} // namespace platform
