/*
 * Wraps SQLite connections, prepared statements and write transactions in owning, movable or
 * scoped objects that report failures as status values. A connection is opened and checked first,
 * then hands out statements: bind values, step or run, read the columns of the current row, and
 * reset before using the statement again. The transaction guard goes through the connection's
 * run(), which keeps its BEGIN, COMMIT and ROLLBACK statements prepared between uses. Connections
 * are opened without SQLite's own locking, so a connection and its statements must not be used by
 * two threads at once.
 */
#include "sqlite_database.h"

#include <platform/well_formed_text.h>

#include <QFile>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThread>

#include <sqlite3.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace platform {

bool SqliteStatus::ok() const
{
    // A row and the end of the rows are successes too, so the result of a step can be tested in
    // the same way as that of exec().
    return code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE;
}

SqliteStatus SqliteStatus::success()
{
    return {SQLITE_OK, {}};
}

namespace {

SqliteStatus statusOf(sqlite3* db, int code)
{
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) {
        return {code, {}};
    }
    // The connection's message describes its latest failed call, so it has to be fetched before
    // anything else runs on `db`. Without a connection only the general text for the code is
    // available.
    return {code, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code))};
}

// The stored text code unit for code unit. QString::fromUtf8 drops a leading U+FEFF as a
// byte-order mark, so a key "\uFEFFx" would read back as "x".
QString storedText(const char* utf8, qsizetype size)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(utf8, size));
}

} // namespace

// One slot for each step, filled by run() at first use. The step's number is the index both here
// and in kTexts, so the enum and that array must keep the same order.
struct SqliteDatabase::TransactionStatements {
    std::optional<SqliteStatement> statements[4];
};

SqliteDatabase::SqliteDatabase() = default;

SqliteDatabase::SqliteDatabase(sqlite3* db) : m_db(db) {}

SqliteDatabase::~SqliteDatabase()
{
    close();
}

// Statements hold the raw connection handle, not the address of this object, so the cached ones
// stay valid after the move. The source is left with a null handle, and its destructor closes
// nothing.
SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_transactionStatements(std::move(other.m_transactionStatements))
{
}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept
{
    if (this != &other) {
        // Releases the connection held so far; without this its handle would be lost when
        // overwritten.
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_transactionStatements = std::move(other.m_transactionStatements);
    }
    return *this;
}

void SqliteDatabase::close()
{
    m_transactionStatements.reset(); // statements go before their connection
    if (m_db != nullptr) {
        // The v2 call accepts statements that are still alive: SQLite then frees the connection
        // when the last of them is finalized, so a SqliteStatement may outlive this object.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

std::optional<SqliteDatabase> SqliteDatabase::open(const QString& path, QString* error, Access access,
                                                   int busyTimeoutMs)
{
    const bool inMemory = path == u":memory:"_s;
    if (!inMemory && access == Access::ReadWrite && !QFileInfo::exists(path)) {
        // Create the file owner-only before SQLite writes anything into it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            if (error != nullptr) {
                *error = u"Cannot create %1: %2"_s.arg(path, file.errorString());
            }
            return std::nullopt;
        }
        // SQLite takes an empty file for a new, empty database, so it can go on from here. A file
        // that already existed keeps the permissions it had.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.close();
    }
    sqlite3* db = nullptr;
    const int flags = (access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
                      | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (error != nullptr) {
            *error = u"Cannot open %1: %2"_s.arg(path, db ? QString::fromUtf8(sqlite3_errmsg(db))
                                                           : QString::fromUtf8(sqlite3_errstr(rc)));
        }
        // A failed open usually still yields a handle, which carries the error text and must be
        // closed. The message is therefore read first; closing a null handle does nothing.
        sqlite3_close_v2(db);
        return std::nullopt;
    }
    // From here the object owns the handle, so each early return below closes the connection.
    SqliteDatabase database(db);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    if (!inMemory && access == Access::ReadWrite) {
        // Switching to write-ahead logging needs a moment of exclusive access; when another
        // connection opens the same new file at that moment, SQLite answers "busy" at once rather
        // than waiting, so try again for as long as the busy time-out allows.
        SqliteStatus wal = database.exec(u"PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"_s);
        QDeadlineTimer deadline(busyTimeoutMs);
        // With extended codes on, the kind of error sits in the low byte: SQLITE_BUSY_RECOVERY is
        // 261, and 261 & 0xFF is 5, SQLITE_BUSY. Comparing the whole code would miss such
        // variants. With a time-out of 0 the deadline has already passed and there is no second
        // try.
        while ((wal.code & 0xFF) == SQLITE_BUSY && !deadline.hasExpired()) {
            QThread::msleep(5);
            wal = database.exec(u"PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"_s);
        }
        if (!wal.ok()) {
            if (error != nullptr) {
                *error = u"Cannot prepare %1: %2"_s.arg(path, wal.message);
            }
            return std::nullopt;
        }
    }
    // Refuse files that are not databases now, not at the first query.
    const SqliteStatus check = database.exec(u"SELECT count(*) FROM sqlite_master;"_s);
    // Opening alone does not read the file; for a read-only connection this query is the first
    // thing that does.
    if (!check.ok()) {
        if (error != nullptr) {
            *error = u"Cannot read %1: %2"_s.arg(path, check.message);
        }
        return std::nullopt;
    }
    return database;
}

SqliteStatus SqliteDatabase::exec(const QString& sql)
{
    char* message = nullptr;
    // Runs all statements in the text in turn and stops at the first error, leaving the effects of
    // the earlier ones in place unless a transaction surrounds them. Rows are discarded, as no
    // callback is given.
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    SqliteStatus status{rc, {}};
    if (rc != SQLITE_OK) {
        status.message = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errstr(rc));
    }
    // SQLite allocated the message, so SQLite has to free it, after the copy above; null is
    // accepted.
    sqlite3_free(message);
    return status;
}

std::optional<SqliteStatement> SqliteDatabase::prepare(const QString& sql, SqliteStatus* status)
{
    sqlite3_stmt* stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // Only the first statement in the text is compiled; the null last argument means that anything
    // after it goes unreported.
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr);
    if (status != nullptr) {
        *status = statusOf(m_db, rc);
    }
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::nullopt;
    }
    return SqliteStatement(m_db, stmt);
}

SqliteStatus SqliteDatabase::run(TransactionStep step)
{
    const auto index = static_cast<int>(step);
    if (!m_transactionStatements) {
        m_transactionStatements = std::make_unique<TransactionStatements>();
    }
    std::optional<SqliteStatement>& statement = m_transactionStatements->statements[index];
    // If preparing fails the slot stays empty, so the next call tries again.
    if (!statement) {
        static const QString kTexts[] = {u"BEGIN"_s, u"BEGIN IMMEDIATE"_s, u"COMMIT"_s, u"ROLLBACK"_s};
        SqliteStatus status;
        statement = prepare(kTexts[index], &status);
        if (!statement) {
            return status;
        }
    }
    const SqliteStatus status = statement->run();
    // Reset right away so that the cached statement is ready for the next transaction; the status
    // was taken before.
    statement->reset();
    return status;
}

QString SqliteDatabase::lastError() const
{
    // Describes the latest call on this connection, so ask before making another one.
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}

qint64 SqliteDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int SqliteDatabase::changes() const
{
    return sqlite3_changes(m_db);
}

// ---------------------------------------------------------------------------------------------

SqliteStatement::~SqliteStatement()
{
    if (m_stmt != nullptr) {
        sqlite3_finalize(m_stmt);
    }
}

// The source gives up the statement, so only one object finalizes it. A recorded binding fault
// moves along, and step() goes on refusing after the move.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)), m_bindFault(std::move(other.m_bindFault))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        if (m_stmt != nullptr) {
            sqlite3_finalize(m_stmt);
        }
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_bindFault = std::move(other.m_bindFault);
    }
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QString& text)
{
    // Only the first fault is kept, and step() reports it, since bind() returns the statement for
    // chaining and has no status of its own. Parameters count from 1, while columns count from 0.
    if (m_bindFault.isEmpty() && !WellFormedText::isWellFormed(text)) {
        m_bindFault = u"parameter %1 is a text that %2, which SQLite cannot keep"_s.arg(index).arg(WellFormedText::fault(text));
    }
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes before returning; `utf8` is destroyed at the
    // end of this method, long before the statement runs.
    sqlite3_bind_text(m_stmt, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const QByteArray& blob)
{
    sqlite3_bind_blob(m_stmt, index, blob.constData(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, double value)
{
    sqlite3_bind_double(m_stmt, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

SqliteStatus SqliteStatement::step()
{
    // A statement with a faulty text does not run at all, so no altered value reaches the
    // database. The refusal repeats until reset() clears the fault.
    if (!m_bindFault.isEmpty()) {
        return SqliteStatus{SQLITE_MISMATCH, m_bindFault};
    }
    return statusOf(m_db, sqlite3_step(m_stmt));
}

SqliteStatus SqliteStatement::run()
{
    SqliteStatus status = step();
    // Steps past any rows without reading them, so the statement runs to its end. An INSERT
    // normally answers SQLITE_DONE at once; an error or a binding fault ends the loop as well.
    while (status.code == SQLITE_ROW) {
        status = step();
    }
    return status;
}

void SqliteStatement::reset()
{
    // SQLite's reset rewinds the statement but keeps its bound values. Clearing them means that a
    // parameter not bound again is NULL rather than a leftover from the previous use.
    m_bindFault.clear();
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

bool SqliteStatement::isNull(int column) const
{
    // Ask this before reading the column as another type: after such a conversion SQLite no longer
    // defines the type it reports.
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

QString SqliteStatement::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // The size is asked for after the text, because fetching the text may convert the value and
    // change its length. Using the size rather than a terminator keeps embedded zero characters.
    const int size = sqlite3_column_bytes(m_stmt, column);
    return data ? storedText(data, size) : QString();
}

QByteArray SqliteStatement::blob(int column) const
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    // SQLite returns a null pointer for an empty blob as well as for NULL, so both come back as an
    // empty array; isNull() tells them apart.
    return data ? QByteArray(data, size) : QByteArray();
}

qint64 SqliteStatement::int64(int column) const
{
    // NULL reads as 0 here, and as 0.0 in real(); use isNull() where the difference matters.
    return sqlite3_column_int64(m_stmt, column);
}

double SqliteStatement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

// ---------------------------------------------------------------------------------------------

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : m_db(db)
{
    // BEGIN IMMEDIATE takes the write lock now, so a competing writer shows up here, after the
    // busy time-out, and not halfway through the work. A failure is only stored: work done without
    // looking at it would run outside a transaction, and commit() returns it.
    m_beginStatus = m_db.run(SqliteDatabase::TransactionStep::BeginImmediate);
    m_active = m_beginStatus.ok();
}

SqliteTransaction::~SqliteTransaction()
{
    // Leaving the scope without a successful commit() undoes the work, also on an early return or
    // an exception.
    if (m_active) {
        rollback();
    }
}

SqliteStatus SqliteTransaction::commit()
{
    if (!m_active) {
        // Tells two cases apart: a transaction that did not begin answers with the reason for
        // that, and one already committed or rolled back answers SQLITE_MISUSE.
        return m_beginStatus.ok() ? SqliteStatus{SQLITE_MISUSE, u"No active transaction"_s} : m_beginStatus;
    }
    const SqliteStatus status = m_db.run(SqliteDatabase::TransactionStep::Commit);
    // After a failed commit, such as a busy one, the transaction stays active: the caller may try
    // again, and otherwise the destructor rolls it back.
    if (status.ok()) {
        m_active = false;
    }
    return status;
}

void SqliteTransaction::rollback()
{
    if (m_active) {
        m_db.run(SqliteDatabase::TransactionStep::Rollback);
        // Cleared whatever ROLLBACK answered, so a second call and the destructor do nothing more.
        m_active = false;
    }
}

} // namespace platform
