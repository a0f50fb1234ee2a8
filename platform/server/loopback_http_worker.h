#pragma once

#include <platform/server/http_endpoint.h>
#include <platform/server/http_responder.h>
#include <platform/server/loopback_http_answer.h>
#include <platform/server/loopback_http_limits.h>
#include <platform/server/loopback_http_routes.h>

#include <QElapsedTimer>
#include <QObject>

#include <map>
#include <memory>
#include <optional>

class QTcpServer;
class QSslSocket;
class QTcpSocket;

namespace platform {

class LoopbackHttpConnection;
class LoopbackHttpLink;
struct LoopbackHttpStats;

// The loopback server's side on its own thread: it accepts connections, keeps them within the
// limits (count and memory), routes each request and hands it to the owner's thread, where the
// handlers run. Made (and, when it cannot listen, deleted) by the server's owner; from its first
// connection on it lives and dies on the server thread.
class LoopbackHttpWorker final : public QObject {
    Q_OBJECT

public:
    LoopbackHttpWorker(const LoopbackHttpLimits& limits, HttpEndpoint endpoint,
                       std::shared_ptr<LoopbackHttpRoutes> routes, QObject* handlerContext,
                       std::shared_ptr<LoopbackHttpStats> stats);
    ~LoopbackHttpWorker() override;

    // Listens on the endpoint's address (with TLS when it has it); `port` 0 picks a free one.
    bool listen(quint16 port, QString* error);
    quint16 port() const { return m_port; }
    // Whether a request's Host field names this server (see HttpEndpoint).
    bool acceptsHost(QByteArrayView host) const;
    const LoopbackHttpLimits& limits() const { return m_limits; }
    const std::shared_ptr<LoopbackHttpLink>& link() const { return m_link; }
    LoopbackHttpStats& stats() { return *m_stats; }
    // Closes the listening socket; open connections go on.
    void stopListening();
    // Milliseconds of a monotonic clock started with the worker.
    qint64 nowMs() const { return m_clock.elapsed(); }

    // The shared budget of bytes held in memory: false (and nothing taken) when it would pass
    // LoopbackHttpLimits::maxBufferedBytes.
    bool reserve(qint64 bytes);
    void release(qint64 bytes);

    std::optional<LoopbackHttpRoutes::Match> route(const QString& path) const { return m_routes->match(path); }
    // Runs the route's handler on the owner's thread.
    void deliver(const LoopbackHttpRoutes::Match& match, const HttpRequest& request, HttpResponder responder);
    // Whether a request for `path` that asks to switch protocols leaves the server.
    bool upgrades(const QString& path) const { return m_routes->upgrades(path); }
    // Hands a connection's socket (parentless, its request unread in it) to the upgrade route on
    // the owner's thread; the connection is then closed without touching the socket.
    void handOver(quint64 connectionId, const HttpRequest& request, QTcpSocket* socket);
    // Runs the waiter's callback on the owner's thread (nothing when its context is gone).
    void deliverBodyResult(std::shared_ptr<HttpResponder::BodyWaiter> waiter, const HttpResponder::BodyResult& result,
                           HttpResponder responder);

    // What responders ask for; ignored when the connection is gone.
    void answer(quint64 connectionId, quint64 exchangeId, LoopbackHttpAnswer answer);
    void receiveBody(quint64 connectionId, quint64 exchangeId, HttpResponder::BodyTarget target,
                     std::shared_ptr<HttpResponder::BodyWaiter> waiter);

    // Called by a connection once its socket is closed; it is deleted later.
    void connectionClosed(quint64 connectionId);

private:
    void acceptConnections();
    // Drops a TLS client that has not finished its handshake within the head time-out.
    void watchHandshake(QSslSocket* socket);
    bool makeRoom();
    void refuse(QTcpSocket* socket);

    LoopbackHttpLimits m_limits;
    HttpEndpoint m_endpoint;
    std::shared_ptr<LoopbackHttpRoutes> m_routes;
    QObject* m_handlerContext;
    std::shared_ptr<LoopbackHttpStats> m_stats;
    std::shared_ptr<LoopbackHttpLink> m_link;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    std::map<quint64, LoopbackHttpConnection*> m_connections;
    quint64 m_nextConnectionId = 1;
    qint64 m_bufferedBytes = 0;
    QElapsedTimer m_clock;
};

} // namespace platform
