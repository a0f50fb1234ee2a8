#pragma once

#include <platform/auth/auth_user.h>
#include <platform/sqlite/sqlite_statement_set.h>

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

// An account row as stored, with the parts that never leave the service.
struct StoredAuthUser {
    AuthUser user;
    QString passwordHash;
};

// The authentication service's accounts, sign-in methods, session, password-reset codes and
// failed sign-ins in one SQLite file ("auth.db", owner-only), with every statement prepared once when it opens.
//
// It is the connection object of the service's SqliteWorker: every method runs on that worker,
// each change in one transaction. Methods answer conflicts (an address or identity another
// account holds) as results and throw BackendError "internal-error" when the file fails.
class AccountStore {
public:
    // The provider identifier of e-mail and password sign-in.
    static QString passwordProvider() { return QStringLiteral("password"); }

    // What storing an account or sign-in method came to.
    enum class Outcome {
        Done,
        // The new uid is taken already: draw another.
        UidTaken,
        // The e-mail address belongs to another account.
        AddressTaken,
        // The sign-in method is linked already, or its identity belongs to another account.
        MethodTaken,
        // The reset code was used up meanwhile.
        CodeUsed,
    };

    struct Session {
        StoredAuthUser account;
        qint64 authTimeMs = 0;
    };

    // A password check that did not prove the password, stamped on the wall clock (the stamp
    // outlives the process).
    struct SignInFailure {
        QString emailKey;
        qint64 atMs = 0;
    };

    struct ResetCode {
        QString uid;
        qint64 expiresMs = 0;
        // The account the code was issued for; nothing when it is gone.
        std::optional<StoredAuthUser> account;
    };

    // Opens (creating when needed) the store, tightening the file to owner-only. Nothing and the
    // reason when it cannot be opened, is not a database or has a newer format (left untouched).
    static std::unique_ptr<AccountStore> open(const QString& path, QString* error);
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    // The session kept from the last run; a session of an account since deleted or disabled is
    // ended (and nothing answered).
    std::optional<Session> restoreSession();

    std::optional<StoredAuthUser> loadUser(const QString& uid);
    // The uid holding the (normalised) address or provider identity, or empty text.
    QString uidForEmail(const QString& emailKey);
    QString uidForProvider(const QString& providerId, const QString& providerUid);

    // Records a sign-in of `uid` now as the session; answers the account, or nothing when it is
    // gone.
    std::optional<StoredAuthUser> startSession(const QString& uid, qint64 nowMs);
    // Renews the sign-in time of the session's account (a re-authentication).
    void renewSession(const QString& uid, qint64 nowMs);
    void clearSession();

    Outcome createPasswordUser(const QString& uid, const QString& email, const QString& emailKey,
                               const QString& passwordHash, qint64 nowMs);
    Outcome createGuest(const QString& uid, qint64 nowMs);
    // A new account signed in through an identity provider; `emailKey` empty when the provider
    // gave no usable address.
    Outcome createProviderUser(const QString& uid, const QString& email, const QString& emailKey,
                               const QString& displayName, const QString& photoUrl, const QString& providerId,
                               const QString& providerUid, qint64 nowMs);
    // Adds e-mail and password to an account (a guest becomes a full account).
    Outcome linkPassword(const QString& uid, const QString& email, const QString& emailKey,
                         const QString& passwordHash);
    // Adds a provider identity; empty name and photo of the account are taken from the provider.
    Outcome linkProvider(const QString& uid, const QString& email, const QString& emailKey,
                         const QString& displayName, const QString& photoUrl, const QString& providerId,
                         const QString& providerUid);

    void updateProfile(const QString& uid, const std::optional<QString>& displayName,
                       const std::optional<QString>& photoUrl);
    // Deletes the account (its methods and reset codes with it) and ends the session.
    void deleteUser(const QString& uid);
    // False when there is no such account.
    bool setDisabled(const QString& uid, bool disabled);

    // Stores a reset code's hash, dropping codes expired by `nowMs`.
    void storeResetCode(const QString& codeHash, const QString& uid, qint64 expiresMs, qint64 nowMs);
    void removeResetCode(const QString& codeHash);
    std::optional<ResetCode> findResetCode(const QString& codeHash);
    // Uses the code up and sets the new password (adding the password method when the account
    // had none, under `emailKey`); every other code of the account and the failed sign-ins of
    // `emailKey` go too. Changes nothing unless it answers Done.
    Outcome resetPassword(const QString& codeHash, const QString& uid, const QString& passwordHash,
                       bool addPasswordMethod, const QString& emailKey);

    // Failed sign-ins are kept so that restarting the application does not reset the throttle.
    void recordSignInFailure(const QString& emailKey, qint64 atMs);
    void clearSignInFailures(const QString& emailKey);
    // Drops the failures stamped at or before `oldestKeptMs` (out of the window) or after `nowMs`
    // (from a clock since set back, which would otherwise hold an address for longer than the
    // window) and answers the rest, oldest first.
    std::vector<SignInFailure> loadSignInFailures(qint64 oldestKeptMs, qint64 nowMs);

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
