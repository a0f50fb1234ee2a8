/*
 * Keeps sign-in sessions in PostgreSQL and checks their access tokens in memory. SessionStore
 * holds the SQL and runs on a worker thread; SessionService makes ids and tokens, hands the store
 * jobs that carry only copied values, and turns the outcomes into grants or BackendErrors.
 * Checking a token needs just the signing key, the clock and m_ended, the map of ended sessions
 * under m_endedLock. That map is filled from three sides: calls made here, notifications from the
 * database, and a read of the table whenever the listener connects. open() must have the key
 * before it builds the service, and the service before it starts the listener that calls into it.
 */
#include "session_service.h"

#include "postgres_auth_schema.h"
#include "postgres_connection.h"
#include "postgres_notification_listener.h"

#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/log.h>
#include <platform/random_source.h>
#include <platform/sqlite/sqlite_worker.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Sent as hex, so a session id is 32 characters long and plain ASCII, which is why toLatin1()
// loses nothing on the way to the store.
constexpr int kSessionIdBytes = 16;
constexpr int kRefreshTokenBytes = 32; // 256 bits

// This alphabet has no '.', so the dot in an access token can only be the separator between
// payload and signature. Encoding and decoding both use these options and must stay alike.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Being [[noreturn]], it lets switch cases that end in a call to it stand without a break.
[[noreturn]] void failSession(const QString& code, const QString& message)
{
    throw BackendError(code, message);
}

// Gives 64 hex characters, the form in which a refresh token is stored and looked up. A plain
// unsalted hash is enough because the token is 256 random bits and cannot be found by trying
// likely values; it also has to be repeatable, since the lookup is by equality.
QByteArray tokenHash(const QString& token)
{
    return QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex();
}

// The key's length is not passed on: libsodium reads crypto_auth_hmacsha256_KEYBYTES bytes from it
// whatever its size. open() checks that length once, before the key reaches the service.
QByteArray mac(const QByteArray& key, const QByteArray& message)
{
    QByteArray out(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256(reinterpret_cast<unsigned char*>(out.data()),
                           reinterpret_cast<const unsigned char*>(message.constData()),
                           static_cast<unsigned long long>(message.size()),
                           reinterpret_cast<const unsigned char*>(key.constData()));
    return out;
}

} // namespace

// The service's side on its worker: one connection, opened again when it was lost.
class SessionStore {
public:
    // Does not connect yet; the first statement does, through connection().
    explicit SessionStore(QByteArray connectionString) : m_connectionString(std::move(connectionString)) {}

    // The reference holds until a later call finds the connection closed and replaces it, so fetch
    // it anew for each statement. When opening fails, m_connection stays null and the next call
    // tries again.
    PostgresConnection& connection()
    {
        if (!m_connection || !m_connection->isOpen()) {
            m_connection.reset();
            QString failure;
            m_connection = PostgresConnection::open(m_connectionString, &failure);
            if (!m_connection) {
                logLine(u"[SessionService] Cannot reach the account database: "_s + failure);
                failSession(u"unavailable"_s, u"The session store cannot be reached."_s);
            }
        }
        return *m_connection;
    }

    // Returns only results that are ok; anything else leaves as a BackendError, so callers read
    // rows without checking.
    PostgresResult run(const char* sql, const QList<QByteArray>& parameters = {})
    {
        PostgresResult result = connection().exec(sql, parameters);
        if (!result.ok()) {
            logLine(u"[SessionService] A statement failed: %1 (%2)"_s.arg(result.errorMessage(),
                                                                         QString::fromLatin1(result.sqlState())));
            // A failed statement leaves its transaction aborted, and the next job on this
            // connection would be refused until it is rolled back. The call goes to exec()
            // directly, since run() would come back here if the ROLLBACK failed too. Outside a
            // transaction PostgreSQL answers it with a mere warning.
            if (m_connection) {
                m_connection->exec("ROLLBACK");
            }
            // What a later try may mend passes on with its own code; the rest is a fault.
            if (const QString code = postgresRetryableCodeOf(result.sqlState()); !code.isEmpty()) {
                failSession(code, u"The session store cannot serve this now."_s);
            }
            failSession(u"internal-error"_s, u"The session store failed."_s);
        }
        return result;
    }

    // Refusals that are part of normal work are returned, not thrown, so that the service can
    // still note a session that the refusal ended. issue() answers with the first three only.
    enum class Outcome { Done, NoUser, Disabled, UnknownToken, Reused, Ended, Expired };

    // Adds the session and its first refresh token in one transaction, so neither exists without
    // the other. Nothing is written for a missing or disabled account.
    Outcome issue(const QByteArray& sessionId, const QByteArray& uid, const QByteArray& refreshHash, qint64 nowMs,
                  qint64 accessExpiresMs, qint64 retainEndedUntilMs)
    {
        run("BEGIN");
        // The account's row stays locked until the session is in: disabling it meanwhile waits,
        // and then ends this session too.
        const PostgresResult user = run("SELECT disabled FROM auth_users WHERE uid = $1 FOR SHARE", {uid});
        // The row count is tested first, as a missing account has no row to read `disabled` from.
        if (user.rows() == 0 || user.boolean(0, 0)) {
            run("ROLLBACK");
            return user.rows() == 0 ? Outcome::NoUser : Outcome::Disabled;
        }
        run("INSERT INTO auth_sessions (id, uid, created_ms, access_expires_ms) VALUES ($1, $2, $3, $4)",
            {sessionId, uid, QByteArray::number(nowMs), QByteArray::number(accessExpiresMs)});
        run("INSERT INTO auth_refresh_tokens (token_hash, session_id, issued_ms) VALUES ($1, $2, $3)",
            {refreshHash, sessionId, QByteArray::number(nowMs)});
        // Ended sessions are kept while their access tokens could still be shown.
        run("DELETE FROM auth_sessions WHERE ended_ms IS NOT NULL AND access_expires_ms < $1",
            {QByteArray::number(retainEndedUntilMs)});
        run("COMMIT");
        return Outcome::Done;
    }

    struct Refreshed {
        Outcome outcome = Outcome::UnknownToken;
        QString sessionId;
        QString uid;
        // Of the session's last access token, when this refresh ended the session.
        qint64 endedAccessExpiresMs = 0;
    };

    // Trades the presented token for the new one, or ends the session, in one transaction. Every
    // branch closes the transaction itself, with COMMIT where something was written and ROLLBACK
    // where nothing was.
    Refreshed refresh(const QByteArray& presentedHash, const QByteArray& newHash, qint64 nowMs,
                      qint64 newAccessExpiresMs, qint64 refreshLifetimeMs)
    {
        Refreshed answer;
        run("BEGIN");
        // The lock makes two calls with one token take turns: the second waits, then finds used_ms
        // set and counts as a reuse. It names r and s because PostgreSQL does not lock the
        // nullable side of an outer join, here u. That join is LEFT so that a session whose
        // account is gone is still found.
        const PostgresResult found = run(
            "SELECT r.session_id, r.issued_ms, r.used_ms IS NOT NULL, s.uid, s.ended_ms IS NOT NULL, "
            "s.access_expires_ms, u.disabled FROM auth_refresh_tokens r JOIN auth_sessions s ON s.id = r.session_id "
            "LEFT JOIN auth_users u ON u.uid = s.uid WHERE r.token_hash = $1 FOR UPDATE OF r, s",
            {presentedHash});
        if (found.rows() == 0) {
            run("ROLLBACK");
            return answer;
        }
        answer.sessionId = found.text(0, 0);
        answer.uid = found.text(0, 3);
        const QByteArray sessionId = answer.sessionId.toUtf8();
        // Commits although the caller will get an error: the ending has to last, and a rollback
        // would leave the session usable. The expiry comes from the row read above, which is still
        // that of the last access token granted.
        const auto endSession = [&](const char* reason) {
            run(PostgresAuthSchema::endSessionSql(), {sessionId, QByteArray::number(nowMs), QByteArray(reason)});
            run("COMMIT");
            answer.endedAccessExpiresMs = found.int64(0, 5);
        };
        // Tested before reuse, so any token of an ended session, used or not, gives Ended and the
        // first reason for ending stands.
        if (found.boolean(0, 4)) {
            run("ROLLBACK");
            answer.outcome = Outcome::Ended;
        } else if (found.boolean(0, 2)) {
            // A used token again: someone holds a copy. Neither of them keeps the session.
            endSession("reused");
            answer.outcome = Outcome::Reused;
        } else if (found.isNull(0, 6)) {
            // `disabled` is null when the LEFT JOIN found no account. This has to be asked before
            // the value itself is read in the next branch.
            endSession("deleted");
            answer.outcome = Outcome::NoUser;
        } else if (found.boolean(0, 6)) {
            endSession("disabled");
            answer.outcome = Outcome::Disabled;
        } else if (found.int64(0, 1) + refreshLifetimeMs <= nowMs) {
            // The lifetime runs from the issue of this token, not from sign-in, so each refresh
            // starts it again. The limit itself counts as expired: issued at 1,000 with a lifetime
            // of 5,000, a token still works at 5,999 and ends its session at 6,000.
            endSession("expired");
            answer.outcome = Outcome::Expired;
        } else {
            // The old token is marked and not deleted; without its row a second use would look
            // like an unknown token and the session would live on.
            run("UPDATE auth_refresh_tokens SET used_ms = $2 WHERE token_hash = $1",
                {presentedHash, QByteArray::number(nowMs)});
            run("INSERT INTO auth_refresh_tokens (token_hash, session_id, issued_ms) VALUES ($1, $2, $3)",
                {newHash, sessionId, QByteArray::number(nowMs)});
            // Keeps the row at the expiry of the newest access token. Whoever ends the session
            // later reads from it how long the ending must be remembered.
            run("UPDATE auth_sessions SET access_expires_ms = $2 WHERE id = $1",
                {sessionId, QByteArray::number(newAccessExpiresMs)});
            run("COMMIT");
            answer.outcome = Outcome::Done;
        }
        return answer;
    }

    // The uid and last access expiry of the session when this call ended it.
    std::optional<std::pair<QString, qint64>> end(const QByteArray& sessionId, qint64 nowMs)
    {
        // The condition on ended_ms lets one caller alone end the session: a second call updates
        // no row, returns none and so notifies nobody. pg_notify sits in RETURNING to run once for
        // the updated row and in the same transaction, so the message goes out only if the update
        // commits. Its text is id, uid, expiry and reason, parted by spaces.
        const PostgresResult ended = run(
            "UPDATE auth_sessions SET ended_ms = $2, ended_reason = 'signed-out' WHERE id = $1 AND ended_ms IS NULL "
            "RETURNING uid, access_expires_ms, pg_notify('gridwright_sessions', "
            "id || ' ' || uid || ' ' || access_expires_ms || ' signed-out')",
            {sessionId, QByteArray::number(nowMs)});
        if (ended.rows() == 0) {
            return std::nullopt;
        }
        return std::make_pair(ended.text(0, 0), ended.int64(0, 1));
    }

private:
    QByteArray m_connectionString;
    std::unique_ptr<PostgresConnection> m_connection;
};

namespace {

// Why a refresh that ended its session ended it; empty when it did not.
QString endReasonOf(SessionStore::Outcome outcome)
{
    // The words match those given to endSession in SessionStore::refresh(), so this instance
    // announces the reason that was passed to the database. Done, UnknownToken and Ended fall to
    // the default, as those refreshes ended nothing.
    switch (outcome) {
    case SessionStore::Outcome::Reused:
        return u"reused"_s;
    case SessionStore::Outcome::NoUser:
        return u"deleted"_s;
    case SessionStore::Outcome::Disabled:
        return u"disabled"_s;
    case SessionStore::Outcome::Expired:
        return u"expired"_s;
    default:
        return {};
    }
}

} // namespace

std::unique_ptr<SessionService> SessionService::open(Options options, QString* error)
{
    // The service keeps these as plain pointers and does not own them, so a clock or source passed
    // in must outlive it.
    if (options.clock == nullptr) {
        options.clock = &Clock::system();
    }
    if (options.random == nullptr) {
        options.random = &RandomSource::system();
    }
    // Returns nullptr so that a failing step can report and leave in one statement; `error` may be
    // null.
    const auto report = [error](const QString& message) {
        if (error != nullptr) {
            *error = message;
        }
        return nullptr;
    };
    const QByteArray connectionString = options.connectionString.toUtf8();
    QByteArray key;
    {
        QString failure;
        std::unique_ptr<PostgresConnection> connection = PostgresConnection::open(connectionString, &failure);
        if (!connection) {
            return report(u"Cannot reach the account database: "_s + failure);
        }
        // Must come before the key is read, since it prepares the tables that the query relies on.
        if (!PostgresAuthSchema::prepare(*connection, &failure)) {
            return report(failure);
        }
        const PostgresResult stored = connection->exec("SELECT key FROM auth_signing_key WHERE id = 1");
        if (!stored.ok() || stored.rows() != 1) {
            return report(u"Cannot read the session signing key: "_s + stored.errorMessage());
        }
        key = stored.bytes(0, 0);
        // mac() and the verify call read a fixed number of bytes, so a shorter key would be read
        // past its end.
        if (key.size() != crypto_auth_hmacsha256_KEYBYTES) {
            return report(u"The session signing key is damaged."_s);
        }
    }
    // The store is built by the worker from a copy of the connection string. It shares no
    // connection with the listener or with the one used above, which closes at the end of its
    // block.
    auto store = std::make_unique<SqliteWorker<SessionStore>>(
        u"session-store"_s, [connectionString](QString*) { return std::make_unique<SessionStore>(connectionString); });
    std::unique_ptr<SessionService> service(new SessionService(std::move(options), key, std::move(store)));

    SessionService* target = service.get();
    // The first callback runs with the listener's connection and catches up from the table; the
    // second takes single notifications. `starting` lives inside the first one: true for its first
    // run, false for every later one, so endings missed during a break are announced. Both use the
    // bare `target`, which is why the destructor stops the listener before anything else.
    service->m_listener = std::make_unique<PostgresNotificationListener>(
        u"session-listener"_s, connectionString, QList<QByteArray>{PostgresAuthSchema::kSessionChannel},
        [target, starting = true](PostgresConnection& connection) mutable {
            // What ended while nobody listened; at start, what ended before (which had no sockets
            // here to close, so it is not announced).
            const PostgresResult ended = connection.exec(
                "SELECT id, uid, access_expires_ms, ended_reason FROM auth_sessions WHERE ended_ms IS NOT NULL");
            for (int row = 0; ended.ok() && row < ended.rows(); ++row) {
                target->noteEnded(ended.text(row, 0), ended.text(row, 1), ended.int64(row, 2), ended.text(row, 3),
                                  !starting);
            }
            starting = false;
        },
        [target](const QByteArray&, const QByteArray& payload) {
            PostgresAuthSchema::EndedSession ended;
            if (PostgresAuthSchema::parseEnded(payload, &ended)) {
                target->noteEnded(ended.sessionId, ended.uid, ended.accessExpiresMs, ended.reason, true);
            }
        });
    // Without this wait the service could be handed out while endings still went unheard. On
    // failure the return destroys the service, listener first.
    if (QString failure; !service->m_listener->waitUntilListening(&failure)) {
        return report(u"Cannot listen for ended sessions: "_s + failure);
    }
    return service;
}

SessionService::SessionService(Options options, QByteArray signingKey, std::unique_ptr<SqliteWorker<SessionStore>> store)
    : m_options(std::move(options)), m_signingKey(std::move(signingKey)), m_store(std::move(store))
{
}

SessionService::~SessionService()
{
    // The listener calls into this object: it stops first.
    m_listener.reset();
    m_store.reset();
}

// The same ending often arrives twice, for instance from refresh() here and then from its own
// notification. The first arrival is recorded and the later ones stop at the lookup, so listeners
// of the signal are not told again.
void SessionService::noteEnded(const QString& sessionId, const QString& uid, qint64 accessExpiresMs,
                               const QString& reason, bool announce)
{
    {
        QWriteLocker locker(&m_endedLock);
        if (m_ended.contains(sessionId)) {
            return;
        }
        m_ended.insert(sessionId, EndedEntry{uid, accessExpiresMs});
    }
    if (!announce) {
        return;
    }
    // Queued, so the signal is emitted from the event loop of the thread this object lives in,
    // whichever thread called, and never while m_endedLock is held. Qt drops the call if the
    // object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, sessionId, uid, reason] { emit sessionEnded(sessionId, uid, reason); }, Qt::QueuedConnection);
}

// The token is base64url(JSON) + '.' + base64url(MAC). The MAC covers the encoded text and not the
// JSON, so verify() can check the very characters it received without writing the JSON again in
// the same form.
QString SessionService::signAccessToken(const QString& sessionId, const QString& uid, qint64 issuedMs,
                                        qint64 expiresMs) const
{
    const QJsonObject claims{{u"sid"_s, sessionId}, {u"uid"_s, uid}, {u"iat"_s, issuedMs}, {u"exp"_s, expiresMs}};
    const QByteArray payload = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
    return QString::fromLatin1(payload + '.' + mac(m_signingKey, payload).toBase64(kBase64Url));
}

QString SessionService::newRefreshToken()
{
    return QString::fromLatin1(m_options.random->bytes(kRefreshTokenBytes).toBase64(kBase64Url));
}

// Goes from form to signature, then claims, expiry and ending; nothing in the payload is parsed
// until its signature has matched. Expired and Ended answers still carry the session id and uid,
// Invalid ones carry neither.
SessionService::Verified SessionService::verify(const QString& accessToken) const
{
    Verified verified;
    const QByteArray token = accessToken.toLatin1();
    const qsizetype dot = token.indexOf('.');
    // Covers both a missing dot (-1) and an empty payload (0). The size limit bounds the work
    // spent on input not yet authenticated.
    if (dot <= 0 || token.size() > 4096) {
        return verified;
    }
    const QByteArray payload = token.left(dot);
    // Without the abort option Qt skips characters outside the alphabet, and many spellings of one
    // signature would be accepted. The size is checked before the comparison because libsodium
    // reads the full MAC length; it compares in constant time and returns 0 on a match.
    const auto signature = QByteArray::fromBase64Encoding(token.mid(dot + 1), kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != crypto_auth_hmacsha256_BYTES
        || crypto_auth_hmacsha256_verify(reinterpret_cast<const unsigned char*>(signature.decoded.constData()),
                                         reinterpret_cast<const unsigned char*>(payload.constData()),
                                         static_cast<unsigned long long>(payload.size()),
                                         reinterpret_cast<const unsigned char*>(m_signingKey.constData()))
               != 0) {
        return verified;
    }
    const QJsonObject claims = QJsonDocument::fromJson(QByteArray::fromBase64(payload, kBase64Url)).object();
    verified.sessionId = claims.value(u"sid"_s).toString();
    verified.uid = claims.value(u"uid"_s).toString();
    // A missing or non-numeric `exp` reads as 0 and so counts as expired.
    verified.expiresMs = claims.value(u"exp"_s).toInteger();
    if (verified.sessionId.isEmpty() || verified.uid.isEmpty()) {
        return Verified{};
    }
    // Asked before the ended sessions, with the same limit (<=) that issue() uses to drop entries
    // from m_ended. An entry can therefore go as soon as its tokens are refused here anyway.
    if (verified.expiresMs <= m_options.clock->nowMs()) {
        verified.status = Verified::Status::Expired;
        return verified;
    }
    {
        QReadLocker locker(&m_endedLock);
        if (m_ended.contains(verified.sessionId)) {
            verified.status = Verified::Status::Ended;
            return verified;
        }
    }
    verified.status = Verified::Status::Valid;
    return verified;
}

// Parameters are taken by value because the coroutine outlives the call that started it.
QCoro::Task<SessionService::Grant> SessionService::issue(QString uid)
{
    const qint64 now = m_options.clock->nowMs();
    Grant grant;
    grant.sessionId = QString::fromLatin1(m_options.random->bytes(kSessionIdBytes).toHex());
    grant.uid = uid;
    grant.accessExpiresMs = now + m_options.accessLifetimeMs;
    grant.refreshToken = newRefreshToken();
    {
        // Ended sessions whose access tokens have all expired need no remembering.
        QWriteLocker locker(&m_endedLock);
        // Pruning happens at sign-in only, so between sign-ins the map keeps entries that have run
        // out; they do no harm to verify().
        m_ended.removeIf([now](const auto& entry) { return entry.value().accessExpiresMs <= now; });
    }
    // The service may be destroyed while the job runs. After the co_await no member may be touched
    // until `self` has been checked.
    QPointer<SessionService> self(this);
    // Only the hash of the refresh token goes to the store; the token itself stays in the grant.
    // The last argument below is `now` again: ended sessions whose access tokens expired before it
    // are deleted.
    auto job = [sessionId = grant.sessionId.toLatin1(), uid = uid.toUtf8(), hash = tokenHash(grant.refreshToken), now,
                expires = grant.accessExpiresMs](SessionStore& store) {
        return store.issue(sessionId, uid, hash, now, expires, now);
    };
    const SessionStore::Outcome outcome = co_await m_store->run(std::move(job));
    if (!self) {
        failSession(u"internal-error"_s, u"The session service was closed."_s);
    }
    if (outcome == SessionStore::Outcome::NoUser) {
        failSession(u"user-not-found"_s, u"There is no user record corresponding to this identifier."_s);
    }
    if (outcome == SessionStore::Outcome::Disabled) {
        failSession(u"user-disabled"_s, u"The user account has been disabled by an administrator."_s);
    }
    // Signed after the store has agreed, so a refused account never gets a token. The expiry is
    // the value stored in the session's row.
    grant.accessToken = signAccessToken(grant.sessionId, uid, now, grant.accessExpiresMs);
    co_return grant;
}

QCoro::Task<SessionService::Grant> SessionService::refresh(QString refreshToken)
{
    const qint64 now = m_options.clock->nowMs();
    Grant grant;
    grant.accessExpiresMs = now + m_options.accessLifetimeMs;
    // Made before the outcome is known, because the store has to save its hash in the transaction
    // that uses up the old one. On a refusal it is thrown away.
    grant.refreshToken = newRefreshToken();
    QPointer<SessionService> self(this);
    auto job = [presented = tokenHash(refreshToken), fresh = tokenHash(grant.refreshToken), now,
                expires = grant.accessExpiresMs, lifetime = m_options.refreshLifetimeMs](SessionStore& store) {
        return store.refresh(presented, fresh, now, expires, lifetime);
    };
    const SessionStore::Refreshed refreshed = co_await m_store->run(std::move(job));
    if (!self) {
        failSession(u"internal-error"_s, u"The session service was closed."_s);
    }
    using Outcome = SessionStore::Outcome;
    // Comes before the switch, whose failing cases throw and would leave the ended session
    // unrecorded here.
    if (const QString reason = endReasonOf(refreshed.outcome); !reason.isEmpty()) {
        // Refused at once here, before the notification comes round.
        noteEnded(refreshed.sessionId, refreshed.uid, refreshed.endedAccessExpiresMs, reason, true);
    }
    // Unknown and reused tokens give the same answer, so the caller cannot tell that a token was
    // once real.
    switch (refreshed.outcome) {
    case Outcome::Done:
        break;
    case Outcome::UnknownToken:
    case Outcome::Reused:
        failSession(u"invalid-refresh-token"_s, u"The refresh token is invalid."_s);
    case Outcome::NoUser:
        failSession(u"user-not-found"_s, u"There is no user record corresponding to this identifier."_s);
    case Outcome::Disabled:
        failSession(u"user-disabled"_s, u"The user account has been disabled by an administrator."_s);
    case Outcome::Ended:
    case Outcome::Expired:
        failSession(u"user-token-expired"_s, u"The session has ended. Sign in again."_s);
    }
    // Session and account come from the database row: the client sends nothing but the refresh
    // token.
    grant.sessionId = refreshed.sessionId;
    grant.uid = refreshed.uid;
    grant.accessToken = signAccessToken(grant.sessionId, grant.uid, now, grant.accessExpiresMs);
    co_return grant;
}

QCoro::Task<void> SessionService::end(QString sessionId)
{
    QPointer<SessionService> self(this);
    auto job = [id = sessionId.toLatin1(), now = m_options.clock->nowMs()](SessionStore& store) {
        return store.end(id, now);
    };
    const std::optional<std::pair<QString, qint64>> ended = co_await m_store->run(std::move(job));
    if (!self) {
        failSession(u"internal-error"_s, u"The session service was closed."_s);
    }
    // Empty when the session is unknown or had already ended; the call then completes without an
    // error or an announcement.
    if (ended) {
        noteEnded(sessionId, ended->first, ended->second, u"signed-out"_s, true);
    }
}

} // namespace platform
