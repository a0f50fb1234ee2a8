#pragma once

#include <platform/caller.h>
#include <platform/documents/document_database.h>

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

class QTcpSocket;
class QWebSocket;

namespace platform {
class AccessTokenVerifier;
class BackendError;
class SessionService;
} // namespace platform

namespace server {

// One client's WebSocket of live listeners (GET /v1/listen), JSON text messages both ways with
// values tagged by kind (platform::document_json):
//
//   → {"type": "token", "token": "<access token>"}
//       first, and again whenever the client has a fresh token (same account); answered
//       {"type": "authenticated", "uid"}. Any other first message, or a token the verifier refuses,
//       closes the socket (1008) after an error. So does the end or expiry of the token's session.
//   → {"type": "listen", "id": "<the client's name for it>", "target": <document path | query>,
//      "resumeAfter": "<sequence>"?}
//       the query as POST /v1/query takes it; the rules judge it for the token's account.
//   → {"type": "unlisten", "id"}
//   ← {"type": "snapshot", "id", "sequence": "<n>", "full": bool, "documents": [snapshots],
//      "removed": [paths]}
//       "full": the whole result in order (every listener's first, unless it resumed); otherwise
//       only what changed since the listener's last snapshot: the documents added or changed (in
//       result order) and the paths that left it. The client rebuilds the ordered result (the
//       shared planner's order). "sequence" is the last commit the result accounts for; a client
//       that comes back names it as "resumeAfter" and hears from that listener only when a later
//       change may affect it (with the whole result), every listener when the change log no
//       longer reaches back.
//   ← {"type": "error", "id"?, "code", "message", "details"}
//       with "id" the listener has ended; without, the message was refused (a clear error naming
//       the field in details.field).
//
// Bounds: Limits::maxListeners listeners, messages of Limits::maxMessageBytes; while more than
// Limits::maxUnsentBytes wait to be sent, updates are held, each listener keeping only its latest,
// and sent (as one change from the last snapshot sent) once the socket has taken its backlog.
class ListenSession : public QObject {
    Q_OBJECT

public:
    struct Limits {
        int maxListeners = 100;
        qint64 maxMessageBytes = 64 * 1024;
        qint64 maxUnsentBytes = 256 * 1024;
    };

    struct Options {
        std::shared_ptr<platform::DocumentDatabase> database;
        std::shared_ptr<platform::AccessTokenVerifier> tokens;
        // The server's own sessions, when they issue the tokens: the socket closes when its
        // token's session ends or expires (recheck()).
        std::shared_ptr<const platform::SessionService> sessions;
        Limits limits;
    };

    // Takes the socket (and its raw connection `raw`, whose backlog is measured).
    ListenSession(QWebSocket* socket, QTcpSocket* raw, Options options, QObject* parent = nullptr);
    ~ListenSession() override;

    // The session of the token it was authenticated with (empty before, or without sessions).
    const QString& sessionId() const { return m_sessionId; }
    // Closes the socket when its token no longer holds (its session ended, or it expired).
    void recheck();
    // Closes the socket with `code` and `reason`; the session is deleted once it is closed.
    void end(int code, const QString& reason);

signals:
    void finished();

private:
    struct Listener {
        quint64 databaseId = 0;
        quint64 generation = 0;
        bool sentAny = false;
        qint64 sequence = 0;
        // The documents the client holds (from the snapshots sent), in result order.
        QList<platform::DocumentSnapshot> held;
        // The latest result not yet sent (the socket was behind).
        std::optional<platform::DocumentDatabase::ListenerUpdate> pending;
    };

    void receive(const QString& text);
    QCoro::Task<void> work();
    QCoro::Task<void> handle(QJsonObject message);
    QCoro::Task<void> authenticate(QString token);
    void listen(const QJsonObject& message);
    void unlisten(const QJsonObject& message);
    void update(const QString& id, quint64 generation, const platform::DocumentDatabase::ListenerUpdate& update);
    void failed(const QString& id, quint64 generation, const platform::BackendError& error);
    // Sends the listener's result: whole when it has sent none, else what changed.
    void sendResult(const QString& id, Listener& listener, const QList<platform::DocumentSnapshot>& documents,
                    qint64 sequence);
    void sendError(const QString& id, const platform::BackendError& error);
    void send(const QJsonObject& message);
    qint64 backlogBytes() const;
    void flushPending();
    void dropListeners();

    QWebSocket* m_socket;
    QPointer<QTcpSocket> m_raw;
    Options m_options;
    QStringList m_inbox;
    bool m_working = false;
    bool m_ending = false;
    std::optional<platform::Caller> m_caller;
    QString m_token;
    QString m_sessionId;
    std::map<QString, Listener> m_listeners;
    quint64 m_nextGeneration = 1;
};

} // namespace server
