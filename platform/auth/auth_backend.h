#pragma once

#include <platform/auth/auth_credential.h>
#include <platform/auth/auth_user.h>
#include <platform/auth/user_credential.h>
#include <platform/caller.h>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace platform {

// The authentication the application uses: the signed-in user, its changes, and every account
// operation, shaped like the hosted service (the same error codes in BackendError, so that the
// application's error table applies to every implementation). The embedded AuthService implements
// it in the data folder; a team server's client implements it over the network.
//
// Operations are coroutines that answer on the event loop. The signed-in user changes only after
// the change is recorded, and then the signals follow.
class AuthBackend : public QObject {
    Q_OBJECT

public:
    ~AuthBackend() override = default;

    // The signed-in user, or nothing.
    virtual std::optional<AuthUser> currentUser() const = 0;
    // The current user as a backend caller, for the services that check access.
    virtual CallerProvider callerProvider() const = 0;

    // Calls `callback` with the current user (or nothing) from the event loop soon after, then on
    // every sign-in and sign-out, for as long as `context` lives or until the connection is cut.
    virtual QMetaObject::Connection subscribeAuthState(QObject* context,
                                                       std::function<void(const std::optional<AuthUser>&)> callback) = 0;

    virtual QCoro::Task<UserCredential> signInWithEmailAndPassword(QString email, QString password) = 0;
    // Creates an account with e-mail and password and signs it in.
    virtual QCoro::Task<UserCredential> createUserWithEmailAndPassword(QString email, QString password) = 0;
    // Signs in a new guest; a guest already signed in is answered again.
    virtual QCoro::Task<UserCredential> signInAnonymously() = 0;
    // Signs in with any credential; a Google or Apple identity seen for the first time gets a new
    // account.
    virtual QCoro::Task<UserCredential> signInWithCredential(AuthCredential credential) = 0;
    // Adds a sign-in method to the current user; a guest becomes a full account.
    virtual QCoro::Task<UserCredential> linkWithCredential(AuthCredential credential) = 0;
    // Proves again that the current user is at the keyboard (renews the recent-login time).
    virtual QCoro::Task<UserCredential> reauthenticateWithCredential(AuthCredential credential) = 0;
    // Sends a reset mail with a single-use code for the address.
    virtual QCoro::Task<void> sendPasswordResetEmail(QString email) = 0;
    // Changes the given profile fields of the current user.
    virtual QCoro::Task<void> updateProfile(std::optional<QString> displayName, std::optional<QString> photoUrl) = 0;
    // Re-reads the current user; a user deleted or disabled meanwhile is signed out.
    virtual QCoro::Task<AuthUser> reload() = 0;
    virtual QCoro::Task<void> signOut() = 0;
    // Deletes the current user's account and signs out.
    virtual QCoro::Task<void> deleteUser() = 0;

signals:
    // A sign-in or sign-out happened (also a sign-in of the same user again).
    void authStateChanged(const std::optional<platform::AuthUser>& user);
    // The current user changed in any way: sign-in, sign-out, profile, linked methods.
    void userChanged(const std::optional<platform::AuthUser>& user);

protected:
    explicit AuthBackend(QObject* parent = nullptr) : QObject(parent) {}
};

} // namespace platform
