// FirebaseService: construction, the user getters and the account operations. The playbook
// documents are in firebase_service_playbook.cpp.

#include "firebase_service.h"

#include <app/services/cloud_error_text.h>

#include <platform/auth/apple_sign_in_provider.h>
#include <platform/auth/auth_credential.h>
#include <platform/auth/auth_backend.h>
#include <platform/auth/google_sign_in_provider.h>
#include <platform/backend_error.h>
#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/field_value.h>
#include <platform/documents/query.h>
#include <platform/documents/transaction.h>
#include <platform/documents/write_batch.h>
#include <platform/log.h>
#include <platform/random_source.h>

#include <QCryptographicHash>
#include <QMetaObject>

#include <stdexcept>

using namespace Qt::StringLiterals;
using cloud_error_text::loggable;
using cloud_error_text::maskEmail;
using platform::AuthCredential;
using platform::BackendError;
using platform::logLine;
using platform::UserCredential;

namespace {

// Runs sign-in, linking, re-authentication, profile and deletion work as coroutines over one cloud
// app. The Google and Apple flows first collect tokens from a platform client, then wrap them in
// an AuthCredential that the authentication backend signs in, links or re-authenticates with. The
// Google client is kept in the instance so that signing out can reach it, while an Apple client is
// made for each request. Database calls go through _timed, and the result of deleteAllUserData
// tells a caller whether the data is gone before deleteAccount is used.
const QString kNoGoogleTokens =
    u"Could not get authentication tokens. If installed from Play Store, add the Play Store app signing key SHA-1 to "
    u"Firebase Console. Find it in Google Play Console > Your App > Setup > App signing, then add it in Firebase "
    u"Console > Project Settings > Android app."_s;
// Used when an access token arrived but the ID token did not; kNoGoogleTokens covers the case
// where both are empty.
const QString kNoGoogleIdToken =
    u"Could not get ID token. The web client ID may not match or the SHA-1 fingerprint for this build is not "
    u"registered in Firebase Console."_s;

// Stands for a user's cancellation in flows that have no empty answer to give, so callers can tell
// it from other failures by its code.
BackendError cancelledError()
{
    return BackendError(u"cancelled"_s, u"cancelled"_s);
}

BackendError noCurrentUserError()
{
    return BackendError(u"no-current-user"_s, u"No user currently signed in."_s);
}

// Reduces a token to whether it exists, so that its text does not reach the log.
QString presence(const QString& token)
{
    return token.isEmpty() ? u"NULL"_s : u"present"_s;
}

// Writes the age-gate fields unless an acceptance is already recorded.
QCoro::Task<void> recordAgeGateIn(platform::Transaction& transaction, platform::DocumentReference user)
{
    // Reading through the transaction ties this check to the write below, so two devices accepting
    // at once cannot both find the field missing and both record an acceptance.
    const platform::DocumentSnapshot snapshot = co_await transaction.get(user);
    if (snapshot.exists()) {
        // A stored null reads as an invalid value, like a missing field.
        const QVariant accepted = snapshot.get(u"ageGateAcceptedAt"_s);
        // The document can exist without this field, for example when it holds only preferences;
        // in that case the code goes on to write. A recorded acceptance keeps its first time.
        if (accepted.isValid()) {
            co_return;
        }
    }
    QVariantMap fields;
    // The time is filled in by the server, so a wrong clock on the device does not matter.
    fields.insert(u"ageGateAcceptedAt"_s, platform::FieldValue::serverTimestamp());
    fields.insert(u"ageGateMinimumAge"_s, qint64(FirebaseService::kAgeGateMinimumAge));
    // Merging keeps the other fields of users/{uid}, where the user's preferences are also stored.
    // A plain set would replace them.
    transaction.set(user, fields, platform::SetMode::Merge);
}

} // namespace

FirebaseService::FirebaseService(platform::CloudApp& app) : FirebaseService(app, Options()) {}

FirebaseService::FirebaseService(platform::CloudApp& app, Options options)
    : m_app(app), m_options(std::move(options)), m_firestore(app.firestore())
{
}

// Defined here because the header only forward-declares GoogleSignInProvider, and destroying the
// unique_ptr member needs the complete type.
FirebaseService::~FirebaseService() = default;

platform::AuthBackend& FirebaseService::_auth() const
{
    return m_app.auth();
}

// ---- Users ----

std::optional<platform::AuthUser> FirebaseService::currentUser() const
{
    return m_app.auth().currentUser();
}

// An empty uid counts as no user, so callers that build document paths from the result get either
// a usable uid or nothing. isSignedIn() follows this rule too, even where currentUser() holds a
// value.
std::optional<QString> FirebaseService::userId() const
{
    const std::optional<platform::AuthUser> user = currentUser();
    if (!user || user->uid.isEmpty()) {
        return std::nullopt;
    }
    return user->uid;
}

AuthStateSubscription FirebaseService::authStateChanges(
    QObject* context, std::function<void(const std::optional<platform::AuthUser>&)> onEvent) const
{
    // Every delivery goes through the carrier, so cancelling also drops a first event not yet
    // delivered.
    auto* carrier = new QObject(context);
    // The carrier is a child of `context`, so it goes when that object is destroyed; the returned
    // subscription holds the same carrier in order to end the events earlier.
    m_app.auth().subscribeAuthState(carrier, std::move(onEvent));
    return AuthStateSubscription(carrier);
}

QCoro::Task<void> FirebaseService::reloadUser()
{
    if (!currentUser()) {
        co_return;
    }
    co_await _auth().reload();
}

// ---- E-mail, anonymous and linking ----

QCoro::Task<std::optional<UserCredential>> FirebaseService::signInWithEmail(QString email, QString password)
{
    try {
        UserCredential credential = co_await _auth().signInWithEmailAndPassword(std::move(email), std::move(password));
        co_return credential;
    } catch (const BackendError&) {
        // This handler has to stay ahead of the general one, which would log the failure and
        // answer nothing, and the caller would lose the code that says why the sign-in was
        // refused.
        throw;
    } catch (const std::exception& error) {
        logLine(u"Error signing in with email: "_s + loggable(error));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<UserCredential>> FirebaseService::signUpWithEmail(QString email, QString password)
{
    try {
        UserCredential credential =
            co_await _auth().createUserWithEmailAndPassword(std::move(email), std::move(password));
        co_return credential;
    } catch (const BackendError&) {
        // Passed on for the same reason as in signInWithEmail: the caller needs the service's
        // code.
        throw;
    } catch (const std::exception& error) {
        logLine(u"Error signing up with email: "_s + loggable(error));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> FirebaseService::signInAnonymously()
{
    try {
        const UserCredential credential = co_await _auth().signInAnonymously();
        // There is no separate BackendError handler here, so authentication failures also end as
        // nothing. A credential with an empty uid gives the same answer, but without a log line.
        if (!credential.user.uid.isEmpty()) {
            const QString uid = credential.user.uid;
            co_return uid;
        }
    } catch (const std::exception& error) {
        logLine(u"Error signing in anonymously: "_s + loggable(error));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<UserCredential>> FirebaseService::linkWithEmail(QString email, QString password)
{
    if (!currentUser()) {
        co_return std::nullopt;
    }
    try {
        UserCredential credential =
            co_await _auth().linkWithCredential(AuthCredential::emailPassword(std::move(email), std::move(password)));
        co_return credential;
    } catch (const BackendError&) {
        throw;
    } catch (const std::exception& error) {
        logLine(u"Error linking with email: "_s + loggable(error));
    }
    co_return std::nullopt;
}

QCoro::Task<void> FirebaseService::reauthenticateWithEmail(QString email, QString password)
{
    co_await _auth().reauthenticateWithCredential(AuthCredential::emailPassword(std::move(email), std::move(password)));
}

// ---- Google ----

platform::GoogleSignInProvider& FirebaseService::_googleSignInInstance()
{
    // The client is made once and then kept. If the factory gives null, the member stays empty and
    // the call throws, so the next call tries again.
    if (!m_googleSignIn) {
        // A factory given in the options takes precedence over the cloud app's own client.
        if (m_options.makeGoogleSignIn) {
            m_googleSignIn = m_options.makeGoogleSignIn();
        } else {
            m_googleSignIn = m_app.makeGoogleSignIn();
        }
        if (!m_googleSignIn) {
            throw BackendError(u"operation-not-allowed"_s, u"Google sign-in is not available."_s);
        }
    }
    return *m_googleSignIn;
}

// Asking this makes and keeps the client as a side effect, so a later signOut() will also sign out
// of Google. An unavailable client, which throws, reads as not configured.
bool FirebaseService::isGoogleSignInConfigured()
{
    try {
        return _googleSignInInstance().isConfigured();
    } catch (const std::exception&) {
        return false;
    }
}

bool FirebaseService::isAppleSignInConfigured() const
{
    try {
        // The client made for this question lives only until the end of the statement; nothing is
        // kept, unlike with Google.
        return _makeAppleSignIn()->isConfigured();
    } catch (const std::exception&) {
        return false;
    }
}

QCoro::Task<std::optional<FirebaseService::GoogleTokens>> FirebaseService::_googleTokens()
{
    // The reference stays valid across the wait because the member is not replaced once set. The
    // service itself must outlive the coroutine.
    platform::GoogleSignInProvider& client = _googleSignInInstance();
    const std::optional<platform::GoogleAccount> account = co_await client.signIn();
    // No account means that the user cancelled; real failures arrive as exceptions, and callers
    // treat the two differently.
    if (!account) {
        co_return std::nullopt;
    }
    GoogleTokens tokens;
    tokens.email = account->email;
    tokens.idToken = account->idToken;
    tokens.accessToken = account->accessToken;
    co_return tokens;
}

QCoro::Task<std::optional<UserCredential>> FirebaseService::signInWithGoogle()
{
    try {
        const std::optional<GoogleTokens> tokens = co_await _googleTokens();
        if (!tokens) {
            co_return std::nullopt;
        }
        logLine(u"Google user selected: "_s + maskEmail(tokens->email));
        logLine(u"accessToken: "_s + presence(tokens->accessToken));
        logLine(u"idToken: "_s + presence(tokens->idToken));
        // Both tokens are tested together first so that each case gets its own message. With an
        // access token but no ID token, this test passes and the next one throws kNoGoogleIdToken;
        // with only an ID token, the sign-in goes ahead.
        if (tokens->accessToken.isEmpty() && tokens->idToken.isEmpty()) {
            throw std::runtime_error(kNoGoogleTokens.toStdString());
        }
        if (tokens->idToken.isEmpty()) {
            throw std::runtime_error(kNoGoogleIdToken.toStdString());
        }
        UserCredential credential =
            co_await _auth().signInWithCredential(AuthCredential::google(tokens->idToken, tokens->accessToken));
        co_return credential;
    } catch (const std::exception& error) {
        logLine(u"Error signing in with Google: "_s + loggable(error));
        logLine(u"Stack trace: FirebaseService::signInWithGoogle"_s);
        // Rethrowing keeps the original exception type and text, so the caller can still show the
        // setup advice or read the service's code.
        throw;
    }
}

QCoro::Task<std::optional<UserCredential>> FirebaseService::linkWithGoogle()
{
    try {
        if (!currentUser()) {
            co_return std::nullopt;
        }
        const std::optional<GoogleTokens> tokens = co_await _googleTokens();
        // The user is checked again because the Google dialog suspends this coroutine, and a
        // sign-out may have happened in the meantime.
        if (!tokens || !currentUser()) {
            co_return std::nullopt;
        }
        UserCredential credential =
            co_await _auth().linkWithCredential(AuthCredential::google(tokens->idToken, tokens->accessToken));
        co_return credential;
    } catch (const std::exception& error) {
        logLine(u"Error linking with Google: "_s + loggable(error));
    }
    co_return std::nullopt;
}

QCoro::Task<void> FirebaseService::reauthenticateWithGoogle()
{
    // Checked before the tokens are requested, so no Google dialog opens when there is nobody to
    // re-authenticate.
    if (!currentUser()) {
        throw noCurrentUserError();
    }
    const std::optional<GoogleTokens> tokens = co_await _googleTokens();
    if (!tokens) {
        // This method returns no value, so a plain return after a cancellation would look like a
        // successful re-authentication.
        throw cancelledError();
    }
    co_await _auth().reauthenticateWithCredential(AuthCredential::google(tokens->idToken, tokens->accessToken));
}

// ---- Apple ----

const QString& FirebaseService::nonceAlphabet()
{
    // 64 characters: digits, both cases of the letters, "-" and ".".
    static const QString alphabet = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-."_s;
    return alphabet;
}

// The alphabet has 64 characters, or 6 bits each, so 32 uniform draws give 192 bits of randomness.
QString FirebaseService::_generateNonce() const
{
    platform::RandomSource& random = m_options.random != nullptr ? *m_options.random : platform::RandomSource::system();
    return random.text(kNonceLength, nonceAlphabet());
}

QString FirebaseService::_sha256ofString(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Each call makes a new client, from the options' factory when there is one, and passes its
// ownership to the caller. The result is not null, because a missing client throws.
std::unique_ptr<platform::AppleSignInProvider> FirebaseService::_makeAppleSignIn() const
{
    std::unique_ptr<platform::AppleSignInProvider> client;
    if (m_options.makeAppleSignIn) {
        client = m_options.makeAppleSignIn();
    } else {
        client = m_app.makeAppleSignIn();
    }
    if (!client) {
        throw BackendError(u"operation-not-allowed"_s, u"Sign in with Apple is not available."_s);
    }
    return client;
}

QCoro::Task<FirebaseService::AppleAuthorization> FirebaseService::_authorizeWithApple()
{
    AppleAuthorization authorization;
    // Apple receives only the hash of the nonce and puts it in the identity token. The raw nonce
    // stays here and later goes to the authentication service with that token, which ties the
    // token to this request.
    authorization.rawNonce = _generateNonce();
    const QString hashedNonce = _sha256ofString(authorization.rawNonce);
    // The request owns its client for as long as it waits.
    const std::unique_ptr<platform::AppleSignInProvider> client = _makeAppleSignIn();
    const std::optional<platform::AppleIdCredential> apple = co_await client->requestCredential(hashedNonce);
    if (!apple) {
        throw cancelledError();
    }
    authorization.identityToken = apple->identityToken;
    authorization.givenName = apple->givenName;
    authorization.familyName = apple->familyName;
    co_return authorization;
}

QCoro::Task<std::optional<UserCredential>> FirebaseService::signInWithApple()
{
    try {
        const AppleAuthorization apple = co_await _authorizeWithApple();
        UserCredential credential =
            co_await _auth().signInWithCredential(AuthCredential::apple(apple.identityToken, apple.rawNonce));
        // Apple supplies the name only on a user's first authorization, so later sign-ins usually
        // skip this block and leave the stored display name alone.
        if (!apple.givenName.isEmpty() || !apple.familyName.isEmpty()) {
            // Trimming covers a missing half: "Ada" with no family name gives "Ada " and then
            // "Ada". Names made only of spaces become empty and are not stored.
            const QString name = QString(apple.givenName + u' ' + apple.familyName).trimmed();
            if (!name.isEmpty()) {
                co_await _auth().updateProfile(name, std::nullopt);
            }
        }
        co_return credential;
    } catch (const std::exception& error) {
        logLine(u"Error signing in with Apple: "_s + loggable(error));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<UserCredential>> FirebaseService::linkWithApple()
{
    try {
        if (!currentUser()) {
            co_return std::nullopt;
        }
        const AppleAuthorization apple = co_await _authorizeWithApple();
        // Repeated because the user may have signed out while the Apple dialog was open.
        if (!currentUser()) {
            co_return std::nullopt;
        }
        UserCredential credential =
            co_await _auth().linkWithCredential(AuthCredential::apple(apple.identityToken, apple.rawNonce));
        co_return credential;
    } catch (const std::exception& error) {
        logLine(u"Error linking with Apple: "_s + loggable(error));
    }
    co_return std::nullopt;
}

QCoro::Task<void> FirebaseService::reauthenticateWithApple()
{
    // Fails before a nonce or a client is made, so no Apple dialog appears without a user.
    if (!currentUser()) {
        throw noCurrentUserError();
    }
    const AppleAuthorization apple = co_await _authorizeWithApple();
    co_await _auth().reauthenticateWithCredential(AuthCredential::apple(apple.identityToken, apple.rawNonce));
}

// ---- Mail, profile, sign-out and deletion ----

QCoro::Task<void> FirebaseService::sendPasswordReset(QString email)
{
    co_await _auth().sendPasswordResetEmail(std::move(email));
}

QCoro::Task<void> FirebaseService::updateDisplayName(QString name)
{
    if (!currentUser()) {
        throw noCurrentUserError();
    }
    co_await _auth().updateProfile(std::move(name), std::nullopt);
}

QCoro::Task<void> FirebaseService::signOut()
{
    // Tests the member instead of calling _googleSignInInstance(), which would make a client just
    // to sign it out, or throw where Google sign-in is unavailable.
    if (m_googleSignIn) {
        try {
            co_await m_googleSignIn->signOut();
        } catch (const std::exception& error) {
            logLine(u"Error signing out of Google: "_s + loggable(error));
        }
    }
    co_await _auth().signOut();
}

QCoro::Task<void> FirebaseService::deleteAccount()
{
    co_await _auth().deleteUser();
}

QCoro::Task<bool> FirebaseService::deleteAllUserData(QString uid)
{
    bool complete = true;
    // In Firestore, deleting a document leaves the collections below it in place, so each one has
    // to be emptied by name.
    const QStringList collections{u"plays"_s, u"tacklePlays"_s, u"playGroups"_s, u"formations"_s};
    for (const QString& name : collections) {
        // The handler sits inside the loop so that one failure does not stop the rest. If
        // tacklePlays fails, playGroups, formations and the user document are still tried, and the
        // answer is false.
        try {
            co_await _deleteSubcollection(uid, name);
        } catch (const std::exception& error) {
            complete = false;
            logLine(u"deleteAllUserData["_s + name + u"] uid="_s + uid + u": "_s + loggable(error) +
                    u"\n    at FirebaseService::_deleteSubcollection"_s);
        }
    }
    try {
        co_await _timed(_userDocument(uid).remove());
    } catch (const std::exception& error) {
        complete = false;
        logLine(u"deleteAllUserData[userDoc] uid="_s + uid + u": "_s + loggable(error) +
                u"\n    at FirebaseService::deleteAllUserData"_s);
    }
    co_return complete;
}

// Deletes page by page until a read comes back empty. A failure passes to deleteAllUserData;
// batches already committed stay deleted, so a later run continues with what is left.
QCoro::Task<void> FirebaseService::_deleteSubcollection(QString uid, QString name)
{
    const platform::CollectionReference collection = _userCollection(uid, name);
    const platform::Query page = collection.limit(kDeleteBatchSize);
    // The same first page is read each time, with no cursor, because the previous page is already
    // gone. With 1200 documents the passes delete 500, 500 and 200, and the fourth read is empty
    // and ends the loop.
    for (;;) {
        const platform::QuerySnapshot documents = co_await _timed(page.get());
        if (documents.isEmpty()) {
            co_return;
        }
        platform::WriteBatch batch = _firestore().batch();
        for (const platform::DocumentSnapshot& document : documents) {
            batch.remove(collection.doc(document.id()));
        }
        // The commit must finish before the next read, or that read could return the same
        // documents again. The time limit applies to each read and each commit, not to the whole
        // deletion.
        co_await _timed(batch.commit());
    }
}

QCoro::Task<void> FirebaseService::recordAgeGateAcceptance()
{
    // The uid is taken once, before any waiting, so the record goes to the user who accepted even
    // if the account changes meanwhile.
    const std::optional<QString> uid = userId();
    if (!uid) {
        co_return;
    }
    try {
        const platform::DocumentReference user = _userDocument(*uid);
        // One time limit covers the whole transaction, its read and write together. Running out of
        // time ends in the handler below like any other failure.
        co_await _timed(_firestore().runTransaction(&recordAgeGateIn, user));
    } catch (...) {
        // A record that cannot be made now is made on a later acceptance.
    }
}
