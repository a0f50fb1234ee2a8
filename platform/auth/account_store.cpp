/*
 * Keeps accounts, their sign-in methods, a single session row, reset codes and failed sign-ins in
 * a SQLite file. open() checks the file's version, creates the tables and prepares the statements
 * once; after that the methods bind values to a prepared statement and execute it through run() or
 * stepRow(). A constraint violation comes back from run() as false and the caller decides what it
 * means, while other database failures are thrown as BackendError. Methods that change several
 * rows hold a Transaction, and their early returns count on uncommitted changes being rolled back.
 */
#include "account_store.h"

#include <platform/backend_error.h>
#include <platform/sqlite/sqlite_database.h>
#include <platform/sqlite/sqlite_statement_scope.h>
#include <platform/sqlite/sqlite_statement_set.h>

#include <QDateTime>
#include <QFile>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

// Each value is the index of its text in kSqlTexts and of its prepared statement, so an entry is
// added or moved in both places together. SqlCount stays last because it stands for the number of
// statements.
enum AccountStore::Sql : int {
    LoadUser,
    LoadProviders,
    UidForEmail,
    UidForProvider,
    NextProviderPosition,
    InsertProvider,
    TouchSignIn,
    UpsertSession,
    RenewSession,
    ReadSession,
    DeleteSession,
    InsertPasswordUser,
    InsertGuest,
    InsertProviderUser,
    LinkPassword,
    LinkProvider,
    UpdateProfile,
    DeleteUser,
    SetDisabled,
    PruneResetCodes,
    InsertResetCode,
    DeleteResetCode,
    FindResetCode,
    DeleteResetCodesOfUser,
    SetPassword,
    InsertSignInFailure,
    DeleteSignInFailures,
    PruneSignInFailures,
    ReadSignInFailures,
    SqlCount,
};

namespace {

// Written to the file on open, and a file with a higher number is refused. The schema only creates
// tables that are absent, so a changed column definition does not reach a file that already has
// the table.
constexpr int kSchemaVersion = 1;

// Runs on every open, hence IF NOT EXISTS. SQLite keeps foreign_keys per connection, and without
// it the cascades from users would not happen. email_key may be NULL because UNIQUE accepts many
// NULLs, which lets accounts without an address coexist. The CHECK on session.id limits that table
// to one row; its uid has no foreign key, so deleting an account does not remove the session by
// itself.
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

// In the order of AccountStore::Sql.
const char* const kSqlTexts[] = {
    "SELECT email, display_name, photo_url, is_anonymous, password_hash, disabled, created_ms, last_sign_in_ms "
    "FROM users WHERE uid = ?1",
    "SELECT provider_id FROM user_providers WHERE uid = ?1 ORDER BY position",
    "SELECT uid FROM users WHERE email_key = ?1",
    "SELECT uid FROM user_providers WHERE provider_id = ?1 AND provider_uid = ?2",
    "SELECT COALESCE(MAX(position) + 1, 0) FROM user_providers WHERE uid = ?1",
    "INSERT INTO user_providers (uid, position, provider_id, provider_uid) VALUES (?1, ?2, ?3, ?4)",
    "UPDATE users SET last_sign_in_ms = ?2 WHERE uid = ?1",
    "INSERT INTO session (id, uid, auth_time_ms) VALUES (1, ?1, ?2) "
    "ON CONFLICT (id) DO UPDATE SET uid = excluded.uid, auth_time_ms = excluded.auth_time_ms",
    "UPDATE session SET auth_time_ms = ?1 WHERE id = 1",
    "SELECT uid, auth_time_ms FROM session WHERE id = 1",
    "DELETE FROM session",
    "INSERT INTO users (uid, email, email_key, password_hash, created_ms) VALUES (?1, ?2, ?3, ?4, ?5)",
    "INSERT INTO users (uid, is_anonymous, created_ms) VALUES (?1, 1, ?2)",
    "INSERT INTO users (uid, email, email_key, display_name, photo_url, created_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
    "UPDATE users SET email = ?2, email_key = ?3, password_hash = ?4, is_anonymous = 0 WHERE uid = ?1",
    "UPDATE users SET email = ?2, email_key = ?3, is_anonymous = 0, "
    "display_name = CASE WHEN display_name = '' THEN ?4 ELSE display_name END, "
    "photo_url = CASE WHEN photo_url = '' THEN ?5 ELSE photo_url END WHERE uid = ?1",
    "UPDATE users SET display_name = COALESCE(?2, display_name), photo_url = COALESCE(?3, photo_url) WHERE uid = ?1",
    "DELETE FROM users WHERE uid = ?1",
    "UPDATE users SET disabled = ?2 WHERE uid = ?1",
    "DELETE FROM reset_codes WHERE expires_ms <= ?1",
    "INSERT INTO reset_codes (code_hash, uid, expires_ms) VALUES (?1, ?2, ?3)",
    "DELETE FROM reset_codes WHERE code_hash = ?1",
    "SELECT uid, expires_ms FROM reset_codes WHERE code_hash = ?1",
    "DELETE FROM reset_codes WHERE uid = ?1",
    "UPDATE users SET password_hash = ?2, is_anonymous = 0 WHERE uid = ?1",
    "INSERT INTO sign_in_failures (email_key, at_ms) VALUES (?1, ?2)",
    "DELETE FROM sign_in_failures WHERE email_key = ?1",
    "DELETE FROM sign_in_failures WHERE at_ms <= ?1 OR at_ms > ?2",
    "SELECT email_key, at_ms FROM sign_in_failures ORDER BY at_ms",
};

// Being noreturn, it lets run() end on this call without returning a value.
[[noreturn]] void failAccountStore(const QString& reason)
{
    throw BackendError(u"internal-error"_s, u"Account store: "_s + reason);
}

// An immediate transaction that fails loudly when it cannot start or commit.
class Transaction {
public:
    explicit Transaction(SqliteDatabase& db) : m_transaction(db)
    {
        // Without an active transaction SQLite would commit each following statement on its own,
        // and a failure halfway would leave part of the change stored.
        if (!m_transaction.isActive()) {
            failAccountStore(m_transaction.beginStatus().message);
        }
    }
    void commit()
    {
        // Throwing here keeps a method from answering Done for changes that were not stored.
        if (const SqliteStatus status = m_transaction.commit(); !status.ok()) {
            failAccountStore(status.message);
        }
    }

private:
    SqliteTransaction m_transaction;
};

// Stores empty text as NULL. In email_key two empty strings would violate UNIQUE, whereas two
// NULLs do not.
void bindNullable(SqliteStatement& statement, int index, const QString& text)
{
    if (text.isEmpty()) {
        statement.bindNull(index);
    } else {
        statement.bind(index, text);
    }
}

// Binds NULL for an absent value, which COALESCE in the UpdateProfile text takes as "keep the
// stored one". Unlike bindNullable(), it does not turn a present but empty text into NULL, so the
// two are not interchangeable.
void bindOptional(SqliteStatement& statement, int index, const std::optional<QString>& text)
{
    if (text) {
        statement.bind(index, *text);
    } else {
        statement.bindNull(index);
    }
}

// True when the statement gave a row; a failure other than "no row" throws.
bool stepRow(SqliteStatement& statement)
{
    const SqliteStatus status = statement.step();
    if (status.code == SQLITE_ROW) {
        return true;
    }
    // Reaching the end of the rows is no error, so it falls through to false and ends the callers'
    // loops.
    if (!status.ok()) {
        failAccountStore(status.message);
    }
    return false;
}

} // namespace

// Answers null on failure, with the reason in `error` when the caller passed one. The version is
// checked before the schema is touched, so a file from a newer version keeps its tables and its
// number.
std::unique_ptr<AccountStore> AccountStore::open(const QString& path, QString* error)
{
    const auto setError = [error](const QString& text) {
        if (error != nullptr) {
            *error = text;
        }
    };
    QString openError;
    auto db = SqliteDatabase::open(path, &openError);
    if (!db) {
        setError(openError);
        return nullptr;
    }
    // A store made by an older build may have been readable by others: tighten it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    auto version = db->prepare(u"PRAGMA user_version"_s);
    // A new SQLite file reports 0 and goes on; a statement that cannot be prepared or gives no row
    // becomes -1 and is refused. With kSchemaVersion at 1, the values 0 and 1 pass and 2 is turned
    // away.
    const qint64 storedVersion = version && version->step().code == SQLITE_ROW ? version->int64(0) : -1;
    // Lets go of the statement before the schema script runs and before the connection is moved
    // into the store.
    version.reset();
    if (storedVersion < 0 || storedVersion > kSchemaVersion) {
        setError(u"%1 was written by a newer version or cannot be read."_s.arg(path));
        return nullptr;
    }
    // The version number comes last in the script, after the tables it vouches for.
    const SqliteStatus schema = db->exec(QString::fromUtf8(kSchema) + u"PRAGMA user_version = %1;"_s.arg(kSchemaVersion));
    if (!schema.ok()) {
        setError(u"Cannot prepare %1: %2"_s.arg(path, schema.message));
        return nullptr;
    }
    // The store owns the connection from here on, so a failed preparation below releases both.
    std::unique_ptr<AccountStore> store(new AccountStore(std::make_unique<SqliteDatabase>(std::move(*db))));
    if (QString failure; !store->prepareStatements(&failure)) {
        setError(u"Cannot prepare %1: %2"_s.arg(path, failure));
        return nullptr;
    }
    return store;
}

AccountStore::AccountStore(std::unique_ptr<SqliteDatabase> db) : m_db(std::move(db)) {}

AccountStore::~AccountStore() = default;

bool AccountStore::prepareStatements(QString* error)
{
    // Compares only the counts: a text left out stops the build, but two texts in swapped places
    // would still compile.
    static_assert(std::size(kSqlTexts) == SqlCount);
    m_statements = SqliteStatementSet::prepare(*m_db, kSqlTexts, error);
    return m_statements.has_value();
}

// Dereferences the set unchecked, which holds because open() hands out a store only after
// prepareStatements() has succeeded.
SqliteStatement& AccountStore::statement(Sql sql)
{
    return (*m_statements)[sql];
}

// Executes a statement whose values the caller has already bound. False means some constraint
// refused the change, not which one, so callers rule out the other causes beforehand or treat them
// alike.
bool AccountStore::run(Sql sql)
{
    SqliteStatement& prepared = statement(sql);
    SqliteStatementScope scope(prepared);
    const SqliteStatus status = prepared.run();
    if (status.ok()) {
        return true;
    }
    // Extended result codes carry the primary code in their low byte. A unique violation, 2067,
    // gives 2067 & 0xff = 19, which is SQLITE_CONSTRAINT; comparing the whole code would miss it.
    if ((status.code & 0xff) == SQLITE_CONSTRAINT) {
        return false;
    }
    failAccountStore(status.message);
}

std::optional<AccountStorage::Session> AccountStore::restoreSession()
{
    QString uid;
    qint64 authTimeMs = 0;
    {
        // The block copies the row out and ends the scope before loadUser() and clearSession() run
        // statements of their own.
        SqliteStatement& read = statement(ReadSession);
        SqliteStatementScope scope(read);
        if (!stepRow(read)) {
            return std::nullopt;
        }
        uid = read.text(0);
        authTimeMs = read.int64(1);
    }
    auto account = loadUser(uid);
    // The account can be gone while the session row remains, since no foreign key ties them.
    // Clearing the row here keeps a stale session from being found again at the next start.
    if (!account || account->user.disabled) {
        clearSession();
        return std::nullopt;
    }
    return Session{std::move(*account), authTimeMs};
}

// Reads the account row first and its sign-in methods second, each in its own statement scope. It
// uses shared prepared statements, so it must not be called while a caller is still stepping
// through LoadUser or LoadProviders.
std::optional<StoredAuthUser> AccountStore::loadUser(const QString& uid)
{
    StoredAuthUser stored;
    AuthUser& user = stored.user;
    {
        SqliteStatement& query = statement(LoadUser);
        SqliteStatementScope scope(query);
        query.bind(1, uid);
        if (!stepRow(query)) {
            return std::nullopt;
        }
        user.uid = uid;
        user.email = query.text(0);
        user.displayName = query.text(1);
        user.photoUrl = query.text(2);
        user.isAnonymous = query.int64(3) != 0;
        // Guests and accounts created through a provider have no password, stored as NULL and
        // answered as a null string.
        stored.passwordHash = query.isNull(4) ? QString() : query.text(4);
        user.disabled = query.int64(5) != 0;
        user.creationTime = QDateTime::fromMSecsSinceEpoch(query.int64(6));
        const qint64 lastSignIn = query.int64(7);
        // The column's default 0 means no sign-in yet. It becomes an invalid QDateTime, where
        // converting it would give a date in 1970.
        user.lastSignInTime = lastSignIn > 0 ? QDateTime::fromMSecsSinceEpoch(lastSignIn) : QDateTime();
    }
    SqliteStatement& providers = statement(LoadProviders);
    SqliteStatementScope scope(providers);
    providers.bind(1, uid);
    // Rows come by position, so the identifiers are listed in the order the methods were linked.
    while (stepRow(providers)) {
        user.providerIds.append(providers.text(0));
    }
    return stored;
}

QString AccountStore::uidForEmail(const QString& emailKey)
{
    SqliteStatement& query = statement(UidForEmail);
    SqliteStatementScope scope(query);
    query.bind(1, emailKey);
    // email_key is unique, so there is at most one row and a single step is enough.
    return stepRow(query) ? query.text(0) : QString();
}

QString AccountStore::uidForProvider(const QString& providerId, const QString& providerUid)
{
    SqliteStatement& query = statement(UidForProvider);
    SqliteStatementScope scope(query);
    query.bind(1, providerId).bind(2, providerUid);
    return stepRow(query) ? query.text(0) : QString();
}

// Stamps the account and the session with the same time in one transaction. The upsert always
// targets row 1, so a new sign-in replaces the previous session. An update that matches no row is
// no error, so an unknown uid shows only in the empty answer of loadUser().
std::optional<StoredAuthUser> AccountStore::startSession(const QString& uid, qint64 nowMs)
{
    Transaction transaction(*m_db);
    statement(TouchSignIn).bind(1, uid).bind(2, nowMs);
    run(TouchSignIn);
    statement(UpsertSession).bind(1, uid).bind(2, nowMs);
    run(UpsertSession);
    transaction.commit();
    return loadUser(uid);
}

void AccountStore::renewSession(const QString& uid, qint64 nowMs)
{
    Transaction transaction(*m_db);
    statement(TouchSignIn).bind(1, uid).bind(2, nowMs);
    run(TouchSignIn);
    // An UPDATE, not an upsert: when there is no session row, none is created. The statement does
    // not compare the uid, so the caller passes the uid of the account that is signed in.
    statement(RenewSession).bind(1, nowMs);
    run(RenewSession);
    transaction.commit();
}

void AccountStore::clearSession()
{
    run(DeleteSession);
}

// Appends a sign-in method to the account. The callers hold a transaction, so the position read
// here is still free at the insert, and a refusal can undo their earlier changes too. MethodTaken
// covers both constraints: the account already has this provider, or the identity is linked to
// another account.
AccountStore::Outcome AccountStore::insertProvider(const QString& uid, const QString& providerId,
                                                   const QString& providerUid)
{
    qint64 position = 0;
    {
        SqliteStatement& next = statement(NextProviderPosition);
        SqliteStatementScope scope(next);
        next.bind(1, uid);
        // One past the highest position: an account with 0 and 1 gets 2. With no methods MAX is
        // NULL and COALESCE makes it 0.
        position = stepRow(next) ? next.int64(0) : 0;
    }
    statement(InsertProvider).bind(1, uid).bind(2, position).bind(3, providerId).bind(4, providerUid);
    return run(InsertProvider) ? Outcome::Done : Outcome::MethodTaken;
}

AccountStore::Outcome AccountStore::createPasswordUser(const QString& uid, const QString& email,
                                                       const QString& emailKey, const QString& passwordHash,
                                                       qint64 nowMs)
{
    // Checked first because run() cannot say which constraint failed. With the uid known to be
    // free, a refused insert below can be read as a taken address.
    if (loadUser(uid)) {
        return Outcome::UidTaken;
    }
    Transaction transaction(*m_db);
    statement(InsertPasswordUser).bind(1, uid).bind(2, email).bind(3, emailKey).bind(4, passwordHash).bind(5, nowMs);
    if (!run(InsertPasswordUser)) {
        return Outcome::AddressTaken; // another sign-up took the address meanwhile
    }
    // The password method uses the address key as its provider uid, and a new account has no
    // methods yet, so a conflict here also means that the address is held. Returning without
    // commit() drops the user row inserted above.
    if (const Outcome linked = insertProvider(uid, passwordProvider(), emailKey); linked != Outcome::Done) {
        return Outcome::AddressTaken;
    }
    transaction.commit();
    return Outcome::Done;
}

AccountStore::Outcome AccountStore::createGuest(const QString& uid, qint64 nowMs)
{
    if (loadUser(uid)) {
        return Outcome::UidTaken;
    }
    statement(InsertGuest).bind(1, uid).bind(2, nowMs);
    // A guest row has a NULL email_key, so only the uid could collide, and that was checked above.
    // A refusal is therefore unexpected and thrown instead of answered.
    if (!run(InsertGuest)) {
        failAccountStore(u"the new guest could not be stored."_s);
    }
    return Outcome::Done;
}

AccountStore::Outcome AccountStore::createProviderUser(const QString& uid, const QString& email,
                                                       const QString& emailKey, const QString& displayName,
                                                       const QString& photoUrl, const QString& providerId,
                                                       const QString& providerUid, qint64 nowMs)
{
    if (loadUser(uid)) {
        return Outcome::UidTaken;
    }
    Transaction transaction(*m_db);
    SqliteStatement& insert = statement(InsertProviderUser);
    // Without a key the address is not reserved in the unique column, so its display form is left
    // out as well; otherwise the account would show an address that another one could still
    // register.
    insert.bind(1, uid).bind(2, emailKey.isEmpty() ? QString() : email);
    bindNullable(insert, 3, emailKey);
    insert.bind(4, displayName).bind(5, photoUrl).bind(6, nowMs);
    if (!run(InsertProviderUser)) {
        return Outcome::AddressTaken;
    }
    if (const Outcome linked = insertProvider(uid, providerId, providerUid); linked != Outcome::Done) {
        // Passed on unchanged, because here MethodTaken means that the provider identity is
        // already linked to an account, which says nothing about the address.
        return linked;
    }
    transaction.commit();
    return Outcome::Done;
}

AccountStore::Outcome AccountStore::linkPassword(const QString& uid, const QString& email, const QString& emailKey,
                                                 const QString& passwordHash)
{
    Transaction transaction(*m_db);
    // Replaces the account's address and key and clears is_anonymous in the same statement, which
    // is what turns a guest into a full account.
    statement(LinkPassword).bind(1, uid).bind(2, email).bind(3, emailKey).bind(4, passwordHash);
    if (!run(LinkPassword)) {
        return Outcome::AddressTaken;
    }
    if (const Outcome linked = insertProvider(uid, passwordProvider(), emailKey); linked != Outcome::Done) {
        return Outcome::AddressTaken;
    }
    transaction.commit();
    return Outcome::Done;
}

AccountStore::Outcome AccountStore::linkProvider(const QString& uid, const QString& email, const QString& emailKey,
                                                 const QString& displayName, const QString& photoUrl,
                                                 const QString& providerId, const QString& providerUid)
{
    Transaction transaction(*m_db);
    SqliteStatement& update = statement(LinkProvider);
    // The address and its key are overwritten with whatever is passed, even when empty, so a
    // caller that wants to keep the present address has to pass it again. The name and photo
    // differ: the SQL fills them only where the stored text is empty.
    update.bind(1, uid).bind(2, email);
    bindNullable(update, 3, emailKey);
    update.bind(4, displayName).bind(5, photoUrl);
    if (!run(LinkProvider)) {
        return Outcome::AddressTaken;
    }
    // A refused identity also takes back the address, name and photo set above, since nothing has
    // been committed.
    if (const Outcome linked = insertProvider(uid, providerId, providerUid); linked != Outcome::Done) {
        return linked;
    }
    transaction.commit();
    return Outcome::Done;
}

void AccountStore::updateProfile(const QString& uid, const std::optional<QString>& displayName,
                                 const std::optional<QString>& photoUrl)
{
    // One statement covers every combination of given and absent values, so the old ones need not
    // be read first. An unknown uid changes nothing and is not reported.
    SqliteStatement& update = statement(UpdateProfile);
    update.bind(1, uid);
    bindOptional(update, 2, displayName);
    bindOptional(update, 3, photoUrl);
    run(UpdateProfile);
}

void AccountStore::deleteUser(const QString& uid)
{
    Transaction transaction(*m_db);
    statement(DeleteUser).bind(1, uid);
    // The cascades remove the account's sign-in methods and reset codes. The session has no
    // foreign key and needs its own delete, which clears the row whichever account it names.
    run(DeleteUser);
    run(DeleteSession);
    transaction.commit();
}

bool AccountStore::setDisabled(const QString& uid, bool disabled)
{
    statement(SetDisabled).bind(1, uid).bind(2, disabled ? 1 : 0);
    run(SetDisabled);
    // Read directly after the update, since it counts the rows of the latest change. SQLite counts
    // a matched row even when its value stays the same, so disabling a disabled account still
    // answers true.
    return m_db->changes() > 0;
}

void AccountStore::storeResetCode(const QString& codeHash, const QString& uid, qint64 expiresMs, qint64 nowMs)
{
    Transaction transaction(*m_db);
    // Codes whose expiry equals `nowMs` go too: at 1000, a code expiring at 1000 is deleted and
    // one expiring at 1001 stays.
    statement(PruneResetCodes).bind(1, nowMs);
    run(PruneResetCodes);
    statement(InsertResetCode).bind(1, codeHash).bind(2, uid).bind(3, expiresMs);
    // The hash is stored already or the uid has no account. Neither has an outcome to report, so
    // it throws, and the pruning above is not committed either.
    if (!run(InsertResetCode)) {
        failAccountStore(u"the reset code could not be stored."_s);
    }
    transaction.commit();
}

void AccountStore::removeResetCode(const QString& codeHash)
{
    statement(DeleteResetCode).bind(1, codeHash);
    run(DeleteResetCode);
}

// Does not judge the expiry: a code past its time is still answered until storeResetCode() prunes
// it, so the caller has to compare expiresMs itself.
std::optional<AccountStorage::ResetCode> AccountStore::findResetCode(const QString& codeHash)
{
    ResetCode code;
    {
        SqliteStatement& query = statement(FindResetCode);
        SqliteStatementScope scope(query);
        query.bind(1, codeHash);
        if (!stepRow(query)) {
            return std::nullopt;
        }
        code.uid = query.text(0);
        code.expiresMs = query.int64(1);
    }
    code.account = loadUser(code.uid);
    return code;
}

AccountStore::Outcome AccountStore::resetPassword(const QString& codeHash, const QString& uid,
                                                  const QString& passwordHash, bool addPasswordMethod,
                                                  const QString& emailKey)
{
    Transaction transaction(*m_db);
    // Using the code up is the claim: a second use, even one racing this one, finds nothing.
    statement(DeleteResetCode).bind(1, codeHash);
    run(DeleteResetCode);
    // This count must be taken before the next statement changes rows. Zero means the code was not
    // there, and the password is left alone.
    if (m_db->changes() != 1) {
        return Outcome::CodeUsed;
    }
    statement(SetPassword).bind(1, uid).bind(2, passwordHash);
    run(SetPassword);
    // Leaving here without commit() also restores the deleted code, so a refused reset does not
    // use it up.
    if (addPasswordMethod && insertProvider(uid, passwordProvider(), emailKey) != Outcome::Done) {
        return Outcome::AddressTaken;
    }
    statement(DeleteResetCodesOfUser).bind(1, uid);
    run(DeleteResetCodesOfUser);
    // Needs `emailKey` even when no password method is added; clearing these rows lifts the
    // throttle for the address whose password was just replaced.
    statement(DeleteSignInFailures).bind(1, emailKey);
    run(DeleteSignInFailures);
    transaction.commit();
    return Outcome::Done;
}

void AccountStore::recordSignInFailure(const QString& emailKey, qint64 atMs)
{
    // The table has no unique constraint, so two failures of one address in the same millisecond
    // remain two rows and both count.
    statement(InsertSignInFailure).bind(1, emailKey).bind(2, atMs);
    run(InsertSignInFailure);
}

void AccountStore::clearSignInFailures(const QString& emailKey)
{
    statement(DeleteSignInFailures).bind(1, emailKey);
    run(DeleteSignInFailures);
}

std::vector<AccountStorage::SignInFailure> AccountStore::loadSignInFailures(qint64 oldestKeptMs, qint64 nowMs)
{
    // Deletes for good before reading. With `oldestKeptMs` 1000 and `nowMs` 5000, rows stamped
    // 1000 and 5001 go, while 1001 and 5000 stay.
    statement(PruneSignInFailures).bind(1, oldestKeptMs).bind(2, nowMs);
    run(PruneSignInFailures);
    std::vector<SignInFailure> failures;
    SqliteStatement& read = statement(ReadSignInFailures);
    SqliteStatementScope scope(read);
    while (stepRow(read)) {
        failures.push_back(SignInFailure{read.text(0), read.int64(1)});
    }
    return failures;
}

} // namespace platform
