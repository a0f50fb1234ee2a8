#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrlQuery>

#include <optional>
#include <utility>

namespace platform {

// Header fields in the order they were sent or are to be sent: name and value.
using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One HTTP/1.x request as the loopback server read it: its head, and its body when the route it
// went to takes bodies into memory (routes that stream bodies to disk see an empty body()).
//
// parseHead accepts only what a careful client sends: a request line "METHOD /path HTTP/1.x" in
// origin form, header lines "Name: value" separated by CRLF, exactly one Host, at most one
// Content-Length of plain digits, and no Transfer-Encoding (bodies must announce their length).
// Anything else is refused with the status to answer, after which the connection is closed.
class HttpRequest {
public:
    enum class Version { Http10, Http11 };

    // Parses the bytes of a head up to (not including) the blank line that ends it. Nothing, and
    // the status to refuse it with (400, 411 or 505) in `errorStatus`, when it is not acceptable.
    static std::optional<HttpRequest> parseHead(QByteArrayView head, int* errorStatus = nullptr);
    // False as soon as `start` (the first bytes a connection sent for a request) can no longer
    // become a request line, so that binary garbage is refused without waiting for a line end.
    static bool canStartRequest(QByteArrayView start);
    // True when `host` (the Host field) names this machine's loopback interface ("127.0.0.1",
    // "localhost" or "[::1]") with exactly `port`. Other names are what a web page reaching the
    // server through DNS rebinding would send.
    static bool isOwnHost(QByteArrayView host, quint16 port);
    // True when `host` (the Host field) is `name` with `port`, or `name` alone when `port` is the
    // scheme's `defaultPort`. Names compare without regard to case; IPv6 addresses come in brackets.
    static bool namesHost(QByteArrayView host, QByteArrayView name, quint16 port, quint16 defaultPort);

    HttpRequest() = default;

    QByteArray method() const { return m_method; }
    bool isHead() const { return m_method == "HEAD"; }
    // The request target exactly as sent ("/storage/o/a%2Fb?token=x").
    QByteArray target() const { return m_target; }
    // The target's path, still percent-encoded.
    QString path() const { return m_path; }
    QUrlQuery query() const { return m_query; }
    Version version() const { return m_version; }
    const HttpHeaders& headers() const { return m_headers; }
    // The value of the field of that name (in any case), empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // Bytes of body announced by Content-Length; 0 without one.
    qint64 contentLength() const { return m_contentLength; }
    // True unless the client asked to close (HTTP/1.0 always closes).
    bool keepsAlive() const;
    // True when the client waits for "100 Continue" before it sends its body.
    bool expectsContinue() const;

    // The body, for routes that take bodies into memory. Set by the server.
    const QByteArray& body() const { return m_body; }
    void setBody(QByteArray body) { m_body = std::move(body); }
    // The address of the client's end of the connection. Set by the server.
    const QHostAddress& peerAddress() const { return m_peerAddress; }
    void setPeerAddress(QHostAddress address) { m_peerAddress = std::move(address); }

private:
    QByteArray m_method;
    QByteArray m_target;
    QString m_path;
    QUrlQuery m_query;
    Version m_version = Version::Http11;
    HttpHeaders m_headers;
    qint64 m_contentLength = 0;
    QByteArray m_body;
    QHostAddress m_peerAddress;
};

} // namespace platform
