#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace platform {

class Clock;
class PostgresNotificationListener;
class RandomSource;
class SessionStore;
template <typename Connection>
class SqliteWorker;

// The team server's sessions: what a client holds after signing in, and how every instance of
// the server checks it without asking the database.
//
// A session is a row in PostgreSQL (PostgresAuthSchema). Its client holds two tokens:
// - an access token, HMAC-SHA256-signed with the key kept in the database (made once, so every
//   instance signs and checks alike), valid for accessLifetimeMs (10 minutes) and checked by
//   verify() in memory;
// - a refresh token, 256 random bits, kept only as its SHA-256, which refresh() trades for a new
//   pair once: the old one is used up (rotated). Presenting a used one again means it was copied,
//   so the whole session ends.
// A session ends by sign-out (end()), deletion or disabling of its account, a password reset, or
// a reused refresh token. Whichever instance ends it notifies every instance through
// LISTEN/NOTIFY; each keeps the ended sessions whose access tokens are still valid, so that
// verify() refuses them at once, and announces each ended session with sessionEnded (the server
// closes that session's sockets). A listener connection that was lost reads the ended sessions
// back when it is made again; an instance that starts reads them at start.
//
// Database work runs on a worker thread of its own ("session-store"); operations answer on the
// event loop of the thread that opened the service and fail with BackendError: "user-not-found",
// "user-disabled", "invalid-refresh-token" (unknown or reused), "user-token-expired" (ended or
// expired session), "unavailable" (the database cannot be reached now; "aborted",
// "deadline-exceeded" and "resource-exhausted" likewise pass on what a later try may mend),
// "internal-error" (any other fault of the database; its words are logged). Tokens are never
// logged.
class SessionService : public QObject {
    Q_OBJECT

public:
    struct Options {
        // libpq connection string of the database with the authentication tables.
        QString connectionString;
        const Clock* clock = nullptr; // the system clock when null
        RandomSource* random = nullptr; // the system's secure source when null
        qint64 accessLifetimeMs = 10 * 60 * 1000;
        // A refresh token not used within this time no longer renews its session.
        qint64 refreshLifetimeMs = 30LL * 24 * 60 * 60 * 1000;
    };

    // What a client receives when it signs in or refreshes.
    struct Grant {
        QString sessionId;
        QString uid;
        QString accessToken;
        qint64 accessExpiresMs = 0;
        QString refreshToken;
    };

    // What an access token proves.
    struct Verified {
        enum class Status {
            Valid,
            // Not a token of this server: malformed, altered, or signed with another key.
            Invalid,
            Expired,
            // Its session has ended.
            Ended,
        };
        Status status = Status::Invalid;
        QString sessionId;
        QString uid;
        qint64 expiresMs = 0;
        bool isValid() const { return status == Status::Valid; }
    };

    // Connects, makes the tables when missing, reads the signing key and the ended sessions, and
    // starts listening; the calling thread waits (start-up). Nothing and the reason when the
    // database cannot be used.
    static std::unique_ptr<SessionService> open(Options options, QString* error);
    ~SessionService() override;

    // Starts a session for an account that has just proved itself (a sign-in).
    QCoro::Task<Grant> issue(QString uid);
    // Checks an access token: signature, expiry, and that its session has not ended. Safe to call
    // from any thread; touches no database.
    Verified verify(const QString& accessToken) const;
    // Trades a refresh token for a new pair (the presented one is used up).
    QCoro::Task<Grant> refresh(QString refreshToken);
    // Ends a session (sign-out) on every instance; ending an ended session does nothing.
    QCoro::Task<void> end(QString sessionId);

signals:
    // A session ended (on any instance, for any reason: "signed-out", "deleted", "disabled",
    // "password-reset", "reused", "expired"). Emitted once per session on this instance's thread.
    void sessionEnded(const QString& sessionId, const QString& uid, const QString& reason);

private:
    struct EndedEntry {
        QString uid;
        qint64 accessExpiresMs = 0;
    };

    SessionService(Options options, QByteArray signingKey, std::unique_ptr<SqliteWorker<SessionStore>> store);
    QString signAccessToken(const QString& sessionId, const QString& uid, qint64 issuedMs, qint64 expiresMs) const;
    QString newRefreshToken();
    // Records an ended session (any thread); one not known before is announced when `announce`.
    void noteEnded(const QString& sessionId, const QString& uid, qint64 accessExpiresMs, const QString& reason,
                   bool announce);

    Options m_options;
    const QByteArray m_signingKey;
    std::unique_ptr<SqliteWorker<SessionStore>> m_store;
    std::unique_ptr<PostgresNotificationListener> m_listener;
    mutable QReadWriteLock m_endedLock;
    // Ended sessions whose access tokens may still be presented, by session id.
    QHash<QString, EndedEntry> m_ended;
};

} // namespace platform
