/*
 * Serves the channel's listeners over one web socket, held while there are listeners. The first
 * listen() leads through ensureOpen() to open(), which waits for the connection, gets a token and
 * connects; the token is the first message, and the server's "authenticated" lets the listeners be
 * sent. Snapshots are merged into a listener's result before its callback runs. When the socket is
 * lost, dropped() keeps the listeners and starts the reconnect timer, and they resume after their
 * last sequence. closeSocket() raises m_generation, so that a coroutine still waiting for an
 * earlier opening stops when it resumes.
 */
#include "remote_listen_channel.h"

#include "remote_connection.h"
#include "remote_listener_result.h"

#include <platform/documents/document_json.h>
#include <platform/log.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSslError>
#include <QWebSocket>

using namespace Qt::StringLiterals;

namespace remote {

using platform::BackendError;
namespace json = platform::document_json;

// What outlives a socket: the target to send again, the merged result and the resume point.
// m_listeners owns it, so a reference ends with its map entry.
struct RemoteListenChannel::Listener {
    QPointer<QObject> context;
    ResultCallback onResult;
    ErrorCallback onError;
    Target target;
    std::unique_ptr<RemoteListenerResult> result;
    // The sequence of the last snapshot received: a resume starts after it.
    std::optional<qint64> sequence;
    // Without a context the listener lives until it is removed.
    bool hasContext = false;
    // Kept so that unlisten() and fail() can cut it when the listener goes before its context.
    QMetaObject::Connection contextGone;
};

RemoteListenChannel::RemoteListenChannel(RemoteConnection& connection, Options options, QObject* parent)
    : QObject(parent), m_connection(&connection), m_options(options), m_nextRetry(options.firstRetry)
{
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &RemoteListenChannel::ensureOpen);
    // Back on the server's heels: no need to wait out the pause.
    connect(&connection, &RemoteConnection::stateChanged, this, [this](RemoteConnection::State state) {
        if (state == RemoteConnection::State::Online && m_reconnectTimer.isActive()) {
            m_reconnectTimer.stop();
            ensureOpen();
        }
    });
    m_pingTimer.setSingleShot(true);
    // Fires after pingAfter without a word from the server. A pong or a message then ends the
    // answer timer through heard(); silence lets it run out.
    connect(&m_pingTimer, &QTimer::timeout, this, [this] {
        if (m_socket != nullptr) {
            m_socket->ping();
            m_answerTimer.start(m_options.answerWithin);
        }
    });
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        if (m_socket != nullptr) {
            platform::logLine(u"[RemoteListenChannel] The team server did not answer on the live socket within %1 ms; "
                              "it is opened again."_s.arg(m_options.answerWithin.count()));
            // abort() skips the close handshake, which a silent server would not answer. The
            // disconnected signal leads to dropped(), which plans the next try.
            m_socket->abort();
        }
    });
}

RemoteListenChannel::~RemoteListenChannel()
{
    // The socket is a child and is destroyed after this destructor has run; its signals are cut
    // first so that dropped() cannot run on a half-destroyed channel.
    ++m_generation;
    if (m_socket != nullptr) {
        m_socket->disconnect(this);
    }
}

quint64 RemoteListenChannel::listen(Target target, QObject* context, ResultCallback onResult, ErrorCallback onError)
{
    const quint64 id = m_nextId++;
    auto listener = std::make_unique<Listener>();
    listener->context = context;
    listener->hasContext = context != nullptr;
    listener->onResult = std::move(onResult);
    listener->onError = std::move(onError);
    listener->target = std::move(target);
    try {
        if (listener->target.documentPath.isEmpty() && !listener->target.query) {
            throw BackendError(u"invalid-argument"_s, u"A listener needs a document path or a query"_s);
        }
        listener->result = std::make_unique<RemoteListenerResult>(listener->target);
    } catch (const BackendError& error) {
        // Told on the event loop, as any other failure.
        QTimer::singleShot(0, context != nullptr ? context : this, [onFailure = listener->onError, error] {
            if (onFailure) {
                onFailure(error);
            }
        });
        return id;
    }
    if (context != nullptr) {
        listener->contextGone = connect(context, &QObject::destroyed, this, [this, id] { unlisten(id); });
    }
    const Listener& added = *m_listeners.emplace(id, std::move(listener)).first->second;
    // In the other states the listener waits in the map until "authenticated" sends it.
    // ensureOpen() acts when the channel is closed, and then cuts short a running reconnect pause.
    if (m_state == State::Open) {
        sendListen(id, added);
    } else {
        ensureOpen();
    }
    return id;
}

// Unknown ids are ignored, so a caller may remove a listener that has already failed. Removing the
// last one closes the socket.
void RemoteListenChannel::unlisten(quint64 id)
{
    const auto it = m_listeners.find(id);
    if (it == m_listeners.end()) {
        return;
    }
    disconnect(it->second->contextGone);
    m_listeners.erase(it);
    if (m_state == State::Open) {
        send({{u"type"_s, u"unlisten"_s}, {u"id"_s, QString::number(id)}});
    }
    if (m_listeners.empty()) {
        closeSocket();
    }
}

// A closed channel needs nothing here, since open() asks for the token on its next run.
void RemoteListenChannel::accessTokenRenewed()
{
    if (m_state == State::Open || m_state == State::Authenticating) {
        sendRenewedToken();
    }
}

QCoro::Task<void> RemoteListenChannel::sendRenewedToken()
{
    // Nobody awaits this task: it catches everything itself.
    QPointer self(this);
    const QPointer<RemoteConnection> connection = m_connection;
    const quint64 generation = m_generation;
    try {
        if (!connection) {
            co_return;
        }
        const QString token = co_await connection->sessionAccessToken();
        // The wait may have outlived the channel, so self is tested before the members are read. A
        // token equal to m_token was already sent or is about to be.
        if (!self || generation != m_generation || m_socket == nullptr || token.isEmpty() || token == m_token) {
            co_return;
        }
        m_token = token;
        send({{u"type"_s, u"token"_s}, {u"token"_s, token}});
    } catch (const BackendError& error) {
        platform::logLine(u"[RemoteListenChannel] The renewed access token is not at hand: %1"_s.arg(error.code()));
    } catch (const std::exception& error) {
        platform::logLine(u"[RemoteListenChannel] The renewed access token is not at hand: "_s
                          + QString::fromUtf8(error.what()));
    }
}

void RemoteListenChannel::ensureOpen()
{
    // Starting from Closed alone keeps two openings from running side by side.
    if (m_state != State::Closed || m_listeners.empty()) {
        return;
    }
    m_reconnectTimer.stop();
    // Set before the call, because open() runs at once up to its first real wait.
    setState(State::Opening);
    open(m_generation);
}

QCoro::Task<void> RemoteListenChannel::open(quint64 generation)
{
    // Nobody awaits this task: a failure ends the listeners or tries again later.
    QPointer self(this);
    const QPointer<RemoteConnection> connection = m_connection;
    QString token;
    try {
        if (!connection) {
            throw BackendError(u"unavailable"_s, u"The connection to the team server was closed"_s);
        }
        co_await connection->ready();
        // Repeated after each wait. If the last listener goes while generation 3 waits,
        // closeSocket() makes it 4, and a new listen() starts open(4); the older run must leave
        // without touching the state that now belongs to the newer one.
        if (!self || generation != m_generation) {
            co_return;
        }
        // Naming the refused token asks the session for a different one; an empty string asks for
        // the current one.
        const QString refused = m_tokenRefused ? m_token : QString();
        const QString fresh = co_await connection->sessionAccessToken(refused);
        if (!self || generation != m_generation) {
            co_return;
        }
        token = fresh;
    } catch (const BackendError& error) {
        if (!self || generation != m_generation) {
            co_return;
        }
        // Closed must come before reconnectLater(), since ensureOpen() does nothing in another
        // state when the timer fires.
        setState(State::Closed);
        if (error.code() == u"failed-precondition"_s) {
            failAll(error); // another protocol: nothing more is sent
        } else {
            reconnectLater();
        }
        co_return;
    } catch (const std::exception& error) {
        if (!self || generation != m_generation) {
            co_return;
        }
        platform::logLine(u"[RemoteListenChannel] Opening the live socket failed: "_s + QString::fromUtf8(error.what()));
        setState(State::Closed);
        reconnectLater();
        co_return;
    }
    if (m_listeners.empty()) {
        setState(State::Closed);
        co_return;
    }
    // Nobody is signed in, and trying again would not change that, so the listeners end with an
    // error instead of waiting for a retry.
    if (token.isEmpty()) {
        setState(State::Closed);
        failAll(BackendError(u"unauthenticated"_s, u"Sign in to hear of changes from the team server"_s));
        co_return;
    }
    m_token = token;
    m_tokenRefused = false;

    QUrl address = connection->apiBase();
    // The API base ends with a slash: "/v1/" becomes "/v1/listen".
    address.setPath(address.path() + u"listen"_s);
    // Looked up before the scheme changes to wss, so that the address is still compared with the
    // API base's own scheme.
    const QSslConfiguration tls = connection->tlsConfigurationFor(address);
    address.setScheme(u"wss"_s);
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket->setSslConfiguration(tls);
    // Listeners are not sent yet: they wait for the server to accept this token.
    connect(m_socket, &QWebSocket::connected, this, [this] {
        setState(State::Authenticating);
        send({{u"type"_s, u"token"_s}, {u"token"_s, m_token}});
    });
    connect(m_socket, &QWebSocket::textMessageReceived, this, &RemoteListenChannel::received);
    connect(m_socket, &QWebSocket::pong, this, &RemoteListenChannel::heard);
    connect(m_socket, &QWebSocket::disconnected, this, &RemoteListenChannel::dropped);
    // This handler just logs. As ignoreSslErrors() is not called, the handshake fails and the
    // token is not sent. The address is captured by value because the connection may be gone by
    // then.
    connect(m_socket, &QWebSocket::sslErrors, this, [server = connection->serverAddress()](const QList<QSslError>& errors) {
        QStringList problems;
        for (const QSslError& error : errors) {
            problems.append(error.errorString());
        }
        platform::logLine(u"[RemoteListenChannel] The team server at %1 is not trusted: %2. Its live socket is closed."_s.arg(
            server.toString(), problems.join(u"; "_s)));
    });
    m_socket->open(address);
    // The handshake must finish within the answer time too.
    m_answerTimer.start(m_options.answerWithin);
}

// Any message or pong proves the server alive and restarts the idle countdown. As connecting does
// not call this, the answer time started in open() also covers the wait for the first message.
void RemoteListenChannel::heard()
{
    m_answerTimer.stop();
    m_pingTimer.start(m_options.pingAfter);
}

void RemoteListenChannel::received(const QString& text)
{
    heard();
    // Text that is not a JSON object gives an empty one, which falls through to the log line at
    // the end with an empty type.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = message.value(u"type"_s).toString();
    if (type == u"authenticated"_s) {
        // A repeat on an open socket is ignored, or the listeners would be sent twice.
        if (m_state == State::Authenticating) {
            // Reset here and not on connecting, so that a server that accepts the socket but
            // refuses the token still meets growing pauses.
            m_nextRetry = m_options.firstRetry;
            setState(State::Open);
            for (const auto& [id, listener] : m_listeners) {
                sendListen(id, *listener);
            }
        }
        return;
    }
    if (type == u"snapshot"_s) {
        receivedSnapshot(message);
        return;
    }
    if (type == u"error"_s) {
        const BackendError error(message.value(u"code"_s).toString(), message.value(u"message"_s).toString(),
                                 message.value(u"details"_s).toObject().toVariantMap());
        // An error with an id ends that one listener; without an id it concerns the whole socket,
        // and the listeners stay.
        if (message.contains(u"id"_s)) {
            fail(message.value(u"id"_s).toString().toULongLong(), error);
            return;
        }
        if (error.code() == u"unauthenticated"_s || error.code() == u"permission-denied"_s) {
            // The server closes the socket next; the token is renewed before it opens again.
            m_tokenRefused = true;
        }
        platform::logLine(u"[RemoteListenChannel] The team server refused a message: %1: %2"_s.arg(error.code(),
                                                                                                   error.message()));
        return;
    }
    platform::logLine(u"[RemoteListenChannel] A message of the team server was not understood (type \"%1\")"_s.arg(type));
}

void RemoteListenChannel::receivedSnapshot(const QJsonObject& message)
{
    const quint64 id = message.value(u"id"_s).toString().toULongLong();
    const auto it = m_listeners.find(id);
    if (it == m_listeners.end()) {
        return; // removed meanwhile
    }
    Listener& listener = *it->second;
    bool sequenceOk = false;
    // Sent as text because a JSON number read as a double is exact only up to 2^53.
    const qint64 sequence = message.value(u"sequence"_s).toString().toLongLong(&sequenceOk);
    QList<platform::DocumentSnapshot> documents;
    QStringList removed;
    try {
        const QJsonArray list = message.value(u"documents"_s).toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            documents.append(json::decodeSnapshot(list.at(i), u"documents[%1]"_s.arg(i)));
        }
    } catch (const BackendError& error) {
        platform::logLine(u"[RemoteListenChannel] A snapshot of the team server cannot be read: "_s + error.message());
        // One unreadable document discards the whole snapshot: result and sequence stay as they
        // were, and the callback is not run.
        return;
    }
    for (const QJsonValue& path : message.value(u"removed"_s).toArray()) {
        removed.append(path.toString());
    }
    const QList<platform::DocumentSnapshot> result =
        listener.result->apply(message.value(u"full"_s).toBool(), documents, removed);
    // Stored before the callback, which may destroy the listener. An unreadable sequence keeps the
    // earlier resume point.
    if (sequenceOk) {
        listener.sequence = sequence;
    }
    if (listener.context || !listener.hasContext) {
        // The callback may remove listeners, this one included: nothing of it is used after.
        const ResultCallback onResult = listener.onResult;
        if (onResult) {
            onResult(result);
        }
    }
}

void RemoteListenChannel::dropped()
{
    // Emptying m_socket first makes a second call return early and turns send() into a no-op.
    QWebSocket* socket = std::exchange(m_socket, nullptr);
    if (socket == nullptr) {
        return;
    }
    m_pingTimer.stop();
    m_answerTimer.stop();
    const auto closeCode = socket->closeCode();
    socket->disconnect(this);
    socket->deleteLater();
    // Close code 1008 counts as a refused token, so the next open() names m_token as refused and
    // asks for another.
    if (closeCode == QWebSocketProtocol::CloseCodePolicyViolated) {
        m_tokenRefused = true;
    }
    setState(State::Closed);
    if (!m_listeners.empty()) {
        reconnectLater();
    }
}

void RemoteListenChannel::reconnectLater()
{
    if (m_listeners.empty()) {
        return;
    }
    // Uses the current pause, then doubles it for the next time. With a first pause of 500 ms and
    // a longest of 15000 ms, the pauses are 500, 1000, 2000, 4000, 8000 and then 15000, since
    // 16000 is capped.
    m_reconnectTimer.start(m_nextRetry);
    m_nextRetry = std::min(m_nextRetry * 2, m_options.longestRetry);
}

void RemoteListenChannel::closeSocket()
{
    // Stops an open() or sendRenewedToken() that is still waiting.
    ++m_generation;
    m_reconnectTimer.stop();
    m_pingTimer.stop();
    m_answerTimer.stop();
    if (QWebSocket* socket = std::exchange(m_socket, nullptr)) {
        // Cut before close(), or dropped() would treat this wanted end as a lost socket.
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
    setState(State::Closed);
}

void RemoteListenChannel::sendListen(quint64 id, const Listener& listener)
{
    QJsonObject message{{u"type"_s, u"listen"_s}, {u"id"_s, QString::number(id)}};
    // A query wins when the target has both. The id travels as text, like the sequence, to keep
    // all 64 bits.
    if (listener.target.query) {
        message.insert(u"target"_s, json::encodeQuery(*listener.target.query));
    } else {
        message.insert(u"target"_s, listener.target.documentPath);
    }
    // Absent until a snapshot with a readable sequence has come, so a first listen starts from the
    // beginning.
    if (listener.sequence) {
        message.insert(u"resumeAfter"_s, QString::number(*listener.sequence));
    }
    send(message);
}

void RemoteListenChannel::send(const QJsonObject& message)
{
    // Without a socket the message is dropped, not queued: after the next "authenticated" the
    // listeners are sent again from the map.
    if (m_socket != nullptr) {
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }
}

void RemoteListenChannel::fail(quint64 id, const BackendError& error)
{
    const auto it = m_listeners.find(id);
    if (it == m_listeners.end()) {
        return;
    }
    // Taken out of the map before the callback, which may call listen() or unlisten() or delete
    // the channel. The local keeps the callback alive, and no member is touched after it.
    const std::unique_ptr<Listener> listener = std::move(it->second);
    m_listeners.erase(it);
    disconnect(listener->contextGone);
    if (m_listeners.empty()) {
        closeSocket();
    }
    if ((listener->context || !listener->hasContext) && listener->onError) {
        listener->onError(error);
    }
}

void RemoteListenChannel::failAll(const BackendError& error)
{
    QPointer self(this);
    // Starts from begin() each round because a callback may change the map, and tests self because
    // it may delete the channel.
    while (self && !m_listeners.empty()) {
        fail(m_listeners.begin()->first, error);
    }
}

void RemoteListenChannel::setState(State state)
{
    if (m_state == state) {
        return;
    }
    const bool wasOpen = m_state == State::Open;
    m_state = state;
    // Reports just the crossings into and out of Open: Opening to Authenticating emits nothing.
    // m_state is already new when the slots run.
    if (wasOpen != (state == State::Open)) {
        emit openChanged(state == State::Open);
    }
}

} // namespace remote
