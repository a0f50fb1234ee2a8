/*
 * Turns grants from the server's auth routes into session state: the user, the two tokens, the
 * file that outlives the app and the timer for the next renewal. Sign-in, sign-up and refresh all
 * end in accept(), which installs a grant; sign-out and a session the server has ended go through
 * endLocally(), which clears it. Token requests from the connection and the timer meet in renew(),
 * where one refresh() serves all who wait at that moment. Because coroutines suspend while a
 * request is out, they check afterwards that the session object still exists before they touch its
 * members, and refresh() also compares m_generation.
 */
#include "remote_session.h"

#include "stored_session.h"

#include <platform/clock.h>
#include <platform/log.h>
#include <platform/video/pending_answer.h>

#include <QDir>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace remote {

using platform::BackendError;
using platform::PendingAnswer;

namespace {

// A token with less time left than this is renewed before it is sent.
constexpr qint64 kLeastUsableMs = 5'000;

BackendError sessionClosed()
{
    return BackendError(u"unavailable"_s, u"The session with the team server was closed"_s);
}

// The refresh routes' answers that mean the session is over for good.
bool endsSession(const QString& code)
{
    // Other codes, such as "unavailable" or "internal", leave the user signed in with the refresh
    // token kept, so a later call can try the renewal again.
    return code == u"invalid-refresh-token"_s || code == u"user-token-expired"_s || code == u"user-disabled"_s
           || code == u"user-not-found"_s || code == u"unauthenticated"_s;
}

// Holds what the auth calls share; each caller then sets its own offline and resend behaviour, and
// signOut() replaces the credentials with the token it is ending.
RemoteConnection::Request authRequest(const QString& route, QJsonObject body)
{
    RemoteConnection::Request request;
    request.path = u"auth/"_s + route;
    request.body = std::move(body);
    request.credentials = RemoteConnection::Credentials::None;
    // A call waiting for a renewed token may hold up the calls behind it.
    request.order = RemoteConnection::Order::Independent;
    return request;
}

} // namespace

RemoteSession::RemoteSession(RemoteConnection& connection, Options options, QObject* parent)
    : QObject(parent), m_connection(&connection), m_options(std::move(options)),
      m_renewTimer(m_options.timers ? m_options.timers() : platform::makeQtOneShotTimer())
{
    // Only the user and the refresh token come back from the file. The access token stays empty
    // and no timer is armed, so the first currentAccessToken() starts the renewal.
    if (const std::optional<StoredSession> stored =
            StoredSession::read(filePath(), connection.serverAddress().toString())) {
        m_user = User{stored->uid, stored->email};
        m_refreshToken = stored->refreshToken;
    }
    connection.setAccessTokenSource(this, this);
}

RemoteSession::~RemoteSession()
{
    // Waiters of a renewal in flight hear of it when it ends (the task holds the renewal).
    m_renewTimer->stop();
}

QString RemoteSession::filePath() const
{
    return QDir(m_options.dataFolder).filePath(QString::fromLatin1(StoredSession::kFileName));
}

qint64 RemoteSession::nowMs() const
{
    return (m_options.clock != nullptr ? *m_options.clock : platform::Clock::system()).nowMs();
}

QCoro::Task<RemoteSession::User> RemoteSession::signUp(QString email, QString password)
{
    return authenticate(u"signUp"_s, std::move(email), std::move(password));
}

QCoro::Task<RemoteSession::User> RemoteSession::signIn(QString email, QString password)
{
    return authenticate(u"signIn"_s, std::move(email), std::move(password));
}

// An existing session stays untouched until the new grant is accepted, so a failed sign-in does
// not sign the present user out. The email kept is the one passed in, as the grant is not asked
// for it.
QCoro::Task<RemoteSession::User> RemoteSession::authenticate(QString route, QString email, QString password)
{
    QPointer self(this);
    const QPointer<RemoteConnection> connection = m_connection;
    if (!connection) {
        throw sessionClosed();
    }
    RemoteConnection::Request request =
        authRequest(route, QJsonObject{{u"email"_s, email}, {u"password"_s, password}});
    request.whileOffline = RemoteConnection::WhileOffline::Fail;
    // A second sign-up would find the account the first one made.
    request.resend = RemoteConnection::Resend::Never;
    const QJsonObject grant = co_await connection->send(std::move(request));
    if (!self) {
        throw sessionClosed();
    }
    accept(grant, email);
    emit userChanged();
    User user = *m_user;
    co_return user;
}

QCoro::Task<void> RemoteSession::signOut()
{
    if (!m_user) {
        co_return;
    }
    const QPointer<RemoteConnection> connection = m_connection;
    // Copied before endLocally() clears the member; the request has to carry the token itself
    // because the session can no longer supply it.
    const QString token = m_accessToken;
    endLocally(u"[RemoteSession] Signed out."_s);
    if (!connection || token.isEmpty()) {
        co_return;
    }
    RemoteConnection::Request request = authRequest(u"signOut"_s, QJsonObject());
    request.credentials = RemoteConnection::Credentials::Given;
    request.bearerToken = token;
    request.whileOffline = RemoteConnection::WhileOffline::Fail;
    try {
        co_await connection->send(std::move(request));
    } catch (const BackendError& error) {
        platform::logLine(u"[RemoteSession] The team server did not hear of the sign-out (%1); its session lasts "
                          "until it expires, with its tokens forgotten here."_s.arg(error.code()));
    }
}

QCoro::Task<void> RemoteSession::sendPasswordReset(QString email)
{
    const QPointer<RemoteConnection> connection = m_connection;
    if (!connection) {
        throw sessionClosed();
    }
    RemoteConnection::Request request = authRequest(u"sendPasswordReset"_s, QJsonObject{{u"email"_s, email}});
    request.whileOffline = RemoteConnection::WhileOffline::Fail;
    co_await connection->send(std::move(request));
}

QCoro::Task<QString> RemoteSession::currentAccessToken()
{
    QPointer self(this);
    if (!m_user) {
        co_return QString();
    }
    // With an expiry of 100,000 the token is still handed out at 94,999 and renewed from 95,000
    // on. A failed renewal is thrown to the caller, whereas nobody being signed in gives an empty
    // string.
    if (m_accessToken.isEmpty() || nowMs() + kLeastUsableMs >= m_accessExpiresMs) {
        co_await renew();
        if (!self) {
            co_return QString();
        }
    }
    // A copy: GCC 12 moves a member named by co_return.
    QString token = m_accessToken;
    co_return token;
}

QCoro::Task<QString> RemoteSession::replaceRefusedAccessToken(QString refused)
{
    QPointer self(this);
    if (!m_user) {
        co_return QString();
    }
    // A current token that differs from the refused one means another call has already renewed it,
    // so it is returned without a second refresh.
    if (m_accessToken.isEmpty() || m_accessToken == refused) {
        try {
            co_await renew();
        } catch (const BackendError&) {
            co_return QString();
        }
        if (!self) {
            co_return QString();
        }
    }
    // Still the refused token after the renewal: an empty answer keeps the caller from being
    // handed the same one again.
    QString token = m_accessToken == refused ? QString() : m_accessToken;
    co_return token;
}

QCoro::Task<void> RemoteSession::renew()
{
    QPointer self(this);
    const auto waiter = PendingAnswer::make();
    // The local pointer keeps the outcome readable after refresh() has reset m_renewal, and even
    // after the session is destroyed.
    std::shared_ptr<Renewal> renewal = m_renewal;
    if (!renewal) {
        renewal = std::make_shared<Renewal>();
        // The waiter and m_renewal must be in place before refresh() is called. It runs at once up
        // to its first suspension, and with no refresh token it finishes inside the call: a waiter
        // added later would never be woken, and m_renewal would keep pointing at a finished
        // renewal.
        renewal->waiters.push_back(waiter);
        m_renewal = renewal;
        refresh(renewal);
    } else {
        renewal->waiters.push_back(waiter);
    }
    co_await PendingAnswer::wait(waiter);
    if (renewal->failure) {
        throw *renewal->failure;
    }
    if (!self) {
        throw sessionClosed();
    }
}

QCoro::Task<void> RemoteSession::refresh(std::shared_ptr<Renewal> renewal)
{
    // Nobody awaits this task: it hands its outcome to the renewal's waiters and throws nothing.
    QPointer self(this);
    const QPointer<RemoteConnection> connection = m_connection;
    // Remembered so that the answer can be matched to the session that asked. If somebody signs
    // out while the request is out, endLocally() raises the counter, and neither a late grant nor
    // a late refusal touches the state that followed.
    const quint64 generation = m_generation;
    try {
        if (!connection || m_refreshToken.isEmpty()) {
            throw BackendError(u"unauthenticated"_s, u"Nobody is signed in"_s);
        }
        RemoteConnection::Request request = authRequest(u"refresh"_s, QJsonObject{{u"refreshToken"_s, m_refreshToken}});
        // The server uses the token up: sent again after a lost answer, it would end the session.
        request.resend = RemoteConnection::Resend::Never;
        const QJsonObject grant = co_await connection->send(std::move(request));
        if (!self) {
            throw sessionClosed();
        }
        if (generation == m_generation) {
            // The email is passed on from the present user because accept() builds the user anew.
            accept(grant, m_user ? m_user->email : QString());
        }
    } catch (const BackendError& error) {
        renewal->failure = error;
        if (self && generation == m_generation && endsSession(error.code())) {
            endLocally(u"[RemoteSession] The session ended on the team server; signed out."_s);
            renewal->failure = BackendError(u"unauthenticated"_s, u"The session has ended; sign in again"_s);
        }
    } catch (const std::exception& error) {
        renewal->failure = BackendError(u"internal"_s, QString::fromUtf8(error.what()));
    }
    // Cleared before the waiters are woken, so that a renew() called from then on starts a new
    // refresh instead of joining one that is already over.
    if (self && m_renewal == renewal) {
        m_renewal.reset();
    }
    for (const std::shared_ptr<PendingAnswer>& waiter : renewal->waiters) {
        waiter->give(true);
    }
}

QCoro::Task<void> RemoteSession::renewOnTime()
{
    // Started by the timer, awaited by nobody: a failure is logged (a call that needs the token
    // renews it again).
    try {
        // Only accept() arms the timer, so after a failure here no further timed renewal follows
        // until some call obtains a new grant.
        co_await renew();
    } catch (const BackendError& error) {
        platform::logLine(u"[RemoteSession] Renewing the access token failed: %1: %2"_s.arg(error.code(), error.message()));
    } catch (const std::exception& error) {
        platform::logLine(u"[RemoteSession] Renewing the access token failed: "_s + QString::fromUtf8(error.what()));
    }
}

void RemoteSession::accept(const QJsonObject& grant, const QString& email)
{
    const QString uid = grant.value(u"uid"_s).toString();
    const QString accessToken = grant.value(u"accessToken"_s).toString();
    const QString refreshToken = grant.value(u"refreshToken"_s).toString();
    const QJsonValue expires = grant.value(u"accessExpiresMs"_s);
    // Checked before any member changes: a grant lacking a field, or with an expiry that is not a
    // number, throws and leaves the session as it was.
    if (uid.isEmpty() || accessToken.isEmpty() || refreshToken.isEmpty() || !expires.isDouble()) {
        throw BackendError(u"internal"_s, u"The team server's grant is not whole"_s);
    }
    // Renewing the same user's tokens keeps the generation; a first sign-in or a change of account
    // raises it, which makes refresh() drop an answer meant for the earlier user.
    if (!m_user || m_user->uid != uid) {
        ++m_generation;
    }
    m_user = User{uid, email};
    m_accessToken = accessToken;
    m_accessExpiresMs = static_cast<qint64>(expires.toDouble());
    m_refreshToken = refreshToken;
    const StoredSession stored{m_connection ? m_connection->serverAddress().toString() : QString(), uid, email,
                               refreshToken};
    // A failed write is only logged, since the session in memory works without the file.
    if (!stored.write(filePath())) {
        platform::logLine(u"[RemoteSession] The session cannot be kept in %1; it lasts until the app closes."_s.arg(
            filePath()));
    }
    // A token valid for 3,600,000 ms with renewAheadMs at 60,000 is renewed after 3,540,000 ms;
    // one with 30,000 ms left gives a negative delay, raised to 0, and is renewed at once. The
    // upper bound keeps the cast to int from overflowing.
    const qint64 delayMs = std::max<qint64>(0, m_accessExpiresMs - nowMs() - m_options.renewAheadMs);
    m_renewTimer->start(static_cast<int>(std::min<qint64>(delayMs, std::numeric_limits<int>::max())),
                        [self = QPointer(this)] {
                            if (self) {
                                self->renewOnTime();
                            }
                        });
    // Emitted last, when the token, its expiry and the timer are all set, so a slot that asks for
    // the token gets the new one. On sign-in it comes before userChanged().
    emit accessTokenRenewed();
}

// Everything is cleared before userChanged() goes out, so slots already see an empty user(). A
// refresh in flight is not cancelled; the raised generation makes its result count for nothing
// here.
void RemoteSession::endLocally(const QString& logLine)
{
    ++m_generation;
    m_user.reset();
    m_accessToken.clear();
    m_refreshToken.clear();
    m_accessExpiresMs = 0;
    m_renewTimer->stop();
    if (!StoredSession::remove(filePath())) {
        platform::logLine(u"[RemoteSession] The session file %1 cannot be removed."_s.arg(filePath()));
    }
    platform::logLine(logLine);
    emit userChanged();
}

} // namespace remote
