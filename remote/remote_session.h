#pragma once

#include "remote_connection.h"

#include <platform/backend_error.h>
#include <platform/one_shot_timer.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Clock;
class PendingAnswer;
} // namespace platform

namespace remote {

// The signed-in session with a team server, through its "/v1/auth/" routes (sign-up, sign-in,
// refresh, sign-out, the password-reset mail). It is the connection's AccessTokenSource.
//
// The access token lives in memory only; the refresh token lives in an owner-only file of the data
// folder (StoredSession), so that a returning user is known at once, without the network (user()),
// and renewed on the first call that needs a token. The access token is renewed renewAheadMs before
// it expires (on the injected clock and timers), and whenever a call finds it expired or refused;
// renewals in flight are shared. A refresh is never sent twice: the server uses the refresh token
// up, and one presented again ends the session. When the server says the session is over (revoked,
// signed out elsewhere, the account disabled) the session ends here too: the file goes, user()
// is empty and userChanged() is emitted, with the line "[RemoteSession] The session ended on the
// team server; signed out." Sign-in calls fail "network-request-failed" while the server cannot be
// reached, like the hosted service's; renewals wait for it. No token or password is ever logged.
class RemoteSession : public QObject, public AccessTokenSource {
    Q_OBJECT

public:
    struct User {
        QString uid;
        QString email;
        bool operator==(const User&) const = default;
    };

    struct Options {
        // Where the session file lies (the app's data folder).
        QString dataFolder;
        // The system clock when null.
        const platform::Clock* clock = nullptr;
        // Qt's timers when empty.
        platform::OneShotTimerFactory timers;
        qint64 renewAheadMs = 60'000;
    };

    // Takes up the session kept in the data folder for the connection's server, if any. The
    // connection must outlive the session; the session becomes its token source.
    RemoteSession(RemoteConnection& connection, Options options, QObject* parent = nullptr);
    ~RemoteSession() override;

    // The signed-in user (a returning one from the file); empty when nobody is signed in.
    const std::optional<User>& user() const { return m_user; }
    QString filePath() const;

    QCoro::Task<User> signUp(QString email, QString password);
    QCoro::Task<User> signIn(QString email, QString password);
    // Ends the session here at once, then tells the server (a failure to reach it is logged).
    QCoro::Task<void> signOut();
    QCoro::Task<void> sendPasswordReset(QString email);

    QCoro::Task<QString> currentAccessToken() override;
    QCoro::Task<QString> replaceRefusedAccessToken(QString refused) override;

signals:
    // Signed in, signed out, or the session ended.
    void userChanged();
    // A new access token is in use (the live listeners send it on their socket).
    void accessTokenRenewed();

private:
    struct Renewal {
        std::vector<std::shared_ptr<platform::PendingAnswer>> waiters;
        std::optional<platform::BackendError> failure;
    };

    QCoro::Task<User> authenticate(QString route, QString email, QString password);
    // Waits for a renewal of the access token (the one in flight, or a new one); throws its failure.
    QCoro::Task<void> renew();
    QCoro::Task<void> refresh(std::shared_ptr<Renewal> renewal);
    QCoro::Task<void> renewOnTime();
    // Takes a grant ({"uid", "accessToken", "accessExpiresMs", "refreshToken"}); throws
    // "internal" when it is not whole.
    void accept(const QJsonObject& grant, const QString& email);
    void endLocally(const QString& logLine);
    qint64 nowMs() const;

    QPointer<RemoteConnection> m_connection;
    Options m_options;
    std::optional<User> m_user;
    QString m_accessToken;
    qint64 m_accessExpiresMs = 0;
    QString m_refreshToken;
    // Changes whenever a session starts or ends here: work begun for an earlier one is dropped.
    quint64 m_generation = 0;
    std::shared_ptr<Renewal> m_renewal;
    std::unique_ptr<platform::OneShotTimer> m_renewTimer;
};

} // namespace remote
