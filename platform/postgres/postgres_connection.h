#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <utility>

class QDeadlineTimer;

struct pg_conn;
struct pg_result;

namespace platform {

// The answer to one statement: its rows in text form, or why it failed. Owns the libpq result.
class PostgresResult {
public:
    explicit PostgresResult(pg_result* result);
    ~PostgresResult();
    PostgresResult(PostgresResult&& other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}
    PostgresResult(const PostgresResult&) = delete;
    PostgresResult& operator=(const PostgresResult&) = delete;
    PostgresResult& operator=(PostgresResult&&) = delete;

    // True when the statement ran (with or without rows).
    bool ok() const;
    // The failure's SQLSTATE; empty when the server gave none (the connection was lost).
    QByteArray sqlState() const;
    QString errorMessage() const;
    // A unique, foreign-key or check constraint refused the change.
    bool isConstraintViolation() const { return sqlState().startsWith("23"); }

    int rows() const;
    // Rows changed by an INSERT, UPDATE or DELETE.
    qint64 affectedRows() const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    qint64 int64(int row, int column) const;
    bool boolean(int row, int column) const;

private:
    pg_result* m_result;
};

// What bounds every connection the server opens, where its connection string (or the environment
// libpq reads) names no value of its own: a connection attempt gives up after kConnectSeconds
// (a database that takes the connection and never answers), the system probes an idle connection
// after kKeepaliveIdleSeconds and gives it up after kKeepaliveCount probes kKeepaliveIntervalSeconds
// apart (a peer gone without a word), and the server cancels a statement after kStatementMs.
// A statement's answer is awaited for the statement time-out and kAnswerGraceMs more: a server that
// says nothing for that long (stopped, or cut off behind a link that still takes the bytes) is given
// up for lost, so that the caller answers "unavailable" instead of waiting for ever.
struct PostgresTimeouts {
    static constexpr int kConnectSeconds = 10;
    static constexpr int kKeepaliveIdleSeconds = 30;
    static constexpr int kKeepaliveIntervalSeconds = 10;
    static constexpr int kKeepaliveCount = 3;
    static constexpr int kStatementMs = 30'000;
    static constexpr int kAnswerGraceMs = 5'000;
};

// One libpq connection: statements go with their values as parameters (never spliced into the
// SQL), results come back as text. Used on one thread at a time. A statement whose answer does not
// come within answerLimit() closes the connection and fails as if it had been lost.
class PostgresConnection {
public:
    // Connects with a libpq connection string (with the time-outs of PostgresTimeouts it leaves
    // unnamed); nothing and the server's reason when it cannot.
    static std::unique_ptr<PostgresConnection> open(const QByteArray& connectionString, QString* error);
    // PQconnectdbParams with the string's parameters, the time-outs it leaves unnamed and UTF-8 as
    // the client encoding. The caller owns the handle (PQfinish), whether or not it connected.
    static pg_conn* connectWithTimeouts(const QByteArray& connectionString);
    // The statement time-out the string sets (in "options", else kStatementMs) and
    // kAnswerGraceMs; zero (wait for ever) when it turns the statement time-out off.
    static std::chrono::milliseconds answerLimit(const QByteArray& connectionString);
    // Waits until the next PQgetResult on `handle` will not block; false when `deadline` passed
    // first. An error of the connection counts as an answer (PQgetResult then reports it).
    static bool awaitAnswer(pg_conn* handle, const QDeadlineTimer& deadline);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    pg_conn* handle() const { return m_handle; }
    // Whether the connection can take a statement: libpq has not found it broken, and the server
    // has not closed it (usable(), which finds a connection the server ended while it was idle
    // before a statement is lost on it).
    bool isOpen() const;
    static bool usable(pg_conn* handle);

    // Runs one statement with text parameters (a null QByteArray is SQL NULL).
    PostgresResult exec(const char* sql, const QList<QByteArray>& parameters = {});

    // Runs statements of constant text, with no values in them (a schema).
    PostgresResult execScript(const char* sql);

    // `bytes` as a bytea parameter in text form.
    static QByteArray byteaParameter(const QByteArray& bytes);

private:
    PostgresConnection(pg_conn* handle, std::chrono::milliseconds answerLimit)
        : m_handle(handle), m_answerLimit(answerLimit)
    {
    }
    // Sends nothing more: collects the answer to what was sent, or closes the connection when it
    // does not come in time (a null result, "unavailable").
    PostgresResult collect();

    pg_conn* m_handle;
    std::chrono::milliseconds m_answerLimit;
};

// The hosted code of a failure with SQLSTATE `state` (empty: no answer from the server):
// - "unavailable": the server cannot be used now (lost or refused connections, shutdowns,
//   recovery, too many connections, a read-only server);
// - "aborted": a conflict with another transaction that a retry may get past (serialization
//   failures, deadlocks, a lock not granted in time);
// - "deadline-exceeded": a statement cancelled, which only its time-out does;
// - "resource-exhausted": the server is out of room (disk full, out of memory, a limit of its
//   configuration);
// - "already-exists": a unique key is taken;
// - "internal" for anything else: a fault of the statement or of the server, whose words belong in
//   the log and not in an answer.
QString postgresCodeOf(const QByteArray& state);
// postgresCodeOf for a store that answers its own code for every fault of its statements, and
// passes on only what a later try may mend: "unavailable", "aborted", "deadline-exceeded",
// "resource-exhausted", or else empty text.
QString postgresRetryableCodeOf(const QByteArray& state);

} // namespace platform
