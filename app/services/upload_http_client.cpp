/*
 * Sends one PUT at a time over a plain or TLS socket and keeps the connection for the next request
 * to the same origin when the answer allows it. The request in flight lives in m_exchange: put()
 * fills it, sendMore() writes it out as the socket drains, and readAnswer() moves it through the
 * answer's head and body framing. It ends in complete(), fail() or abort(), which take it out of
 * m_exchange; only the first two run its callback. The answer's body is read past and dropped, so
 * a caller gets status and headers.
 */
#include "upload_http_client.h"

#include <platform/server/http_syntax.h>

#include <QMetaObject>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using platform::http_syntax::listHasToken;
using platform::http_syntax::sameFieldName;
using platform::http_syntax::trimmedOws;

// Accepts plain digits only, so "", "+5" and "1 2" give nothing. Up to 18 digits always fit a
// qint64, so the conversion cannot overflow.
std::optional<qint64> answerDecimal(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return text.toLongLong();
}

const QString kUnreadableAnswerText = u"The server's answer could not be read."_s;

} // namespace

// One request with its sending progress and the parsing state of its answer. The parsing state is
// kept here because an answer may arrive in pieces, and each readyRead goes on where the last one
// stopped.
struct UploadHttpClient::Exchange {
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    // Lets a queued failure tell whether its own request is still the one in flight.
    quint64 id = 0;
    QUrl url;
    QByteArray head;
    QByteArray body;
    // Counts bytes handed to the socket, not bytes the server has received.
    qint64 bodySent = 0;
    bool headSent = false;
    Callback done;
    // These three flags decide whether a closed connection leads to a second attempt: only on a
    // reused connection, before any answer byte, and once.
    bool onReusedConnection = false;
    bool resent = false;
    bool answerStarted = false;

    bool headRead = false;
    Result result;
    bool keepAlive = true;
    Framing framing = Framing::None;
    // Bytes still to skip of a Content-Length body, or of the current chunk.
    qint64 remaining = 0;
    ChunkStep chunkStep = ChunkStep::Size;
};

UploadHttpClient::UploadHttpClient(platform::ServerTrust trust, QObject* parent)
    : QObject(parent), m_trust(std::move(trust))
{
}

// A request still in flight is dropped without its callback being run.
UploadHttpClient::~UploadHttpClient()
{
    abort();
}

void UploadHttpClient::put(const QUrl& url, const Headers& headers, const QByteArray& body, Callback done)
{
    // A new request replaces the one in flight, whose callback then never runs.
    abort();
    auto exchange = std::make_unique<Exchange>();
    exchange->id = ++m_lastExchangeId;
    exchange->url = url;
    exchange->body = body;
    exchange->done = std::move(done);

    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) {
        target = "/";
    }
    if (url.hasQuery()) {
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    QByteArray& head = exchange->head;
    head = "PUT " + target + " HTTP/1.1\r\nHost: "
           + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    for (const auto& [name, value] : headers) {
        head += name + ": " + value + "\r\n";
    }
    // The length is fixed up front from the whole body, so the server knows where the request ends
    // on a connection that stays open.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    // Stored before the address is checked, since failLater() reads the id from m_exchange.
    m_exchange = std::move(exchange);

    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http"_s && scheme != u"https"_s)) {
        failLater(u"Protocol \"%1\" is unknown"_s.arg(url.scheme()));
        return;
    }
    // Scheme, host and port are what is left of the address; a kept connection serves only
    // requests where these are the same.
    const QString origin = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                        | QUrl::RemoveUserInfo)
                               .toString();
    if (m_socket != nullptr && (origin != m_origin || !m_reusable)) {
        dropConnection();
    }
    m_origin = origin;
    if (m_socket == nullptr) {
        openConnection();
        return;
    }
    // Marked before sending, so that onClosed() can tell a kept connection that has gone stale
    // from a new one that failed.
    m_exchange->onReusedConnection = true;
    if (m_connected) {
        sendMore();
    }
}

void UploadHttpClient::abort()
{
    if (m_exchange) {
        m_exchange.reset();
        // What the dropped request left on the connection cannot be told from the next answer.
        dropConnection();
    }
}

void UploadHttpClient::openConnection()
{
    const bool secure = m_exchange->url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0;
    if (secure && !QSslSocket::supportsSsl()) {
        failLater(u"TLS is not available"_s);
        return;
    }
    QTcpSocket* socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
    m_socket = socket;
    m_connected = false;
    m_reusable = true;
    m_input.clear();
    // For TLS the request waits for the handshake to finish, not just for the TCP connection, so
    // nothing is written before the server's certificate has been checked.
    if (secure) {
        connect(static_cast<QSslSocket*>(socket), &QSslSocket::encrypted, this, &UploadHttpClient::onConnected);
    } else {
        connect(socket, &QTcpSocket::connected, this, &UploadHttpClient::onConnected);
    }
    // Each bytesWritten calls sendMore() again, which is how a body larger than the window gets
    // sent.
    connect(socket, &QTcpSocket::bytesWritten, this, &UploadHttpClient::sendMore);
    connect(socket, &QTcpSocket::readyRead, this, &UploadHttpClient::onReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &UploadHttpClient::onSocketError);
    connect(socket, &QTcpSocket::disconnected, this, &UploadHttpClient::onClosed);
    const QUrl& url = m_exchange->url;
    if (secure) {
        // The configuration must be in place before connecting, as the handshake uses it.
        static_cast<QSslSocket*>(socket)->setSslConfiguration(m_trust.tlsConfigurationFor(url));
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(url.host(), static_cast<quint16>(url.port(443)));
    } else {
        socket->connectToHost(url.host(), static_cast<quint16>(url.port(80)));
    }
}

void UploadHttpClient::onConnected()
{
    m_connected = true;
    sendMore();
}

// Runs on connecting, on reuse and whenever the socket has written something; headSent and
// bodySent make each call go on from the last.
void UploadHttpClient::sendMore()
{
    if (!m_exchange || !m_connected || m_socket == nullptr) {
        return;
    }
    Exchange& exchange = *m_exchange;
    if (!exchange.headSent) {
        exchange.headSent = true;
        m_socket->write(exchange.head);
    }
    // A TLS socket has a second queue of encrypted bytes. Counting only the plain one would let a
    // slow connection pile up the body in memory.
    const auto unsent = [this] {
        const auto* secure = qobject_cast<QSslSocket*>(m_socket);
        return m_socket->bytesToWrite() + (secure != nullptr ? secure->encryptedBytesToWrite() : 0);
    };
    // The body goes from the caller's buffer, never more than the window ahead of the socket.
    while (exchange.bodySent < exchange.body.size() && unsent() < kSendWindowBytes) {
        const qint64 piece = std::min<qint64>(kSendWindowBytes, exchange.body.size() - exchange.bodySent);
        const qint64 written = m_socket->write(exchange.body.constData() + exchange.bodySent, piece);
        if (written <= 0) {
            return; // the socket reports its error
        }
        exchange.bodySent += written;
    }
}

void UploadHttpClient::onReadyRead()
{
    if (m_socket == nullptr) {
        return;
    }
    m_input += m_socket->readAll();
    if (!m_exchange) {
        // Bytes no request asked for: the connection cannot carry another one.
        dropConnection();
        return;
    }
    // From here on the server has evidently reacted to the request, so a closed connection no
    // longer leads to a resend.
    if (!m_input.isEmpty()) {
        m_exchange->answerStarted = true;
    }
    if (readAnswer()) {
        complete();
    }
}

// Reads what has arrived of the answer; true once it is whole.
bool UploadHttpClient::readAnswer()
{
    using Framing = Exchange::Framing;
    using ChunkStep = Exchange::ChunkStep;
    // fail() destroys the exchange this refers to, so every call to it below is followed by a
    // return.
    Exchange& exchange = *m_exchange;
    for (;;) {
        if (!exchange.headRead) {
            // Nothing is taken from the input until the blank line ending the head has arrived, so
            // a partial head is searched again with the next bytes.
            const qsizetype end = m_input.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_input.size() > kMaxHeadBytes) {
                    fail(kUnreadableAnswerText);
                }
                return false;
            }
            const QList<QByteArray> lines = m_input.first(end).split('\n');
            m_input.remove(0, end + 4);
            const QByteArray statusLine = lines.first().trimmed();
            const QList<QByteArray> parts = statusLine.split(' ');
            // "HTTP/1.1 200 OK" splits into a second part "200", giving 200; a part that is not
            // three digits leaves 0 and fails below.
            const std::optional<qint64> code = parts.size() >= 2 && parts[1].size() == 3 ? answerDecimal(parts[1]) : std::nullopt;
            const int status = code ? static_cast<int>(*code) : 0;
            if (!statusLine.startsWith("HTTP/1.") || status < 100) {
                fail(kUnreadableAnswerText);
                return false;
            }
            if (status < 200) {
                // The interim head is already removed from the input, so the loop reads the next
                // head from the bytes that follow.
                continue; // an interim answer; the final one follows
            }
            Headers headers;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
                const qsizetype colon = line.indexOf(':');
                // A line without a colon, or with an empty name before it, makes the whole answer
                // unreadable.
                if (colon <= 0) {
                    fail(kUnreadableAnswerText);
                    return false;
                }
                headers.append({line.first(colon), trimmedOws(line.sliced(colon + 1)).toByteArray()});
            }
            exchange.headRead = true;
            exchange.result.status = status;
            // Only HTTP/1.1 connections are kept by default; a "Connection: close" below overrides
            // that.
            exchange.keepAlive = statusLine.startsWith("HTTP/1.1");
            // The fallback when no header gives the body's end, which includes a Content-Length
            // that is not a plain number.
            exchange.framing = Framing::UntilClose;
            bool chunked = false;
            std::optional<qint64> length;
            for (const auto& [name, value] : std::as_const(headers)) {
                if (sameFieldName(name, "Connection") && listHasToken(value, "close")) {
                    exchange.keepAlive = false;
                } else if (sameFieldName(name, "Transfer-Encoding")) {
                    chunked = listHasToken(value, "chunked");
                } else if (sameFieldName(name, "Content-Length")) {
                    length = answerDecimal(value);
                }
            }
            exchange.result.headers = std::move(headers);
            // The order matters: 204 and 304 have no body whatever their headers say, and chunked
            // framing wins over a Content-Length.
            if (status == 204 || status == 304) {
                exchange.framing = Framing::None;
            } else if (chunked) {
                exchange.framing = Framing::Chunked;
            } else if (length) {
                exchange.framing = Framing::Length;
                exchange.remaining = *length;
            }
            // Here the closing of the connection marks the body's end, so it cannot carry another
            // request.
            if (exchange.framing == Framing::UntilClose) {
                exchange.keepAlive = false;
            }
        }
        switch (exchange.framing) {
        case Framing::None:
            return true;
        // Never whole from here: onClosed() completes the request.
        case Framing::UntilClose:
            m_input.clear();
            return false;
        // With a length of 10 and 4 bytes arrived, 6 remain and the answer is not whole; the next
        // 6 bring it to 0. A length of 0 is whole at once.
        case Framing::Length: {
            const qint64 taken = std::min<qint64>(exchange.remaining, m_input.size());
            m_input.remove(0, taken);
            exchange.remaining -= taken;
            return exchange.remaining == 0;
        }
        case Framing::Chunked:
            // For "5", five bytes, an empty line, "0" and an empty line, the steps go Size, Data,
            // DataEnd, Size, Trailer and then whole. Running out of input leaves the step in place
            // for the next call.
            for (;;) {
                if (exchange.chunkStep == ChunkStep::Data) {
                    const qint64 taken = std::min<qint64>(exchange.remaining, m_input.size());
                    m_input.remove(0, taken);
                    exchange.remaining -= taken;
                    if (exchange.remaining > 0) {
                        return false;
                    }
                    exchange.chunkStep = ChunkStep::DataEnd;
                }
                const qsizetype lineEnd = m_input.indexOf("\r\n");
                // Limits how much may pile up while waiting for a line's end.
                if (lineEnd < 0) {
                    if (m_input.size() > kMaxHeadBytes) {
                        fail(kUnreadableAnswerText);
                    }
                    return false;
                }
                const QByteArray line = m_input.first(lineEnd);
                m_input.remove(0, lineEnd + 2);
                switch (exchange.chunkStep) {
                case ChunkStep::DataEnd:
                    if (!line.isEmpty()) {
                        fail(kUnreadableAnswerText);
                        return false;
                    }
                    exchange.chunkStep = ChunkStep::Size;
                    break;
                case ChunkStep::Size: {
                    bool ok = false;
                    // Anything after a semicolon is a chunk extension and is ignored: "1a;x=y"
                    // gives 26.
                    const QByteArray digits = trimmedOws(line.split(';').first()).toByteArray();
                    // Fifteen hex digits are 60 bits, so the size fits a qint64.
                    const qint64 size = digits.size() <= 15 ? digits.toLongLong(&ok, 16) : -1;
                    if (!ok || size < 0) {
                        fail(kUnreadableAnswerText);
                        return false;
                    }
                    exchange.remaining = size;
                    exchange.chunkStep = size == 0 ? ChunkStep::Trailer : ChunkStep::Data;
                    break;
                }
                // Trailer fields are skipped; the empty line after them ends the answer.
                case ChunkStep::Trailer:
                    if (line.isEmpty()) {
                        return true;
                    }
                    break;
                case ChunkStep::Data:
                    break;
                }
            }
        }
        return false;
    }
}

void UploadHttpClient::onSocketError()
{
    if (m_socket == nullptr) {
        return;
    }
    // A close by the server may be the normal end of an answer or call for a resend, so onClosed()
    // decides.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onClosed();
        return;
    }
    if (m_exchange) {
        fail(m_socket->error() == QAbstractSocket::SslHandshakeFailedError
                 ? u"The server %1 is not trusted: %2"_s.arg(m_exchange->url.adjusted(QUrl::RemoveUserInfo).authority(), m_socket->errorString())
                 : m_socket->errorString());
    } else {
        dropConnection();
    }
}

void UploadHttpClient::onClosed()
{
    if (m_socket == nullptr) {
        return;
    }
    if (!m_exchange) {
        dropConnection();
        return;
    }
    Exchange& exchange = *m_exchange;
    // An answer without a stated length ends with the connection, so this close is success.
    if (exchange.headRead && exchange.framing == Exchange::Framing::UntilClose) {
        complete();
        return;
    }
    if (exchange.onReusedConnection && !exchange.answerStarted && !exchange.resent) {
        // The server closed the kept connection before it saw this request: send it once more on
        // a new one.
        dropConnection();
        exchange.resent = true;
        exchange.onReusedConnection = false;
        // Head and body go out again from the start; the exchange still holds both in full.
        exchange.headSent = false;
        exchange.bodySent = 0;
        openConnection();
        return;
    }
    fail(u"The remote host closed the connection"_s);
}

void UploadHttpClient::complete()
{
    // Taken out and the connection settled before the callback runs, so the callback can start the
    // next put() on a consistent client.
    std::unique_ptr<Exchange> exchange = std::move(m_exchange);
    // A connection is used again only after an answer that took the whole body: not after one the
    // server closes, nor after a refusal, which may have come before the body was read and leave
    // the rest of it on the connection.
    if (!exchange->keepAlive || exchange->bodySent < exchange->body.size() || !m_input.isEmpty()
        || exchange->result.status.value_or(0) >= 400) {
        dropConnection();
    }
    if (exchange->done) {
        exchange->done(exchange->result);
    }
}

// Fails the request in flight from the event loop, so that no callback runs inside put().
void UploadHttpClient::failLater(const QString& error)
{
    // The id is compared when the call runs: if another put() or an abort() came in between, the
    // failure belongs to a request that is gone and is discarded.
    QMetaObject::invokeMethod(
        this,
        [this, id = m_exchange->id, error] {
            if (m_exchange && m_exchange->id == id) {
                fail(error);
            }
        },
        Qt::QueuedConnection);
}

void UploadHttpClient::fail(const QString& error)
{
    if (!m_exchange) {
        return;
    }
    std::unique_ptr<Exchange> exchange = std::move(m_exchange);
    // After a failure the state of the connection is unknown, so it is never kept.
    dropConnection();
    Result result;
    result.error = error;
    if (exchange->done) {
        exchange->done(result);
    }
}

// The socket goes from the event loop: this may run inside one of its own signals.
void UploadHttpClient::dropConnection()
{
    if (m_socket != nullptr) {
        // Must come before the abort, whose own signals would otherwise re-enter onClosed() while
        // the connection is being taken down.
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_connected = false;
    m_reusable = false;
    m_input.clear();
}
