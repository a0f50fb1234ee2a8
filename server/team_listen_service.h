#pragma once

#include "listen_session.h"

#include <QObject>
#include <QTimer>

#include <memory>

class QTcpSocket;
class QWebSocketServer;

namespace platform {
class LoopbackHttpServer;
} // namespace platform

namespace server {

// The team server's live listeners: `GET /v1/listen`, one WebSocket per client (ListenSession
// holds the protocol). The HTTP server hands over each connection that asks to switch to
// WebSocket, its request still unread, and QWebSocketServer reads the handshake from there; the
// sockets are then served on this object's thread (the handlers' thread, where the database
// answers listeners). At most Options::maxSockets are open at once: one more is closed (1008,
// "Too many sockets: try again later") right after its handshake.
//
// With the server's own sessions, a socket closes within kRecheckMs of its token's expiry and at
// once when its session ends (sign-out, deletion, disabling, reset, reuse), on any instance.
class TeamListenService : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kPath = "/v1/listen";
    static constexpr int kRecheckMs = 1000;

    struct Options {
        ListenSession::Options session;
        int maxSockets = 1000;
    };

    TeamListenService(Options options, platform::LoopbackHttpServer& server, QObject* parent = nullptr);
    // Closes every socket (going away).
    ~TeamListenService() override;

    int socketCount() const { return m_sessionCount; }
    // Closes every socket, telling its client the server is going away.
    void closeAll();

private:
    void accept(QTcpSocket* socket);
    void takePending();
    void sessionEnded(const QString& sessionId);

    Options m_options;
    platform::LoopbackHttpServer& m_server;
    quint64 m_route = 0;
    QWebSocketServer* m_sockets;
    QList<QPointer<QTcpSocket>> m_handshaking;
    QTimer m_recheck;
    int m_sessionCount = 0;
};

} // namespace server
