#pragma once

#include <platform/server/http_request.h>
#include <platform/server/http_responder.h>
#include <platform/server/loopback_http_answer.h>
#include <platform/server/loopback_http_routes.h>

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class QFile;
class QTcpSocket;

namespace platform {

class LoopbackHttpWorker;
struct LoopbackHttpLimits;

// One client connection of the loopback server, on the server thread: reads one request at a
// time, hands it on, writes its answer, and only then reads the next (persistent connections,
// requests sent ahead wait in the socket). The socket never holds more than one piece unread, so
// a client that sends faster than the server takes is held back by TCP, not by memory.
//
// Time-outs: a request head must be complete within headerTimeoutMs of its first byte (408 and
// close); a connection waiting for a request, sending a body, being drained of one or reading an
// answer is closed after idleTimeoutMs without a byte moving. No time-out runs while the
// application works on an answer.
class LoopbackHttpConnection final : public QObject {
    Q_OBJECT

public:
    LoopbackHttpConnection(quint64 id, QTcpSocket* socket, LoopbackHttpWorker& worker);
    ~LoopbackHttpConnection() override;

    quint64 id() const { return m_id; }
    // True while the connection holds no request the application has seen: it may be closed to
    // make room for another.
    bool isEvictable() const;
    qint64 lastActivityMs() const { return m_lastActivityMs; }
    // Closes at once, answering nothing.
    void evict();

    void answer(quint64 exchangeId, LoopbackHttpAnswer answer);
    void receiveBody(quint64 exchangeId, HttpResponder::BodyTarget target,
                     std::shared_ptr<HttpResponder::BodyWaiter> waiter);

private:
    enum class State {
        Idle,            // waiting for the first byte of a request
        Head,            // reading a request head
        Body,            // reading a body into memory
        AwaitingAnswer,  // the application has the request
        StreamingBody,   // writing a body to a file
        Answering,       // writing an answer
        Draining,        // skipping a small body the handler did not read
        Closing,         // answer sent, write side shut; waiting for the client to close
        Closed,
    };

    void pump();
    bool readHead();
    bool readBodyIntoMemory();
    bool readBodyIntoFile();
    bool drainBody();
    // Hands the body bytes that have arrived to `sink` piece by piece, counting them off; false
    // when `sink` refuses one (that piece is lost, the rest stays unread).
    bool forwardBody(const std::function<bool(QByteArrayView piece)>& sink);
    void startRequest(HttpRequest request);
    // Gives the socket, with the request unread in it, to the upgrade route of its path.
    void handOver(HttpRequest request);
    void finishStreamedBody(HttpResponder::BodyResult::Outcome outcome, const QString& error);
    // Refuses the request being read (or the bytes that are no request) and closes afterwards.
    void refuse(int status, HttpHeaders headers = {});
    void writeAnswer(LoopbackHttpAnswer answer);
    void feedFile();
    void onWritten();
    void finishAnswer();
    // The request's answer has been handed to the socket whole, or never will be.
    void endExchange();
    void startClosing();
    void onTimeout();
    void onDisconnected();
    void touch();
    void armTimer();
    bool chargeBudget();
    // Takes up to `max` bytes: first what was read ahead, then from the socket.
    QByteArrayView take(qint64 max);
    HttpResponder responder();

    quint64 m_id;
    QTcpSocket* m_socket;
    // Read once: a socket that has gone no longer knows it.
    QHostAddress m_peerAddress;
    LoopbackHttpWorker& m_worker;
    const LoopbackHttpLimits& m_limits;
    State m_state = State::Idle;
    QTimer m_timer;
    qint64 m_lastActivityMs = 0;
    qint64 m_headDeadlineMs = 0;

    QByteArray m_input;       // read but not yet taken (a head, and what came after it)
    QByteArray m_piece;       // one piece, reused
    qint64 m_chargedBytes = 0;
    qint64 m_bodyReservation = 0;

    quint64 m_exchangeId = 0;
    HttpRequest m_request;
    std::optional<LoopbackHttpRoutes::Match> m_route;
    qint64 m_bodyRemaining = 0;
    QByteArray m_body;
    bool m_continueSent = false;
    bool m_closeAfterAnswer = false;
    bool m_writeShut = false;
    bool m_exchangeOpen = false;

    std::unique_ptr<QFile> m_bodyFile;
    qint64 m_bodyOffset = 0;       // where the body starts in the file
    qint64 m_bodyWritten = 0;
    qint64 m_bodyHandedToDisk = 0; // of m_bodyWritten, what writeback has been started for
    std::shared_ptr<HttpResponder::BodyWaiter> m_bodyWaiter;

    std::unique_ptr<QFile> m_answerFile;
    qint64 m_answerRemaining = 0;
};

} // namespace platform
