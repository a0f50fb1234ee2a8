/*
 * Serves one WebSocket client that follows documents and queries. Incoming texts queue in m_inbox
 * and are worked off one at a time: an access token first, then requests to listen or unlisten.
 * Database callbacks lead to update(), which sends the client the difference from what it already
 * holds, or keeps the newest result pending while too many bytes are unsent; flushPending() sends
 * it once the socket drains. m_ending stops further work from the moment the session closes, and
 * the socket's disconnect deletes the session.
 */
#include "listen_session.h"

#include <platform/auth/access_token_verifier.h>
#include <platform/backend_error.h>
#include <platform/documents/document_json.h>
#include <platform/log.h>
#include <platform/postgres/session_service.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSslSocket>
#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace server {

using platform::BackendError;
namespace json = platform::document_json;

namespace {

constexpr qsizetype kMaxListenerIdLength = 128;

// Leaves the current message by an exception, which handle() turns into an error message; the
// socket stays open.
[[noreturn]] void refuse(const QString& code, const QString& message, const QString& field)
{
    throw BackendError(code, message, QVariantMap{{u"field"_s, field}});
}

// The listener's name in a message: 1 to 128 characters.
QString listenerIdOf(const QJsonObject& message)
{
    const QJsonValue id = message.value(u"id"_s);
    if (!id.isString() || id.toString().isEmpty() || id.toString().size() > kMaxListenerIdLength) {
        refuse(u"invalid-argument"_s, u"id: expected a text of 1 to %1 characters"_s.arg(kMaxListenerIdLength), u"id"_s);
    }
    return id.toString();
}

// A commit's number as the protocol writes it (decimal text; a whole JSON number is taken too).
std::optional<qint64> sequenceOf(const QJsonValue& value)
{
    if (value.isString()) {
        bool ok = false;
        const qint64 sequence = value.toString().toLongLong(&ok);
        // toLongLong() takes a leading plus sign, which is refused here so that a number is not
        // written in that second way.
        if (ok && sequence >= 0 && !value.toString().startsWith(u'+')) {
            return sequence;
        }
    } else if (value.isDouble()) {
        const double number = value.toDouble();
        // The range is checked first, because converting a double that qint64 cannot hold is
        // undefined; up to 2^53 a double holds each whole number exactly. The round trip then
        // refuses fractions: 12.5 becomes 12, which differs.
        if (number >= 0 && number <= 9007199254740992.0 && number == static_cast<double>(static_cast<qint64>(number))) {
            return static_cast<qint64>(number);
        }
    }
    return std::nullopt;
}

// The documents of a result the client is told of: a document listener's missing document is none.
QList<platform::DocumentSnapshot> existingOf(const QList<platform::DocumentSnapshot>& documents)
{
    // When nothing is missing the list itself is returned, which QList shares without copying the
    // documents.
    if (std::all_of(documents.cbegin(), documents.cend(), [](const auto& document) { return document.exists(); })) {
        return documents;
    }
    QList<platform::DocumentSnapshot> existing;
    for (const platform::DocumentSnapshot& document : documents) {
        if (document.exists()) {
            existing.append(document);
        }
    }
    return existing;
}

// One path at one version: what the client holds of it is that.
bool sameDocument(const platform::DocumentSnapshot& a, const platform::DocumentSnapshot& b)
{
    return a.version() == b.version() && a.path() == b.path();
}

} // namespace

ListenSession::ListenSession(QWebSocket* socket, QTcpSocket* raw, Options options, QObject* parent)
    : QObject(parent), m_socket(socket), m_raw(raw), m_options(std::move(options))
{
    // The session owns the socket from here on, so the socket is destroyed with it.
    m_socket->setParent(this);
    // Qt's own bound closes the socket (1009); below it, an oversize message is refused with an
    // error naming the bound and the socket goes on.
    m_socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(m_options.limits.maxMessageBytes) * 4);
    m_socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(m_options.limits.maxMessageBytes) * 4);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &ListenSession::receive);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this] {
        sendError({}, BackendError(u"invalid-argument"_s, u"message: expected JSON text, not binary"_s,
                                   QVariantMap{{u"field"_s, u"message"_s}}));
    });
    connect(m_socket, &QWebSocket::disconnected, this, [this] {
        // Set first, so that a message loop or an update still to come stops at its own check.
        // deleteLater() keeps the session alive until this signal has been delivered.
        m_ending = true;
        dropListeners();
        emit finished();
        deleteLater();
    });
    if (m_raw) {
        // Progress in writing may let pending results go. Over TLS the encrypted bytes count
        // toward the backlog as well, so their progress is followed too.
        connect(m_raw, &QTcpSocket::bytesWritten, this, &ListenSession::flushPending);
        if (auto* tls = qobject_cast<QSslSocket*>(m_raw.data())) {
            connect(tls, &QSslSocket::encryptedBytesWritten, this, &ListenSession::flushPending);
        }
    }
}

ListenSession::~ListenSession()
{
    // Covers a session destroyed without a disconnect; after one the map is empty and this does
    // nothing.
    dropListeners();
}

void ListenSession::dropListeners()
{
    // The map is emptied before the database is told, so a callback arriving meanwhile would find
    // no entry and return.
    const auto listeners = std::exchange(m_listeners, {});
    for (const auto& [id, listener] : listeners) {
        m_options.database->removeListener(listener.databaseId);
    }
}

void ListenSession::end(int code, const QString& reason)
{
    // Only the first ending counts: its code and reason go to the client. The session is not
    // deleted here but when the socket reports the disconnect.
    if (m_ending) {
        return;
    }
    m_ending = true;
    dropListeners();
    m_inbox.clear();
    m_socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
}

// Verifies the last accepted token once more and ends the session when it no longer holds. Nothing
// happens before a token has been accepted, or when no session service is set.
void ListenSession::recheck()
{
    if (!m_options.sessions || m_token.isEmpty() || m_ending) {
        return;
    }
    using Status = platform::SessionService::Verified::Status;
    const platform::SessionService::Verified verified = m_options.sessions->verify(m_token);
    if (verified.isValid()) {
        return;
    }
    const QString message = verified.status == Status::Expired ? u"The access token has expired"_s
                                                                : u"The access token's session has ended"_s;
    // Sent before end() starts the close, since the client could not be told afterwards.
    sendError({}, BackendError(u"unauthenticated"_s, message, QVariantMap{{u"field"_s, u"token"_s}}));
    end(QWebSocketProtocol::CloseCodePolicyViolated, message);
}

// Queues a text and starts work() unless it is running. The size test is made cheaply first: with
// a bound of 3000 bytes, a text of 1000 units cannot exceed it and is not converted; a longer one
// is converted and measured exactly.
void ListenSession::receive(const QString& text)
{
    if (m_ending) {
        return;
    }
    // UTF-8 takes at most three bytes for each UTF-16 unit.
    if (text.size() * 3 > m_options.limits.maxMessageBytes && text.toUtf8().size() > m_options.limits.maxMessageBytes) {
        sendError({}, BackendError(u"invalid-argument"_s,
                                   u"message: larger than %1 bytes"_s.arg(m_options.limits.maxMessageBytes),
                                   QVariantMap{{u"field"_s, u"message"_s}}));
        return;
    }
    m_inbox.append(text);
    // One work() at a time keeps the messages in order; a loop that is waiting finds the new text
    // in m_inbox when it goes on.
    if (!m_working) {
        m_working = true;
        work();
    }
}

QCoro::Task<void> ListenSession::work()
{
    // Messages are handled one after another, in the order they came: a listen sent right after
    // the token waits for the token's check.
    QPointer self(this);
    while (!m_inbox.isEmpty() && !m_ending) {
        // Taken out before the wait below, during which receive() may append to the list and end()
        // may clear it.
        const QByteArray text = m_inbox.takeFirst().toUtf8();
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            const QString why = parseError.error != QJsonParseError::NoError
                                    ? u"message: not JSON: %1 at byte %2"_s.arg(parseError.errorString()).arg(parseError.offset)
                                    : u"message: expected a JSON object"_s;
            sendError({}, BackendError(u"invalid-argument"_s, why, QVariantMap{{u"field"_s, u"message"_s}}));
            continue;
        }
        co_await handle(document.object());
        // The session may have been destroyed during the wait; even the loop condition reads
        // members, so this check comes first.
        if (!self) {
            co_return;
        }
    }
    m_working = false;
}

// Takes the message by value: the coroutine keeps its own copy across the wait, and the handler at
// the end still reads the id from it.
QCoro::Task<void> ListenSession::handle(QJsonObject message)
{
    const QString type = message.value(u"type"_s).toString();
    try {
        if (type == u"token"_s) {
            const QJsonValue token = message.value(u"token"_s);
            if (!token.isString() || token.toString().isEmpty()) {
                refuse(u"invalid-argument"_s, u"token: expected the access token"_s, u"token"_s);
            }
            co_await authenticate(token.toString());
            co_return;
        }
        // m_caller stays empty until a token is accepted, so any other message before that ends
        // the session.
        if (!m_caller) {
            const QString why = u"The first message must be the access token"_s;
            sendError({}, BackendError(u"unauthenticated"_s, why, QVariantMap{{u"field"_s, u"type"_s}}));
            end(QWebSocketProtocol::CloseCodePolicyViolated, why);
            co_return;
        }
        if (type == u"listen"_s) {
            listen(message);
        } else if (type == u"unlisten"_s) {
            unlisten(message);
        } else {
            refuse(u"invalid-argument"_s, u"type: expected \"token\", \"listen\" or \"unlisten\""_s, u"type"_s);
        }
    } catch (const BackendError& error) {
        // Naming the listener lets the client match the error to its request; without a text id
        // the error concerns the socket as a whole.
        const QJsonValue id = message.value(u"id"_s);
        sendError(id.isString() ? id.toString() : QString(), error);
    }
}

QCoro::Task<void> ListenSession::authenticate(QString token)
{
    QPointer self(this);
    // A copy of the shared pointer keeps the verifier alive through the wait even if the session
    // and its options go.
    const std::shared_ptr<platform::AccessTokenVerifier> tokens = m_options.tokens;
    if (!tokens) {
        refuse(u"unauthenticated"_s, u"This server accepts no access tokens"_s, u"token"_s);
    }
    std::optional<platform::Caller> caller;
    std::optional<BackendError> failure;
    try {
        caller = co_await tokens->verify(token);
    } catch (const BackendError& error) {
        // Only remembered here: whether the session still exists must be settled before anything
        // is sent.
        failure = error;
    }
    if (!self || m_ending) {
        co_return;
    }
    if (failure) {
        sendError({}, *failure);
        // A renewal that cannot be checked now leaves the token it had; anything else ends it.
        if (!m_caller || failure->code() != u"unavailable"_s) {
            // The close code tells a client whose token could not be checked from one whose token
            // was refused. A failed renewal comes here too, unless the check was merely
            // unavailable.
            end(failure->code() == u"unavailable"_s ? QWebSocketProtocol::CloseCodeBadOperation
                                                     : QWebSocketProtocol::CloseCodePolicyViolated,
                failure->message());
        }
        co_return;
    }
    // A renewal must keep the account, because the running listeners were registered with the
    // access of the earlier caller.
    if (m_caller && m_caller->uid != caller->uid) {
        const QString why = u"token: the access token names another account"_s;
        sendError({}, BackendError(u"permission-denied"_s, why, QVariantMap{{u"field"_s, u"token"_s}}));
        end(QWebSocketProtocol::CloseCodePolicyViolated, why);
        co_return;
    }
    m_caller = *caller;
    m_token = token;
    if (m_options.sessions) {
        m_sessionId = m_options.sessions->verify(token).sessionId;
    }
    send({{u"type"_s, u"authenticated"_s}, {u"uid"_s, m_caller->uid}});
}

void ListenSession::listen(const QJsonObject& message)
{
    const QString id = listenerIdOf(message);
    // A name in use is refused rather than replaced; the client has to unlisten first, and the
    // running listener is left untouched.
    if (m_listeners.count(id) > 0) {
        refuse(u"already-exists"_s, u"id: a listener named \"%1\" is listening already"_s.arg(id), u"id"_s);
    }
    if (static_cast<int>(m_listeners.size()) >= m_options.limits.maxListeners) {
        refuse(u"resource-exhausted"_s, u"listeners: at most %1 on one socket"_s.arg(m_options.limits.maxListeners),
               u"listeners"_s);
    }
    platform::DocumentListenerHub::Target target;
    const QJsonValue targetValue = message.value(u"target"_s);
    if (targetValue.isString() && !targetValue.toString().isEmpty()) {
        target.documentPath = targetValue.toString();
    } else if (targetValue.isObject()) {
        target.query = json::decodeQuery(targetValue, u"target"_s);
    } else {
        refuse(u"invalid-argument"_s, u"target: expected a document path or a query"_s, u"target"_s);
    }
    std::optional<qint64> resumeAfter;
    if (message.contains(u"resumeAfter"_s)) {
        resumeAfter = sequenceOf(message.value(u"resumeAfter"_s));
        if (!resumeAfter) {
            refuse(u"invalid-argument"_s, u"resumeAfter: expected a sequence a snapshot carried"_s, u"resumeAfter"_s);
        }
    }

    // Everything that can be refused has been checked by now, so a bad request leaves no entry
    // behind. The entry exists before the database is asked, so that its callbacks can find it.
    Listener& listener = m_listeners[id];
    // Tells apart listeners that use one name in turn: if \"a\" ran as generation 5, was
    // unlistened and listens again as 6, a late callback carrying 5 is ignored.
    const quint64 generation = m_nextGeneration++;
    listener.generation = generation;
    listener.databaseId = m_options.database->addResumableListener(
        std::move(target), platform::DocumentDatabase::Access{*m_caller, false}, resumeAfter, this,
        [this, id, generation](const platform::DocumentDatabase::ListenerUpdate& result) { update(id, generation, result); },
        [this, id, generation](const BackendError& error) { failed(id, generation, error); });
}

void ListenSession::unlisten(const QJsonObject& message)
{
    const QString id = listenerIdOf(message);
    const auto it = m_listeners.find(id);
    if (it == m_listeners.end()) {
        return; // ended already (a failure told the client)
    }
    // The client gets no answer to this. A result still pending for the listener goes with its
    // entry.
    m_options.database->removeListener(it->second.databaseId);
    m_listeners.erase(it);
}

void ListenSession::update(const QString& id, quint64 generation, const platform::DocumentDatabase::ListenerUpdate& result)
{
    const auto it = m_listeners.find(id);
    if (it == m_listeners.end() || it->second.generation != generation || m_ending) {
        return;
    }
    Listener& listener = it->second;
    // The number sent to the client does not go back: with 10 recorded, a result through 8 still
    // counts as 10.
    const qint64 sequence = qMax(listener.sequence, result.through);
    if (!listener.sentAny && result.unchangedSinceResume) {
        // The client holds this result already: it hears of the listener only when it changes.
        listener.sentAny = true;
        // Recorded although nothing is sent: the next change is compared with this list and goes
        // out as a difference, not as a full result.
        listener.sequence = sequence;
        listener.held = existingOf(result.documents);
        return;
    }
    if (backlogBytes() > m_options.limits.maxUnsentBytes) {
        // Replaces a result already pending. Skipping the ones between loses nothing, because
        // differences are taken against listener.held, which changes only when a result is sent or
        // found to be the client's already.
        listener.pending = result;
        listener.pending->through = sequence;
        return;
    }
    // This result is newer than a pending one, which must not follow it out later.
    listener.pending.reset();
    sendResult(id, listener, result.documents, sequence);
}

void ListenSession::failed(const QString& id, quint64 generation, const BackendError& error)
{
    const auto it = m_listeners.find(id);
    if (it == m_listeners.end() || it->second.generation != generation) {
        return;
    }
    // Only the session's own entry goes, and the name is free again; a later unlisten for it finds
    // nothing and is ignored.
    m_listeners.erase(it);
    if (!m_ending) {
        sendError(id, error);
    }
}

void ListenSession::sendResult(const QString& id, Listener& listener, const QList<platform::DocumentSnapshot>& documents,
                               qint64 sequence)
{
    // Sends the step from the held result to the new one. With A1 B1 C1 D1 held (path and version)
    // and A1 B2 E1 D1 new, head and tail are both 1; B2 and E1 go out as changed and C as removed.
    // The first result has nothing to compare with, so all its documents go out, marked full.
    const bool full = !listener.sentAny;
    QList<platform::DocumentSnapshot> held = existingOf(documents);
    // A reference into the listener, so the comparison must be finished before listener.held is
    // replaced below.
    const QList<platform::DocumentSnapshot>& was = listener.held;
    // The documents the two results share at their start and end are the client's already (a
    // change of a few documents among many leaves most of them there): only the run between is
    // compared.
    qsizetype head = 0;
    qsizetype tail = 0;
    if (!full) {
        const qsizetype common = std::min(was.size(), held.size());
        while (head < common && sameDocument(was.at(head), held.at(head))) {
            ++head;
        }
        // Stopping at common - head keeps the two runs from overlapping. For two equal lists of 3,
        // head is 3 and tail stays 0; otherwise the same documents would be counted twice.
        while (tail < common - head && sameDocument(was.at(was.size() - 1 - tail), held.at(held.size() - 1 - tail))) {
            ++tail;
        }
    }
    QHash<QString, qint64> before;
    for (qsizetype at = head; at < was.size() - tail; ++at) {
        before.insert(was.at(at).path(), was.at(at).version());
    }
    QJsonArray changed;
    for (qsizetype at = head; at < held.size() - tail; ++at) {
        const platform::DocumentSnapshot& document = held.at(at);
        const auto kept = before.find(document.path());
        if (kept == before.end()) {
            changed.append(json::encodeSnapshot(document));
            continue;
        }
        if (*kept != document.version()) {
            changed.append(json::encodeSnapshot(document));
        }
        // Each path still in the result is struck out, whether its version changed or not, so what
        // remains was removed.
        before.erase(kept);
    }
    // What is left held a path the result no longer has.
    QJsonArray removed;
    // Walks the old list rather than the hash, so that removed paths come in the order of the old
    // result.
    for (qsizetype at = head; at < was.size() - tail; ++at) {
        if (before.contains(was.at(at).path())) {
            removed.append(was.at(at).path());
        }
    }
    listener.held = std::move(held);
    listener.sentAny = true;
    // A first result is sent even when empty, as the client would not learn otherwise that there
    // is nothing.
    if (!full && changed.isEmpty() && removed.isEmpty()) {
        return; // what the client holds already (changes that undid each other while held)
    }
    listener.sequence = sequence;
    // The sequence travels as text because a JSON number read as a double loses exactness above
    // 2^53; sequenceOf() takes it back in that form as resumeAfter.
    send({{u"type"_s, u"snapshot"_s},
          {u"id"_s, id},
          {u"sequence"_s, QString::number(sequence)},
          {u"full"_s, full},
          {u"documents"_s, changed},
          {u"removed"_s, removed}});
}

void ListenSession::sendError(const QString& id, const BackendError& error)
{
    QString message = error.message();
    // The text of an internal failure goes to the log, and the client gets a general sentence in
    // its place.
    if (error.code() == u"internal"_s || error.code() == u"internal-error"_s) {
        platform::logLine(u"[ListenSession] internal failure: %1"_s.arg(error.message()));
        message = u"The server failed"_s;
    }
    QJsonObject out{{u"type"_s, u"error"_s},
                    {u"code"_s, error.code()},
                    {u"message"_s, message},
                    {u"details"_s, QJsonObject::fromVariantMap(error.details())}};
    if (!id.isEmpty()) {
        out.insert(u"id"_s, id);
    }
    send(out);
}

void ListenSession::send(const QJsonObject& message)
{
    m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

qint64 ListenSession::backlogBytes() const
{
    // Without the raw socket the backlog cannot be measured; it counts as 0, so no result is ever
    // held back.
    if (!m_raw) {
        return 0;
    }
    qint64 bytes = m_raw->bytesToWrite();
    // Over TLS, bytes wait in two places, before and after encryption, and both are unsent.
    if (const auto* tls = qobject_cast<const QSslSocket*>(m_raw.data())) {
        bytes += tls->encryptedBytesToWrite();
    }
    return bytes;
}

void ListenSession::flushPending()
{
    // Sending resumes only at half the bound, so that it does not flip at the edge: with a bound
    // of 1000, results are held above 1000 and released at 500 or less.
    if (m_ending || backlogBytes() > m_options.limits.maxUnsentBytes / 2) {
        return;
    }
    for (auto& [id, listener] : m_listeners) {
        if (!listener.pending) {
            continue;
        }
        const platform::DocumentDatabase::ListenerUpdate latest = std::move(*listener.pending);
        // Cleared before sending, so that the result is not sent again at the next drain.
        listener.pending.reset();
        sendResult(id, listener, latest.documents, latest.through);
        if (backlogBytes() > m_options.limits.maxUnsentBytes) {
            return; // the rest wait for the next drain
        }
    }
}

} // namespace server
