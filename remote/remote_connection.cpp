/*
 * Carries JSON requests to the team server and holds them back until its configuration has been
 * read and accepted. send takes a ticket, waits in admit until mayGo lets it through, then runs a
 * flight and reads its outcome. A waiting call sets off probe, and configured turns the answer
 * into a state: Online pumps the queue, Offline leads to timed retries, Incompatible fails the
 * calls. The shared queues and state have no lock, so all of this must run on the object's own
 * thread.
 */
#include "remote_connection.h"

#include "remote_error_answer.h"

#include <platform/log.h>
#include <platform/video/pending_answer.h>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

using namespace Qt::StringLiterals;

namespace remote {

using platform::BackendError;
using platform::PendingAnswer;

namespace {

BackendError connectionClosed()
{
    return BackendError(u"unavailable"_s, u"The connection to the team server was closed"_s);
}

// A gateway in front of a server that is down answers 502, 503 or 504 in its own words; the server
// itself answers {"code", ...}.
bool isGatewayFailure(int status, const QByteArray& body)
{
    if (status != 502 && status != 503 && status != 504) {
        return false;
    }
    // A body that is not JSON parses to an empty object, so an HTML 503 page counts as the
    // gateway's, while a 503 holding a string "code" is the server's own answer.
    return !QJsonDocument::fromJson(body).object().value(u"code"_s).isString();
}

// Resolving v1/config against the path /team would give /v1/config; against /team/ it gives
// /team/v1/config. urlOf, which simply appends, needs the slash as well.
QUrl withFolderPath(QUrl url)
{
    if (!url.path().endsWith(u'/')) {
        url.setPath(url.path() + u'/');
    }
    return url;
}

} // namespace

// A call waiting for its turn: given true when it may go (or `failure` says why it may not), false
// when the connection went.
struct RemoteConnection::Turn {
    std::shared_ptr<PendingAnswer> gate = PendingAnswer::make();
    Order order = Order::Free;
    WhileOffline whileOffline = WhileOffline::Wait;
    std::optional<BackendError> failure;
};

// One HTTP exchange: `done` is given true once the reply has finished, false when the connection
// went first.
struct RemoteConnection::Flight {
    QPointer<QNetworkReply> reply;
    std::shared_ptr<PendingAnswer> done = PendingAnswer::make();
    // Some of the body reached the socket: the server may have read the request.
    bool bodyWritten = false;
    QStringList sslErrors;
    std::chrono::milliseconds answerWithin{0};
};

struct RemoteConnection::Outcome {
    enum class Kind { Answered, Untrusted, Unreachable };
    Kind kind = Kind::Unreachable;
    int status = 0;
    QByteArray body;
    // Why it was untrusted or unreachable, for the log.
    QString why;
};

// Holds a call's place among the admitted calls; gives it back when the call ends, unless the
// connection is gone.
class RemoteConnection::Admission {
public:
    Admission(RemoteConnection* connection, quint64 ticket) : m_connection(connection), m_ticket(ticket) {}
    ~Admission() { giveBack(); }
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

    // May be called more than once: the first call releases the ticket, and later ones, the
    // destructor's included, do nothing.
    void giveBack()
    {
        if (m_held && m_connection) {
            m_held = false;
            m_connection->release(m_ticket);
        }
        m_held = false;
    }

private:
    QPointer<RemoteConnection> m_connection;
    quint64 m_ticket;
    bool m_held = true;
};

RemoteConnection::RemoteConnection(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this)),
      m_nextRetry(m_options.firstRetry)
{
    m_options.serverAddress = withFolderPath(m_options.serverAddress);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { ensureProbing(true); });
}

RemoteConnection::~RemoteConnection()
{
    // Everyone still waiting hears "unavailable" on a later turn of the event loop, once this
    // object is gone: no coroutine resumes inside the destructor.
    m_retryTimer.stop();
    const std::vector<std::shared_ptr<Flight>> flights = std::exchange(m_flights, {});
    for (const std::shared_ptr<Flight>& flight : flights) {
        flight->done->give(false);
        if (flight->reply) {
            // abort() emits finished at once, and the handler from startFlight would then give
            // true to a gate that has just been given false.
            flight->reply->disconnect(this);
            flight->reply->abort();
        }
    }
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto& [ticket, turn] : waiting) {
        turn->gate->give(false);
    }
}

void RemoteConnection::setAccessTokenSource(QObject* owner, AccessTokenSource* source)
{
    // The raw source pointer is followed only after the owner is found alive, so the source must
    // live at least as long as its owner.
    m_tokenOwner = owner;
    m_tokenSource = source;
}

// An empty argument asks for the current token, a refused one for its replacement. Without a
// source the result is empty, and startFlight then sends no Authorization header.
QCoro::Task<QString> RemoteConnection::sessionAccessToken(QString refused)
{
    const QPointer<QObject> owner = m_tokenOwner;
    AccessTokenSource* source = m_tokenSource;
    if (!owner || source == nullptr) {
        co_return QString();
    }
    QString token;
    if (refused.isEmpty()) {
        token = co_await source->currentAccessToken();
    } else {
        token = co_await source->replaceRefusedAccessToken(std::move(refused));
    }
    co_return token;
}

QSslConfiguration RemoteConnection::tlsConfigurationFor(const QUrl& address) const
{
    return m_options.trust.tlsConfigurationFor(address);
}

QUrl RemoteConnection::urlOf(const QString& path) const
{
    QUrl url = m_apiBase;
    // The path arrives percent-encoded, so base and path are joined in encoded form and parsed
    // tolerantly; the default mode would take the percent sign literally and turn documents/a%2Fb
    // into documents/a%252Fb.
    url.setPath(m_apiBase.path(QUrl::FullyEncoded) + path, QUrl::TolerantMode);
    return url;
}

// Each turn of the outer loop is one admission, each turn of the inner loop one HTTP exchange. The
// inner loop repeats at most once, with a renewed token; the outer one repeats while the server is
// unreachable and the request may be sent again. Any co_await here can outlast this object, so
// self is checked before a member is touched again.
QCoro::Task<QJsonObject> RemoteConnection::send(Request request)
{
    QPointer self(this);
    // Taken once per call and kept across resends: a call with ticket 4 that lost its server
    // queues again ahead of ticket 5.
    const quint64 ticket = m_nextTicket++;
    const std::chrono::milliseconds answerWithin =
        request.answerWithin.count() > 0 ? request.answerWithin : m_options.answerWithin;
    for (;;) {
        co_await admit(ticket, request.order, request.whileOffline);
        if (!self) {
            throw connectionClosed();
        }
        // admit has already put the ticket among the active calls; from here on the destructor
        // takes it out again on each way out, exceptions included.
        Admission admission(this, ticket);

        std::optional<QString> renewedToken;
        for (;;) {
            QString token;
            if (renewedToken) {
                token = *renewedToken;
            } else if (request.credentials == Credentials::Session) {
                const QString fresh = co_await sessionAccessToken();
                if (!self) {
                    throw connectionClosed();
                }
                token = fresh;
            } else if (request.credentials == Credentials::Given) {
                token = request.bearerToken;
            }
            const std::shared_ptr<Flight> flight =
                startFlight(request.method, urlOf(request.path), request.body, token, answerWithin);
            const bool finished = co_await PendingAnswer::wait(flight->done);
            if (!finished || !self) {
                throw connectionClosed();
            }
            const Outcome outcome = takeOutcome(*flight);
            if (outcome.kind == Outcome::Kind::Answered) {
                // With token A refused and B obtained, a 401 for B falls through and is decoded as
                // the server's error. A call without a token, or with one given by the caller, is
                // not renewed.
                if (outcome.status == 401 && request.credentials == Credentials::Session && !token.isEmpty()
                    && !renewedToken) {
                    // The token was refused (expired early, or its session ended): once more with
                    // a renewed one, when the session can get it.
                    const QString replacement = co_await sessionAccessToken(token);
                    if (!self) {
                        throw connectionClosed();
                    }
                    if (!replacement.isEmpty()) {
                        renewedToken = replacement;
                        continue;
                    }
                }
                admission.giveBack();
                if (outcome.status >= 200 && outcome.status < 300) {
                    if (outcome.body.trimmed().isEmpty()) {
                        co_return QJsonObject();
                    }
                    QJsonParseError parseError;
                    const QJsonDocument document = QJsonDocument::fromJson(outcome.body, &parseError);
                    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
                        throw BackendError(u"internal"_s, u"The team server's answer is not a JSON object"_s);
                    }
                    co_return document.object();
                }
                throw remote_error_answer::decode(outcome.status, outcome.body);
            }
            if (outcome.kind == Outcome::Kind::Untrusted) {
                untrusted(outcome.why);
                throw BackendError(u"unavailable"_s, u"The team server is not trusted: "_s + outcome.why);
            }
            // Unreachable: the call waits in its place for the server to answer again, unless it
            // must not be sent twice and may have reached the server.
            wentOffline(outcome.why);
            // Must follow wentOffline: release pumps the queue, and in state Online that would
            // send the next call to a server just found unreachable.
            admission.giveBack();
            // If none of the body was written, for example because the connection was refused,
            // even a call that must not run twice can wait and be sent later.
            if (request.resend == Resend::Never && flight->bodyWritten) {
                throw BackendError(u"unavailable"_s,
                                   u"The team server's answer was lost (%1); the call is not sent again, since it "
                                   "may have run"_s.arg(outcome.why));
            }
            if (request.whileOffline == WhileOffline::Fail) {
                throw BackendError(u"network-request-failed"_s,
                                   u"The team server cannot be reached: "_s + outcome.why);
            }
            // Back to admit under the same ticket; the state is no longer Online, so the call
            // queues again, or fails if the server has proved incompatible.
            break;
        }
    }
}

// Waits for the server to be usable by going through admission without sending anything. As an
// Independent ticket it neither waits behind other calls nor holds them up.
QCoro::Task<void> RemoteConnection::ready()
{
    QPointer self(this);
    const quint64 ticket = m_nextTicket++;
    co_await admit(ticket, Order::Independent, WhileOffline::Wait);
    if (!self) {
        throw connectionClosed();
    }
    release(ticket);
}

// Returns once the ticket is in m_active, put there either here or by pump before it opened the
// gate. When it throws, the caller has nothing to release.
QCoro::Task<void> RemoteConnection::admit(quint64 ticket, Order order, WhileOffline whileOffline)
{
    QPointer self(this);
    if (m_incompatible) {
        throw *m_incompatible;
    }
    if (mayGo(ticket, order)) {
        m_active.emplace(ticket, order);
        co_return;
    }
    const std::shared_ptr<Turn> turn = wait(ticket, order, whileOffline);
    const bool go = co_await PendingAnswer::wait(turn->gate);
    if (!go || !self) {
        throw connectionClosed();
    }
    if (turn->failure) {
        throw *turn->failure;
    }
}

// Sends one request and returns at once; the caller awaits done. The reply's handlers hold the
// flight weakly, so a late signal finds nothing once the caller and m_flights have let go.
std::shared_ptr<RemoteConnection::Flight> RemoteConnection::startFlight(const QByteArray& method, const QUrl& url,
                                                                         const std::optional<QJsonObject>& body,
                                                                         const QString& token,
                                                                         std::chrono::milliseconds answerWithin)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(m_options.trust.tlsConfigurationFor(url));
    // The team server speaks HTTP/1.1; what reached the socket is then known per request.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The protocol never redirects: a redirect would carry the token elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(static_cast<int>(answerWithin.count()));
    request.setRawHeader("Accept", "application/json");
    QByteArray bytes;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        bytes = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    auto flight = std::make_shared<Flight>();
    flight->answerWithin = answerWithin;
    QNetworkReply* reply = body ? m_network->sendCustomRequest(request, method, bytes)
                                : m_network->sendCustomRequest(request, method);
    flight->reply = reply;
    const std::weak_ptr<Flight> weak = flight;
    // Progress may be reported with 0 bytes sent, which does not count as written.
    connect(reply, &QNetworkReply::uploadProgress, this, [weak](qint64 sent, qint64) {
        if (const std::shared_ptr<Flight> f = weak.lock(); f && sent > 0) {
            f->bodyWritten = true;
        }
    });
    connect(reply, &QNetworkReply::sslErrors, this, [weak](const QList<QSslError>& errors) {
        if (const std::shared_ptr<Flight> f = weak.lock()) {
            for (const QSslError& error : errors) {
                f->sslErrors.append(error.errorString());
            }
        }
    });
    connect(reply, &QNetworkReply::finished, this, [weak] {
        if (const std::shared_ptr<Flight> f = weak.lock()) {
            f->done->give(true);
        }
    });
    m_flights.push_back(flight);
    return flight;
}

RemoteConnection::Outcome RemoteConnection::takeOutcome(Flight& flight)
{
    std::erase_if(m_flights, [&flight](const std::shared_ptr<Flight>& f) { return f.get() == &flight; });
    Outcome outcome;
    QNetworkReply* reply = flight.reply;
    if (reply == nullptr) {
        outcome.why = u"the answer was lost"_s;
        return outcome;
    }
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status is looked at before the error, since Qt also sets an error for answers such as a
    // 404. Without a status, TLS errors mean untrusted, and whatever is left is unreachable.
    if (status > 0) {
        outcome.status = status;
        outcome.body = reply->readAll();
        if (isGatewayFailure(status, outcome.body)) {
            outcome.why = u"HTTP status %1 from the way to it"_s.arg(status);
            return outcome;
        }
        outcome.kind = Outcome::Kind::Answered;
        return outcome;
    }
    if (!flight.sslErrors.isEmpty() || reply->error() == QNetworkReply::SslHandshakeFailedError) {
        outcome.kind = Outcome::Kind::Untrusted;
        outcome.why = flight.sslErrors.isEmpty() ? reply->errorString() : flight.sslErrors.join(u"; "_s);
        return outcome;
    }
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError) {
        outcome.why = u"no answer within %1 ms"_s.arg(flight.answerWithin.count());
    } else {
        outcome.why = reply->errorString();
    }
    return outcome;
}

// While Online, with a Sequenced 5 in flight a Free 6 waits until 5 is released; with a Free 5 in
// flight a Sequenced 6 may go at once. The early breaks need both containers to be walked in
// ascending ticket order, and they keep a ticket from counting itself.
bool RemoteConnection::mayGo(quint64 ticket, Order order) const
{
    if (m_state != State::Online) {
        return false;
    }
    if (order == Order::Independent) {
        return true;
    }
    // Calls go in the order they were made: none before an earlier one still waiting.
    for (const auto& [earlier, turn] : m_waiting) {
        if (earlier >= ticket) {
            break;
        }
        if (turn->order != Order::Independent) {
            return false;
        }
    }
    // After the commits made before it; a commit also after every commit in flight.
    for (const auto& [earlier, earlierOrder] : m_active) {
        if (earlier >= ticket) {
            break;
        }
        if (earlierOrder == Order::Sequenced) {
            return false;
        }
    }
    return true;
}

std::shared_ptr<RemoteConnection::Turn> RemoteConnection::wait(quint64 ticket, Order order, WhileOffline whileOffline)
{
    auto turn = std::make_shared<Turn>();
    turn->order = order;
    turn->whileOffline = whileOffline;
    // Queued before the probe is asked for, because ensureProbing does nothing while m_waiting is
    // empty.
    m_waiting.emplace(ticket, turn);
    // A call that fails while offline asks at once rather than after the pause, so that a sign-in
    // made when the server has just come back is not refused.
    ensureProbing(whileOffline == WhileOffline::Fail);
    return turn;
}

void RemoteConnection::release(quint64 ticket)
{
    m_active.erase(ticket);
    pump();
}

// One pass in ticket order is enough: letting a call through can only free tickets after it, which
// the loop has yet to reach. A blocked call is skipped rather than ending the loop, since an
// Independent one may stand behind it.
void RemoteConnection::pump()
{
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (!mayGo(it->first, it->second->order)) {
            ++it;
            continue;
        }
        const quint64 ticket = it->first;
        const std::shared_ptr<Turn> turn = it->second;
        it = m_waiting.erase(it);
        // Marked active before its coroutine resumes, so a call made in between already sees it in
        // flight.
        m_active.emplace(ticket, turn->order);
        turn->gate->give(true);
    }
}

// With onlyFailWhileOffline set, calls that chose to wait stay queued; otherwise the queue is
// emptied. The failure is stored before the gate opens, since admit reads it after waking.
void RemoteConnection::failWaiting(bool onlyFailWhileOffline, const BackendError& error)
{
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (onlyFailWhileOffline && it->second->whileOffline != WhileOffline::Fail) {
            ++it;
            continue;
        }
        it->second->failure = error;
        it->second->gate->give(true);
        it = m_waiting.erase(it);
    }
}

void RemoteConnection::ensureProbing(bool now)
{
    // The server is asked only while a call (or someone who waits for it) waits.
    if (m_probing || m_state == State::Online || m_state == State::Incompatible || m_waiting.empty()) {
        return;
    }
    if (now || m_state == State::Unknown) {
        m_retryTimer.stop();
        probe();
        return;
    }
    // A running timer is left alone; restarting it for each new call would let a steady stream of
    // calls keep putting the probe off.
    if (!m_retryTimer.isActive()) {
        m_retryTimer.start(m_nextRetry);
    }
}

QCoro::Task<void> RemoteConnection::probe()
{
    // Nobody awaits this task: it catches everything itself.
    QPointer self(this);
    m_probing = true;
    try {
        const std::shared_ptr<Flight> flight =
            startFlight("GET", m_options.serverAddress.resolved(QUrl(u"v1/config"_s)), std::nullopt, {},
                        m_options.answerWithin);
        const bool finished = co_await PendingAnswer::wait(flight->done);
        if (!finished || !self) {
            co_return;
        }
        // Cleared before configured runs: its ensureProbing(false) returns early while m_probing
        // is set, and the retries would end there.
        m_probing = false;
        configured(takeOutcome(*flight));
    } catch (const std::exception& error) {
        if (self) {
            m_probing = false;
            platform::logLine(u"[RemoteConnection] Reading the team server's configuration failed: "_s
                              + QString::fromUtf8(error.what()));
            wentOffline(QString::fromUtf8(error.what()));
            ensureProbing(false);
        }
    }
}

void RemoteConnection::configured(const Outcome& outcome)
{
    const QString server = m_options.serverAddress.toString();
    if (outcome.kind == Outcome::Kind::Untrusted) {
        untrusted(outcome.why);
        return;
    }
    // A 500 or 503 is taken for a passing outage, while a 501 or 404 goes on to the check below
    // and marks the server incompatible.
    if (outcome.kind == Outcome::Kind::Unreachable || (outcome.status >= 500 && outcome.status != 501)) {
        // Has to come before ensureProbing, which in state Unknown would ask again at once, with
        // no pause between attempts.
        wentOffline(outcome.kind == Outcome::Kind::Unreachable ? outcome.why
                                                                : u"HTTP status %1"_s.arg(outcome.status));
        failWaiting(true, BackendError(u"network-request-failed"_s, u"The team server cannot be reached"_s));
        // Doubled before the timer is armed: with a firstRetry of 1 s and a longestRetry of 30 s,
        // failed probes in a row are followed by pauses of 2, 4, 8, 16, 30 and 30 s.
        m_nextRetry = std::min(m_nextRetry * 2, m_options.longestRetry);
        ensureProbing(false);
        return;
    }
    const QJsonObject config = QJsonDocument::fromJson(outcome.body).object();
    const QJsonValue version = config.value(u"protocolVersion"_s);
    const QUrl apiBase(config.value(u"apiBase"_s).toString());
    // An unreadable body gives an empty object and so no version, which fails here. https is
    // demanded because calls carry their tokens to this address.
    if (outcome.status != 200 || !version.isDouble() || version.toInt() != kProtocolVersion || !apiBase.isValid()
        || apiBase.scheme() != u"https"_s || apiBase.host().isEmpty()) {
        const QString spoken = version.isDouble() ? u"speaks protocol version %1"_s.arg(version.toInt())
                                                  : u"does not answer as a team server (HTTP status %1)"_s.arg(outcome.status);
        const QString line = u"The team server at %1 %2; this app speaks version %3. Nothing more is sent to it."_s
                                 .arg(server, spoken)
                                 .arg(kProtocolVersion);
        platform::logLine(u"[RemoteConnection] "_s + line);
        // Kept so that admit refuses later calls with the same words; ensureProbing no longer asks
        // in this state, and wentOffline and untrusted leave it as it is.
        m_incompatible = BackendError(u"failed-precondition"_s, line);
        setState(State::Incompatible);
        failWaiting(false, *m_incompatible);
        return;
    }
    // Stored before the queue is pumped, since the calls let through build their addresses on it.
    m_apiBase = withFolderPath(apiBase);
    m_nextRetry = m_options.firstRetry;
    if (m_state == State::Offline) {
        platform::logLine(u"[RemoteConnection] The team server at %1 can be reached again."_s.arg(server));
    }
    setState(State::Online);
    pump();
}

void RemoteConnection::wentOffline(const QString& why)
{
    // Several flights can fail in one outage; the first changes the state and logs, the rest stop
    // here. Callers arrange the next probe themselves, through admit or ensureProbing.
    if (m_state == State::Offline || m_state == State::Incompatible) {
        return;
    }
    platform::logLine(u"[RemoteConnection] The team server at %1 cannot be reached (%2); calls wait until it can."_s.arg(
        m_options.serverAddress.toString(), why));
    setState(State::Offline);
}

void RemoteConnection::untrusted(const QString& problem)
{
    platform::logLine(u"[RemoteConnection] The team server at %1 is not trusted: %2. Nothing was sent to it."_s.arg(
        m_options.serverAddress.toString(), problem));
    // Unknown rather than Offline, so the next call that queues sets off a probe at once instead
    // of after the retry pause.
    if (m_state != State::Incompatible) {
        setState(State::Unknown);
    }
    // Nothing waiting may go to it; a later call asks again.
    failWaiting(false, BackendError(u"unavailable"_s, u"The team server is not trusted: "_s + problem));
}

void RemoteConnection::setState(State state)
{
    if (m_state == state) {
        return;
    }
    // Set before the signal, so a slot that makes a call finds the new state.
    m_state = state;
    emit stateChanged(state);
}

} // namespace remote
