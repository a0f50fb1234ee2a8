#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace platform {

// Whom a client trusts over TLS: the system's certificate authorities, plus, for the addresses of
// one team server, the certificate that server shows (a self-signed one, or its own authority).
// A server's trust is its address base (https, host, port and a path the addresses lie under) and
// that certificate in PEM; it is a value, handed down to every client that reaches the server (the
// film player's HTTP source, image loads, uploads). A default ServerTrust names no server: every
// https address is verified against the system's authorities alone. Nothing here ever switches
// verification off: an address the trust does not cover gets the system's authorities, never the
// server's certificate.
//
// Qt's clients take tlsConfigurationFor(); clients that read authorities from one file (FFmpeg's
// TLS) take authorityBundlePath(): a PEM file of the system's authorities and the server's
// certificate, written once on first use into a private temporary folder (owner only) that the
// copies of one trust share and that goes with the last of them. Copies may be used on any thread.
class ServerTrust {
public:
    // Trusts the system's authorities alone.
    ServerTrust() = default;

    // The trust of the server at `addressBase` ("https://films.example.org:8443/", a path prefix
    // allowed) showing the certificate(s) in `certificatePem`. Nothing, with the reason in
    // `error`, when the base is not an https address with a host (no user, query or fragment) or
    // the PEM holds no certificate.
    static std::optional<ServerTrust> make(const QUrl& addressBase, const QByteArray& certificatePem,
                                           QString* error = nullptr);

    // No server is named.
    bool isEmpty() const { return m_server == nullptr; }
    // Empty when no server is named.
    QUrl addressBase() const;
    QByteArray certificatePem() const;
    QList<QSslCertificate> certificates() const;

    // True when `address` is an https address of the named server: the same host (in any case)
    // and port (443 when not given), and a path at or under the base's path, segment by segment.
    bool covers(const QUrl& address) const;

    // The TLS settings for a request to `address`: Qt's default configuration, whose authorities
    // are the system's plus, when covers(address), the server's certificate.
    QSslConfiguration tlsConfigurationFor(const QUrl& address) const;

    // A PEM file of the system's authorities followed by the server's certificate, for clients
    // that take the authorities as one file. Written on the first call of any copy; empty with the
    // reason in `error` when no server is named or it cannot be written.
    QString authorityBundlePath(QString* error = nullptr) const;

private:
    struct Server;
    std::shared_ptr<Server> m_server;
};

} // namespace platform
