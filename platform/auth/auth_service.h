#pragma once

#include <platform/auth/auth_backend.h>
#include <platform/auth/auth_credential.h>
#include <platform/auth/auth_user.h>
#include <platform/auth/id_token_verifier.h>
#include <platform/auth/password_hasher.h>
#include <platform/auth/reset_mail_sender.h>
#include <platform/auth/reset_outbox.h>
#include <platform/auth/sign_in_throttle.h>
#include <platform/auth/user_credential.h>
#include <platform/caller.h>
#include <platform/worker_pool.h>

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class AccountStorage;
class Clock;
class RandomSource;
template <typename Connection>
class SqliteWorker;

// The embedded authentication service (the AuthBackend of an embedded start): accounts, the signed-in session and every account
// operation, shaped like the hosted service it stands in for (same error codes, so the
// application's error table works unchanged).
//
// One instance per process, shared by every user of it. Accounts, the session, password-reset
// tokens and failed sign-ins live in an AccountStorage (an AccountStore: "auth.db", owner-only, in
// the data directory; on the team server, PostgreSQL tables) served by the service's SqliteWorker
// ("auth-store"); reopening the service restores the signed-in user. The
// signed-in user is kept in memory here and changes only after the store has recorded the change.
// Passwords are hashed with Argon2id on worker threads of the service and never stored, logged or
// shown in clear; a reset token is stored only as its SHA-256, and its mail goes to a ResetOutbox.
// Every operation is a coroutine that answers on the event loop and fails with
// platform::BackendError carrying the hosted code ("wrong-password", "too-many-requests", ...).
// Google and Apple credentials are trusted only after the configured IdTokenVerifier accepts them.
class AuthService : public AuthBackend {
    Q_OBJECT

public:
    struct Options {
        // auth.db and the "outbox" folder of password-reset mail live here.
        QString dataDirectory;
        Clock* clock = nullptr;         // the system clock when none
        RandomSource* random = nullptr; // the system's secure source when none
        PasswordHasher::Cost hashCost = PasswordHasher::Cost::interactive();
        // After this many failed password checks for one address within the window, every
        // password sign-in for it fails with "too-many-requests" until the window has passed.
        // The failures are kept in the store, so a restart does not forget them.
        int maxFailedSignIns = 5;
        qint64 failureWindowMs = 5 * 60 * 1000;
        // Deleting an account, or linking to one that is not a guest, needs a sign-in this recent.
        qint64 recentLoginMs = 5 * 60 * 1000;
        qint64 resetCodeLifetimeMs = 60 * 60 * 1000;
        // Address of the page that completes a reset; the mail's link adds "mode" and "oobCode".
        QUrl actionUrl = QUrl(QStringLiteral("gridwright://auth/action"));
        QString appName = QStringLiteral("Gridwright");
        // The sender of the password-reset mail.
        QString mailFromAddress = QStringLiteral("noreply@gridwright.invalid");
        // Sends the password-reset mail instead of writing it to the outbox folder itself.
        std::shared_ptr<ResetMailSender> mailSender;
        bool anonymousSignInEnabled = true;
        bool emailPasswordSignInEnabled = true;
        // Without a verifier, that provider's sign-in is not enabled ("operation-not-allowed").
        std::shared_ptr<IdTokenVerifier> googleVerifier;
        std::shared_ptr<IdTokenVerifier> appleVerifier;
        // Opens the account storage on the service's worker instead of auth.db in the data
        // directory (which then keeps only the outbox): the team server's PostgreSQL tables.
        std::function<std::unique_ptr<AccountStorage>(QString* error)> openAccountStorage;
        // Threads that hash passwords (Argon2id, memory-hard): at most this many hashes at once.
        int hashThreads = 2;
    };

    // Opens (creating when needed) the service's store; the calling thread waits for the opening
    // (start-up). Answers nothing and the reason when the store cannot be opened or is not a
    // database; a damaged store is left untouched.
    static std::unique_ptr<AuthService> open(Options options, QString* error);
    // open() in two steps, so that the caller can open other stores meanwhile: startOpening()
    // answers at once while the store opens on its worker (nothing and the reason only when the
    // data directory is unusable), and finishOpening() waits for it, restores the signed-in user
    // and the sign-in throttle, and answers why the store could not be opened (empty when it
    // is open). Nothing else of the service may be used in between.
    static std::unique_ptr<AuthService> startOpening(Options options, QString* error);
    QString finishOpening();
    ~AuthService() override;

    // The signed-in user, or nothing.
    std::optional<AuthUser> currentUser() const override { return m_current; }
    // The current user as a backend caller, for the services that check access.
    CallerProvider callerProvider() const override;

    // Calls `callback` with the current user (or nothing) from the event loop soon after, then on
    // every sign-in and sign-out, for as long as `context` lives or until the connection is cut.
    QMetaObject::Connection subscribeAuthState(QObject* context,
                                               std::function<void(const std::optional<AuthUser>&)> callback) override;

    QCoro::Task<UserCredential> signInWithEmailAndPassword(QString email, QString password) override;
    // Creates an account with e-mail and password and signs it in.
    QCoro::Task<UserCredential> createUserWithEmailAndPassword(QString email, QString password) override;
    // Signs in a new guest; a guest already signed in is answered again.
    QCoro::Task<UserCredential> signInAnonymously() override;
    // Signs in with any credential; a Google or Apple identity seen for the first time gets a new
    // account.
    QCoro::Task<UserCredential> signInWithCredential(AuthCredential credential) override;
    // Adds a sign-in method to the current user; a guest becomes a full account.
    QCoro::Task<UserCredential> linkWithCredential(AuthCredential credential) override;
    // Proves again that the current user is at the keyboard (renews the recent-login time).
    QCoro::Task<UserCredential> reauthenticateWithCredential(AuthCredential credential) override;
    // Writes a reset mail with a single-use code to the outbox (or hands it to the mail sender).
    QCoro::Task<void> sendPasswordResetEmail(QString email) override;
    // The address a reset code was issued for; fails when the code is unknown, used or expired.
    QCoro::Task<QString> verifyPasswordResetCode(QString code);
    // Sets a new password with a reset code, which is used up by it.
    QCoro::Task<void> confirmPasswordReset(QString code, QString newPassword);
    // Changes the given profile fields of the current user.
    QCoro::Task<void> updateProfile(std::optional<QString> displayName, std::optional<QString> photoUrl) override;
    // Re-reads the current user; a user deleted or disabled meanwhile is signed out.
    QCoro::Task<AuthUser> reload() override;
    QCoro::Task<void> signOut() override;
    // Deletes the current user's account and signs out.
    QCoro::Task<void> deleteUser() override;

    // Backend administration: disables or enables an account. False when there is no such uid.
    QCoro::Task<bool> setUserDisabled(QString uid, bool disabled);
    // Test switch: while unreachable, every operation but signOut fails "network-request-failed".
    void setNetworkReachable(bool reachable) { m_networkReachable = reachable; }
    void setActionUrl(const QUrl& url) { m_options.actionUrl = url; }
    QString outboxDirectory() const;

private:
    // What the store's opening reads on its worker, taken over by finishOpening().
    struct Opening;

    AuthService(Options options, std::unique_ptr<SqliteWorker<AccountStorage>> store, std::shared_ptr<Opening> opening);

    void requireNetwork() const;
    void requireEmailPasswordEnabled() const;
    const AuthUser& requireCurrentUser() const;
    void requireRecentLogin() const;
    void requireNotThrottled(const QString& emailKey);
    QString newUid() const;

    QCoro::Task<QString> hashPassword(QString password);
    QCoro::Task<bool> verifyPassword(QString storedHash, QString password);
    QCoro::Task<UserCredential> signInWithPassword(QString email, QString password);
    QCoro::Task<UserCredential> signInWithIdentityProvider(AuthCredential credential);
    QCoro::Task<VerifiedIdentity> verifyIdentity(AuthCredential credential);
    QCoro::Task<void> linkPassword(AuthUser user, AuthCredential credential);
    QCoro::Task<void> linkIdentity(AuthUser user, AuthCredential credential);

    // Records the sign-in of `uid` as the session and announces it.
    QCoro::Task<UserCredential> completeSignIn(QString uid, QString providerId, bool isNewUser);
    // Ends the session in the store, then in memory.
    QCoro::Task<void> endSession();
    // Re-reads the current user from the store.
    QCoro::Task<void> refreshCurrentUser();
    void announceAuthState();
    void announceUserChange();

    Options m_options;
    std::unique_ptr<SqliteWorker<AccountStorage>> m_store;
    // Until finishOpening() has run.
    std::shared_ptr<Opening> m_opening;
    WorkerPool m_hashers;
    SignInThrottle m_throttle;
    ResetOutbox m_outbox;
    std::optional<AuthUser> m_current;
    qint64 m_authTimeMs = 0;
    bool m_networkReachable = true;
};

} // namespace platform
