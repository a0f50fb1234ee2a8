/*
 * Keeps the signed-in user and runs the account operations of the embedded authentication: an
 * operation checks its preconditions, hands storage work to one worker and password hashing to
 * another, and resumes when they answer. The current user is held in m_current and its sign-in
 * time in m_authTimeMs; both change after the store has answered, and the signals are queued last.
 * A wait lets other operations run or the service be destroyed, so resumed code checks a QPointer
 * before it touches members and tests again what it relied on. Refusals leave as BackendError,
 * with the text looked up by code in one table. Opening has two steps: startOpening starts the
 * worker, and finishOpening must succeed before the restored session and the sign-in throttle are
 * in place.
 */
#include "auth_service.h"

#include <platform/auth/account_store.h>
#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/finished_opening.h>
#include <platform/random_source.h>
#include <platform/sqlite/sqlite_worker.h>
#include <platform/well_formed_text.h>

#include <QCryptographicHash>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

constexpr int kUidLength = 28;
// The weak-password text in messageFor names this number too, so the two must change together.
constexpr int kMinPasswordLength = 6;
// 32 bytes are 256 bits; at 6 bits per Base64 character that makes a code of 43 characters without
// padding.
constexpr int kResetCodeBytes = 32;

// These must equal the providerId that AuthCredential::google and AuthCredential::apple set, since
// verifyIdentity picks the verifier by comparing them.
const QString kGoogleProvider = u"google.com"_s;
const QString kAppleProvider = u"apple.com"_s;

QString messageFor(const QString& code)
{
    // Built once, on the first failure. A code without an entry still reaches the caller unchanged
    // but gets the general text below, so a new code passed to fail() needs a line here.
    static const QHash<QString, QString> messages = {
        {u"invalid-email"_s, u"The email address is badly formatted."_s},
        {u"user-not-found"_s, u"There is no user record corresponding to this identifier. The user may have been deleted."_s},
        {u"wrong-password"_s, u"The password is invalid or the user does not have a password."_s},
        {u"user-disabled"_s, u"The user account has been disabled by an administrator."_s},
        {u"too-many-requests"_s, u"Access to this account has been temporarily disabled due to many failed login attempts. Try again later."_s},
        {u"operation-not-allowed"_s, u"The given sign-in provider is disabled."_s},
        {u"invalid-credential"_s, u"The supplied auth credential is malformed or has expired."_s},
        {u"email-already-in-use"_s, u"The email address is already in use by another account."_s},
        {u"weak-password"_s, u"The password must be 6 characters long or more."_s},
        {u"provider-already-linked"_s, u"User can only be linked to one identity for the given provider."_s},
        {u"credential-already-in-use"_s, u"This credential is already associated with a different user account."_s},
        {u"account-exists-with-different-credential"_s, u"An account already exists with the same email address but different sign-in credentials."_s},
        {u"requires-recent-login"_s, u"This operation is sensitive and requires recent authentication. Log in again before retrying this request."_s},
        {u"no-current-user"_s, u"No user currently signed in."_s},
        {u"user-mismatch"_s, u"The supplied credentials do not correspond to the previously signed in user."_s},
        {u"network-request-failed"_s, u"A network error (such as timeout, interrupted connection or unreachable host) has occurred."_s},
        {u"invalid-action-code"_s, u"The action code is invalid. This can happen if the code is malformed, expired, or has already been used."_s},
        {u"expired-action-code"_s, u"The action code has expired."_s},
        {u"invalid-display-name"_s, u"The display name holds a character that can't be saved."_s},
        {u"invalid-photo-url"_s, u"The photo URL holds a character that can't be saved."_s},
    };
    return messages.value(code, u"An internal error has occurred."_s);
}

[[noreturn]] void fail(const QString& code)
{
    throw BackendError(code, messageFor(code));
}

// Ends an operation whose service was destroyed during a wait. It is a free function because no
// member may be touched at that point.
[[noreturn]] void failClosed()
{
    failBackend(u"internal-error"_s, u"The authentication service was closed."_s);
}

QString emailKeyOf(const QString& email)
{
    return email.trimmed().toLower();
}

bool isValidEmail(const QString& email)
{
    // Requires at least one dot in the domain, so "ann@localhost" fails, and allows 1 to 63
    // characters per domain label (1 + up to 61 + 1) with no hyphen at either end. The \z matters:
    // a $ would also match before a final line break. Callers trim first, because a surrounding
    // space does not match.
    static const QRegularExpression pattern(
        uR"(^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+\z)"_s);
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

bool isWeakPassword(const QString& password)
{
    // Counts code points, not UTF-16 units: six emoji outside the basic plane are 12 units in a
    // QString but count as 6 and pass, while three of them count as 3 and fail.
    return password.toUcs4().size() < kMinPasswordLength;
}

// Gives 64 lower-case hex digits. Stored reset codes are found by this exact text and the Apple
// nonce is compared in it, so another form would stop outstanding codes from being found.
QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Runs a job on the account store; the service must still exist when the answer comes.
template <typename Job>
QCoro::Task<std::invoke_result_t<Job&, AccountStorage&>> onStore(QPointer<AuthService> self,
                                                              SqliteWorker<AccountStorage>& store, Job job)
{
    // A void job has no result to hold, hence two branches with the same check. The QPointer is a
    // by-value parameter, so it lives in the coroutine frame and can be read even after the
    // service is gone. An exception from the job passes straight to the caller, without the check.
    if constexpr (std::is_void_v<std::invoke_result_t<Job&, AccountStorage&>>) {
        co_await store.run(std::move(job));
        if (!self) {
            failClosed();
        }
    } else {
        auto result = co_await store.run(std::move(job));
        if (!self) {
            failClosed();
        }
        co_return result;
    }
}

// Replaces a null clock or random source with the system one. It runs in startOpening, which reads
// the clock at once, and again in the constructor, where it finds both filled and changes nothing.
AuthService::Options withDefaults(AuthService::Options options)
{
    if (options.clock == nullptr) {
        options.clock = &Clock::system();
    }
    if (options.random == nullptr) {
        options.random = &RandomSource::system();
    }
    return options;
}

} // namespace

// What the worker reads while it opens the store. The worker's open function and the service share
// it through a shared_ptr, so it outlives whichever lets go first; finishOpening takes it over.
struct AuthService::Opening {
    std::optional<AccountStorage::Session> restored;
    std::vector<AccountStorage::SignInFailure> failures;
    qint64 openedMs = 0;
};

// The one-call form of opening. startOpening may give null with the reason already in error, and
// that null is handed on to finishedOpening as it is.
std::unique_ptr<AuthService> AuthService::open(Options options, QString* error)
{
    return finishedOpening(startOpening(std::move(options), error), error);
}

// Returns before the database is known to be usable: only a missing or uncreatable directory is
// reported here, through error. What goes wrong while the store opens comes out of finishOpening.
std::unique_ptr<AuthService> AuthService::startOpening(Options options, QString* error)
{
    options = withDefaults(std::move(options));
    auto setError = [error](const QString& text) {
        if (error != nullptr) {
            *error = text;
        }
    };
    if (options.dataDirectory.isEmpty()) {
        setError(u"The authentication service needs a data directory."_s);
        return nullptr;
    }
    // mkpath also succeeds when the directory already exists, so every start after the first
    // passes here.
    if (!QDir().mkpath(options.dataDirectory)) {
        setError(u"Cannot create the data directory %1."_s.arg(options.dataDirectory));
        return nullptr;
    }
    const QString path = QDir(options.dataDirectory).filePath(u"auth.db"_s);
    // Filled on the worker while it opens; read here once the opening has run.
    auto opening = std::make_shared<Opening>();
    // One reading of the clock serves both the cut-off and the ages computed in finishOpening.
    // Opened at 1,000,000 with a window of 900,000, the store is asked for failures from 100,000
    // on.
    opening->openedMs = options.clock->nowMs();
    const qint64 oldestFailureKeptMs = opening->openedMs - options.failureWindowMs;
    // A caller may supply its own storage; AccountStore on auth.db is the default. The path is
    // captured by value because the function runs later, when this call may have returned.
    auto openStorage = options.openAccountStorage;
    if (!openStorage) {
        openStorage = [path](QString* openError) -> std::unique_ptr<AccountStorage> {
            return AccountStore::open(path, openError);
        };
    }
    auto store = std::make_unique<SqliteWorker<AccountStorage>>(
        u"auth-store"_s, [openStorage, opening, oldestFailureKeptMs](QString* openError) {
            std::unique_ptr<AccountStorage> accounts = openStorage(openError);
            // A store that opens but cannot read its session or failures counts as not opened: the
            // message goes into openError and the null result drops the store again.
            try {
                if (accounts) {
                    opening->restored = accounts->restoreSession();
                    opening->failures = accounts->loadSignInFailures(oldestFailureKeptMs, opening->openedMs);
                }
            } catch (const BackendError& failure) {
                *openError = failure.message();
                return std::unique_ptr<AccountStorage>();
            }
            return accounts;
        });
    return std::unique_ptr<AuthService>(new AuthService(std::move(options), std::move(store), std::move(opening)));
}

// Waits for the worker, then moves what it read into the service. An empty answer means success. A
// second call after success finds m_opening empty and does nothing, so a later session is not
// overwritten by the restored one; after a failure m_opening stays set and the service has no
// restored state.
QString AuthService::finishOpening()
{
    if (!m_opening) {
        return {};
    }
    // Must come before anything in Opening is read, because until then the worker may still be
    // writing it.
    if (const QString failure = m_store->waitUntilOpen(); !failure.isEmpty()) {
        return failure;
    }
    const std::shared_ptr<Opening> opening = std::move(m_opening);
    if (opening->restored) {
        m_current = opening->restored->account.user;
        m_authTimeMs = opening->restored->authTimeMs;
    }
    // The throttle goes on where the last run left it; the window runs from the failures themselves.
    for (const AccountStorage::SignInFailure& failure : opening->failures) {
        // The throttle takes an age, not a time: a failure at 940,000 with the opening at
        // 1,000,000 is passed on as 60,000 ms old.
        m_throttle.restoreFailure(failure.emailKey, opening->openedMs - failure.atMs);
    }
    return {};
}

// The initializers after m_options read it and dereference its clock and random source. Members
// are initialized in the order the class declares them, so m_options must stay declared ahead of
// those that use it. A thread count of zero or less becomes one hashing thread.
AuthService::AuthService(Options options, std::unique_ptr<SqliteWorker<AccountStorage>> store,
                         std::shared_ptr<Opening> opening)
    : m_options(withDefaults(std::move(options))), m_store(std::move(store)), m_opening(std::move(opening)),
      m_hashers(u"auth-password-hash"_s, std::max(1, m_options.hashThreads)),
      m_throttle(*m_options.clock, m_options.maxFailedSignIns, m_options.failureWindowMs),
      m_outbox(QDir(m_options.dataDirectory).filePath(u"outbox"_s), m_options.appName, m_options.mailFromAddress,
               m_options.resetCodeLifetimeMs,
               *m_options.clock, *m_options.random)
{
}

// Resetting m_store in the body ends it before any other member is destroyed, whatever the order
// of declaration.
AuthService::~AuthService()
{
    // The store's jobs finish first (their answers still arrive), then the hashing.
    m_store.reset();
}

CallerProvider AuthService::callerProvider() const
{
    // The returned function reads the user at each call, so one provider can be kept across
    // sign-ins and sign-outs. Without a user, or once the service is gone, it answers nobody.
    return [self = QPointer<const AuthService>(this)]() {
        if (!self || !self->m_current) {
            return Caller::nobody();
        }
        return Caller{self->m_current->uid, self->m_current->email, self->m_current->isAnonymous,
                      self->m_current->displayName};
    };
}

QMetaObject::Connection AuthService::subscribeAuthState(QObject* context,
                                                        std::function<void(const std::optional<AuthUser>&)> callback)
{
    // The first delivery reads the user when it runs, so a sign-in in between is not reported stale.
    QMetaObject::invokeMethod(
        context,
        [self = QPointer<AuthService>(this), callback] {
            if (self) {
                callback(self->m_current);
            }
        },
        Qt::QueuedConnection);
    // Using context as the receiver ties the connection to its life, as the queued call above is:
    // Qt drops both when context is destroyed.
    return connect(this, &AuthService::authStateChanged, context, callback);
}

QString AuthService::outboxDirectory() const
{
    return m_outbox.directory();
}

// Called first by the operations that stand for a request to a hosted service. signOut and
// setUserDisabled do not call it and so work while the network is marked unreachable.
void AuthService::requireNetwork() const
{
    if (!m_networkReachable) {
        fail(u"network-request-failed"_s);
    }
}

void AuthService::requireEmailPasswordEnabled() const
{
    if (!m_options.emailPasswordSignInEnabled) {
        fail(u"operation-not-allowed"_s);
    }
}

// Gives a reference into m_current, which a sign-in or sign-out can replace during a wait.
// Coroutines therefore copy the user before their first co_await.
const AuthUser& AuthService::requireCurrentUser() const
{
    if (!m_current) {
        fail(u"no-current-user"_s);
    }
    return *m_current;
}

void AuthService::requireRecentLogin() const
{
    // The limit itself still passes: with recentLoginMs at 300,000 and a sign-in at 1,000,000, the
    // check holds at 1,300,000 and fails at 1,300,001.
    if (m_options.clock->nowMs() - m_authTimeMs > m_options.recentLoginMs) {
        fail(u"requires-recent-login"_s);
    }
}

void AuthService::requireNotThrottled(const QString& emailKey)
{
    if (!m_throttle.allows(emailKey)) {
        fail(u"too-many-requests"_s);
    }
}

QString AuthService::newUid() const
{
    // 62 characters over 28 places make a repeat very unlikely, but nothing here checks for one.
    // The creating operations do, by drawing again when the store answers UidTaken.
    static const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_s;
    return m_options.random->text(kUidLength, alphabet);
}

// Hashes on the worker so that the event loop stays free. After the wait it touches no member and
// does not check that the service still exists; callers must do that with their own QPointer.
QCoro::Task<QString> AuthService::hashPassword(QString password)
{
    const PasswordHasher hasher(m_options.hashCost);
    auto job = [hasher, password] { return hasher.hash(password); };
    QString hash = co_await m_hashers.run(std::move(job));
    if (hash.isEmpty()) {
        failBackend(u"internal-error"_s, u"The password could not be hashed."_s);
    }
    co_return hash;
}

QCoro::Task<bool> AuthService::verifyPassword(QString storedHash, QString password)
{
    // Needs no cost setting, as only the stored hash and the password go in. As with hashPassword,
    // the caller checks after the wait that the service still exists.
    auto job = [storedHash, password] { return PasswordHasher::verify(storedHash, password); };
    const bool matches = co_await m_hashers.run(std::move(job));
    co_return matches;
}

// The last step shared by the sign-ins that start a session. The session is stored first; if the
// account vanished meanwhile the store answers nothing, and m_current keeps the user it had.
QCoro::Task<UserCredential> AuthService::completeSignIn(QString uid, QString providerId, bool isNewUser)
{
    // The same reading goes to the store and to m_authTimeMs, so the recent-login check works from
    // one time in both places.
    const qint64 now = m_options.clock->nowMs();
    auto job = [uid, now](AccountStorage& store) { return store.startSession(uid, now); };
    const std::optional<StoredAuthUser> stored = co_await onStore(this, *m_store, std::move(job));
    if (!stored) {
        fail(u"user-not-found"_s);
    }
    m_current = stored->user;
    m_authTimeMs = now;
    announceAuthState();
    co_return UserCredential{*m_current, providerId, isNewUser};
}

// Clears the stored session before the memory, so that a failing store leaves the user signed in
// rather than signed out only until the next start. It sends no signal; callers announce it.
QCoro::Task<void> AuthService::endSession()
{
    auto job = [](AccountStorage& store) { store.clearSession(); };
    co_await onStore(this, *m_store, std::move(job));
    m_current.reset();
    m_authTimeMs = 0;
}

QCoro::Task<void> AuthService::refreshCurrentUser()
{
    if (!m_current) {
        co_return;
    }
    // The uid is copied into the job, because the job runs on the worker, where m_current must not
    // be read.
    auto job = [uid = m_current->uid](AccountStorage& store) { return store.loadUser(uid); };
    const std::optional<StoredAuthUser> stored = co_await onStore(this, *m_store, std::move(job));
    if (stored) {
        m_current = stored->user;
    } else {
        m_current.reset();
    }
}

// The signals are queued, so receivers run from the event loop and not in the middle of the
// operation. The user is copied now: two quick changes deliver two different users in order, not
// the last one twice. A call still waiting is dropped if the service is destroyed.
void AuthService::announceAuthState()
{
    QMetaObject::invokeMethod(
        this,
        [this, user = m_current] {
            emit authStateChanged(user);
            emit userChanged(user);
        },
        Qt::QueuedConnection);
}

void AuthService::announceUserChange()
{
    QMetaObject::invokeMethod(this, [this, user = m_current] { emit userChanged(user); }, Qt::QueuedConnection);
}

QCoro::Task<UserCredential> AuthService::signInWithEmailAndPassword(QString email, QString password)
{
    UserCredential result = co_await signInWithPassword(std::move(email), std::move(password));
    co_return result;
}

// Shared by signInWithEmailAndPassword and password credentials. It runs in four steps: count the
// attempt, load the account, compare the password on the hashing worker, then load the account
// again and start the session. A failure is counted in two places, m_throttle and the store, and
// both are cleared only after a match.
QCoro::Task<UserCredential> AuthService::signInWithPassword(QString email, QString password)
{
    requireNetwork();
    requireEmailPasswordEnabled();
    const QString trimmed = email.trimmed();
    if (!isValidEmail(trimmed)) {
        fail(u"invalid-email"_s);
    }
    const QString key = emailKeyOf(trimmed);
    // No wait lies between this check and recordAttempt below, so a second call cannot slip in
    // between and pass on the same count.
    requireNotThrottled(key);
    // Counted as a failure until the password proves right, so that guesses sent all at once are
    // throttled like guesses sent one after another.
    m_throttle.recordAttempt(key);
    QPointer<AuthService> self(this);
    // The store keeps the failure too (until the password proves right), so that a restart does
    // not reset the count; only a check that will compare a password is kept.
    auto find = [key, attemptMs = m_options.clock->nowMs()](AccountStorage& store) {
        // Lookup and recording are one job, so no other store job runs between them. An unknown or
        // disabled account records nothing, which matches the withdrawal from the throttle below.
        const QString uid = store.uidForEmail(key);
        std::optional<StoredAuthUser> account = uid.isEmpty() ? std::nullopt : store.loadUser(uid);
        if (account && !account->user.disabled) {
            store.recordSignInFailure(key, attemptMs);
        }
        return account;
    };
    const std::optional<StoredAuthUser> stored = co_await onStore(self, *m_store, std::move(find));
    if (!stored || stored->user.disabled) {
        m_throttle.withdrawAttempt(key); // no password was checked
        fail(stored ? u"user-disabled"_s : u"user-not-found"_s);
    }
    bool matches = false;
    // An account without a password, such as one made with an identity provider, has no hash to
    // compare. It ends as wrong-password, and the attempt stays counted.
    if (!stored->passwordHash.isEmpty()) {
        matches = co_await verifyPassword(stored->passwordHash, password);
    }
    // verifyPassword does not make this check itself, and the code below uses m_store and
    // m_throttle.
    if (!self) {
        failClosed();
    }
    if (!matches) {
        fail(u"wrong-password"_s);
    }
    // The account may have changed while the password was checked.
    auto reload = [uid = stored->user.uid, key](AccountStorage& store) {
        std::optional<StoredAuthUser> account = store.loadUser(uid);
        // The stored failures are forgotten in the same job that confirms the account is still
        // enabled; if it was disabled meanwhile, they remain.
        if (account && !account->user.disabled) {
            store.clearSignInFailures(key);
        }
        return account;
    };
    const std::optional<StoredAuthUser> now = co_await onStore(self, *m_store, std::move(reload));
    if (!now) {
        fail(u"user-not-found"_s);
    }
    if (now->user.disabled) {
        fail(u"user-disabled"_s);
    }
    m_throttle.clear(key);
    UserCredential result = co_await completeSignIn(now->user.uid, AccountStorage::passwordProvider(), false);
    co_return result;
}

QCoro::Task<UserCredential> AuthService::createUserWithEmailAndPassword(QString email, QString password)
{
    requireNetwork();
    requireEmailPasswordEnabled();
    const QString trimmed = email.trimmed();
    if (!isValidEmail(trimmed)) {
        fail(u"invalid-email"_s);
    }
    if (isWeakPassword(password)) {
        fail(u"weak-password"_s);
    }
    const QString key = emailKeyOf(trimmed);
    QPointer<AuthService> self(this);
    auto owner = [key](AccountStorage& store) { return store.uidForEmail(key); };
    // An early answer that spares the cost of hashing. It reserves nothing: the address can still
    // be taken before the create job runs, which is why that outcome is tested again.
    if (!(co_await onStore(self, *m_store, std::move(owner))).isEmpty()) {
        fail(u"email-already-in-use"_s);
    }
    const QString hash = co_await hashPassword(password);
    if (!self) {
        failClosed();
    }
    // Repeats only for a uid that is already in use. The hash does not depend on the uid, so it is
    // computed once, outside the loop.
    for (;;) {
        const QString uid = newUid();
        auto create = [uid, trimmed, key, hash, now = m_options.clock->nowMs()](AccountStorage& store) {
            return store.createPasswordUser(uid, trimmed, key, hash, now);
        };
        const AccountStorage::Outcome outcome = co_await onStore(self, *m_store, std::move(create));
        if (outcome == AccountStorage::Outcome::UidTaken) {
            continue;
        }
        if (outcome != AccountStorage::Outcome::Done) {
            fail(u"email-already-in-use"_s); // another sign-up took the address while hashing
        }
        UserCredential result = co_await completeSignIn(uid, AccountStorage::passwordProvider(), true);
        co_return result;
    }
}

QCoro::Task<UserCredential> AuthService::signInAnonymously()
{
    requireNetwork();
    if (!m_options.anonymousSignInEnabled) {
        fail(u"operation-not-allowed"_s);
    }
    // A guest who is already signed in keeps the same uid: no account is created, no session is
    // started and no signal is sent. A signed-in full account does not stop here and is replaced
    // by a new guest.
    if (m_current && m_current->isAnonymous) {
        UserCredential result{*m_current, QString(), false};
        co_return result;
    }
    QPointer<AuthService> self(this);
    for (;;) {
        const QString uid = newUid();
        auto create = [uid, now = m_options.clock->nowMs()](AccountStorage& store) { return store.createGuest(uid, now); };
        if (co_await onStore(self, *m_store, std::move(create)) == AccountStorage::Outcome::UidTaken) {
            continue;
        }
        UserCredential result = co_await completeSignIn(uid, QString(), true);
        co_return result;
    }
}

QCoro::Task<UserCredential> AuthService::signInWithCredential(AuthCredential credential)
{
    if (credential.providerId == AccountStorage::passwordProvider()) {
        UserCredential result = co_await signInWithPassword(credential.email, credential.password);
        co_return result;
    }
    UserCredential result = co_await signInWithIdentityProvider(std::move(credential));
    co_return result;
}

// Picks the verifier by provider and returns the identity it vouches for. A provider without a
// verifier counts as switched off (operation-not-allowed), while an unknown provider or an empty
// token is an invalid credential. The shared_ptr keeps the verifier alive during the wait;
// afterwards no member is touched, so callers check the service themselves.
QCoro::Task<VerifiedIdentity> AuthService::verifyIdentity(AuthCredential credential)
{
    std::shared_ptr<IdTokenVerifier> verifier;
    if (credential.providerId == kGoogleProvider) {
        verifier = m_options.googleVerifier;
    } else if (credential.providerId == kAppleProvider) {
        verifier = m_options.appleVerifier;
    } else {
        fail(u"invalid-credential"_s);
    }
    if (!verifier) {
        fail(u"operation-not-allowed"_s);
    }
    if (credential.idToken.isEmpty()) {
        fail(u"invalid-credential"_s);
    }
    QString expectedNonce;
    // An Apple credential carries the raw nonce while the token carries its SHA-256, so the hash
    // is what the verifier is given. For Google the expected nonce stays empty.
    if (credential.providerId == kAppleProvider) {
        if (credential.rawNonce.isEmpty()) {
            fail(u"invalid-credential"_s);
        }
        expectedNonce = sha256Hex(credential.rawNonce.toUtf8());
    }
    VerifiedIdentity identity;
    try {
        // A BackendError keeps its own code, so a verifier can report a cause of its own; any
        // other standard exception is taken to mean a bad token.
        identity = co_await verifier->verify(credential.idToken, expectedNonce);
    } catch (const BackendError&) {
        throw;
    } catch (const std::exception&) {
        fail(u"invalid-credential"_s);
    }
    // The subject is what links an identity to an account, so an empty one must not reach the
    // store, where every such identity would share one key.
    if (identity.subject.isEmpty()) {
        fail(u"invalid-credential"_s);
    }
    co_return identity;
}

QCoro::Task<UserCredential> AuthService::signInWithIdentityProvider(AuthCredential credential)
{
    requireNetwork();
    QPointer<AuthService> self(this);
    const VerifiedIdentity identity = co_await verifyIdentity(credential);
    if (!self) {
        failClosed();
    }
    const QString email = identity.email.trimmed();
    // An identity without a usable address gets an empty key, which skips the address check in the
    // job below.
    const QString key = isValidEmail(email) ? emailKeyOf(email) : QString();
    struct Known {
        std::optional<StoredAuthUser> account;
        bool addressTaken = false;
    };
    // Tells three cases apart in one job: a linked account, an unknown identity whose address
    // belongs to someone, and an entirely new identity. The address is looked up only for an
    // unknown identity, so a linked user signs in even if the provider's address now belongs to
    // another account.
    auto find = [providerId = credential.providerId, subject = identity.subject, key](AccountStorage& store) {
        Known known;
        if (const QString uid = store.uidForProvider(providerId, subject); !uid.isEmpty()) {
            known.account = store.loadUser(uid);
            if (!known.account) {
                known.account = StoredAuthUser(); // linked to an account that is gone
            }
        } else {
            known.addressTaken = !key.isEmpty() && !store.uidForEmail(key).isEmpty();
        }
        return known;
    };
    const Known known = co_await onStore(self, *m_store, std::move(find));
    if (known.account) {
        // An empty uid marks the placeholder set in the job: the identity is linked but its
        // account could not be loaded. Without this the case would pass for a new identity and
        // create an account.
        if (known.account->user.uid.isEmpty()) {
            fail(u"user-not-found"_s);
        }
        if (known.account->user.disabled) {
            fail(u"user-disabled"_s);
        }
        UserCredential result = co_await completeSignIn(known.account->user.uid, credential.providerId, false);
        co_return result;
    }
    if (known.addressTaken) {
        // One account per address: the owner signs in with their method and links this one.
        fail(u"account-exists-with-different-credential"_s);
    }
    for (;;) {
        const QString uid = newUid();
        auto create = [uid, email, key, identity, providerId = credential.providerId,
                       now = m_options.clock->nowMs()](AccountStorage& store) {
            return store.createProviderUser(uid, email, key, identity.displayName, identity.photoUrl, providerId,
                                            identity.subject, now);
        };
        const AccountStorage::Outcome outcome = co_await onStore(self, *m_store, std::move(create));
        if (outcome == AccountStorage::Outcome::UidTaken) {
            continue;
        }
        // The job above found both the address and the identity free, but a concurrent sign-in may
        // have taken one since. A taken address asks for the other method; whatever else remains
        // means the identity itself is in use.
        if (outcome == AccountStorage::Outcome::AddressTaken) {
            fail(u"account-exists-with-different-credential"_s);
        }
        if (outcome != AccountStorage::Outcome::Done) {
            fail(u"credential-already-in-use"_s);
        }
        UserCredential result = co_await completeSignIn(uid, credential.providerId, true);
        co_return result;
    }
}

QCoro::Task<UserCredential> AuthService::linkWithCredential(AuthCredential credential)
{
    requireNetwork();
    const AuthUser user = requireCurrentUser();
    // A guest cannot sign in again to prove itself, so linking a guest needs no recent sign-in.
    if (!user.isAnonymous) {
        requireRecentLogin();
    }
    // Refuses early, before a password is hashed or a token verified. Both link functions test
    // this again after their wait, through requireStillLinking.
    if (user.providerIds.contains(credential.providerId)) {
        fail(u"provider-already-linked"_s);
    }
    QPointer<AuthService> self(this);
    if (credential.providerId == AccountStorage::passwordProvider()) {
        co_await linkPassword(user, credential);
    } else {
        co_await linkIdentity(user, credential);
    }
    if (!self) {
        failClosed();
    }
    // The linking changed only the store, so the account is read back to bring the new method, and
    // any address or profile that came with it, into m_current before the signal is queued.
    co_await refreshCurrentUser();
    announceUserChange();
    UserCredential result{*m_current, credential.providerId, false};
    co_return result;
}

namespace {

// After a wait: the user that started linking must still be the signed-in one, without the method.
void requireStillLinking(const std::optional<AuthUser>& current, const AuthUser& user, const QString& providerId)
{
    if (!current) {
        fail(u"no-current-user"_s);
    }
    if (current->uid != user.uid) {
        fail(u"user-mismatch"_s);
    }
    // Catches two links of the same method started together: the one that finishes second sees the
    // method already there.
    if (current->providerIds.contains(providerId)) {
        fail(u"provider-already-linked"_s);
    }
}

} // namespace

QCoro::Task<void> AuthService::linkPassword(AuthUser user, AuthCredential credential)
{
    requireEmailPasswordEnabled();
    const QString email = credential.email.trimmed();
    if (!isValidEmail(email)) {
        fail(u"invalid-email"_s);
    }
    if (isWeakPassword(credential.password)) {
        fail(u"weak-password"_s);
    }
    const QString key = emailKeyOf(email);
    QPointer<AuthService> self(this);
    auto findOwner = [key](AccountStorage& store) { return store.uidForEmail(key); };
    if (const QString uid = co_await onStore(self, *m_store, std::move(findOwner)); !uid.isEmpty() && uid != user.uid) {
        fail(u"email-already-in-use"_s);
    }
    const QString hash = co_await hashPassword(credential.password);
    if (!self) {
        failClosed();
    }
    // Repeats the checks made before hashing, because the user may have signed out or switched
    // accounts while the hash was computed.
    requireStillLinking(m_current, user, credential.providerId);
    auto link = [uid = user.uid, email, key, hash](AccountStorage& store) {
        // The address may have been taken while the password was hashed.
        const QString owner = store.uidForEmail(key);
        if (!owner.isEmpty() && owner != uid) {
            return AccountStorage::Outcome::AddressTaken;
        }
        return store.linkPassword(uid, email, key, hash);
    };
    if (co_await onStore(self, *m_store, std::move(link)) != AccountStorage::Outcome::Done) {
        fail(u"email-already-in-use"_s);
    }
}

QCoro::Task<void> AuthService::linkIdentity(AuthUser user, AuthCredential credential)
{
    QPointer<AuthService> self(this);
    const VerifiedIdentity identity = co_await verifyIdentity(credential);
    if (!self) {
        failClosed();
    }
    requireStillLinking(m_current, user, credential.providerId);
    // requireStillLinking has just proved that m_current holds this user. The address is taken
    // from m_current and not from the earlier copy, since another link may have set one during the
    // wait.
    auto link = [uid = user.uid, email = m_current->email, identity,
                 providerId = credential.providerId](AccountStorage& store) {
        const QString owner = store.uidForProvider(providerId, identity.subject);
        if (!owner.isEmpty() && owner != uid) {
            return AccountStorage::Outcome::MethodTaken;
        }
        // An account without an address takes the provider's, when no other account has it.
        QString address = email;
        QString key = address.isEmpty() ? QString() : emailKeyOf(address);
        const QString offered = identity.email.trimmed();
        if (address.isEmpty() && isValidEmail(offered) && store.uidForEmail(emailKeyOf(offered)).isEmpty()) {
            address = offered;
            key = emailKeyOf(offered);
        }
        return store.linkProvider(uid, address, key, identity.displayName, identity.photoUrl, providerId,
                                  identity.subject);
    };
    const AccountStorage::Outcome outcome = co_await onStore(self, *m_store, std::move(link));
    if (outcome == AccountStorage::Outcome::AddressTaken) {
        fail(u"email-already-in-use"_s);
    }
    if (outcome != AccountStorage::Outcome::Done) {
        fail(u"credential-already-in-use"_s);
    }
}

// Proves the signed-in user again without starting a new session: the credential must belong to
// that same account, and then only the sign-in time moves, first in the store and then in
// m_authTimeMs. The password path counts attempts as signInWithPassword does, so this is no way
// round the throttle.
QCoro::Task<UserCredential> AuthService::reauthenticateWithCredential(AuthCredential credential)
{
    requireNetwork();
    const AuthUser user = requireCurrentUser();
    QPointer<AuthService> self(this);
    if (credential.providerId == AccountStorage::passwordProvider()) {
        requireEmailPasswordEnabled();
        const QString email = credential.email.trimmed();
        if (!isValidEmail(email)) {
            fail(u"invalid-email"_s);
        }
        const QString key = emailKeyOf(email);
        // Compares the normalized forms, so different capitals still match. An account without an
        // address cannot be proved by password, and a foreign address stops here before it costs
        // its owner an attempt.
        if (user.email.isEmpty() || key != emailKeyOf(user.email)) {
            fail(u"user-mismatch"_s);
        }
        requireNotThrottled(key);
        m_throttle.recordAttempt(key); // a failure until proved otherwise, as in a sign-in
        auto load = [uid = user.uid, key, attemptMs = m_options.clock->nowMs()](AccountStorage& store) {
            std::optional<StoredAuthUser> account = store.loadUser(uid);
            if (account && !account->user.disabled) {
                store.recordSignInFailure(key, attemptMs);
            }
            return account;
        };
        const std::optional<StoredAuthUser> stored = co_await onStore(self, *m_store, std::move(load));
        // As in a sign-in, no password was compared, so the attempt is taken back; the store
        // recorded none.
        if (!stored || stored->user.disabled) {
            m_throttle.withdrawAttempt(key);
            fail(stored ? u"user-disabled"_s : u"user-not-found"_s);
        }
        bool matches = false;
        if (!stored->passwordHash.isEmpty()) {
            matches = co_await verifyPassword(stored->passwordHash, credential.password);
        }
        if (!self) {
            failClosed();
        }
        if (!matches) {
            fail(u"wrong-password"_s);
        }
        m_throttle.clear(key);
        auto clear = [key](AccountStorage& store) { store.clearSignInFailures(key); };
        co_await onStore(self, *m_store, std::move(clear));
    } else {
        const VerifiedIdentity identity = co_await verifyIdentity(credential);
        if (!self) {
            failClosed();
        }
        auto owner = [providerId = credential.providerId, subject = identity.subject](AccountStorage& store) {
            return store.uidForProvider(providerId, subject);
        };
        // An identity linked to nobody gives an empty uid and so counts as a mismatch as well.
        if (co_await onStore(self, *m_store, std::move(owner)) != user.uid) {
            fail(u"user-mismatch"_s);
        }
    }
    // The user may have signed out or switched during the waits; without this check the new
    // sign-in time would go to another user's session.
    if (!m_current || m_current->uid != user.uid) {
        fail(u"user-mismatch"_s);
    }
    const qint64 now = m_options.clock->nowMs();
    auto renew = [uid = user.uid, now](AccountStorage& store) { store.renewSession(uid, now); };
    co_await onStore(self, *m_store, std::move(renew));
    m_authTimeMs = now;
    co_await refreshCurrentUser();
    announceUserChange();
    UserCredential result{*m_current, credential.providerId, false};
    co_return result;
}

QCoro::Task<void> AuthService::sendPasswordResetEmail(QString email)
{
    requireNetwork();
    requireEmailPasswordEnabled();
    const QString trimmed = email.trimmed();
    if (!isValidEmail(trimmed)) {
        fail(u"invalid-email"_s);
    }
    QPointer<AuthService> self(this);
    auto find = [key = emailKeyOf(trimmed)](AccountStorage& store) {
        const QString uid = store.uidForEmail(key);
        return uid.isEmpty() ? std::nullopt : store.loadUser(uid);
    };
    const std::optional<StoredAuthUser> stored = co_await onStore(self, *m_store, std::move(find));
    if (!stored) {
        fail(u"user-not-found"_s);
    }
    if (stored->user.disabled) {
        fail(u"user-disabled"_s);
    }
    // The URL form of Base64 uses no + or /, and the padding is left off, so the code can stand in
    // a link unescaped.
    const QString code = QString::fromLatin1(m_options.random->bytes(kResetCodeBytes)
                                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const qint64 now = m_options.clock->nowMs();
    // Only the hash is stored; the code itself goes into the message. The two functions that take
    // a code back must hash it the same way, from its Latin-1 bytes.
    const QString codeHash = sha256Hex(code.toLatin1());
    ResetOutbox::Message message = m_outbox.compose(stored->user.email, code, m_options.actionUrl);
    // With a mail sender, storing and sending are separate steps, because sending is a wait of its
    // own. Without one, the message is written to the outbox folder in the same store job.
    if (const std::shared_ptr<ResetMailSender> sender = m_options.mailSender) {
        auto keep = [codeHash, uid = stored->user.uid, now, expires = now + m_options.resetCodeLifetimeMs](
                        AccountStorage& store) { store.storeResetCode(codeHash, uid, expires, now); };
        // The code is stored before the mail leaves, so a user who follows the link at once finds
        // it valid.
        co_await onStore(self, *m_store, std::move(keep));
        // C++ does not allow co_await inside a catch block, so the exception is kept here and the
        // code is withdrawn after the block.
        std::exception_ptr failure;
        try {
            co_await sender->send(stored->user.email, std::move(message));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (!self) {
                failClosed();
            }
            // A code nobody was told about must not stay usable.
            auto withdraw = [codeHash](AccountStorage& store) { store.removeResetCode(codeHash); };
            co_await onStore(self, *m_store, std::move(withdraw));
            // The caller gets the sender's own error, and only after the withdrawal has finished.
            std::rethrow_exception(failure);
        }
        co_return;
    }
    // Folder and message are captured by value, so the job on the worker touches no member of the
    // service. An exception from the write travels through onStore to the caller.
    auto send = [codeHash, uid = stored->user.uid, now, expires = now + m_options.resetCodeLifetimeMs,
                 folder = m_outbox.directory(), message = std::move(message)](AccountStorage& store) {
        store.storeResetCode(codeHash, uid, expires, now);
        try {
            ResetOutbox::write(folder, message);
        } catch (...) {
            // A code nobody was told about must not stay usable.
            store.removeResetCode(codeHash);
            throw;
        }
    };
    co_await onStore(self, *m_store, std::move(send));
}

// Looks the code up and answers the address it belongs to, without redeeming it; that is done by
// resetPassword in confirmPasswordReset.
QCoro::Task<QString> AuthService::verifyPasswordResetCode(QString code)
{
    requireNetwork();
    auto find = [codeHash = sha256Hex(code.toLatin1())](AccountStorage& store) { return store.findResetCode(codeHash); };
    const std::optional<AccountStorage::ResetCode> found = co_await onStore(this, *m_store, std::move(find));
    if (!found) {
        fail(u"invalid-action-code"_s);
    }
    // The end is exclusive: a code stored at 1,000 with a lifetime of 60,000 expires at 61,000, so
    // it is accepted at 60,999 and refused at 61,000.
    if (found->expiresMs <= m_options.clock->nowMs()) {
        fail(u"expired-action-code"_s);
    }
    if (!found->account) {
        fail(u"user-not-found"_s);
    }
    co_return found->account->user.email;
}

QCoro::Task<void> AuthService::confirmPasswordReset(QString code, QString newPassword)
{
    requireNetwork();
    const QString codeHash = sha256Hex(code.toLatin1());
    QPointer<AuthService> self(this);
    auto find = [codeHash](AccountStorage& store) { return store.findResetCode(codeHash); };
    const std::optional<AccountStorage::ResetCode> found = co_await onStore(self, *m_store, std::move(find));
    if (!found) {
        fail(u"invalid-action-code"_s);
    }
    if (found->expiresMs <= m_options.clock->nowMs()) {
        fail(u"expired-action-code"_s);
    }
    // Tested after the code, so an invalid or expired code is reported first, and before
    // resetPassword, so a weak choice does not use the code up.
    if (isWeakPassword(newPassword)) {
        fail(u"weak-password"_s);
    }
    if (!found->account) {
        fail(u"user-not-found"_s);
    }
    if (found->account->user.disabled) {
        fail(u"user-disabled"_s);
    }
    const QString hash = co_await hashPassword(newPassword);
    if (!self) {
        failClosed();
    }
    // Refers into found, a local that lives in the coroutine frame, so it stays valid over the
    // waits below even if m_current changes.
    const AuthUser& user = found->account->user;
    const QString key = emailKeyOf(user.email);
    // An account without the password method, for example one made with Google, gains it through
    // the reset; the flag tells the store to add it.
    auto reset = [codeHash, uid = user.uid, hash, addMethod = !user.providerIds.contains(AccountStorage::passwordProvider()),
                  key](AccountStorage& store) { return store.resetPassword(codeHash, uid, hash, addMethod, key); };
    const AccountStorage::Outcome outcome = co_await onStore(self, *m_store, std::move(reset));
    // Two confirmations with one code can both pass the lookup and hash at the same time. The
    // store lets one through and answers CodeUsed to the other.
    if (outcome == AccountStorage::Outcome::CodeUsed) {
        fail(u"invalid-action-code"_s);
    }
    if (outcome != AccountStorage::Outcome::Done) {
        fail(u"email-already-in-use"_s);
    }
    m_throttle.clear(key); // the store forgot them with the reset
    // A reset for somebody else's account leaves the signed-in user alone. For the current user
    // the account is read again, since the reset may have added a sign-in method.
    if (m_current && m_current->uid == user.uid) {
        co_await refreshCurrentUser();
        announceUserChange();
    }
}

QCoro::Task<void> AuthService::updateProfile(std::optional<QString> displayName, std::optional<QString> photoUrl)
{
    requireNetwork();
    const AuthUser user = requireCurrentUser();
    // A text the account store could not keep as it is (WellFormedText) changes nothing.
    if (displayName && !WellFormedText::isWellFormed(*displayName)) {
        fail(u"invalid-display-name"_s);
    }
    // Both fields are tested before anything is written, so a bad photo URL also holds back a good
    // display name sent with it. A field that is not given skips its test.
    if (photoUrl && !WellFormedText::isWellFormed(*photoUrl)) {
        fail(u"invalid-photo-url"_s);
    }
    auto update = [uid = user.uid, displayName, photoUrl](AccountStorage& store) {
        store.updateProfile(uid, displayName, photoUrl);
    };
    co_await onStore(this, *m_store, std::move(update));
    co_await refreshCurrentUser();
    announceUserChange();
}

QCoro::Task<AuthUser> AuthService::reload()
{
    requireNetwork();
    const AuthUser user = requireCurrentUser();
    QPointer<AuthService> self(this);
    auto load = [uid = user.uid](AccountStorage& store) { return store.loadUser(uid); };
    const std::optional<StoredAuthUser> stored = co_await onStore(self, *m_store, std::move(load));
    // A deleted or disabled account ends the session and also fails the call: the caller gets the
    // error, and subscribers get the sign-out from the queued signal.
    if (!stored || stored->user.disabled) {
        co_await endSession();
        announceAuthState();
        fail(stored ? u"user-disabled"_s : u"user-not-found"_s);
    }
    m_current = stored->user;
    // Compared with the copy taken before the wait, so a reload that finds nothing new sends no
    // signal.
    if (!(stored->user == user)) {
        announceUserChange();
    }
    // Copy first: GCC 12 moves from the operand of co_return even when it is not a local.
    AuthUser result = *m_current;
    co_return result;
}

QCoro::Task<void> AuthService::signOut()
{
    // Signing out with nobody signed in succeeds quietly, without touching the store or sending a
    // signal.
    if (!m_current) {
        co_return;
    }
    co_await endSession();
    announceAuthState();
}

QCoro::Task<void> AuthService::deleteUser()
{
    requireNetwork();
    const AuthUser user = requireCurrentUser();
    // A guest has no credential to prove itself with again, so a recent sign-in is demanded of
    // full accounts only, as in linkWithCredential.
    if (!user.isAnonymous) {
        requireRecentLogin();
    }
    auto remove = [uid = user.uid](AccountStorage& store) { store.deleteUser(uid); };
    co_await onStore(this, *m_store, std::move(remove));
    m_current.reset();
    m_authTimeMs = 0;
    announceAuthState();
}

// Answers by result and not by exception: false when the store answers false or when a
// BackendError occurs at any step, including the session change that follows. So false does not
// prove that the stored flag is unchanged.
QCoro::Task<bool> AuthService::setUserDisabled(QString uid, bool disabled)
{
    QPointer<AuthService> self(this);
    try {
        auto update = [uid, disabled](AccountStorage& store) { return store.setDisabled(uid, disabled); };
        if (!co_await onStore(self, *m_store, std::move(update))) {
            co_return false;
        }
        // Read after the wait, so it concerns whoever is signed in now. Enabling the current user
        // only refreshes m_current and sends no signal.
        if (m_current && m_current->uid == uid) {
            if (disabled) {
                // A disabled account does not stay signed in.
                co_await endSession();
                announceAuthState();
            } else {
                co_await refreshCurrentUser();
            }
        }
        co_return true;
    } catch (const BackendError&) {
        co_return false;
    }
}

} // namespace platform
