#include "auth_service.h"

#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/pool_task.h>
#include <platform/random_source.h>
#include <platform/sqlite/sqlite_database.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

// An account row as stored, with the parts that never leave the service.
struct StoredAuthUser {
    AuthUser user;
    QString passwordHash;
};

namespace {

constexpr int kSchemaVersion = 1;
constexpr int kUidLength = 28;
constexpr int kMinPasswordLength = 6;
constexpr int kResetCodeBytes = 32;

const QString kPasswordProvider = u"password"_s;
const QString kGoogleProvider = u"google.com"_s;
const QString kAppleProvider = u"apple.com"_s;

QString messageFor(const QString& code)
{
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
    };
    return messages.value(code, u"An internal error has occurred."_s);
}

[[noreturn]] void fail(const QString& code)
{
    throw BackendError(code, messageFor(code));
}

[[noreturn]] void failInternal(const QString& reason)
{
    throw BackendError(u"internal-error"_s, reason);
}

SqliteStatement prepare(SqliteDatabase& db, const QString& sql)
{
    SqliteStatus status;
    auto statement = db.prepare(sql, &status);
    if (!statement) {
        failInternal(u"Account store: "_s + status.message);
    }
    return std::move(*statement);
}

// Runs a statement to its end; a constraint violation answers its extended code, other failures
// throw.
int runStatement(SqliteStatement& statement)
{
    const SqliteStatus status = statement.run();
    if (status.ok()) {
        return SQLITE_OK;
    }
    if ((status.code & 0xff) == SQLITE_CONSTRAINT) {
        return status.code;
    }
    failInternal(u"Account store: "_s + status.message);
}

void commit(SqliteTransaction& transaction)
{
    const SqliteStatus status = transaction.commit();
    if (!status.ok()) {
        failInternal(u"Account store: "_s + status.message);
    }
}

void begin(const SqliteTransaction& transaction)
{
    if (!transaction.isActive()) {
        failInternal(u"Account store: "_s + transaction.beginStatus().message);
    }
}

QString emailKeyOf(const QString& email)
{
    return email.trimmed().toLower();
}

bool isValidEmail(const QString& email)
{
    static const QRegularExpression pattern(
        uR"(^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+\z)"_s);
    return email.size() <= 254 && pattern.match(email).hasMatch();
}

bool isWeakPassword(const QString& password)
{
    return password.toUcs4().size() < kMinPasswordLength;
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

void bindNullable(SqliteStatement& statement, int index, const QString& text)
{
    if (text.isEmpty()) {
        statement.bindNull(index);
    } else {
        statement.bind(index, text);
    }
}

int nextProviderPosition(SqliteDatabase& db, const QString& uid)
{
    auto query = prepare(db, u"SELECT COALESCE(MAX(position) + 1, 0) FROM user_providers WHERE uid = ?1"_s);
    query.bind(1, uid);
    return query.step().code == SQLITE_ROW ? static_cast<int>(query.int64(0)) : 0;
}

void insertProvider(SqliteDatabase& db, const QString& uid, const QString& providerId, const QString& providerUid)
{
    auto insert = prepare(db, u"INSERT INTO user_providers (uid, position, provider_id, provider_uid) VALUES (?1, ?2, ?3, ?4)"_s);
    insert.bind(1, uid).bind(2, nextProviderPosition(db, uid)).bind(3, providerId).bind(4, providerUid);
    if (runStatement(insert) != SQLITE_OK) {
        fail(providerId == kPasswordProvider ? u"email-already-in-use"_s : u"credential-already-in-use"_s);
    }
}

const char* const kSchema = R"(
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS users (
    uid TEXT PRIMARY KEY,
    email TEXT NOT NULL DEFAULT '',
    email_key TEXT UNIQUE,
    display_name TEXT NOT NULL DEFAULT '',
    photo_url TEXT NOT NULL DEFAULT '',
    is_anonymous INTEGER NOT NULL DEFAULT 0,
    password_hash TEXT,
    disabled INTEGER NOT NULL DEFAULT 0,
    created_ms INTEGER NOT NULL,
    last_sign_in_ms INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS user_providers (
    uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    provider_id TEXT NOT NULL,
    provider_uid TEXT NOT NULL,
    PRIMARY KEY (uid, provider_id),
    UNIQUE (provider_id, provider_uid)
);
CREATE TABLE IF NOT EXISTS session (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    uid TEXT NOT NULL,
    auth_time_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS reset_codes (
    code_hash TEXT PRIMARY KEY,
    uid TEXT NOT NULL REFERENCES users(uid) ON DELETE CASCADE,
    expires_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sign_in_failures (
    email_key TEXT NOT NULL,
    at_ms INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sign_in_failures_by_email ON sign_in_failures (email_key);
)";

} // namespace

std::unique_ptr<AuthService> AuthService::open(Options options, QString* error)
{
    auto setError = [error](const QString& text) {
        if (error != nullptr) {
            *error = text;
        }
    };
    if (options.dataDirectory.isEmpty()) {
        setError(u"The authentication service needs a data directory."_s);
        return nullptr;
    }
    if (!QDir().mkpath(options.dataDirectory)) {
        setError(u"Cannot create the data directory %1."_s.arg(options.dataDirectory));
        return nullptr;
    }
    const QString path = QDir(options.dataDirectory).filePath(u"auth.db"_s);
    QString openError;
    auto db = SqliteDatabase::open(path, &openError);
    if (!db) {
        setError(openError);
        return nullptr;
    }
    // A store made by an older build may have been readable by others: tighten it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    auto version = db->prepare(u"PRAGMA user_version"_s);
    const qint64 storedVersion = version && version->step().code == SQLITE_ROW ? version->int64(0) : -1;
    version.reset();
    if (storedVersion < 0 || storedVersion > kSchemaVersion) {
        setError(u"%1 was written by a newer version or cannot be read."_s.arg(path));
        return nullptr;
    }
    const SqliteStatus schema = db->exec(QString::fromUtf8(kSchema) + u"PRAGMA user_version = %1;"_s.arg(kSchemaVersion));
    if (!schema.ok()) {
        setError(u"Cannot prepare %1: %2"_s.arg(path, schema.message));
        return nullptr;
    }

    std::unique_ptr<AuthService> service(
        new AuthService(std::move(options), std::make_unique<SqliteDatabase>(std::move(*db))));
    try {
        auto session = prepare(*service->m_db, u"SELECT uid, auth_time_ms FROM session WHERE id = 1"_s);
        if (session.step().code == SQLITE_ROW) {
            const QString uid = session.text(0);
            const auto stored = service->loadUser(uid);
            if (stored && !stored->user.disabled) {
                service->m_current = stored->user;
                service->m_authTimeMs = session.int64(1);
            } else {
                service->clearSession();
            }
        }
        service->loadFailedSignIns();
    } catch (const BackendError& failure) {
        setError(failure.message());
        return nullptr;
    }
    return service;
}

AuthService::AuthService(Options options, std::unique_ptr<SqliteDatabase> db)
    : m_options(std::move(options)), m_db(std::move(db))
{
    if (m_options.clock == nullptr) {
        m_options.clock = &Clock::system();
    }
    if (m_options.random == nullptr) {
        m_options.random = &RandomSource::system();
    }
    m_hashPool.setObjectName(u"auth-password-hash"_s);
    m_hashPool.setMaxThreadCount(2);
}

AuthService::~AuthService()
{
    // Hashing jobs hold copies of what they need; wait for them before the store closes.
    m_hashPool.waitForDone();
}

CallerProvider AuthService::callerProvider() const
{
    return [self = QPointer<const AuthService>(this)]() {
        if (!self || !self->m_current) {
            return Caller::nobody();
        }
        return Caller{self->m_current->uid, self->m_current->email, self->m_current->isAnonymous};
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
    return connect(this, &AuthService::authStateChanged, context, callback);
}

QString AuthService::outboxDirectory() const
{
    return QDir(m_options.dataDirectory).filePath(u"outbox"_s);
}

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

const AuthUser& AuthService::requireCurrentUser() const
{
    if (!m_current) {
        fail(u"no-current-user"_s);
    }
    return *m_current;
}

void AuthService::requireRecentLogin() const
{
    if (m_options.clock->nowMs() - m_authTimeMs > m_options.recentLoginMs) {
        fail(u"requires-recent-login"_s);
    }
}

void AuthService::checkNotThrottled(const QString& emailKey)
{
    const auto found = m_failures.find(emailKey);
    if (found == m_failures.end()) {
        return;
    }
    auto& times = found->second;
    const qint64 now = m_options.clock->nowMs();
    const qint64 oldestKept = now - m_options.failureWindowMs;
    while (!times.empty() && times.front() <= oldestKept) {
        times.pop_front();
    }
    if (times.empty()) {
        m_failures.erase(found);
        return;
    }
    if (static_cast<int>(times.size()) >= m_options.maxFailedSignIns) {
        fail(u"too-many-requests"_s);
    }
}

void AuthService::recordAttempt(const QString& emailKey)
{
    const qint64 now = m_options.clock->nowMs();
    m_failures[emailKey].push_back(now);
    // Kept in the store too, so that restarting the application does not reset the count.
    auto insert = prepare(*m_db, u"INSERT INTO sign_in_failures (email_key, at_ms) VALUES (?1, ?2)"_s);
    insert.bind(1, emailKey).bind(2, now);
    runStatement(insert);
}

void AuthService::clearFailedSignIns(const QString& emailKey)
{
    m_failures.erase(emailKey);
    auto remove = prepare(*m_db, u"DELETE FROM sign_in_failures WHERE email_key = ?1"_s);
    remove.bind(1, emailKey);
    runStatement(remove);
}

void AuthService::loadFailedSignIns()
{
    // Failures older than the window count no more; ones stamped after now come from a clock that
    // was set back and are dropped rather than holding an address for longer than the window.
    const qint64 now = m_options.clock->nowMs();
    auto prune = prepare(*m_db, u"DELETE FROM sign_in_failures WHERE at_ms <= ?1 OR at_ms > ?2"_s);
    prune.bind(1, now - m_options.failureWindowMs).bind(2, now);
    runStatement(prune);
    auto query = prepare(*m_db, u"SELECT email_key, at_ms FROM sign_in_failures ORDER BY at_ms"_s);
    while (query.step().code == SQLITE_ROW) {
        m_failures[query.text(0)].push_back(query.int64(1));
    }
}

std::optional<StoredAuthUser> AuthService::loadUser(const QString& uid)
{
    auto query = prepare(*m_db, u"SELECT email, display_name, photo_url, is_anonymous, password_hash, disabled, "
                                 u"created_ms, last_sign_in_ms FROM users WHERE uid = ?1"_s);
    query.bind(1, uid);
    if (query.step().code != SQLITE_ROW) {
        return std::nullopt;
    }
    StoredAuthUser stored;
    AuthUser& user = stored.user;
    user.uid = uid;
    user.email = query.text(0);
    user.displayName = query.text(1);
    user.photoUrl = query.text(2);
    user.isAnonymous = query.int64(3) != 0;
    stored.passwordHash = query.isNull(4) ? QString() : query.text(4);
    user.disabled = query.int64(5) != 0;
    user.creationTime = QDateTime::fromMSecsSinceEpoch(query.int64(6));
    const qint64 lastSignIn = query.int64(7);
    user.lastSignInTime = lastSignIn > 0 ? QDateTime::fromMSecsSinceEpoch(lastSignIn) : QDateTime();

    auto providers = prepare(*m_db, u"SELECT provider_id FROM user_providers WHERE uid = ?1 ORDER BY position"_s);
    providers.bind(1, uid);
    while (providers.step().code == SQLITE_ROW) {
        user.providerIds.append(providers.text(0));
    }
    return stored;
}

QString AuthService::uidForEmail(const QString& emailKey)
{
    auto query = prepare(*m_db, u"SELECT uid FROM users WHERE email_key = ?1"_s);
    query.bind(1, emailKey);
    return query.step().code == SQLITE_ROW ? query.text(0) : QString();
}

QString AuthService::uidForProvider(const QString& providerId, const QString& providerUid)
{
    auto query = prepare(*m_db, u"SELECT uid FROM user_providers WHERE provider_id = ?1 AND provider_uid = ?2"_s);
    query.bind(1, providerId).bind(2, providerUid);
    return query.step().code == SQLITE_ROW ? query.text(0) : QString();
}

QString AuthService::newUid()
{
    static const QString alphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"_s;
    for (;;) {
        QString uid = m_options.random->text(kUidLength, alphabet);
        if (!loadUser(uid)) {
            return uid;
        }
    }
}

QCoro::Task<QString> AuthService::hashPassword(QString password)
{
    const PasswordHasher hasher(m_options.hashCost);
    auto job = [hasher, password] { return hasher.hash(password); };
    QString hash = co_await runOnPool(m_hashPool, std::move(job));
    if (hash.isEmpty()) {
        failInternal(u"The password could not be hashed."_s);
    }
    co_return hash;
}

QCoro::Task<bool> AuthService::verifyPassword(QString storedHash, QString password)
{
    auto job = [storedHash, password] { return PasswordHasher::verify(storedHash, password); };
    const bool matches = co_await runOnPool(m_hashPool, std::move(job));
    co_return matches;
}

namespace {

[[noreturn]] void failClosed()
{
    failInternal(u"The authentication service was closed."_s);
}

} // namespace

UserCredential AuthService::completeSignIn(const QString& uid, const QString& providerId, bool isNewUser)
{
    const qint64 now = m_options.clock->nowMs();
    {
        SqliteTransaction transaction(*m_db);
        begin(transaction);
        auto touch = prepare(*m_db, u"UPDATE users SET last_sign_in_ms = ?2 WHERE uid = ?1"_s);
        touch.bind(1, uid).bind(2, now);
        runStatement(touch);
        auto session = prepare(*m_db, u"INSERT INTO session (id, uid, auth_time_ms) VALUES (1, ?1, ?2) "
                                       u"ON CONFLICT (id) DO UPDATE SET uid = excluded.uid, auth_time_ms = excluded.auth_time_ms"_s);
        session.bind(1, uid).bind(2, now);
        runStatement(session);
        commit(transaction);
    }
    const auto stored = loadUser(uid);
    if (!stored) {
        fail(u"user-not-found"_s);
    }
    m_current = stored->user;
    m_authTimeMs = now;
    announceAuthState();
    return {*m_current, providerId, isNewUser};
}

void AuthService::clearSession()
{
    auto remove = prepare(*m_db, u"DELETE FROM session"_s);
    runStatement(remove);
    m_current.reset();
    m_authTimeMs = 0;
}

void AuthService::refreshCurrentUser()
{
    if (!m_current) {
        return;
    }
    const auto stored = loadUser(m_current->uid);
    if (stored) {
        m_current = stored->user;
    } else {
        m_current.reset();
    }
}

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

QCoro::Task<UserCredential> AuthService::signInWithPassword(QString email, QString password)
{
    requireNetwork();
    requireEmailPasswordEnabled();
    const QString trimmed = email.trimmed();
    if (!isValidEmail(trimmed)) {
        fail(u"invalid-email"_s);
    }
    const QString key = emailKeyOf(trimmed);
    checkNotThrottled(key);
    const QString uid = uidForEmail(key);
    const auto stored = uid.isEmpty() ? std::nullopt : loadUser(uid);
    if (!stored) {
        fail(u"user-not-found"_s);
    }
    if (stored->user.disabled) {
        fail(u"user-disabled"_s);
    }
    QPointer<AuthService> self(this);
    // Counted as a failure until the password proves right, so that guesses sent all at once are
    // throttled like guesses sent one after another.
    recordAttempt(key);
    bool matches = false;
    if (!stored->passwordHash.isEmpty()) {
        matches = co_await verifyPassword(stored->passwordHash, password);
    }
    if (!self) {
        failClosed();
    }
    if (!matches) {
        fail(u"wrong-password"_s);
    }
    // The account may have changed while the password was checked.
    const auto now = loadUser(uid);
    if (!now) {
        fail(u"user-not-found"_s);
    }
    if (now->user.disabled) {
        fail(u"user-disabled"_s);
    }
    clearFailedSignIns(key);
    co_return completeSignIn(uid, kPasswordProvider, false);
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
    if (!uidForEmail(key).isEmpty()) {
        fail(u"email-already-in-use"_s);
    }
    QPointer<AuthService> self(this);
    const QString hash = co_await hashPassword(password);
    if (!self) {
        failClosed();
    }
    const QString uid = newUid();
    {
        SqliteTransaction transaction(*m_db);
        begin(transaction);
        auto insert = prepare(*m_db, u"INSERT INTO users (uid, email, email_key, password_hash, created_ms) "
                                      u"VALUES (?1, ?2, ?3, ?4, ?5)"_s);
        insert.bind(1, uid).bind(2, trimmed).bind(3, key).bind(4, hash).bind(5, m_options.clock->nowMs());
        if (runStatement(insert) != SQLITE_OK) {
            fail(u"email-already-in-use"_s); // another sign-up took the address while hashing
        }
        insertProvider(*m_db, uid, kPasswordProvider, key);
        commit(transaction);
    }
    co_return completeSignIn(uid, kPasswordProvider, true);
}

QCoro::Task<UserCredential> AuthService::signInAnonymously()
{
    requireNetwork();
    if (!m_options.anonymousSignInEnabled) {
        fail(u"operation-not-allowed"_s);
    }
    if (m_current && m_current->isAnonymous) {
        UserCredential result{*m_current, QString(), false};
        co_return result;
    }
    const QString uid = newUid();
    auto insert = prepare(*m_db, u"INSERT INTO users (uid, is_anonymous, created_ms) VALUES (?1, 1, ?2)"_s);
    insert.bind(1, uid).bind(2, m_options.clock->nowMs());
    if (runStatement(insert) != SQLITE_OK) {
        failInternal(u"Account store: the new guest could not be stored."_s);
    }
    co_return completeSignIn(uid, QString(), true);
}

QCoro::Task<UserCredential> AuthService::signInWithCredential(AuthCredential credential)
{
    if (credential.providerId == kPasswordProvider) {
        UserCredential result = co_await signInWithPassword(credential.email, credential.password);
        co_return result;
    }
    UserCredential result = co_await signInWithIdentityProvider(std::move(credential));
    co_return result;
}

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
    if (credential.providerId == kAppleProvider) {
        if (credential.rawNonce.isEmpty()) {
            fail(u"invalid-credential"_s);
        }
        expectedNonce = sha256Hex(credential.rawNonce.toUtf8());
    }
    VerifiedIdentity identity;
    try {
        identity = co_await verifier->verify(credential.idToken, expectedNonce);
    } catch (const BackendError&) {
        throw;
    } catch (const std::exception&) {
        fail(u"invalid-credential"_s);
    }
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
    const QString known = uidForProvider(credential.providerId, identity.subject);
    if (!known.isEmpty()) {
        const auto stored = loadUser(known);
        if (!stored) {
            fail(u"user-not-found"_s);
        }
        if (stored->user.disabled) {
            fail(u"user-disabled"_s);
        }
        co_return completeSignIn(known, credential.providerId, false);
    }
    const QString email = identity.email.trimmed();
    const QString key = isValidEmail(email) ? emailKeyOf(email) : QString();
    if (!key.isEmpty() && !uidForEmail(key).isEmpty()) {
        // One account per address: the owner signs in with their method and links this one.
        fail(u"account-exists-with-different-credential"_s);
    }
    const QString uid = newUid();
    {
        SqliteTransaction transaction(*m_db);
        begin(transaction);
        auto insert = prepare(*m_db, u"INSERT INTO users (uid, email, email_key, display_name, photo_url, created_ms) "
                                      u"VALUES (?1, ?2, ?3, ?4, ?5, ?6)"_s);
        insert.bind(1, uid).bind(2, key.isEmpty() ? QString() : email);
        bindNullable(insert, 3, key);
        insert.bind(4, identity.displayName).bind(5, identity.photoUrl).bind(6, m_options.clock->nowMs());
        if (runStatement(insert) != SQLITE_OK) {
            fail(u"account-exists-with-different-credential"_s);
        }
        insertProvider(*m_db, uid, credential.providerId, identity.subject);
        commit(transaction);
    }
    co_return completeSignIn(uid, credential.providerId, true);
}

QCoro::Task<UserCredential> AuthService::linkWithCredential(AuthCredential credential)
{
    requireNetwork();
    const AuthUser user = requireCurrentUser();
    // A guest cannot sign in again to prove itself, so linking a guest needs no recent sign-in.
    if (!user.isAnonymous) {
        requireRecentLogin();
    }
    if (user.providerIds.contains(credential.providerId)) {
        fail(u"provider-already-linked"_s);
    }
    QPointer<AuthService> self(this);
    auto stillSameUser = [&] {
        if (!self) {
            failClosed();
        }
        if (!m_current) {
            fail(u"no-current-user"_s);
        }
        if (m_current->uid != user.uid) {
            fail(u"user-mismatch"_s);
        }
        if (m_current->providerIds.contains(credential.providerId)) {
            fail(u"provider-already-linked"_s);
        }
    };

    if (credential.providerId == kPasswordProvider) {
        requireEmailPasswordEnabled();
        const QString email = credential.email.trimmed();
        if (!isValidEmail(email)) {
            fail(u"invalid-email"_s);
        }
        if (isWeakPassword(credential.password)) {
            fail(u"weak-password"_s);
        }
        const QString key = emailKeyOf(email);
        auto requireAddressFree = [&] {
            const QString owner = uidForEmail(key);
            if (!owner.isEmpty() && owner != user.uid) {
                fail(u"email-already-in-use"_s);
            }
        };
        requireAddressFree();
        const QString hash = co_await hashPassword(credential.password);
        stillSameUser();
        requireAddressFree();
        SqliteTransaction transaction(*m_db);
        begin(transaction);
        auto update = prepare(*m_db, u"UPDATE users SET email = ?2, email_key = ?3, password_hash = ?4, is_anonymous = 0 "
                                      u"WHERE uid = ?1"_s);
        update.bind(1, user.uid).bind(2, email).bind(3, key).bind(4, hash);
        if (runStatement(update) != SQLITE_OK) {
            fail(u"email-already-in-use"_s);
        }
        insertProvider(*m_db, user.uid, kPasswordProvider, key);
        commit(transaction);
    } else {
        const VerifiedIdentity identity = co_await verifyIdentity(credential);
        stillSameUser();
        const QString owner = uidForProvider(credential.providerId, identity.subject);
        if (!owner.isEmpty() && owner != user.uid) {
            fail(u"credential-already-in-use"_s);
        }
        QString email = m_current->email;
        QString key = email.isEmpty() ? QString() : emailKeyOf(email);
        const QString offered = identity.email.trimmed();
        if (email.isEmpty() && isValidEmail(offered) && uidForEmail(emailKeyOf(offered)).isEmpty()) {
            email = offered;
            key = emailKeyOf(offered);
        }
        SqliteTransaction transaction(*m_db);
        begin(transaction);
        auto update = prepare(*m_db, u"UPDATE users SET email = ?2, email_key = ?3, is_anonymous = 0, "
                                      u"display_name = CASE WHEN display_name = '' THEN ?4 ELSE display_name END, "
                                      u"photo_url = CASE WHEN photo_url = '' THEN ?5 ELSE photo_url END WHERE uid = ?1"_s);
        update.bind(1, user.uid).bind(2, email);
        bindNullable(update, 3, key);
        update.bind(4, identity.displayName).bind(5, identity.photoUrl);
        if (runStatement(update) != SQLITE_OK) {
            fail(u"email-already-in-use"_s);
        }
        insertProvider(*m_db, user.uid, credential.providerId, identity.subject);
        commit(transaction);
    }
    refreshCurrentUser();
    announceUserChange();
    UserCredential result{*m_current, credential.providerId, false};
    co_return result;
}

QCoro::Task<UserCredential> AuthService::reauthenticateWithCredential(AuthCredential credential)
{
    requireNetwork();
    const AuthUser user = requireCurrentUser();
    QPointer<AuthService> self(this);
    if (credential.providerId == kPasswordProvider) {
        requireEmailPasswordEnabled();
        const QString email = credential.email.trimmed();
        if (!isValidEmail(email)) {
            fail(u"invalid-email"_s);
        }
        const QString key = emailKeyOf(email);
        if (user.email.isEmpty() || key != emailKeyOf(user.email)) {
            fail(u"user-mismatch"_s);
        }
        checkNotThrottled(key);
        const auto stored = loadUser(user.uid);
        if (!stored) {
            fail(u"user-not-found"_s);
        }
        if (stored->user.disabled) {
            fail(u"user-disabled"_s);
        }
        recordAttempt(key); // a failure until proved otherwise, as in a sign-in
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
        clearFailedSignIns(key);
    } else {
        const VerifiedIdentity identity = co_await verifyIdentity(credential);
        if (!self) {
            failClosed();
        }
        if (uidForProvider(credential.providerId, identity.subject) != user.uid) {
            fail(u"user-mismatch"_s);
        }
    }
    if (!m_current || m_current->uid != user.uid) {
        fail(u"user-mismatch"_s);
    }
    const qint64 now = m_options.clock->nowMs();
    SqliteTransaction transaction(*m_db);
    begin(transaction);
    auto touch = prepare(*m_db, u"UPDATE users SET last_sign_in_ms = ?2 WHERE uid = ?1"_s);
    touch.bind(1, user.uid).bind(2, now);
    runStatement(touch);
    auto session = prepare(*m_db, u"UPDATE session SET auth_time_ms = ?1 WHERE id = 1"_s);
    session.bind(1, now);
    runStatement(session);
    commit(transaction);
    m_authTimeMs = now;
    refreshCurrentUser();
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
    const QString uid = uidForEmail(emailKeyOf(trimmed));
    const auto stored = uid.isEmpty() ? std::nullopt : loadUser(uid);
    if (!stored) {
        fail(u"user-not-found"_s);
    }
    if (stored->user.disabled) {
        fail(u"user-disabled"_s);
    }
    const QString code = QString::fromLatin1(m_options.random->bytes(kResetCodeBytes)
                                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString codeHash = sha256Hex(code.toLatin1());
    const qint64 now = m_options.clock->nowMs();
    {
        SqliteTransaction transaction(*m_db);
        begin(transaction);
        auto prune = prepare(*m_db, u"DELETE FROM reset_codes WHERE expires_ms <= ?1"_s);
        prune.bind(1, now);
        runStatement(prune);
        auto insert = prepare(*m_db, u"INSERT INTO reset_codes (code_hash, uid, expires_ms) VALUES (?1, ?2, ?3)"_s);
        insert.bind(1, codeHash).bind(2, uid).bind(3, now + m_options.resetCodeLifetimeMs);
        if (runStatement(insert) != SQLITE_OK) {
            failInternal(u"Account store: the reset code could not be stored."_s);
        }
        commit(transaction);
    }
    try {
        writeOutboxMessage(stored->user.email, code);
    } catch (...) {
        // A code nobody was told about must not stay usable.
        auto remove = prepare(*m_db, u"DELETE FROM reset_codes WHERE code_hash = ?1"_s);
        remove.bind(1, codeHash);
        remove.run();
        throw;
    }
    co_return;
}

void AuthService::writeOutboxMessage(const QString& email, const QString& code)
{
    const QString outbox = outboxDirectory();
    if (!QDir().mkpath(outbox)) {
        failInternal(u"Cannot create the outbox folder %1."_s.arg(outbox));
    }
    QFile::setPermissions(outbox, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QUrl link = m_options.actionUrl;
    QUrlQuery query(link);
    query.addQueryItem(u"mode"_s, u"resetPassword"_s);
    query.addQueryItem(u"oobCode"_s, code);
    link.setQuery(query);

    const QDateTime now = m_options.clock->now();
    const QString fileName = now.toString(u"yyyyMMdd-HHmmss-zzz"_s) + u'-'
                             + QString::fromLatin1(m_options.random->bytes(4).toHex()) + u".eml"_s;
    const qint64 minutes = m_options.resetCodeLifetimeMs / 60000;
    const QString app = m_options.appName;
    const QString message =
        u"From: %1 <noreply@gridwright.invalid>\r\n"
        u"To: %2\r\n"
        u"Subject: Reset your password for %1\r\n"
        u"Date: %3\r\n"
        u"MIME-Version: 1.0\r\n"
        u"Content-Type: text/plain; charset=utf-8\r\n"
        u"Content-Transfer-Encoding: 8bit\r\n"
        u"\r\n"
        u"Hello,\r\n"
        u"\r\n"
        u"Follow this link to reset your %1 password for your %2 account.\r\n"
        u"\r\n"
        u"%4\r\n"
        u"\r\n"
        u"The link works once and expires in %5 minutes.\r\n"
        u"\r\n"
        u"If you didn't ask to reset your password, you can ignore this email.\r\n"
        u"\r\n"
        u"Thanks,\r\n"
        u"\r\n"
        u"Your %1 team\r\n"_s
            // One pass: a "%" in the address must not be taken for a placeholder.
            .arg(app, email, now.toString(Qt::RFC2822Date), link.toString(QUrl::FullyEncoded), QString::number(minutes));

    QFile file(QDir(outbox).filePath(fileName));
    // The message holds a live reset code: readable by the owner only from its first byte.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        failInternal(u"Cannot write the reset message: %1"_s.arg(file.errorString()));
    }
    const QByteArray bytes = message.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        file.remove();
        failInternal(u"Cannot write the reset message: %1"_s.arg(reason));
    }
    file.close();
}

namespace {

struct ResetCodeRow {
    QString uid;
    qint64 expiresMs = 0;
};

std::optional<ResetCodeRow> findResetCode(SqliteDatabase& db, const QString& codeHash)
{
    auto query = prepare(db, u"SELECT uid, expires_ms FROM reset_codes WHERE code_hash = ?1"_s);
    query.bind(1, codeHash);
    if (query.step().code != SQLITE_ROW) {
        return std::nullopt;
    }
    return ResetCodeRow{query.text(0), query.int64(1)};
}

} // namespace

QCoro::Task<QString> AuthService::verifyPasswordResetCode(QString code)
{
    requireNetwork();
    const auto row = findResetCode(*m_db, sha256Hex(code.toLatin1()));
    if (!row) {
        fail(u"invalid-action-code"_s);
    }
    if (row->expiresMs <= m_options.clock->nowMs()) {
        fail(u"expired-action-code"_s);
    }
    const auto stored = loadUser(row->uid);
    if (!stored) {
        fail(u"user-not-found"_s);
    }
    co_return stored->user.email;
}

QCoro::Task<void> AuthService::confirmPasswordReset(QString code, QString newPassword)
{
    requireNetwork();
    const QString codeHash = sha256Hex(code.toLatin1());
    const auto row = findResetCode(*m_db, codeHash);
    if (!row) {
        fail(u"invalid-action-code"_s);
    }
    if (row->expiresMs <= m_options.clock->nowMs()) {
        fail(u"expired-action-code"_s);
    }
    if (isWeakPassword(newPassword)) {
        fail(u"weak-password"_s);
    }
    const auto stored = loadUser(row->uid);
    if (!stored) {
        fail(u"user-not-found"_s);
    }
    if (stored->user.disabled) {
        fail(u"user-disabled"_s);
    }
    QPointer<AuthService> self(this);
    const QString hash = co_await hashPassword(newPassword);
    if (!self) {
        failClosed();
    }
    const QString key = emailKeyOf(stored->user.email);
    {
        SqliteTransaction transaction(*m_db);
        begin(transaction);
        // Using the code up is the claim: a second use, even one racing this one, finds nothing.
        auto use = prepare(*m_db, u"DELETE FROM reset_codes WHERE code_hash = ?1"_s);
        use.bind(1, codeHash);
        runStatement(use);
        if (m_db->changes() != 1) {
            fail(u"invalid-action-code"_s);
        }
        auto update = prepare(*m_db, u"UPDATE users SET password_hash = ?2, is_anonymous = 0 WHERE uid = ?1"_s);
        update.bind(1, row->uid).bind(2, hash);
        runStatement(update);
        if (!stored->user.providerIds.contains(kPasswordProvider)) {
            insertProvider(*m_db, row->uid, kPasswordProvider, key);
        }
        auto others = prepare(*m_db, u"DELETE FROM reset_codes WHERE uid = ?1"_s);
        others.bind(1, row->uid);
        runStatement(others);
        commit(transaction);
    }
    clearFailedSignIns(key);
    if (m_current && m_current->uid == row->uid) {
        refreshCurrentUser();
        announceUserChange();
    }
    co_return;
}

QCoro::Task<void> AuthService::updateProfile(std::optional<QString> displayName, std::optional<QString> photoUrl)
{
    requireNetwork();
    const AuthUser user = requireCurrentUser();
    auto update = prepare(*m_db, u"UPDATE users SET display_name = COALESCE(?2, display_name), "
                                  u"photo_url = COALESCE(?3, photo_url) WHERE uid = ?1"_s);
    update.bind(1, user.uid);
    if (displayName) {
        update.bind(2, *displayName);
    } else {
        update.bindNull(2);
    }
    if (photoUrl) {
        update.bind(3, *photoUrl);
    } else {
        update.bindNull(3);
    }
    runStatement(update);
    refreshCurrentUser();
    announceUserChange();
    co_return;
}

QCoro::Task<AuthUser> AuthService::reload()
{
    requireNetwork();
    const AuthUser user = requireCurrentUser();
    const auto stored = loadUser(user.uid);
    if (!stored || stored->user.disabled) {
        clearSession();
        announceAuthState();
        fail(stored ? u"user-disabled"_s : u"user-not-found"_s);
    }
    m_current = stored->user;
    if (!(stored->user == user)) {
        announceUserChange();
    }
    // Copy first: GCC 12 moves from the operand of co_return even when it is not a local.
    AuthUser result = *m_current;
    co_return result;
}

QCoro::Task<void> AuthService::signOut()
{
    if (!m_current) {
        co_return;
    }
    clearSession();
    announceAuthState();
    co_return;
}

QCoro::Task<void> AuthService::deleteUser()
{
    requireNetwork();
    const AuthUser user = requireCurrentUser();
    if (!user.isAnonymous) {
        requireRecentLogin();
    }
    {
        SqliteTransaction transaction(*m_db);
        begin(transaction);
        auto remove = prepare(*m_db, u"DELETE FROM users WHERE uid = ?1"_s);
        remove.bind(1, user.uid);
        runStatement(remove);
        auto session = prepare(*m_db, u"DELETE FROM session"_s);
        runStatement(session);
        commit(transaction);
    }
    m_current.reset();
    m_authTimeMs = 0;
    announceAuthState();
    co_return;
}

bool AuthService::setUserDisabled(const QString& uid, bool disabled)
{
    try {
        auto update = prepare(*m_db, u"UPDATE users SET disabled = ?2 WHERE uid = ?1"_s);
        update.bind(1, uid).bind(2, disabled ? 1 : 0);
        runStatement(update);
        if (m_db->changes() == 0) {
            return false;
        }
        if (m_current && m_current->uid == uid) {
            if (disabled) {
                // A disabled account does not stay signed in.
                clearSession();
                announceAuthState();
            } else {
                refreshCurrentUser();
            }
        }
        return true;
    } catch (const BackendError&) {
        return false;
    }
}

} // namespace platform
