/*
 * Keeps accounts, their sign-in methods, the device session, reset codes and sign-in failures in
 * PostgreSQL. Statements go through run(), which throws on a failure, or tryRun(), which answers
 * false for a constraint violation, so that the database decides who gets an address or a method.
 * Both take their connection from connection(), which opens a new one when the old is gone.
 * Methods that write more than once hold a Transaction, so an early return or an exception undoes
 * all their writes.
 */
#include "postgres_account_store.h"

#include "postgres_auth_schema.h"
#include "postgres_connection.h"

#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/log.h>

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

[[noreturn]] void failPostgresAccountStore(const QString& reason)
{
    throw BackendError(u"internal-error"_s, u"Account store: "_s + reason);
}

// A statement's failure: what a later try may mend passes on with its own code ("unavailable"
// while the database is away); anything else is a fault, whose words stay in the log.
[[noreturn]] void failStatement(const PostgresResult& result)
{
    logLine(u"[PostgresAccountStore] A statement failed: %1 (%2)"_s.arg(result.errorMessage(),
                                                                       QString::fromLatin1(result.sqlState())));
    if (const QString code = postgresRetryableCodeOf(result.sqlState()); !code.isEmpty()) {
        throw BackendError(code, u"Account store: the account database cannot serve this now."_s);
    }
    failPostgresAccountStore(u"a statement failed."_s);
}

// Text, empty text included, as a value (a null QByteArray would be SQL NULL).
QByteArray param(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    return utf8.isNull() ? QByteArray("") : utf8;
}

// Numbers travel as decimal text, like the other parameters.
QByteArray param(qint64 number)
{
    return QByteArray::number(number);
}

// Empty text as SQL NULL.
QByteArray nullableParam(const QString& text)
{
    return text.isEmpty() ? QByteArray() : param(text);
}

// Keeps "not given" (SQL NULL) apart from "given but empty" (an empty text), which updateProfile()
// relies on.
QByteArray optionalParam(const std::optional<QString>& text)
{
    return text ? param(*text) : QByteArray();
}

} // namespace

// A transaction that is rolled back unless committed.
class PostgresAccountStore::Transaction {
public:
    // When BEGIN fails, run() throws out of the constructor, so the destructor does not run and no
    // ROLLBACK is sent.
    explicit Transaction(PostgresAccountStore& store) : m_store(store) { m_store.run("BEGIN"); }
    ~Transaction()
    {
        // Goes straight to the connection and ignores the result: run() could throw, which would
        // end the program from a destructor, or open a new connection that has nothing to roll
        // back. The connection is null after a failed reopening.
        if (!m_committed && m_store.m_connection) {
            m_store.m_connection->exec("ROLLBACK");
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit()
    {
        m_store.run("COMMIT");
        // Set only after COMMIT succeeded; if it throws, the destructor still sends ROLLBACK.
        m_committed = true;
    }

private:
    PostgresAccountStore& m_store;
    bool m_committed = false;
};

// Connects at once, so an unreachable database is reported here and not at the first statement. A
// null clock means the system clock; a given one is not owned and must outlive the store.
std::unique_ptr<PostgresAccountStore> PostgresAccountStore::open(const QString& connectionString, const Clock* clock,
                                                                 QString* error)
{
    std::unique_ptr<PostgresAccountStore> store(
        new PostgresAccountStore(connectionString.toUtf8(), clock != nullptr ? clock : &Clock::system()));
    QString failure;
    store->m_connection = PostgresConnection::open(store->m_connectionString, &failure);
    if (!store->m_connection) {
        if (error != nullptr) {
            *error = u"Cannot reach the account database: "_s + failure;
        }
        return nullptr;
    }
    // The schema is prepared only here; a later reopening by connection() does not repeat it.
    if (!PostgresAuthSchema::prepare(*store->m_connection, error)) {
        return nullptr;
    }
    return store;
}

PostgresAccountStore::PostgresAccountStore(QByteArray connectionString, const Clock* clock)
    : m_connectionString(std::move(connectionString)), m_clock(clock)
{
}

PostgresAccountStore::~PostgresAccountStore() = default;

// Answers an open connection, trying once to open a new one when there is none. On failure
// m_connection stays null and "unavailable" is thrown, so the next statement tries again. The
// reference holds only until a later call replaces the connection.
PostgresConnection& PostgresAccountStore::connection()
{
    if (!m_connection || !m_connection->isOpen()) {
        m_connection.reset();
        QString failure;
        m_connection = PostgresConnection::open(m_connectionString, &failure);
        if (!m_connection) {
            logLine(u"[PostgresAccountStore] Cannot reach the account database: "_s + failure);
            throw BackendError(u"unavailable"_s, u"Account store: the account database cannot be reached."_s);
        }
    }
    return *m_connection;
}

PostgresResult PostgresAccountStore::run(const char* sql, const QList<QByteArray>& parameters)
{
    PostgresResult result = connection().exec(sql, parameters);
    if (!result.ok()) {
        failStatement(result);
    }
    return result;
}

// Inside a Transaction, a false answer must lead to a return without commit(): after an error
// PostgreSQL refuses further statements until the rollback, and a COMMIT would itself only roll
// back.
bool PostgresAccountStore::tryRun(const char* sql, const QList<QByteArray>& parameters)
{
    PostgresResult result = connection().exec(sql, parameters);
    if (result.ok()) {
        return true;
    }
    if (result.isConstraintViolation()) {
        return false;
    }
    failStatement(result);
}

std::optional<AccountStorage::Session> PostgresAccountStore::restoreSession()
{
    const PostgresResult read = run("SELECT uid, auth_time_ms FROM auth_device_session WHERE id = 1");
    if (read.rows() == 0) {
        return std::nullopt;
    }
    const QString uid = read.text(0, 0);
    const qint64 authTimeMs = read.int64(0, 1);
    auto account = loadUser(uid);
    // A session whose account is gone or disabled is removed, so the next start does not find it
    // again. This is also where setDisabled() takes effect on the device session, which it leaves
    // in place itself.
    if (!account || account->user.disabled) {
        clearSession();
        return std::nullopt;
    }
    return Session{std::move(*account), authTimeMs};
}

// Answers nothing only when the account does not exist. The LEFT JOIN gives one row per method
// with the account's columns repeated, and still one row, with a NULL provider, for an account
// without methods.
std::optional<StoredAuthUser> PostgresAccountStore::loadUser(const QString& uid)
{
    // One statement: the account and its methods in the order they were linked.
    const PostgresResult read = run(
        "SELECT u.email, u.display_name, u.photo_url, u.is_anonymous, u.password_hash, u.disabled, u.created_ms, "
        "u.last_sign_in_ms, p.provider_id FROM auth_users u "
        "LEFT JOIN auth_user_providers p ON p.uid = u.uid WHERE u.uid = $1 ORDER BY p.position",
        {param(uid)});
    if (read.rows() == 0) {
        return std::nullopt;
    }
    StoredAuthUser stored;
    AuthUser& user = stored.user;
    user.uid = uid;
    user.email = read.text(0, 0);
    user.displayName = read.text(0, 1);
    user.photoUrl = read.text(0, 2);
    user.isAnonymous = read.boolean(0, 3);
    // NULL marks an account without a password and becomes an empty string.
    stored.passwordHash = read.isNull(0, 4) ? QString() : read.text(0, 4);
    user.disabled = read.boolean(0, 5);
    user.creationTime = QDateTime::fromMSecsSinceEpoch(read.int64(0, 6));
    const qint64 lastSignIn = read.int64(0, 7);
    // Zero or less becomes an invalid date instead of a moment in 1970.
    user.lastSignInTime = lastSignIn > 0 ? QDateTime::fromMSecsSinceEpoch(lastSignIn) : QDateTime();
    for (int row = 0; row < read.rows(); ++row) {
        // A guest has a single row with NULL here, and so ends with an empty list.
        if (!read.isNull(row, 8)) {
            user.providerIds.append(read.text(row, 8));
        }
    }
    return stored;
}

// Matches the key, not the address as written in the email column, so the caller must pass the
// same form of key that was stored. An empty answer means no account.
QString PostgresAccountStore::uidForEmail(const QString& emailKey)
{
    const PostgresResult read = run("SELECT uid FROM auth_users WHERE email_key = $1", {param(emailKey)});
    return read.rows() > 0 ? read.text(0, 0) : QString();
}

QString PostgresAccountStore::uidForProvider(const QString& providerId, const QString& providerUid)
{
    const PostgresResult read = run("SELECT uid FROM auth_user_providers WHERE provider_id = $1 AND provider_uid = $2",
                                    {param(providerId), param(providerUid)});
    return read.rows() > 0 ? read.text(0, 0) : QString();
}

// Signs the user in on this device. Both writes carry the same time and become visible together.
std::optional<StoredAuthUser> PostgresAccountStore::startSession(const QString& uid, qint64 nowMs)
{
    Transaction transaction(*this);
    run("UPDATE auth_users SET last_sign_in_ms = $2 WHERE uid = $1", {param(uid), param(nowMs)});
    // The id is fixed at 1, so the table keeps one session and a new sign-in overwrites the one
    // before.
    run("INSERT INTO auth_device_session (id, uid, auth_time_ms) VALUES (1, $1, $2) "
        "ON CONFLICT (id) DO UPDATE SET uid = excluded.uid, auth_time_ms = excluded.auth_time_ms",
        {param(uid), param(nowMs)});
    transaction.commit();
    // Read after the commit, so the answer already carries the new sign-in time.
    return loadUser(uid);
}

// Unlike startSession(), creates no session: without a row the second update changes nothing. That
// update does not compare the user, so `uid` must be the session's own.
void PostgresAccountStore::renewSession(const QString& uid, qint64 nowMs)
{
    Transaction transaction(*this);
    run("UPDATE auth_users SET last_sign_in_ms = $2 WHERE uid = $1", {param(uid), param(nowMs)});
    run("UPDATE auth_device_session SET auth_time_ms = $1 WHERE id = 1", {param(nowMs)});
    transaction.commit();
}

void PostgresAccountStore::clearSession()
{
    run("DELETE FROM auth_device_session");
}

// Appends a method after the account's last one. With positions 0 and 1 the new one gets 2; with
// none, MAX is NULL and COALESCE gives 0. The aggregate yields a row even then, so the first
// method is inserted too. Callers run this in their own transaction and must leave it uncommitted
// on MethodTaken.
AccountStorage::Outcome PostgresAccountStore::insertProvider(const QString& uid, const QString& providerId,
                                                             const QString& providerUid)
{
    const bool inserted = tryRun(
        "INSERT INTO auth_user_providers (uid, position, provider_id, provider_uid) "
        "SELECT $1, COALESCE(MAX(position) + 1, 0), $2, $3 FROM auth_user_providers WHERE uid = $1",
        {param(uid), param(providerId), param(providerUid)});
    return inserted ? Outcome::Done : Outcome::MethodTaken;
}

AccountStorage::Outcome PostgresAccountStore::createPasswordUser(const QString& uid, const QString& email,
                                                                 const QString& emailKey,
                                                                 const QString& passwordHash, qint64 nowMs)
{
    // Checked before the insert, which reports a constraint violation as a taken address.
    if (loadUser(uid)) {
        return Outcome::UidTaken;
    }
    Transaction transaction(*this);
    if (!tryRun("INSERT INTO auth_users (uid, email, email_key, password_hash, created_ms) VALUES ($1, $2, $3, $4, $5)",
                {param(uid), param(email), param(emailKey), param(passwordHash), param(nowMs)})) {
        return Outcome::AddressTaken; // another sign-up took the address meanwhile
    }
    // The address key serves as the password method's provider uid. A failure here also undoes the
    // account row above, so no account is left without its method.
    if (insertProvider(uid, passwordProvider(), emailKey) != Outcome::Done) {
        return Outcome::AddressTaken;
    }
    transaction.commit();
    return Outcome::Done;
}

AccountStorage::Outcome PostgresAccountStore::createGuest(const QString& uid, qint64 nowMs)
{
    if (loadUser(uid)) {
        return Outcome::UidTaken;
    }
    // A guest brings no address or method that could be taken, so a constraint violation is a
    // fault here, not an outcome. One statement needs no Transaction.
    if (!tryRun("INSERT INTO auth_users (uid, is_anonymous, created_ms) VALUES ($1, true, $2)",
                {param(uid), param(nowMs)})) {
        failPostgresAccountStore(u"the new guest could not be stored."_s);
    }
    return Outcome::Done;
}

AccountStorage::Outcome PostgresAccountStore::createProviderUser(const QString& uid, const QString& email,
                                                                 const QString& emailKey, const QString& displayName,
                                                                 const QString& photoUrl, const QString& providerId,
                                                                 const QString& providerUid, qint64 nowMs)
{
    if (loadUser(uid)) {
        return Outcome::UidTaken;
    }
    Transaction transaction(*this);
    // Without a key the address is not stored either, and the key becomes NULL. PostgreSQL lets
    // NULLs repeat under a unique constraint, where empty texts would collide.
    if (!tryRun("INSERT INTO auth_users (uid, email, email_key, display_name, photo_url, created_ms) "
                "VALUES ($1, $2, $3, $4, $5, $6)",
                {param(uid), param(emailKey.isEmpty() ? QString() : email), nullableParam(emailKey),
                 param(displayName), param(photoUrl), param(nowMs)})) {
        return Outcome::AddressTaken;
    }
    // The outcome is passed on as it is: here MethodTaken means that the provider's user already
    // belongs to an account.
    if (const Outcome linked = insertProvider(uid, providerId, providerUid); linked != Outcome::Done) {
        return linked;
    }
    transaction.commit();
    return Outcome::Done;
}

// Adds a password to an existing account under the same uid; a guest becomes a full account and
// keeps what is stored under that uid.
AccountStorage::Outcome PostgresAccountStore::linkPassword(const QString& uid, const QString& email,
                                                           const QString& emailKey, const QString& passwordHash)
{
    Transaction transaction(*this);
    if (!tryRun("UPDATE auth_users SET email = $2, email_key = $3, password_hash = $4, is_anonymous = false "
                "WHERE uid = $1",
                {param(uid), param(email), param(emailKey), param(passwordHash)})) {
        return Outcome::AddressTaken;
    }
    if (insertProvider(uid, passwordProvider(), emailKey) != Outcome::Done) {
        return Outcome::AddressTaken;
    }
    transaction.commit();
    return Outcome::Done;
}

AccountStorage::Outcome PostgresAccountStore::linkProvider(const QString& uid, const QString& email,
                                                           const QString& emailKey, const QString& displayName,
                                                           const QString& photoUrl, const QString& providerId,
                                                           const QString& providerUid)
{
    Transaction transaction(*this);
    // Address and key are overwritten, so the caller passes the values the account is to end with;
    // an empty key clears the stored one. Name and photo are only filled in: a name already set
    // stays, an empty one takes the provider's.
    if (!tryRun("UPDATE auth_users SET email = $2, email_key = $3, is_anonymous = false, "
                "display_name = CASE WHEN display_name = '' THEN $4 ELSE display_name END, "
                "photo_url = CASE WHEN photo_url = '' THEN $5 ELSE photo_url END WHERE uid = $1",
                {param(uid), param(email), nullableParam(emailKey), param(displayName), param(photoUrl)})) {
        return Outcome::AddressTaken;
    }
    if (const Outcome linked = insertProvider(uid, providerId, providerUid); linked != Outcome::Done) {
        return linked;
    }
    transaction.commit();
    return Outcome::Done;
}

// A value not given arrives as NULL and COALESCE keeps the column; an empty text is a value and
// clears it.
void PostgresAccountStore::updateProfile(const QString& uid, const std::optional<QString>& displayName,
                                         const std::optional<QString>& photoUrl)
{
    run("UPDATE auth_users SET display_name = COALESCE($2, display_name), photo_url = COALESCE($3, photo_url) "
        "WHERE uid = $1",
        {param(uid), optionalParam(displayName), optionalParam(photoUrl)});
}

// Runs inside the caller's transaction, so the sessions end only if the change that ends them is
// committed. The parameters must keep the order the schema's statement expects: user, time,
// reason.
void PostgresAccountStore::endSessionsOf(const QString& uid, const char* reason)
{
    run(PostgresAuthSchema::endSessionsOfUserSql(), {param(uid), param(m_clock->nowMs()), QByteArray(reason)});
}

void PostgresAccountStore::deleteUser(const QString& uid)
{
    Transaction transaction(*this);
    endSessionsOf(uid, "deleted");
    run("DELETE FROM auth_users WHERE uid = $1", {param(uid)});
    // Removes the device session whichever user it names.
    run("DELETE FROM auth_device_session");
    transaction.commit();
}

bool PostgresAccountStore::setDisabled(const QString& uid, bool disabled)
{
    Transaction transaction(*this);
    const PostgresResult updated =
        run("UPDATE auth_users SET disabled = $2 WHERE uid = $1", {param(uid), QByteArray(disabled ? "true" : "false")});
    // No such account: nothing was changed, and the open transaction is rolled back on return.
    if (updated.affectedRows() == 0) {
        return false;
    }
    if (disabled) {
        endSessionsOf(uid, "disabled");
    }
    transaction.commit();
    return true;
}

void PostgresAccountStore::storeResetCode(const QString& codeHash, const QString& uid, qint64 expiresMs, qint64 nowMs)
{
    Transaction transaction(*this);
    // A code is expired at its very time: one with expires_ms 5000 is removed when nowMs is 5000
    // and kept at 4999.
    run("DELETE FROM auth_reset_codes WHERE expires_ms <= $1", {param(nowMs)});
    if (!tryRun("INSERT INTO auth_reset_codes (code_hash, uid, expires_ms) VALUES ($1, $2, $3)",
                {param(codeHash), param(uid), param(expiresMs)})) {
        failPostgresAccountStore(u"the reset code could not be stored."_s);
    }
    transaction.commit();
}

void PostgresAccountStore::removeResetCode(const QString& codeHash)
{
    run("DELETE FROM auth_reset_codes WHERE code_hash = $1", {param(codeHash)});
}

// Does not judge the expiry; expiresMs is answered for the caller to compare. `account` is empty
// when the code's user no longer exists.
std::optional<AccountStorage::ResetCode> PostgresAccountStore::findResetCode(const QString& codeHash)
{
    const PostgresResult read =
        run("SELECT uid, expires_ms FROM auth_reset_codes WHERE code_hash = $1", {param(codeHash)});
    if (read.rows() == 0) {
        return std::nullopt;
    }
    ResetCode code;
    code.uid = read.text(0, 0);
    code.expiresMs = read.int64(0, 1);
    code.account = loadUser(code.uid);
    return code;
}

AccountStorage::Outcome PostgresAccountStore::resetPassword(const QString& codeHash, const QString& uid,
                                                            const QString& passwordHash, bool addPasswordMethod,
                                                            const QString& emailKey)
{
    Transaction transaction(*this);
    // Using the code up is the claim: a second use, even one racing this one, finds nothing.
    if (run("DELETE FROM auth_reset_codes WHERE code_hash = $1", {param(codeHash)}).affectedRows() != 1) {
        return Outcome::CodeUsed;
    }
    run("UPDATE auth_users SET password_hash = $2, is_anonymous = false WHERE uid = $1",
        {param(uid), param(passwordHash)});
    // Leaving here rolls back the deletion of the code as well, so the code is not used up by a
    // reset that did not happen.
    if (addPasswordMethod && insertProvider(uid, passwordProvider(), emailKey) != Outcome::Done) {
        return Outcome::AddressTaken;
    }
    // The user's other outstanding codes go too, so an older message cannot change the new
    // password.
    run("DELETE FROM auth_reset_codes WHERE uid = $1", {param(uid)});
    run("DELETE FROM auth_sign_in_failures WHERE email_key = $1", {param(emailKey)});
    // Whoever held the old password holds none of the account's sessions either.
    endSessionsOf(uid, "password-reset");
    transaction.commit();
    return Outcome::Done;
}

void PostgresAccountStore::recordSignInFailure(const QString& emailKey, qint64 atMs)
{
    run("INSERT INTO auth_sign_in_failures (email_key, at_ms) VALUES ($1, $2)", {param(emailKey), param(atMs)});
}

void PostgresAccountStore::clearSignInFailures(const QString& emailKey)
{
    run("DELETE FROM auth_sign_in_failures WHERE email_key = $1", {param(emailKey)});
}

std::vector<AccountStorage::SignInFailure> PostgresAccountStore::loadSignInFailures(qint64 oldestKeptMs, qint64 nowMs)
{
    // Keeps times after oldestKeptMs up to and including nowMs. With 1000 and 5000, the entries at
    // 1000 and 5001 go while 1001 and 5000 stay; times in the future can come from a clock that
    // was set back.
    run("DELETE FROM auth_sign_in_failures WHERE at_ms <= $1 OR at_ms > $2", {param(oldestKeptMs), param(nowMs)});
    // Oldest first over all addresses together, so the entries of one address are in time order as
    // well.
    const PostgresResult read = run("SELECT email_key, at_ms FROM auth_sign_in_failures ORDER BY at_ms");
    std::vector<SignInFailure> failures;
    failures.reserve(read.rows());
    for (int row = 0; row < read.rows(); ++row) {
        failures.push_back(SignInFailure{read.text(row, 0), read.int64(row, 1)});
    }
    return failures;
}

} // namespace platform
