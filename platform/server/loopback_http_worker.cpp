/*
 * Accepts TCP or TLS clients up to a set count, keeps one budget of buffered bytes for them, and
 * passes work between the thread its connections live on and the thread of the handler context. A
 * pending socket becomes a connection under a fresh id. Requests, upgraded sockets and body
 * results go out as queued calls to the handler context; answers and body targets come back by
 * connection id. The id map holds the live connections, so an id missing from it means that client
 * is gone.
 */
#include "loopback_http_worker.h"

#include "loopback_http_connection.h"
#include "loopback_http_link.h"
#include "loopback_http_stats.h"

#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtDebug>

#include <exception>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

constexpr int kRefusalLingerMs = 2000;

} // namespace

LoopbackHttpWorker::LoopbackHttpWorker(const LoopbackHttpLimits& limits, HttpEndpoint endpoint,
                                       std::shared_ptr<LoopbackHttpRoutes> routes, QObject* handlerContext,
                                       std::shared_ptr<LoopbackHttpStats> stats)
    : m_limits(limits), m_endpoint(std::move(endpoint)), m_routes(std::move(routes)), m_handlerContext(handlerContext), m_stats(std::move(stats)),
      m_link(std::make_shared<LoopbackHttpLink>(this))
{
    m_clock.start();
}

LoopbackHttpWorker::~LoopbackHttpWorker()
{
    // The link was given a pointer to this worker, so it is cut before anything it could reach
    // goes away.
    m_link->cut();
    // Deleted here, while the budget and the link they report to still exist.
    const auto connections = std::exchange(m_connections, {});
    // The member map is already empty here: a connection that calls connectionClosed() while being
    // deleted finds no entry, so it is not deleted twice and the loop's map does not change.
    for (const auto& [id, connection] : connections) {
        delete connection;
    }
    m_stats->connections = 0;
}

bool LoopbackHttpWorker::listen(quint16 port, QString* error)
{
    // The new server is a child of the worker, so it moves along when the worker changes threads.
    // The unique_ptr owns it until it listens: a failed attempt deletes it and leaves m_server and
    // m_port as they were.
    std::unique_ptr<QTcpServer> server;
    if (m_endpoint.tls) {
        auto tls = std::make_unique<QSslServer>(this);
        tls->setSslConfiguration(*m_endpoint.tls);
        connect(tls.get(), &QSslServer::startedEncryptionHandshake, this, &LoopbackHttpWorker::watchHandshake);
        server = std::move(tls);
    } else {
        server = std::make_unique<QTcpServer>(this);
    }
    // Clients still in their TLS handshake count as pending: no more of them than connections.
    server->setMaxPendingConnections(m_limits.maxConnections);
    if (!server->listen(m_endpoint.address, port)) {
        if (error != nullptr) {
            *error = u"Cannot listen on %1:%2: %3"_s.arg(m_endpoint.address.toString()).arg(port).arg(server->errorString());
        }
        return false;
    }
    delete m_server;
    m_server = server.release();
    // Read back from the socket because with `port` 0 the system has only now chosen the number;
    // acceptsHost() compares against it.
    m_port = m_server->serverPort();
    if (m_endpoint.tls) {
        // A TLS client becomes a pending connection once its handshake is done, which only this
        // signal tells (newConnection comes with the bare socket, before the handshake).
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LoopbackHttpWorker::acceptConnections);
    } else {
        connect(m_server, &QTcpServer::newConnection, this, &LoopbackHttpWorker::acceptConnections);
    }
    return true;
}

bool LoopbackHttpWorker::acceptsHost(QByteArrayView host) const
{
    if (m_endpoint.publicHosts.isEmpty()) {
        return HttpRequest::isOwnHost(host, m_port);
    }
    const quint16 defaultPort = m_endpoint.tls ? 443 : 80;
    const QString address = m_endpoint.address.toString();
    const QByteArray listenName = m_endpoint.address.protocol() == QAbstractSocket::IPv6Protocol
                                      ? ('[' + address.toLatin1() + ']')
                                      : address.toLatin1();
    if (HttpRequest::namesHost(host, listenName, m_port, defaultPort)) {
        return true;
    }
    for (const QByteArray& name : m_endpoint.publicHosts) {
        // Splits an optional port off the name. "host.example:8443" has its last colon at 12,
        // giving "host.example" and 8443. "[::1]" ends with a bracket, so its colons belong to the
        // address and the default port applies; "[::1]:8443" splits at 5.
        const qsizetype colon = name.lastIndexOf(':');
        const bool hasPort = colon > 0 && !name.endsWith(']');
        const QByteArrayView bare = hasPort ? QByteArrayView(name).first(colon) : QByteArrayView(name);
        const quint16 port = hasPort ? static_cast<quint16>(name.sliced(colon + 1).toUInt()) : defaultPort;
        if (HttpRequest::namesHost(host, bare, port, defaultPort)) {
            return true;
        }
    }
    return false;
}

void LoopbackHttpWorker::watchHandshake(QSslSocket* socket)
{
    // The socket may be deleted before the timer fires; the QPointer is null then and nothing
    // happens.
    QPointer<QSslSocket> watched(socket);
    QTimer::singleShot(m_limits.headerTimeoutMs, this, [watched] {
        // Once encrypted it belongs to a connection, which keeps its own time.
        if (watched && !watched->isEncrypted()) {
            watched->abort();
            watched->deleteLater();
        }
    });
}

void LoopbackHttpWorker::stopListening()
{
    // The server object and m_port stay, so acceptsHost() keeps working for requests on
    // connections that are still open.
    if (m_server != nullptr) {
        m_server->close();
    }
}

bool LoopbackHttpWorker::reserve(qint64 bytes)
{
    // Reaching the limit exactly is allowed: with a limit of 100 and 90 held, 10 more are granted
    // and 11 are refused with the 90 unchanged.
    if (m_bufferedBytes + bytes > m_limits.maxBufferedBytes) {
        return false;
    }
    m_bufferedBytes += bytes;
    m_stats->bufferedBytes = m_bufferedBytes;
    if (m_bufferedBytes > m_stats->peakBufferedBytes) {
        m_stats->peakBufferedBytes = m_bufferedBytes;
    }
    return true;
}

void LoopbackHttpWorker::release(qint64 bytes)
{
    // Callers give back exactly what reserve() granted them; nothing here checks the amount, and a
    // mismatch would shift the budget for every connection.
    m_bufferedBytes -= bytes;
    m_stats->bufferedBytes = m_bufferedBytes;
}

void LoopbackHttpWorker::acceptConnections()
{
    // One signal can stand for several waiting clients, so the queue is emptied each time.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (static_cast<int>(m_connections.size()) >= m_limits.maxConnections && !makeRoom()) {
            refuse(socket);
            continue;
        }
        // Ids count up and are not reused, so a late answer for a closed connection cannot reach a
        // newer one.
        const quint64 id = m_nextConnectionId++;
        m_connections.emplace(id, new LoopbackHttpConnection(id, socket, *this));
        m_stats->connections = static_cast<int>(m_connections.size());
    }
}

bool LoopbackHttpWorker::makeRoom()
{
    // Picks the evictable connection that has been idle longest. With last activity at 500, 200
    // and 200 the second wins: the comparison is strict and the map runs in id order, so a tie
    // goes to the one accepted earlier. Eviction waits until after the loop, where a change to the
    // map can do no harm.
    LoopbackHttpConnection* oldest = nullptr;
    for (const auto& [id, connection] : m_connections) {
        if (connection->isEvictable() && (oldest == nullptr || connection->lastActivityMs() < oldest->lastActivityMs())) {
            oldest = connection;
        }
    }
    if (oldest == nullptr) {
        return false;
    }
    ++m_stats->evictedConnections;
    oldest->evict();
    return true;
}

void LoopbackHttpWorker::refuse(QTcpSocket* socket)
{
    ++m_stats->refusedConnections;
    // A pending socket is a child of the listening server; under the worker it can finish its
    // answer even if that server is replaced.
    socket->setParent(this);
    socket->write("HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // disconnectFromHost() first sends what is still queued, which a client that does not read
    // could hold up for good. The socket is the timer's context, so the timer lapses if the socket
    // is deleted sooner.
    QTimer::singleShot(kRefusalLingerMs, socket, [socket] { socket->abort(); });
}

void LoopbackHttpWorker::deliver(const LoopbackHttpRoutes::Match& match, const HttpRequest& request,
                                 HttpResponder responder)
{
    // A lambda's by-value captures are const when it runs; the shared pointer lets the responder
    // still be moved out. Capturing the routes keeps them alive even if the worker is gone before
    // the call runs.
    auto held = std::make_shared<HttpResponder>(std::move(responder));
    QMetaObject::invokeMethod(
        m_handlerContext,
        [routes = m_routes, match, request, held] { routes->deliver(match, request, std::move(*held)); },
        Qt::QueuedConnection);
}

void LoopbackHttpWorker::handOver(quint64 connectionId, const HttpRequest& request, QTcpSocket* socket)
{
    // Takes the connection out of the map at once, but its object lives until control returns to
    // the event loop, so a connection may call this from its own code.
    connectionClosed(connectionId);
    ++m_stats->upgradedConnections;
    // The socket is served where the route's handler runs from now on.
    socket->setParent(nullptr);
    // An object with a parent cannot change threads, and only its current thread may push it to
    // another. The move comes before the call is queued, so the handler finds the socket already
    // on its own thread.
    socket->moveToThread(m_handlerContext->thread());
    QMetaObject::invokeMethod(
        m_handlerContext, [routes = m_routes, request, socket] { routes->deliverUpgrade(request, socket); },
        Qt::QueuedConnection);
}

void LoopbackHttpWorker::deliverBodyResult(std::shared_ptr<HttpResponder::BodyWaiter> waiter,
                                           const HttpResponder::BodyResult& result, HttpResponder responder)
{
    auto held = std::make_shared<HttpResponder>(std::move(responder));
    QMetaObject::invokeMethod(
        m_handlerContext,
        [waiter = std::move(waiter), result, held] {
            // Tested when the call runs, not when it is queued, because the context can disappear
            // in between.
            if (!waiter->context || !waiter->callback) {
                return; // the dropped responder answers 500
            }
            // Exceptions must not escape into Qt's event loop, so a failing callback is logged and
            // ends here.
            try {
                waiter->callback(result, std::move(*held));
            } catch (const std::exception& error) {
                qWarning("[LoopbackHttpServer] body callback failed: %s", error.what());
            } catch (...) {
                qWarning("[LoopbackHttpServer] body callback failed");
            }
        },
        Qt::QueuedConnection);
}

void LoopbackHttpWorker::answer(quint64 connectionId, quint64 exchangeId, LoopbackHttpAnswer answer)
{
    const auto it = m_connections.find(connectionId);
    if (it != m_connections.end()) {
        it->second->answer(exchangeId, std::move(answer));
    }
}

void LoopbackHttpWorker::receiveBody(quint64 connectionId, quint64 exchangeId, HttpResponder::BodyTarget target,
                                     std::shared_ptr<HttpResponder::BodyWaiter> waiter)
{
    const auto it = m_connections.find(connectionId);
    if (it == m_connections.end()) {
        // The waiter still hears of the end, with 0 bytes and an empty responder, as there is no
        // client left to answer.
        deliverBodyResult(std::move(waiter),
                          {HttpResponder::BodyResult::Outcome::Interrupted, 0, u"The connection is gone."_s},
                          HttpResponder());
        return;
    }
    it->second->receiveBody(exchangeId, std::move(target), std::move(waiter));
}

void LoopbackHttpWorker::connectionClosed(quint64 connectionId)
{
    const auto it = m_connections.find(connectionId);
    // A repeated call for the same id ends here, for instance when a connection reports its
    // closing after handOver() has removed it.
    if (it == m_connections.end()) {
        return;
    }
    it->second->deleteLater();
    m_connections.erase(it);
    m_stats->connections = static_cast<int>(m_connections.size());
}

} // namespace platform
