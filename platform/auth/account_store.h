#pragma once

#include <platform/auth/account_storage.h>
#include <platform/sqlite/sqlite_statement_set.h>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

// The embedded authentication service's account storage: one SQLite file ("auth.db",
// owner-only), with every statement prepared once when it opens.
class AccountStore final : public AccountStorage {
public:
    // Opens (creating when needed) the store, tightening the file to owner-only. Nothing and the
    // reason when it cannot be opened, is not a database or has a newer format (left untouched).
    static std::unique_ptr<AccountStore> open(const QString& path, QString* error);
    ~AccountStore() override;
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    // AccountStorage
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
    enum Sql : int;

    explicit AccountStore(std::unique_ptr<SqliteDatabase> db);
    bool prepareStatements(QString* error);
    SqliteStatement& statement(Sql sql);
    // Runs a prepared statement that returns no rows; false on a constraint violation.
    bool run(Sql sql);
    Outcome insertProvider(const QString& uid, const QString& providerId, const QString& providerUid);

    std::unique_ptr<SqliteDatabase> m_db;
    std::optional<SqliteStatementSet> m_statements;
};

} // namespace platform
