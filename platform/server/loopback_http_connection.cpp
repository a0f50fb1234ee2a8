/*
 * Drives one client connection through its requests, one at a time, on the socket's signals and a
 * single timer. pump runs the reading step that belongs to the current state: a head, then a body
 * into memory or a file. The request goes to its handler through the worker, and the answer comes
 * back tagged with an exchange id that must still be current. Once the answer is written, the
 * connection skips a small unread body and starts over, or lingers and closes. Bytes held in
 * m_input and bodies reserved in memory are charged to a budget shared through the worker, so code
 * that changes either must call chargeBudget.
 */
#include "loopback_http_connection.h"

#include "http_byte_range.h"
#include "http_syntax.h"
#include "loopback_http_limits.h"
#include "loopback_http_stats.h"
#include "loopback_http_worker.h"

#include <QFile>
#include <QFileInfo>
#include <QSslSocket>
#include <QTcpSocket>
#include <QtDebug>

#include <algorithm>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// How long a connection that is being closed waits for the client to close its side, so that
// the last answer is not lost to a reset while the client still sends.
constexpr int kLingerMs = 2000;
constexpr QByteArrayView kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// A streamed body is handed to the disk in runs of this many bytes while it still arrives, so
// that forcing it to disk at its end waits for the last run only, not for the whole body.
constexpr qint64 kWritebackRunBytes = 1024 * 1024;

// Starts writing [offset, offset + length) of the file to disk without waiting for it.
void startWriteback(int descriptor, qint64 offset, qint64 length)
{
#if defined(__linux__)
    ::sync_file_range(descriptor, offset, length, SYNC_FILE_RANGE_WRITE);
#else
    Q_UNUSED(descriptor);
    Q_UNUSED(offset);
    Q_UNUSED(length);
#endif
}

// Field names the server writes itself; handlers may not set them.
bool isServerField(QByteArrayView name)
{
    using http_syntax::sameFieldName;
    return sameFieldName(name, "Content-Length") || sameFieldName(name, "Transfer-Encoding")
           || sameFieldName(name, "Connection");
}

// Statuses whose answers have neither a body nor a length.
bool isBodyless(int status)
{
    return status == 204 || status == 304;
}

} // namespace

LoopbackHttpConnection::LoopbackHttpConnection(quint64 id, QTcpSocket* socket, LoopbackHttpWorker& worker)
    : QObject(&worker), m_id(id), m_socket(socket), m_worker(worker), m_limits(worker.limits())
{
    m_socket->setParent(this);
    m_peerAddress = m_socket->peerAddress();
    // The socket holds at most one piece unread; beyond it TCP holds the client back.
    m_socket->setReadBufferSize(m_limits.pieceBytes);
    // One buffer serves take, feedFile and the discarding of input while closing, so a view into
    // it lasts only until the next of these.
    m_piece.resize(static_cast<qsizetype>(m_limits.pieceBytes));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LoopbackHttpConnection::onTimeout);
    connect(m_socket, &QTcpSocket::readyRead, this, &LoopbackHttpConnection::pump);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &LoopbackHttpConnection::onWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &LoopbackHttpConnection::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        // Both this signal and disconnected may report the same end; onDisconnected acts on the
        // first call alone.
        if (m_socket->state() == QAbstractSocket::UnconnectedState) {
            onDisconnected();
        }
    });
    touch();
    // A TLS client's first request may have been read and decrypted with its handshake, before
    // this connection listened for it.
    if (m_socket->bytesAvailable() > 0) {
        // Queued, so that no request is handled from inside the constructor.
        QMetaObject::invokeMethod(this, &LoopbackHttpConnection::pump, Qt::QueuedConnection);
    }
}

LoopbackHttpConnection::~LoopbackHttpConnection()
{
    // The waiting callback still has to hear how its body ended.
    if (m_state == State::StreamingBody) {
        finishStreamedBody(HttpResponder::BodyResult::Outcome::Interrupted, u"The server stopped."_s);
    }
    // With nothing held and nothing reserved, chargeBudget gives the whole remaining charge back
    // to the worker.
    m_input.clear();
    m_bodyReservation = 0;
    chargeBudget();
    endExchange();
}

void LoopbackHttpConnection::endExchange()
{
    // The flag lets the count drop once per exchange, though finishAnswer, onDisconnected and the
    // destructor all come here.
    if (std::exchange(m_exchangeOpen, false)) {
        --m_worker.stats().exchangesInFlight;
    }
}

bool LoopbackHttpConnection::isEvictable() const
{
    // In these states no handler has the request and no answer is still being written, so closing
    // costs the client at most an unfinished request.
    switch (m_state) {
    case State::Idle:
    case State::Head:
    case State::Body:
    case State::Draining:
    case State::Closing:
        return true;
    default:
        return false;
    }
}

void LoopbackHttpConnection::evict()
{
    m_socket->abort();
    // Needed in case abort reports no disconnect; if it did, the state is already Closed and this
    // does nothing.
    onDisconnected();
}

HttpResponder LoopbackHttpConnection::responder()
{
    // Stamped with the current exchange, so answer() ignores it once the connection has moved on.
    return HttpResponder(m_worker.link(), m_id, m_exchangeId);
}

void LoopbackHttpConnection::pump()
{
    // A step returns true when it changed the state and bytes already buffered may serve the next
    // one, for which no further readyRead need come. A GET without a body thus goes from readHead
    // to State::Body and is delivered in the second round.
    for (;;) {
        bool movedOn = false;
        switch (m_state) {
        case State::Idle:
        case State::Head:
            movedOn = readHead();
            break;
        case State::Body:
            movedOn = readBodyIntoMemory();
            break;
        case State::StreamingBody:
            movedOn = readBodyIntoFile();
            break;
        case State::Draining:
            movedOn = drainBody();
            break;
        case State::Closing:
            // Input is read and thrown away, because closing a socket with unread bytes can reset
            // the connection and lose the last answer.
            while (m_socket->read(m_piece.data(), m_piece.size()) > 0) {
            }
            break;
        // Nothing is read in these states. Further bytes wait in the socket, whose limited buffer
        // slows the client down.
        case State::AwaitingAnswer:
        case State::Answering:
        case State::Closed:
            break;
        }
        if (!movedOn) {
            return;
        }
    }
}

bool LoopbackHttpConnection::readHead()
{
    // Four more than the limit leaves space for the CRLF CRLF after a head of exactly maximum
    // size. With a limit of 100, up to 104 bytes are held, which is also enough to notice that a
    // head is too long.
    const qint64 room = m_limits.maxHeadBytes + 4 - m_input.size();
    const qint64 available = m_socket->bytesAvailable();
    if (room > 0 && available > 0) {
        const qsizetype before = m_input.size();
        // The buffer grows first so that the socket can read straight into it, then shrinks to
        // what really came; a failed read counts as zero bytes.
        m_input.resize(before + static_cast<qsizetype>(qMin(room, available)));
        const qint64 got = m_socket->read(m_input.data() + before, m_input.size() - before);
        m_input.resize(before + static_cast<qsizetype>(qMax<qint64>(got, 0)));
        touch();
    }
    // The head's time runs from its first byte (an empty line before it included), also when
    // that byte came along with the previous request.
    if (!m_input.isEmpty() && m_state == State::Idle) {
        m_state = State::Head;
        // Set once per head. Later bytes call touch, but armTimer measures against this deadline,
        // so sending slowly gains no time.
        m_headDeadlineMs = m_worker.nowMs() + m_limits.headerTimeoutMs;
        armTimer();
    }
    // Empty lines before a request are allowed.
    qsizetype blank = 0;
    while (m_input.sliced(blank).startsWith("\r\n")) {
        blank += 2;
    }
    m_input.remove(0, blank);
    if (!chargeBudget()) {
        refuse(503, {{"Retry-After", "1"}});
        return false;
    }
    // After nothing but empty lines the state stays Head and the deadline keeps running.
    if (m_input.isEmpty()) {
        return false;
    }

    const qsizetype lineEnd = m_input.indexOf("\r\n");
    // Until a line end is seen, the whole buffer counts as the request line. This comes before the
    // check of the whole head, which would answer 431 for the same bytes.
    if ((lineEnd < 0 ? m_input.size() : lineEnd) > m_limits.maxHeadBytes) {
        refuse(414);
        return false;
    }
    const qsizetype end = m_input.indexOf("\r\n\r\n");
    // A complete head that is too long takes this branch too: with its blank line the buffer
    // exceeds the limit, so it gets 431. A head that is merely unfinished falls through both tests
    // and waits for more bytes.
    if (end < 0 || end > m_limits.maxHeadBytes) {
        if (!HttpRequest::canStartRequest(m_input)) {
            refuse(400);
        } else if (m_input.size() > m_limits.maxHeadBytes) {
            refuse(431);
        }
        return false;
    }
    int errorStatus = 400;
    std::optional<HttpRequest> request = HttpRequest::parseHead(QByteArrayView(m_input).first(end), &errorStatus);
    if (!request) {
        refuse(errorStatus);
        return false;
    }
    if (!m_worker.acceptsHost(request->header("Host"))) {
        refuse(421);
        return false;
    }
    // Must come before the head is removed from m_input, because handOver pushes the whole head
    // back into the socket.
    if (request->hasHeader("Upgrade") && m_worker.upgrades(request->path())) {
        handOver(std::move(*request));
        return false;
    }
    // Takes the head and its blank line; what remains is the start of the body or of the next
    // request.
    m_input.remove(0, end + 4);
    chargeBudget();
    startRequest(std::move(*request));
    return true;
}

void LoopbackHttpConnection::handOver(HttpRequest request)
{
    // The request's head, and what came after it, go back into the socket unread: the new
    // protocol's library reads the handshake itself.
    for (qsizetype i = m_input.size(); i-- > 0;) {
        m_socket->ungetChar(m_input.at(i));
    }
    m_input.clear();
    chargeBudget();
    m_timer.stop();
    disconnect(m_socket, nullptr, this, nullptr);
    // Closed makes pump, answer and onDisconnected do nothing, which matters because m_socket is
    // null from the next line on.
    m_state = State::Closed;
    QTcpSocket* socket = std::exchange(m_socket, nullptr);
    // The worker holds it until it is handed on (and deletes it should it stop first).
    socket->setParent(&m_worker);
    // Once the socket's own signal that brought the request has returned: the socket still works
    // on this thread until then (it re-arms its notifiers after readyRead).
    QMetaObject::invokeMethod(
        &m_worker, [worker = &m_worker, id = m_id, request = std::move(request), socket] {
            worker->handOver(id, request, socket);
        },
        Qt::QueuedConnection);
}

void LoopbackHttpConnection::startRequest(HttpRequest request)
{
    // Responders made for earlier exchanges go stale here.
    ++m_exchangeId;
    if (!std::exchange(m_exchangeOpen, true)) {
        ++m_worker.stats().exchangesInFlight;
    }
    m_request = std::move(request);
    m_request.setPeerAddress(m_peerAddress);
    m_bodyRemaining = m_request.contentLength();
    m_continueSent = false;
    m_closeAfterAnswer = !m_request.keepsAlive();
    m_route = m_worker.route(m_request.path());
    if (!m_route) {
        // Not sent through refuse: an unknown path need not end the connection, and writeAnswer
        // decides whether the unread body can be skipped.
        writeAnswer({404});
        return;
    }
    if (m_route->options.body == HttpRouteOptions::Body::Streamed) {
        // A streamed route gets its request before the body is read. The state is set before
        // delivery because answer and receiveBody accept nothing outside AwaitingAnswer.
        m_state = State::AwaitingAnswer;
        armTimer();
        m_worker.deliver(*m_route, m_request, responder());
        return;
    }
    const qint64 maxBody =
        m_route->options.maxBodyBytes > 0 ? m_route->options.maxBodyBytes : m_limits.maxBufferedBodyBytes;
    // Decided before memory is reserved and before "100 Continue" goes out, so a client waiting
    // for that need not send the body at all.
    if (m_bodyRemaining > maxBody) {
        refuse(413);
        return;
    }
    // The whole announced length is charged up front, so m_body can grow to it without further
    // charges. If the budget refuses, nothing was added and the reservation is taken back.
    m_bodyReservation = m_bodyRemaining;
    if (!chargeBudget()) {
        m_bodyReservation = 0;
        refuse(503, {{"Retry-After", "1"}});
        return;
    }
    m_body.clear();
    m_body.reserve(static_cast<qsizetype>(m_bodyRemaining));
    if (m_bodyRemaining > 0 && m_request.expectsContinue()) {
        m_socket->write(kContinue.data(), kContinue.size());
        m_continueSent = true;
    }
    // Also for an empty body: pump then calls readBodyIntoMemory, which finds nothing remaining
    // and delivers at once.
    m_state = State::Body;
    armTimer();
}

QByteArrayView LoopbackHttpConnection::take(qint64 max)
{
    const qint64 wanted = qMin<qint64>(max, m_piece.size());
    // Bytes in m_input arrived before those still in the socket and must be used up first.
    if (!m_input.isEmpty()) {
        const auto count = static_cast<qsizetype>(qMin<qint64>(wanted, m_input.size()));
        std::copy_n(m_input.constData(), count, m_piece.data());
        m_input.remove(0, count);
        return QByteArrayView(m_piece.constData(), count);
    }
    const qint64 got = m_socket->read(m_piece.data(), wanted);
    return QByteArrayView(m_piece.constData(), static_cast<qsizetype>(qMax<qint64>(got, 0)));
}

bool LoopbackHttpConnection::forwardBody(const std::function<bool(QByteArrayView piece)>& sink)
{
    bool progressed = false;
    bool accepted = true;
    while (m_bodyRemaining > 0 && accepted) {
        // Asking for no more than the remaining body leaves the next request alone: with 10 bytes
        // to go and 14 in m_input, the last 4 stay for the next head.
        const QByteArrayView piece = take(m_bodyRemaining);
        if (piece.isEmpty()) {
            break;
        }
        progressed = true;
        accepted = sink(piece);
        // A piece the sink rejected is not counted, so m_bodyRemaining stays above zero after a
        // failure, and finishStreamedBody closes the connection on that ground.
        if (accepted) {
            m_bodyRemaining -= piece.size();
        }
    }
    // Taking pieces may have shortened m_input, so the charge is brought down; the idle timeout
    // restarts only when bytes really came.
    if (progressed) {
        chargeBudget();
        touch();
    }
    return accepted;
}

bool LoopbackHttpConnection::readBodyIntoMemory()
{
    forwardBody([this](QByteArrayView piece) {
        m_body.append(piece);
        return true;
    });
    if (m_bodyRemaining > 0) {
        return false;
    }
    // The body's budget reservation stays until writeAnswer, as the request still holds the bytes.
    m_request.setBody(std::exchange(m_body, QByteArray()));
    m_state = State::AwaitingAnswer;
    armTimer();
    m_worker.deliver(*m_route, m_request, responder());
    return false;
}

void LoopbackHttpConnection::receiveBody(quint64 exchangeId, HttpResponder::BodyTarget target,
                                         std::shared_ptr<HttpResponder::BodyWaiter> waiter)
{
    using Outcome = HttpResponder::BodyResult::Outcome;
    // The callback still hears of it, but with an empty responder, as there is no request left to
    // answer.
    if (exchangeId != m_exchangeId || m_state != State::AwaitingAnswer) {
        m_worker.deliverBodyResult(std::move(waiter), {Outcome::Interrupted, 0, u"The request is gone."_s},
                                   HttpResponder());
        return;
    }
    // The remaining count equals the announced length only while no byte of the body has been
    // taken, so a partly read body cannot be streamed again.
    if (!m_route || m_route->options.body != HttpRouteOptions::Body::Streamed
        || m_bodyRemaining != m_request.contentLength()) {
        m_worker.deliverBodyResult(std::move(waiter), {Outcome::Failed, 0, u"The body was already read."_s},
                                   responder());
        return;
    }
    auto file = std::make_unique<QFile>(target.filePath);
    // ReadWrite keeps the bytes already in the file, where WriteOnly alone would truncate it.
    // Unbuffered sends each write straight to the descriptor that startWriteback and fdatasync
    // work on.
    if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !file->seek(target.offset)) {
        m_worker.deliverBodyResult(std::move(waiter),
                                   {Outcome::Failed, 0, u"Cannot write %1: %2"_s.arg(target.filePath, file->errorString())},
                                   responder());
        return;
    }
    // The state changes only after the file has opened, so on the failures above the request is
    // still AwaitingAnswer and the handler can answer it.
    m_bodyFile = std::move(file);
    m_bodyOffset = target.offset;
    m_bodyWritten = 0;
    m_bodyHandedToDisk = 0;
    m_bodyWaiter = std::move(waiter);
    if (m_bodyRemaining > 0 && m_request.expectsContinue()) {
        m_socket->write(kContinue.data(), kContinue.size());
        m_continueSent = true;
    }
    m_state = State::StreamingBody;
    touch();
    // The body may already lie in m_input or in the socket, and no new readyRead would announce
    // it.
    pump();
}

bool LoopbackHttpConnection::readBodyIntoFile()
{
    using Outcome = HttpResponder::BodyResult::Outcome;
    const bool written = forwardBody([this](QByteArrayView piece) {
        // A short write, as on a full disk, counts as a failure.
        if (m_bodyFile->write(piece.data(), piece.size()) != piece.size()) {
            return false;
        }
        m_bodyWritten += piece.size();
        // Counts the bytes since the last run. With pieces of 65536 bytes, the sixteenth brings
        // the difference to 1048576 and starts one.
        if (m_bodyWritten - m_bodyHandedToDisk >= kWritebackRunBytes) {
            startWriteback(m_bodyFile->handle(), m_bodyOffset + m_bodyHandedToDisk, m_bodyWritten - m_bodyHandedToDisk);
            m_bodyHandedToDisk = m_bodyWritten;
        }
        return true;
    });
    if (!written) {
        finishStreamedBody(Outcome::Failed, m_bodyFile->errorString());
        return false;
    }
    if (m_bodyRemaining > 0) {
        return false;
    }
    // Durable (bytes and length) before the handler may acknowledge it.
    if (::fdatasync(m_bodyFile->handle()) != 0) {
        finishStreamedBody(Outcome::Failed, u"Cannot force %1 to disk."_s.arg(m_bodyFile->fileName()));
        return false;
    }
    finishStreamedBody(Outcome::Received, {});
    return false;
}

void LoopbackHttpConnection::finishStreamedBody(HttpResponder::BodyResult::Outcome outcome, const QString& error)
{
    using Outcome = HttpResponder::BodyResult::Outcome;
    m_bodyFile.reset();
    // Moved out so that the result is reported once, even if a second call follows for the same
    // body.
    auto waiter = std::move(m_bodyWaiter);
    const HttpResponder::BodyResult result{outcome, m_bodyWritten, error};
    // After Interrupted the callers close the connection themselves, so the state is left to them,
    // and answer() ignores what the handler sends later.
    if (outcome != Outcome::Interrupted) {
        m_state = State::AwaitingAnswer;
        armTimer();
        // What is left of the body is not read any more.
        m_closeAfterAnswer = m_closeAfterAnswer || m_bodyRemaining > 0;
    }
    if (waiter) {
        m_worker.deliverBodyResult(std::move(waiter), result, responder());
    }
}

bool LoopbackHttpConnection::drainBody()
{
    forwardBody([](QByteArrayView) { return true; });
    if (m_bodyRemaining > 0) {
        return false;
    }
    m_state = State::Idle;
    armTimer();
    // The next request may already be in m_input, so pump has to go round again.
    return true;
}

void LoopbackHttpConnection::answer(quint64 exchangeId, LoopbackHttpAnswer answer)
{
    if (exchangeId != m_exchangeId || m_state != State::AwaitingAnswer) {
        return; // late, twice, or for a connection that moved on
    }
    writeAnswer(std::move(answer));
}

void LoopbackHttpConnection::refuse(int status, HttpHeaders headers)
{
    // Whatever responder is still out for this connection can no longer answer in place of the
    // refusal.
    ++m_exchangeId;
    m_request = HttpRequest();
    m_input.clear();
    // The connection closes after a refusal, so the rest of the body is neither skipped nor
    // counted.
    m_bodyRemaining = 0;
    m_bodyReservation = 0;
    m_closeAfterAnswer = true;
    LoopbackHttpAnswer answer;
    answer.status = status;
    answer.headers = std::move(headers);
    writeAnswer(std::move(answer));
}

void LoopbackHttpConnection::writeAnswer(LoopbackHttpAnswer answer)
{
    m_bodyReservation = 0;
    m_body.clear();
    m_request.setBody({});
    chargeBudget();
    // A body left unread is skipped when it is small and certain to come; otherwise the
    // connection ends with this answer.
    if (m_bodyRemaining > 0
        && (m_bodyRemaining > m_limits.pieceBytes || (m_request.expectsContinue() && !m_continueSent))) {
        // A client still waiting for "100 Continue" may or may not send its body after this
        // answer, so the bytes that follow could not be told apart from a new request.
        m_closeAfterAnswer = true;
    }

    // Codes below 200 are interim and would leave the client waiting for a final answer; a
    // handler's 199 becomes 500.
    int status = answer.status >= 200 && answer.status <= 999 ? answer.status : 500;
    HttpHeaders headers;
    for (auto& field : answer.headers) {
        // A CR or LF inside a value would end the field early and let the rest pass as further
        // header lines.
        if (!http_syntax::isToken(field.first) || !http_syntax::isFieldValue(field.second) || isServerField(field.first)) {
            qWarning("[LoopbackHttpServer] dropped the answer header %s", field.first.constData());
            continue;
        }
        headers.append(std::move(field));
    }
    qint64 length = answer.body.size();
    if (!answer.filePath.isEmpty()) {
        auto file = std::make_unique<QFile>(answer.filePath);
        if (!QFileInfo(answer.filePath).isFile() || !file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            // Exactly what send(404) gives: nothing tells a missing file from a refused request.
            status = 404;
            headers.clear();
            length = 0;
        } else {
            const qint64 size = file->size();
            const bool mayRange = (m_request.method() == "GET" || m_request.isHead()) && !m_request.hasHeader("If-Range");
            const HttpByteRange range =
                mayRange ? HttpByteRange::select(m_request.header("Range"), size) : HttpByteRange{};
            headers.append({QByteArray("Accept-Ranges"), QByteArray("bytes")});
            status = 200;
            length = size;
            if (range.kind == HttpByteRange::Kind::Part) {
                status = 206;
                length = range.lengthBytes();
                // For bytes 100 to 199 of a 1000-byte file this gives "bytes 100-199/1000".
                headers.append({QByteArray("Content-Range"), "bytes " + QByteArray::number(range.first) + '-'
                                                     + QByteArray::number(range.last) + '/' + QByteArray::number(size)});
                // feedFile simply reads on from the current position, so the start of the range is
                // set here.
                file->seek(range.first);
            } else if (range.kind == HttpByteRange::Kind::Unsatisfiable) {
                status = 416;
                length = 0;
                headers.append({QByteArray("Content-Range"), "bytes */" + QByteArray::number(size)});
            }
            // For HEAD, or when there is nothing to send, the file closes at the end of this
            // block, while the length is still announced.
            if (length > 0 && !m_request.isHead()) {
                m_answerFile = std::move(file);
                m_answerRemaining = length;
            }
        }
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + http_syntax::reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) {
        head += name + ": " + value + "\r\n";
    }
    if (!isBodyless(status)) {
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    if (m_closeAfterAnswer) {
        head += "Connection: close\r\n";
    }
    head += "\r\n";
    m_socket->write(head);
    if (answer.filePath.isEmpty() && !m_request.isHead() && !isBodyless(status) && !answer.body.isEmpty()) {
        m_socket->write(answer.body);
    }
    // The exchange is finished from onWritten and not here, once the socket reports everything
    // written. The head is never empty, so there is a write to report.
    m_state = State::Answering;
    touch();
    feedFile();
}

void LoopbackHttpConnection::feedFile()
{
    // Reads on only while less than one piece is queued, and adds at most one, so a slow client
    // keeps less than two pieces of the file in memory.
    while (m_answerFile && m_answerRemaining > 0 && m_socket->bytesToWrite() < m_limits.pieceBytes) {
        const qint64 got = m_answerFile->read(m_piece.data(), qMin<qint64>(m_answerRemaining, m_piece.size()));
        if (got <= 0) {
            // The file shrank or failed: the announced length cannot be kept.
            qWarning("[LoopbackHttpServer] %s ended early", qUtf8Printable(m_answerFile->fileName()));
            m_answerFile.reset();
            m_socket->abort();
            onDisconnected();
            return;
        }
        m_socket->write(m_piece.constData(), got);
        m_answerRemaining -= got;
    }
    if (m_answerRemaining == 0) {
        m_answerFile.reset();
    }
}

void LoopbackHttpConnection::onWritten()
{
    if (m_state == State::Answering) {
        touch();
        feedFile();
        // The state is tested again because feedFile closes the connection when the file ends
        // early.
        if (m_state == State::Answering && !m_answerFile && m_socket->bytesToWrite() == 0) {
            finishAnswer();
        }
    } else if (m_state == State::Closing && !m_writeShut && m_socket->bytesToWrite() == 0) {
        // A plain socket shuts just its sending side, so pump can go on discarding what the client
        // sends until it closes or the linger time ends.
        if (auto* tls = qobject_cast<QSslSocket*>(m_socket)) {
            // TLS ends with its own close notice after what is still to be encrypted and sent.
            tls->disconnectFromHost();
        } else {
            ::shutdown(static_cast<int>(m_socket->socketDescriptor()), SHUT_WR);
        }
        m_writeShut = true;
    }
}

void LoopbackHttpConnection::finishAnswer()
{
    endExchange();
    if (m_closeAfterAnswer) {
        startClosing();
        return;
    }
    m_request = HttpRequest();
    m_route.reset();
    // Draining skips the unread body first; otherwise its bytes would be parsed as the next
    // request's head.
    m_state = m_bodyRemaining > 0 ? State::Draining : State::Idle;
    touch();
    pump();
}

void LoopbackHttpConnection::startClosing()
{
    m_state = State::Closing;
    m_input.clear();
    chargeBudget();
    armTimer();
    // The write queue may be empty already, in which case no bytesWritten signal would come to
    // shut the sending side.
    onWritten();
    pump();
}

void LoopbackHttpConnection::onTimeout()
{
    switch (m_state) {
    case State::Idle:
    case State::Draining:
        // No answer is owed in these two states, so the connection closes without a status.
        startClosing();
        break;
    case State::Head:
    case State::Body:
        refuse(408);
        break;
    case State::StreamingBody:
        // Reported before evict so that the handler gets this reason; onDisconnected then finds no
        // waiter left.
        finishStreamedBody(HttpResponder::BodyResult::Outcome::Interrupted, u"The client stopped sending."_s);
        evict();
        break;
    case State::Answering:
    case State::Closing:
        // The client has stopped taking the answer, or did not close its side within the linger
        // time.
        evict();
        break;
    case State::AwaitingAnswer:
    case State::Closed:
        break;
    }
}

void LoopbackHttpConnection::onDisconnected()
{
    // Reached from socket signals, evict and feedFile, sometimes twice for one end; the work below
    // must be done once.
    if (m_state == State::Closed) {
        return;
    }
    if (m_state == State::StreamingBody) {
        finishStreamedBody(HttpResponder::BodyResult::Outcome::Interrupted,
                           u"The connection closed before the body ended."_s);
    }
    m_state = State::Closed;
    endExchange();
    m_timer.stop();
    m_answerFile.reset();
    m_input.clear();
    m_body.clear();
    m_request = HttpRequest();
    m_bodyReservation = 0;
    chargeBudget();
    // Told last, when the exchange count and the budget are already settled.
    m_worker.connectionClosed(m_id);
}

void LoopbackHttpConnection::touch()
{
    m_lastActivityMs = m_worker.nowMs();
    armTimer();
}

void LoopbackHttpConnection::armTimer()
{
    qint64 intervalMs = m_limits.idleTimeoutMs;
    switch (m_state) {
    case State::Head:
        // With the deadline at 10000, the clock at 7000 and an idle timeout of 60000 this gives
        // 3000. A deadline already past gives 0, and the timer fires at the next turn of the event
        // loop.
        intervalMs = qBound<qint64>(0, m_headDeadlineMs - m_worker.nowMs(), intervalMs);
        break;
    case State::Closing:
        intervalMs = qMin<qint64>(intervalMs, kLingerMs);
        break;
    case State::AwaitingAnswer:
    case State::Closed:
        // A handler may take as long as it needs; the client is not timed while it waits for the
        // answer.
        m_timer.stop();
        return;
    default:
        break;
    }
    m_timer.start(static_cast<int>(intervalMs));
}

bool LoopbackHttpConnection::chargeBudget()
{
    // Compares what is held now with what was charged last. With 500 bytes of input, 2000 reserved
    // and 800 charged, another 1700 is requested; once both are gone, 2500 goes back.
    const qint64 wanted = m_input.size() + m_bodyReservation;
    const qint64 change = wanted - m_chargedBytes;
    if (change > 0 && !m_worker.reserve(change)) {
        // m_chargedBytes keeps its old value, so it still matches what the worker has granted.
        // Callers that only shrink their holdings cannot get here and ignore the result.
        return false;
    }
    if (change < 0) {
        m_worker.release(-change);
    }
    m_chargedBytes = wanted;
    return true;
}

} // namespace platform
