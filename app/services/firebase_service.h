#pragma once

#include <app/models/app_mode.h>
#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/services/cloud_timeout.h>

#include <platform/auth/auth_user.h>
#include <platform/auth/user_credential.h>
#include <platform/connectivity/connectivity_subscription.h>
#include <platform/documents/document_store.h>

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class AppleSignInProvider;
class AuthBackend;
class Clock;
class CloudApp;
class CollectionReference;
class DocumentReference;
class GoogleSignInProvider;
class RandomSource;
} // namespace platform

// A hold on the authentication-state stream: events stop when it is destroyed or cancelled.
using AuthStateSubscription = platform::ConnectivitySubscription;

// The application's wrapper of the cloud's authentication service and of the user's own
// documents (users/{uid} and the collections under it). Any part of the application may make its
// own instance on the cloud app it was handed; instances on one cloud app share the signed-in
// user. Only the
// Google sign-in client belongs to one instance: it is made on first use and signed out by this
// instance's signOut().
//
// Account operations (firebase_service.cpp) answer a credential, a uid or nothing; which failures
// they pass on and which they turn into "nothing" (after a log line) is given per member.
// Authentication failures are platform::BackendError with the service's code ("wrong-password").
//
// Playbook documents (firebase_service_playbook.cpp): every call asks for the current user first
// and does nothing (or answers an empty list) while nobody is signed in. Each database call waits
// at most timeoutMs (8 s) and then fails with code "deadline-exceeded". Documents hold the items'
// JSON forms; identifiers that would not be one plain path segment are refused, never used to
// build a path.
//
// Log lines never hold a full e-mail address: addresses are masked ("c***@example.com").
class FirebaseService {
public:
    using GoogleSignInFactory = std::function<std::unique_ptr<platform::GoogleSignInProvider>()>;
    using AppleSignInFactory = std::function<std::unique_ptr<platform::AppleSignInProvider>()>;

    static constexpr int kTimeoutMs = 8000;
    // Most documents one read of a deletion returns and one batch deletes.
    static constexpr int kDeleteBatchSize = 500;
    // Most writes one batch of a bulk upload holds (the database's limit for a batch).
    static constexpr int kUploadBatchSize = 500;
    static constexpr int kAgeGateMinimumAge = 13;

    struct Options {
        // Sign-in clients; the cloud app's, configured by the deployment settings, when empty.
        GoogleSignInFactory makeGoogleSignIn;
        AppleSignInFactory makeAppleSignIn;
        // Source of Apple sign-in nonces; the secure system source when null.
        platform::RandomSource* random = nullptr;
        // Gives the current time to readers of documents that lack one; the system clock when null.
        const platform::Clock* clock = nullptr;
        int timeoutMs = kTimeoutMs;
        // Timers of the time-outs; real timers when empty.
        TimerFactory timers;
    };

    // Works on `app`, which outlives the service.
    explicit FirebaseService(platform::CloudApp& app);
    FirebaseService(platform::CloudApp& app, Options options);
    ~FirebaseService();
    FirebaseService(const FirebaseService&) = delete;
    FirebaseService& operator=(const FirebaseService&) = delete;

    // The cloud app the service works on; never null.
    platform::CloudApp* cloudApp() const { return &m_app; }

    // ---- Users ----

    std::optional<platform::AuthUser> currentUser() const;
    std::optional<QString> userId() const;
    bool isSignedIn() const { return userId().has_value(); }
    // Calls `onEvent` with the current user (or nothing) from the event loop soon after, then on
    // every sign-in and sign-out, while the subscription and `context` live.
    [[nodiscard]] AuthStateSubscription
    authStateChanges(QObject* context, std::function<void(const std::optional<platform::AuthUser>&)> onEvent) const;
    // Re-reads the current user from the service (nothing without one).
    QCoro::Task<void> reloadUser();

    // ---- Account operations ----

    // Authentication failures pass on; any other failure is logged and answers nothing.
    QCoro::Task<std::optional<platform::UserCredential>> signInWithEmail(QString email, QString password);
    QCoro::Task<std::optional<platform::UserCredential>> signUpWithEmail(QString email, QString password);
    // Whether this computer has Google (Apple) sign-in set up, so that starting one can succeed.
    bool isGoogleSignInConfigured();
    bool isAppleSignInConfigured() const;
    // Nothing when the user cancelled; every failure is logged and passed on.
    QCoro::Task<std::optional<platform::UserCredential>> signInWithGoogle();
    // Every failure, cancellation included, is logged and answers nothing.
    QCoro::Task<std::optional<platform::UserCredential>> signInWithApple();
    // The new guest's uid; a failure is logged and answers nothing.
    QCoro::Task<std::optional<QString>> signInAnonymously();
    // Links to the current user (nothing without one). Authentication failures pass on; others
    // are logged and answer nothing.
    QCoro::Task<std::optional<platform::UserCredential>> linkWithEmail(QString email, QString password);
    // Link to the current user (nothing without one); every failure is logged and answers nothing.
    QCoro::Task<std::optional<platform::UserCredential>> linkWithGoogle();
    QCoro::Task<std::optional<platform::UserCredential>> linkWithApple();
    // Every failure passes on; a cancelled Google or Apple sign-in fails with "cancelled".
    QCoro::Task<void> reauthenticateWithEmail(QString email, QString password);
    QCoro::Task<void> reauthenticateWithGoogle();
    QCoro::Task<void> reauthenticateWithApple();
    // Every failure passes on.
    QCoro::Task<void> sendPasswordReset(QString email);
    // Fails with "no-current-user" when nobody is signed in; every failure passes on.
    QCoro::Task<void> updateDisplayName(QString name);
    // Signs out of Google (only when this instance made its client; a failure there is logged and
    // ignored), then of the authentication service, whose failure passes on.
    QCoro::Task<void> signOut();
    // Every failure passes on ("requires-recent-login" among them).
    QCoro::Task<void> deleteAccount();
    // Empties users/{uid}/plays, tacklePlays, playGroups and formations (in that order, in batches
    // of at most 500) and then deletes users/{uid}; other collections (settings) stay. Never
    // throws: each failure is logged and the next step still runs. True only when every step
    // succeeded, so that the account can be kept while its data is not gone.
    QCoro::Task<bool> deleteAllUserData(QString uid);
    // Records once (in one transaction) that the current user accepted the age gate. Never fails
    // and logs nothing; without a user nothing is read or written.
    QCoro::Task<void> recordAgeGateAcceptance();

    // The Google sign-in client of this instance, made on first use.
    platform::GoogleSignInProvider& _googleSignInInstance();
    // 32 characters, each drawn uniformly from kNonceAlphabet by the secure random source.
    QString _generateNonce() const;
    // SHA-256 of the text's UTF-8 bytes as 64 lower-case hex digits.
    static QString _sha256ofString(const QString& text);
    static constexpr int kNonceLength = 32;
    static const QString& nonceAlphabet();

    // ---- Playbook documents ----

    QCoro::Task<QList<Play>> getPlays();
    QCoro::Task<QList<Play>> fetchTacklePlays();
    QCoro::Task<QList<PlayGroup>> getPlayGroups();
    // Each replaces the item's document (document id = item id).
    QCoro::Task<void> savePlay(Play play);
    QCoro::Task<void> saveTackleToCloud(Play play);
    QCoro::Task<void> savePlayGroup(PlayGroup group);
    QCoro::Task<void> deletePlay(QString playId);
    QCoro::Task<void> deleteTackleFromCloud(QString playId);
    QCoro::Task<void> deletePlayGroup(QString groupId);
    // The merge of a local list with the cloud's: local ids in local order, then cloud-only ids in
    // the database's order; for an id on both sides the cloud copy wins unless it is strictly
    // older (by updatedAt) than the local one, which is then uploaded. Local-only plays are
    // uploaded. Without a user the local list comes back unchanged.
    QCoro::Task<QList<Play>> syncPlays(QList<Play> local);
    QCoro::Task<QList<Play>> syncTacklePlays(QList<Play> local);
    // The merge of the local flag folders with the cloud's, by identifier: the cloud copy wins
    // for a folder on both sides; local-only folders are kept (and uploaded), cloud-only ones are
    // added after them.
    QCoro::Task<QList<PlayGroup>> syncPlayGroups(QList<PlayGroup> local);
    // Writes every item, replacing their documents, in batches of at most 500 writes.
    QCoro::Task<void> uploadAllPlays(QList<Play> plays);
    QCoro::Task<void> uploadAllPlayGroups(QList<PlayGroup> groups);
    // The fields of users/{uid}; nothing when there is no document, no user, or the read failed
    // (logged).
    QCoro::Task<std::optional<QVariantMap>> getUserPreferences();
    // Merges the fields into users/{uid}; a failure is logged and not passed on.
    QCoro::Task<void> setUserPreferences(QVariantMap fields);

private:
    platform::AuthBackend& _auth() const;
    const platform::DocumentStore& _firestore() const { return m_firestore; }
    platform::CollectionReference _userCollection(const QString& uid, const QString& name) const;
    platform::CollectionReference _playsCollection(const QString& uid) const;
    platform::CollectionReference _tacklePlaysCollection(const QString& uid) const;
    platform::CollectionReference _groupsCollection(const QString& uid) const;
    platform::DocumentReference _userDocument(const QString& uid) const;
    std::unique_ptr<platform::AppleSignInProvider> _makeAppleSignIn() const;

    template <typename T>
    QCoro::Task<T> _timed(QCoro::Task<T> task) const
    {
        return withTimeout(std::move(task), m_options.timeoutMs, m_options.timers);
    }

    // Every document of the collection through T's JSON reader; a document that does not read
    // fails the whole read.
    template <typename T>
    QCoro::Task<QList<T>> _readItems(platform::CollectionReference collection);
    QCoro::Task<void> _writeItem(platform::CollectionReference collection, QString id, QVariantMap data);
    QCoro::Task<void> _removeItem(platform::CollectionReference collection, QString id);
    // The same in the current user's collection; nothing without a user.
    QCoro::Task<void> _writeForUser(QString collection, QString id, QVariantMap data);
    QCoro::Task<void> _removeForUser(QString collection, QString id);
    QCoro::Task<QList<Play>> _syncPlaysIn(QList<Play> local, AppMode mode);
    QCoro::Task<void> _uploadAll(platform::CollectionReference collection, QList<QPair<QString, QVariantMap>> items);
    QCoro::Task<void> _deleteSubcollection(QString uid, QString name);
    struct AppleAuthorization {
        QString identityToken;
        QString rawNonce;
        QString givenName;
        QString familyName;
    };
    // Asks for an Apple ID credential for a new nonce; fails with "cancelled" when the user
    // cancelled.
    QCoro::Task<AppleAuthorization> _authorizeWithApple();
    struct GoogleTokens {
        QString email;
        QString idToken;
        QString accessToken;
    };
    // The tokens of an interactive Google sign-in; nothing when the user cancelled.
    QCoro::Task<std::optional<GoogleTokens>> _googleTokens();

    platform::CloudApp& m_app;
    Options m_options;
    platform::DocumentStore m_firestore;
    std::unique_ptr<platform::GoogleSignInProvider> m_googleSignIn;
};
