#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// The outcome of a SQLite step: ok, or the SQLite result code with its message.
struct SqliteStatus {
    int code = 0; // SQLITE_OK, SQLITE_ROW or SQLITE_DONE when fine
    QString message;

    bool ok() const;
    static SqliteStatus success();
};

class SqliteStatement;

// One SQLite connection (RAII). Not thread-safe: use a connection from one thread at a time.
//
// Opened in WAL mode with a busy time-out, so several connections and processes can share a
// file; every write the callers make goes through explicit transactions.
class SqliteDatabase {
public:
    enum class Access { ReadWrite, ReadOnly };

    SqliteDatabase();
    ~SqliteDatabase();
    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens (creating when needed) the database file; ":memory:" opens a private one. The file is
    // created readable and writable by its owner only.
    static std::optional<SqliteDatabase> open(const QString& path, QString* error, Access access = Access::ReadWrite,
                                              int busyTimeoutMs = 5000);

    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }

    // Runs one or more statements without parameters.
    SqliteStatus exec(const QString& sql);
    // Prepares one statement; an invalid statement gives an empty optional and the error.
    std::optional<SqliteStatement> prepare(const QString& sql, SqliteStatus* status = nullptr);

    // The statements that begin and end transactions, which a store runs around every call:
    // each prepared once per connection rather than parsed again every time.
    enum class TransactionStep { Begin, BeginImmediate, Commit, Rollback };
    SqliteStatus run(TransactionStep step);

    QString lastError() const;
    qint64 lastInsertRowId() const;
    int changes() const;

private:
    struct TransactionStatements;

    explicit SqliteDatabase(sqlite3* db);
    void close();

    sqlite3* m_db = nullptr;
    std::unique_ptr<TransactionStatements> m_transactionStatements;
};

// A prepared statement (RAII). Parameters are bound by 1-based index; nothing is ever spliced
// into the SQL text. A text bound that is not well-formed UTF-16 (WellFormedText: UTF-8 cannot
// hold it) makes the statement fail with SQLITE_MISMATCH until reset(), instead of storing or
// matching another text.
class SqliteStatement {
public:
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, const QString& text);
    SqliteStatement& bind(int index, const QByteArray& blob);
    SqliteStatement& bind(int index, qint64 value);
    SqliteStatement& bind(int index, int value) { return bind(index, static_cast<qint64>(value)); }
    SqliteStatement& bind(int index, double value);
    SqliteStatement& bindNull(int index);

    // Advances: SQLITE_ROW while rows come, SQLITE_DONE at the end, an error code otherwise.
    SqliteStatus step();
    // Steps to the end of a statement that returns no rows.
    SqliteStatus run();
    void reset();

    int columnCount() const;
    bool isNull(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    qint64 int64(int column) const;
    double real(int column) const;

    sqlite3_stmt* handle() const { return m_stmt; }

private:
    friend class SqliteDatabase;
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    // Why a text bound since the last reset cannot be used; empty when all could.
    QString m_bindFault;
};

// An immediate (write-locking) transaction that rolls back unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    // False when BEGIN failed (for example the database stayed locked past the busy time-out).
    bool isActive() const { return m_active; }
    const SqliteStatus& beginStatus() const { return m_beginStatus; }
    SqliteStatus commit();
    void rollback();

private:
    SqliteDatabase& m_db;
    SqliteStatus m_beginStatus;
    bool m_active = false;
};

} // namespace platform
