#pragma once

#include <platform/auth/account_storage.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace platform {

class Clock;
class PostgresConnection;
class PostgresResult;

// The team server's account storage: the authentication tables in PostgreSQL
// (PostgresAuthSchema), one connection, every value a parameter. Behaves as the embedded
// AccountStore does, so that AuthService's logic is the same on both; besides, deleting or
// disabling an account and resetting its password end its server sessions in the same
// transaction (every instance hears of it, see SessionService).
//
// A lost connection is opened again on the next call. A call that cannot reach the database
// throws BackendError "unavailable" (and one that a later try may get past "aborted",
// "deadline-exceeded" or "resource-exhausted"); any other failure "internal-error". The server's
// message is logged, never passed on.
class PostgresAccountStore final : public AccountStorage {
public:
    // Connects and makes the tables when they are missing. `clock` stamps ended sessions (the
    // system clock when null). Nothing and the reason when the database cannot be used.
    static std::unique_ptr<PostgresAccountStore> open(const QString& connectionString, const Clock* clock,
                                                      QString* error);
    ~PostgresAccountStore() override;

    std::optional<Session> restoreSession() override;
    std::optional<StoredAuthUser> loadUser(const QString& uid) override;
    QString uidForEmail(const QString& emailKey) override;
    QString uidForProvider(const QString& providerId, const QString& providerUid) override;
    std::optional<StoredAuthUser> startSession(const QString& uid, qint64 nowMs) override;
    void renewSession(const QString& uid, qint64 nowMs) override;
    void clearSession() override;
    Outcome createPasswordUser(const QString& uid, const QString& email, const QString& emailKey,
                               const QString& passwordHash, qint64 nowMs) override;
    Outcome createGuest(const QString& uid, qint64 nowMs) override;
    Outcome createProviderUser(const QString& uid, const QString& email, const QString& emailKey,
                               const QString& displayName, const QString& photoUrl, const QString& providerId,
                               const QString& providerUid, qint64 nowMs) override;
    Outcome linkPassword(const QString& uid, const QString& email, const QString& emailKey,
                         const QString& passwordHash) override;
    Outcome linkProvider(const QString& uid, const QString& email, const QString& emailKey,
                         const QString& displayName, const QString& photoUrl, const QString& providerId,
                         const QString& providerUid) override;
    void updateProfile(const QString& uid, const std::optional<QString>& displayName,
                       const std::optional<QString>& photoUrl) override;
    void deleteUser(const QString& uid) override;
    bool setDisabled(const QString& uid, bool disabled) override;
    void storeResetCode(const QString& codeHash, const QString& uid, qint64 expiresMs, qint64 nowMs) override;
    void removeResetCode(const QString& codeHash) override;
    std::optional<ResetCode> findResetCode(const QString& codeHash) override;
    Outcome resetPassword(const QString& codeHash, const QString& uid, const QString& passwordHash,
                          bool addPasswordMethod, const QString& emailKey) override;
    void recordSignInFailure(const QString& emailKey, qint64 atMs) override;
    void clearSignInFailures(const QString& emailKey) override;
    std::vector<SignInFailure> loadSignInFailures(qint64 oldestKeptMs, qint64 nowMs) override;

private:
    class Transaction;

    PostgresAccountStore(QByteArray connectionString, const Clock* clock);
    PostgresConnection& connection();
    // Runs a statement; throws unless it ran.
    PostgresResult run(const char* sql, const QList<QByteArray>& parameters = {});
    // Runs a statement that changes rows; false when a constraint refused it.
    bool tryRun(const char* sql, const QList<QByteArray>& parameters);
    Outcome insertProvider(const QString& uid, const QString& providerId, const QString& providerUid);
    void endSessionsOf(const QString& uid, const char* reason);

    QByteArray m_connectionString;
    const Clock* m_clock;
    std::unique_ptr<PostgresConnection> m_connection;
};

} // namespace platform
