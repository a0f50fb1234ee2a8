#pragma once

#include <app/models/auth_status.h>
#include <app/services/firebase_service.h>

#include <platform/auth/auth_user.h>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

// The one observable sign-in state of the process: who is signed in (`user`, `status`, the getters
// derived from the user), a busy flag and the user-facing text of the last failed operation. It
// emits changed() after every change.
//
// `status` follows only the authentication-state events of its FirebaseService; the operations
// answer true or false and never set it. Every operation that calls the service runs in one
// bracket: busy on and the error text cleared (each notified), the call, then on failure the
// operation's text (notified) and busy off (notified). The linking operations first answer false
// at once, changing and notifying nothing, unless a guest is signed in. Operations are not
// serialised: the screens disable their buttons while isLoading() is true.
class AuthProvider : public QObject {
    Q_OBJECT

public:
    // Works through the given service.
    explicit AuthProvider(std::unique_ptr<FirebaseService> service, QObject* parent = nullptr);
    ~AuthProvider() override;

    FirebaseService& service() const { return *m_service; }

    // The user of the last authentication-state event (refreshed after a display-name change).
    const std::optional<platform::AuthUser>& user() const { return m_user; }
    AuthStatus status() const { return m_status; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // Derived from user(); nothing without a user.
    std::optional<QString> userId() const;
    std::optional<QString> email() const;
    std::optional<QString> displayName() const;
    std::optional<QString> photoURL() const;
    // False without a user.
    bool isAnonymous() const;
    // "none", "anonymous", or the first linked method among "google", "apple" and "email";
    // "unknown" when none of those is linked.
    QString authProviderType() const;

    // What the Google and Apple operations (sign-in and linking) fail with, at once and without
    // opening anything, when that sign-in is not set up on this computer.
    static constexpr char16_t kGoogleNotSetUp[] = u"Google sign-in isn't set up on this computer.";
    static constexpr char16_t kAppleNotSetUp[] = u"Apple sign-in isn't set up on this computer.";

    // Each answers true when the service answered a credential (a uid for continueAsGuest,
    // completion for sendPasswordReset and updateDisplayName).
    QCoro::Task<bool> signInWithEmail(QString email, QString password);
    QCoro::Task<bool> signUpWithEmail(QString email, QString password);
    QCoro::Task<bool> signInWithGoogle();
    QCoro::Task<bool> signInWithApple();
    QCoro::Task<bool> continueAsGuest();
    QCoro::Task<bool> linkWithEmail(QString email, QString password);
    QCoro::Task<bool> linkWithGoogle();
    QCoro::Task<bool> linkWithApple();
    QCoro::Task<bool> sendPasswordReset(QString email);
    // False with "Failed to update name. Please try again." also when nobody is signed in.
    QCoro::Task<bool> updateDisplayName(QString name);
    // Busy on, sign-out, busy off; a failure of the sign-out reaches the caller after busy is off.
    QCoro::Task<void> signOut();
    // Reads the signed-in user again from the service and notifies (after a link, for instance,
    // whose new method the stored user does not show until then). The status stays as the
    // authentication-state events set it, and so does the user when the service now has another
    // one (or none). Answers whether the user was read again; a failure to read is logged and
    // changes nothing.
    QCoro::Task<bool> refreshUser();
    void clearError();
    // Stops following the authentication state.
    void dispose();

    // The user-facing text of an authentication error code.
    static QString _getErrorMessage(const QString& code);

signals:
    void changed();

private:
    // Which text a failed operation shows.
    enum class FailureText {
        none,              // no text
        authCode,          // an authentication error: its code's text; anything else: no text
        authCodeOrReset,   // an authentication error: its code's text; anything else: the reset text
        ownMessage,        // the failure's own text, without its first "Exception: "
        updateName,        // "Failed to update name. Please try again."
    };
    enum class AfterCall { nothing, refreshUser };

    void _init();
    void _onAuthStateChanged(const std::optional<platform::AuthUser>& user);
    void _setLoading(bool loading);
    void _setError(std::optional<QString> message);
    void _notify();
    // The bracket around one service call; `call` starts the call when invoked and answers
    // whether the service answered something.
    QCoro::Task<bool> _run(std::function<QCoro::Task<bool>()> call, FailureText failureText,
                           AfterCall after = AfterCall::nothing);
    // _run for one FirebaseService member and its arguments.
    template <typename Result, typename... Args>
    QCoro::Task<bool> _call(QCoro::Task<Result> (FirebaseService::*method)(Args...), FailureText failureText,
                            std::decay_t<Args>... args);
    static std::optional<QString> _failureText(const std::exception& error, FailureText failureText);
    // The bracket of a sign-in that cannot start on this computer: it fails with `text`.
    QCoro::Task<bool> _runNotSetUp(QString text);

    std::unique_ptr<FirebaseService> m_service;
    std::optional<platform::AuthUser> m_user;
    AuthStatus m_status = AuthStatus::uninitialized;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    AuthStateSubscription m_authSubscription;
};
