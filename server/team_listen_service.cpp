/*
 * Turns upgraded HTTP connections into listening sessions and keeps their number within a bound.
 * The HTTP server passes a raw socket to accept(), QWebSocketServer performs the handshake, and
 * takePending() wraps the result in a ListenSession. The sessions are children of this object, and
 * the loops that close or recheck them find them that way instead of keeping a list.
 */
#include "team_listen_service.h"

#include <platform/postgres/session_service.h>
#include <platform/server/loopback_http_server.h>

#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace Qt::StringLiterals;

namespace server {

TeamListenService::TeamListenService(Options options, platform::LoopbackHttpServer& server, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_server(server),
      m_sockets(new QWebSocketServer(u"gridwright-server"_s, QWebSocketServer::NonSecureMode, this))
{
    // The handshakes waiting to be taken are taken at once; the bound is the sockets'.
    m_sockets->setMaxPendingConnections(m_options.maxSockets);
    connect(m_sockets, &QWebSocketServer::newConnection, this, &TeamListenService::takePending);
    m_route = m_server.addUpgradeRoute(QString::fromLatin1(kPath),
                                       [this](const platform::HttpRequest&, QTcpSocket* socket) { accept(socket); });
    // Set only when the server checks its own sessions. The signal reports a session that ended;
    // the timer is for expiry, which comes about by time alone. With this object as context, a
    // signal from another thread is delivered on this one's.
    if (const std::shared_ptr<const platform::SessionService>& sessions = m_options.session.sessions) {
        connect(sessions.get(), &platform::SessionService::sessionEnded, this,
                [this](const QString& sessionId) { sessionEnded(sessionId); });
        m_recheck.setInterval(kRecheckMs);
        connect(&m_recheck, &QTimer::timeout, this, [this] {
            for (ListenSession* session : findChildren<ListenSession*>(Qt::FindDirectChildrenOnly)) {
                session->recheck();
            }
        });
        m_recheck.start();
    }
}

TeamListenService::~TeamListenService()
{
    // The route's handler captures this object, so it is removed first; no new socket can then
    // arrive while the open ones are closed.
    m_server.removeRoute(m_route);
    closeAll();
}

void TeamListenService::closeAll()
{
    for (ListenSession* session : findChildren<ListenSession*>(Qt::FindDirectChildrenOnly)) {
        session->end(QWebSocketProtocol::CloseCodeGoingAway, u"The server is stopping"_s);
    }
}

void TeamListenService::accept(QTcpSocket* socket)
{
    // QWebSocketServer deletes it when its handshake fails; once it is a QWebSocket, that owns it.
    m_handshaking.removeAll(nullptr);
    // Remembered until takePending() can pair it with its QWebSocket, which does not give access
    // to the connection beneath it.
    m_handshaking.append(socket);
    m_sockets->handleConnection(socket);
}

void TeamListenService::takePending()
{
    while (QWebSocket* socket = m_sockets->nextPendingConnection()) {
        // The raw connection under it, to measure what waits to be sent.
        QTcpSocket* raw = nullptr;
        // Walking backwards lets entries be removed in the loop without shifting those still to be
        // visited. The peer's address and port together identify the connection.
        for (qsizetype i = m_handshaking.size(); i-- > 0;) {
            QTcpSocket* candidate = m_handshaking.at(i);
            if (candidate == nullptr) {
                m_handshaking.removeAt(i);
            } else if (candidate->peerPort() == socket->peerPort() && candidate->peerAddress() == socket->peerAddress()) {
                raw = candidate;
                raw->setParent(socket);
                m_handshaking.removeAt(i);
            }
        }
        // Only sockets that became sessions count. With a bound of 1000, a socket arriving at a
        // count of 999 is taken and the next is refused, until a finished session lowers the
        // count.
        if (m_sessionCount >= m_options.maxSockets) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, u"Too many sockets: try again later"_s);
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        auto* session = new ListenSession(socket, raw, m_options.session, this);
        ++m_sessionCount;
        connect(session, &ListenSession::finished, this, [this] { --m_sessionCount; });
    }
}

void TeamListenService::sessionEnded(const QString& sessionId)
{
    for (ListenSession* session : findChildren<ListenSession*>(Qt::FindDirectChildrenOnly)) {
        // Several sockets may belong to one session, so the loop goes on after a match.
        if (session->sessionId() == sessionId) {
            session->recheck();
        }
    }
}

} // namespace server
