#pragma once

#include <platform/auth/auth_user.h>

#include <QString>

#include <optional>
#include <vector>

namespace platform {

// An account row as stored, with the parts that never leave the service.
struct StoredAuthUser {
    AuthUser user;
    QString passwordHash;
};

// Where the authentication service keeps accounts, sign-in methods, the device's session,
// password-reset codes and failed sign-ins. The service holds the logic (checks, throttle, texts,
// codes); a storage only keeps rows: the embedded one in a SQLite file (AccountStore), the team
// server's in PostgreSQL (PostgresAccountStore).
//
// A storage is the connection object of the service's worker: every method runs on that thread,
// each change in one transaction. Methods answer conflicts (an address or identity another
// account holds) as results and throw BackendError "internal-error" when the storage fails
// ("unavailable" when its database cannot be reached now, and it may be later).
class AccountStorage {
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

    virtual ~AccountStorage() = default;

    // The session kept from the last run; a session of an account since deleted or disabled is
    // ended (and nothing answered).
    virtual std::optional<Session> restoreSession() = 0;

    virtual std::optional<StoredAuthUser> loadUser(const QString& uid) = 0;
    // The uid holding the (normalised) address or provider identity, or empty text.
    virtual QString uidForEmail(const QString& emailKey) = 0;
    virtual QString uidForProvider(const QString& providerId, const QString& providerUid) = 0;

    // Records a sign-in of `uid` now as the session; answers the account, or nothing when it is
    // gone.
    virtual std::optional<StoredAuthUser> startSession(const QString& uid, qint64 nowMs) = 0;
    // Renews the sign-in time of the session's account (a re-authentication).
    virtual void renewSession(const QString& uid, qint64 nowMs) = 0;
    virtual void clearSession() = 0;

    virtual Outcome createPasswordUser(const QString& uid, const QString& email, const QString& emailKey,
                                       const QString& passwordHash, qint64 nowMs) = 0;
    virtual Outcome createGuest(const QString& uid, qint64 nowMs) = 0;
    // A new account signed in through an identity provider; `emailKey` empty when the provider
    // gave no usable address.
    virtual Outcome createProviderUser(const QString& uid, const QString& email, const QString& emailKey,
                                       const QString& displayName, const QString& photoUrl,
                                       const QString& providerId, const QString& providerUid, qint64 nowMs) = 0;
    // Adds e-mail and password to an account (a guest becomes a full account).
    virtual Outcome linkPassword(const QString& uid, const QString& email, const QString& emailKey,
                                 const QString& passwordHash) = 0;
    // Adds a provider identity; empty name and photo of the account are taken from the provider.
    virtual Outcome linkProvider(const QString& uid, const QString& email, const QString& emailKey,
                                 const QString& displayName, const QString& photoUrl, const QString& providerId,
                                 const QString& providerUid) = 0;

    virtual void updateProfile(const QString& uid, const std::optional<QString>& displayName,
                               const std::optional<QString>& photoUrl) = 0;
    // Deletes the account (its methods and reset codes with it) and ends the session.
    virtual void deleteUser(const QString& uid) = 0;
    // False when there is no such account.
    virtual bool setDisabled(const QString& uid, bool disabled) = 0;

    // Stores a reset code's hash, dropping codes expired by `nowMs`.
    virtual void storeResetCode(const QString& codeHash, const QString& uid, qint64 expiresMs, qint64 nowMs) = 0;
    virtual void removeResetCode(const QString& codeHash) = 0;
    virtual std::optional<ResetCode> findResetCode(const QString& codeHash) = 0;
    // Uses the code up and sets the new password (adding the password method when the account
    // had none, under `emailKey`); every other code of the account and the failed sign-ins of
    // `emailKey` go too. Changes nothing unless it answers Done.
    virtual Outcome resetPassword(const QString& codeHash, const QString& uid, const QString& passwordHash,
                                  bool addPasswordMethod, const QString& emailKey) = 0;

    // Failed sign-ins are kept so that restarting the application does not reset the throttle.
    virtual void recordSignInFailure(const QString& emailKey, qint64 atMs) = 0;
    virtual void clearSignInFailures(const QString& emailKey) = 0;
    // Drops the failures stamped at or before `oldestKeptMs` (out of the window) or after `nowMs`
    // (from a clock since set back, which would otherwise hold an address for longer than the
    // window) and answers the rest, oldest first.
    virtual std::vector<SignInFailure> loadSignInFailures(qint64 oldestKeptMs, qint64 nowMs) = 0;
};

} // namespace platform
