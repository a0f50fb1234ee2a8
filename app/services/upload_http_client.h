#pragma once

#include <platform/tls/server_trust.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

// The HTTP/1.1 client of one upload transfer: one PUT at a time over one connection that is kept
// for the next request while the server allows it (TLS for https addresses). Redirects are not
// followed; the answer's body is read and dropped.
//
// It writes the body straight into the socket from the caller's buffer, at most kSendWindowBytes
// ahead of what the socket has sent, on the caller's thread. The general network client hands an
// upload to a thread of its own in 16 KiB steps, each a round trip between the threads; for
// chunks of megabytes that round trip, not the network, set the pace.
//
// https addresses are verified against the system's certificate authorities, plus, for the
// addresses of the server the caller's ServerTrust names, that server's certificate; a server
// whose certificate does not pass fails the request ("not trusted"), before any byte is sent.
//
// Everything runs on the event loop. The callback of a request is called once, from the event
// loop, unless the request is aborted first.
class UploadHttpClient final : public QObject {
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Result {
        std::optional<int> status; // none when the request failed
        Headers headers;           // as the server wrote them
        QString error;             // why it failed
    };
    using Callback = std::function<void(const Result& result)>;

    static constexpr qint64 kSendWindowBytes = 1024 * 1024;
    // Longer answer heads fail the request.
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

    explicit UploadHttpClient(platform::ServerTrust trust = {}, QObject* parent = nullptr);
    ~UploadHttpClient() override;

    // Sends PUT to `url` with `headers` (Host, Content-Length and Connection are the client's own)
    // and `body`, which must stay unchanged until the callback. A request already in flight is
    // aborted first.
    void put(const QUrl& url, const Headers& headers, const QByteArray& body, Callback done);

    // Drops the request in flight and the connection; its callback is never called.
    void abort();

private:
    enum class Phase { Idle, Connecting, Sending, Answered };
    struct Exchange;

    void openConnection();
    void onConnected();
    void onClosed();
    void sendMore();
    void onReadyRead();
    bool readAnswer();
    void onSocketError();
    void complete();
    void fail(const QString& error);
    void failLater(const QString& error);
    void dropConnection();

    platform::ServerTrust m_trust;
    std::unique_ptr<Exchange> m_exchange;
    quint64 m_lastExchangeId = 0;
    QTcpSocket* m_socket = nullptr;
    QByteArray m_input;       // answer bytes read but not yet parsed
    QString m_origin;         // scheme, host and port of the open connection
    bool m_reusable = false;  // the open connection may carry another request
    bool m_connected = false;
};
