#pragma once

#include <platform/backend_error.h>
#include <platform/documents/document_listener_hub.h>
#include <platform/documents/document_snapshot.h>

#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWebSocket;

namespace remote {

class RemoteConnection;
class RemoteListenerResult;

// Every live listener of the app on one WebSocket to the team server (GET /v1/listen, see
// server/listen_session.h). The socket opens with the first listener, once the connection knows
// the server, and closes with the last. The session's access token goes first, and again on the
// open socket whenever the session renews it (accessTokenRenewed()). Listeners are named on the
// wire by their id; each one's result is rebuilt from the snapshots (RemoteListenerResult) and
// handed to its callback whole, on the event loop, while its context object exists.
//
// When the socket drops (the server stopped, the network went, no pong within answerWithin of a
// ping), listeners receive nothing while it is cut off; it opens again (firstRetry doubling up to
// longestRetry, and at once when the connection finds the server again) and each listener resumes
// after the last sequence it received: the server sends its latest result when something changed
// meanwhile, and nothing when it holds it already. A token the server refuses is renewed once;
// when the session cannot renew it (signed out), every listener fails "unauthenticated". A
// listener the server ends gets its error and is gone.
class RemoteListenChannel : public QObject {
    Q_OBJECT

public:
    using Target = platform::DocumentListenerHub::Target;
    using ResultCallback = std::function<void(const QList<platform::DocumentSnapshot>& documents)>;
    using ErrorCallback = std::function<void(const platform::BackendError& error)>;

    struct Options {
        std::chrono::milliseconds firstRetry{500};
        std::chrono::milliseconds longestRetry{15'000};
        // A ping goes this long after the last message; its pong (or any message) must come
        // within answerWithin.
        std::chrono::milliseconds pingAfter{20'000};
        std::chrono::milliseconds answerWithin{20'000};
    };

    // The connection must outlive the channel.
    RemoteListenChannel(RemoteConnection& connection, Options options, QObject* parent = nullptr);
    ~RemoteListenChannel() override;

    // Starts a listener: `onResult` gets the document (one snapshot, existing or not) or the
    // query's results in order, after the first snapshot and after every change; `onError` the
    // failure that ended it. Nothing is delivered once `context` is gone or the listener removed.
    quint64 listen(Target target, QObject* context, ResultCallback onResult, ErrorCallback onError);
    void unlisten(quint64 id);
    qsizetype listenerCount() const { return static_cast<qsizetype>(m_listeners.size()); }

    // The session has a new access token: the open socket takes it.
    void accessTokenRenewed();

    // The socket is open and its token taken.
    bool isOpen() const { return m_state == State::Open; }

signals:
    void openChanged(bool open);

private:
    struct Listener;
    enum class State { Closed, Opening, Authenticating, Open };

    void ensureOpen();
    QCoro::Task<void> open(quint64 generation);
    QCoro::Task<void> sendRenewedToken();
    void received(const QString& text);
    void receivedSnapshot(const QJsonObject& message);
    void dropped();
    void reconnectLater();
    void closeSocket();
    void sendListen(quint64 id, const Listener& listener);
    void send(const QJsonObject& message);
    void heard();
    void fail(quint64 id, const platform::BackendError& error);
    void failAll(const platform::BackendError& error);
    void setState(State state);

    QPointer<RemoteConnection> m_connection;
    Options m_options;
    std::map<quint64, std::unique_ptr<Listener>> m_listeners;
    quint64 m_nextId = 1;
    QWebSocket* m_socket = nullptr;
    State m_state = State::Closed;
    // Bumped whenever the socket is closed on purpose: an opening begun earlier stops.
    quint64 m_generation = 0;
    QString m_token;
    bool m_tokenRefused = false;
    QTimer m_reconnectTimer;
    std::chrono::milliseconds m_nextRetry;
    QTimer m_pingTimer;
    QTimer m_answerTimer;
};

} // namespace remote
