/*
 * Wraps libpq: opens connections with bounded waits, sends statements, gathers their results and
 * turns SQLSTATEs into hosted codes. open() connects through connectWithTimeouts() and derives the
 * answer limit from the same string. exec() and execScript() only send; collect() then waits
 * through awaitAnswer() and drains the results, so the connection is free for the next statement.
 * When an answer is overdue, collect() closes the handle and leaves it null, and later statements
 * on that object fail at once.
 */
#include "postgres_connection.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QVarLengthArray>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include <libpq-fe.h>
#include <poll.h>

using namespace Qt::StringLiterals;

namespace platform {

PostgresResult::PostgresResult(pg_result* result) : m_result(result) {}

PostgresResult::~PostgresResult()
{
    // PQclear accepts null, which a moved-from result and one without an answer both hold.
    PQclear(m_result);
}

bool PostgresResult::ok() const
{
    const ExecStatusType status = PQresultStatus(m_result);
    return m_result != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

QByteArray PostgresResult::sqlState() const
{
    // A failure raised by libpq itself, such as a broken connection, carries no SQLSTATE; the
    // empty text returned then becomes "unavailable" in postgresCodeOf().
    const char* state = m_result != nullptr ? PQresultErrorField(m_result, PG_DIAG_SQLSTATE) : nullptr;
    return state != nullptr ? QByteArray(state) : QByteArray();
}

QString PostgresResult::errorMessage() const
{
    return m_result != nullptr ? QString::fromUtf8(PQresultErrorMessage(m_result)).trimmed()
                               : u"no answer from the server"_s;
}

int PostgresResult::rows() const
{
    return m_result != nullptr ? PQntuples(m_result) : 0;
}

qint64 PostgresResult::affectedRows() const
{
    // PQcmdTuples gives an empty string for commands that count no rows, such as CREATE TABLE, and
    // that reads as 0.
    const char* count = m_result != nullptr ? PQcmdTuples(m_result) : "";
    return count[0] != 0 ? QByteArray(count).toLongLong() : 0;
}

bool PostgresResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

QString PostgresResult::text(int row, int column) const
{
    // SQL NULL comes out as empty text here, as 0 from int64() and as false from boolean(); ask
    // isNull() first where the difference matters.
    return QString::fromUtf8(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

QByteArray PostgresResult::bytes(int row, int column) const
{
    // bytea in text form is "\x" and hexadecimal digits.
    const QByteArray hex(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
    return QByteArray::fromHex(hex.startsWith("\\x") ? hex.mid(2) : hex);
}

qint64 PostgresResult::int64(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result, row, column)).toLongLong();
}

bool PostgresResult::boolean(int row, int column) const
{
    // PostgreSQL writes booleans as "t" and "f". Row and column must exist, because PQgetvalue
    // returns null outside the result and this line dereferences it.
    return PQgetvalue(m_result, row, column)[0] == 't';
}

namespace {

struct ParsedOption {
    QByteArray keyword;
    QByteArray value;
    // Given by the string or by the environment variable libpq reads for it.
    bool named = false;
};

// The parameters of a connection string, each with whether it names a value; nothing when libpq
// cannot read the string.
std::optional<QList<ParsedOption>> parseConnectionString(const QByteArray& connectionString)
{
    char* parseError = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(connectionString.constData(), &parseError);
    PQfreemem(parseError);
    if (parsed == nullptr) {
        return std::nullopt;
    }
    QList<ParsedOption> options;
    for (const PQconninfoOption* option = parsed; option->keyword != nullptr; ++option) {
        ParsedOption entry;
        entry.keyword = option->keyword;
        // A value in the string wins over the environment, even an empty one; an environment
        // variable counts only when it is not empty.
        if (option->val != nullptr) {
            entry.value = option->val;
            entry.named = true;
        } else if (option->envvar != nullptr && !qEnvironmentVariableIsEmpty(option->envvar)) {
            entry.value = qgetenv(option->envvar);
            entry.named = true;
        }
        options.append(entry);
    }
    PQconninfoFree(parsed);
    return options;
}

QByteArray valueOf(const QList<ParsedOption>& options, const char* keyword)
{
    for (const ParsedOption& option : options) {
        if (option.keyword == keyword) {
            return option.value;
        }
    }
    return {};
}

// The statement time-out "-c statement_timeout=…" in server options sets, in milliseconds (the
// server's unit when none is given); nothing when they set none.
std::optional<qint64> statementTimeoutIn(const QByteArray& serverOptions)
{
    // Read by hand rather than by a regular expression: connections are made by threads that may
    // outlive the program's static objects.
    const qsizetype at = serverOptions.lastIndexOf("statement_timeout");
    // The search was for the last mention, because a later setting in the options overrides an
    // earlier one.
    if (at < 0) {
        return std::nullopt;
    }
    QByteArray rest = serverOptions.mid(at + qstrlen("statement_timeout")).trimmed();
    if (!rest.startsWith('=')) {
        return std::nullopt;
    }
    rest = rest.mid(1).trimmed();
    // Skips an opening quote. A closing one needs no handling, since the scans for digits and
    // letters stop before it.
    if (rest.startsWith('\'')) {
        rest = rest.mid(1);
    }
    qsizetype digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest.at(digits)))) {
        ++digits;
    }
    if (digits == 0) {
        return std::nullopt;
    }
    const qint64 amount = rest.left(digits).toLongLong();
    QByteArray unit = rest.mid(digits).trimmed();
    qsizetype letters = 0;
    while (letters < unit.size() && std::isalpha(static_cast<unsigned char>(unit.at(letters)))) {
        ++letters;
    }
    unit = unit.left(letters);
    // "statement_timeout=2min" gives amount 2 and unit "min", so 120000. "ms" and a missing unit
    // both use factor 1.
    const qint64 factor = unit == "s" ? 1000 : unit == "min" ? 60'000 : unit == "h" ? 3'600'000 : unit == "d" ? 86'400'000 : 1;
    return amount * factor;
}

bool failedResult(const PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE;
}

} // namespace

std::unique_ptr<PostgresConnection> PostgresConnection::open(const QByteArray& connectionString, QString* error)
{
    PGconn* handle = connectWithTimeouts(connectionString);
    // libpq returns a handle for a failed attempt too. Its message belongs to the handle, so it is
    // copied before PQfinish.
    if (PQstatus(handle) != CONNECTION_OK) {
        if (error != nullptr) {
            *error = QString::fromUtf8(PQerrorMessage(handle)).trimmed();
        }
        PQfinish(handle);
        return nullptr;
    }
    return std::unique_ptr<PostgresConnection>(new PostgresConnection(handle, answerLimit(connectionString)));
}

pg_conn* PostgresConnection::connectWithTimeouts(const QByteArray& connectionString)
{
    std::optional<QList<ParsedOption>> options = parseConnectionString(connectionString);
    if (!options) {
        // libpq names the fault of the string itself.
        return PQconnectdb(connectionString.constData());
    }
    // Fills in a parameter only when neither the string nor the environment named it, so an
    // operator's own value stays.
    const auto setDefault = [&options](const char* keyword, const QByteArray& value) {
        for (ParsedOption& option : *options) {
            if (option.keyword == keyword && !option.named) {
                option.value = value;
                option.named = true;
            }
        }
    };
    setDefault("connect_timeout", QByteArray::number(PostgresTimeouts::kConnectSeconds));
    setDefault("keepalives", "1");
    setDefault("keepalives_idle", QByteArray::number(PostgresTimeouts::kKeepaliveIdleSeconds));
    setDefault("keepalives_interval", QByteArray::number(PostgresTimeouts::kKeepaliveIntervalSeconds));
    setDefault("keepalives_count", QByteArray::number(PostgresTimeouts::kKeepaliveCount));
    for (ParsedOption& option : *options) {
        if (option.keyword == "client_encoding") {
            // Every text goes as UTF-8, whatever the string or the environment say.
            option.value = "UTF8";
            option.named = true;
        }
    }
    // Appends to existing server options instead of replacing them: "-c search_path=app" becomes
    // "-c search_path=app -c statement_timeout=30000". Options that already set the time-out, even
    // to 0, are left alone.
    for (ParsedOption& option : *options) {
        if (option.keyword == "options" && !statementTimeoutIn(option.value)) {
            const QByteArray setting = "-c statement_timeout=" + QByteArray::number(PostgresTimeouts::kStatementMs);
            option.value = option.value.isEmpty() ? setting : option.value + ' ' + setting;
            option.named = true;
        }
    }
    // These arrays borrow pointers from `options`, which must not change until the connect call
    // returns. Parameters still unnamed are left out, so libpq applies its own defaults to them.
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const ParsedOption& option : std::as_const(*options)) {
        if (option.named) {
            keywords.push_back(option.keyword.constData());
            values.push_back(option.value.constData());
        }
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // The final 0 keeps libpq from expanding dbname as a connection string; the string has been
    // parsed already.
    return PQconnectdbParams(keywords.data(), values.data(), 0);
}

std::chrono::milliseconds PostgresConnection::answerLimit(const QByteArray& connectionString)
{
    const std::optional<QList<ParsedOption>> options = parseConnectionString(connectionString);
    const std::optional<qint64> statementMs =
        options ? statementTimeoutIn(valueOf(*options, "options")) : std::optional<qint64>();
    // Without a setting the limit is 30000 + 5000 = 35000 ms, and with "2min" it is 125000 ms. The
    // grace lets the server's own cancellation arrive first, which leaves the connection usable.
    // Zero stays zero, without the grace, because collect() reads it as no limit.
    const qint64 limitMs = statementMs.value_or(PostgresTimeouts::kStatementMs);
    return std::chrono::milliseconds(limitMs == 0 ? 0 : limitMs + PostgresTimeouts::kAnswerGraceMs);
}

bool PostgresConnection::awaitAnswer(pg_conn* handle, const QDeadlineTimer& deadline)
{
    // Input may arrive in pieces, so the loop reads what is there and asks again until a whole
    // result is buffered. The remaining time is taken anew in each round, so partial input or an
    // interrupted poll does not extend the deadline.
    while (PQisBusy(handle) != 0) {
        const int socket = PQsocket(handle);
        if (socket < 0) {
            return true;
        }
        const qint64 remainingMs = deadline.remainingTime();
        if (remainingMs == 0) {
            return false;
        }
        pollfd watched = {socket, POLLIN, 0};
        // A deadline that never expires reports -1, which poll also takes as no time limit. Longer
        // waits are capped at INT_MAX and resumed by the loop.
        const int ready = ::poll(&watched, 1, remainingMs < 0 ? -1 : static_cast<int>(std::min<qint64>(remainingMs, INT_MAX)));
        if (ready < 0 && errno != EINTR) {
            return true;
        }
        if (ready > 0 && PQconsumeInput(handle) == 0) {
            return true; // the connection failed: PQgetResult says so
        }
    }
    return true;
}

PostgresConnection::~PostgresConnection()
{
    // The handle is null after collect() gave up on an answer; PQfinish accepts that.
    PQfinish(m_handle);
}

bool PostgresConnection::isOpen() const
{
    return usable(m_handle);
}

bool PostgresConnection::usable(pg_conn* handle)
{
    if (handle == nullptr || PQstatus(handle) != CONNECTION_OK) {
        return false;
    }
    // A server that ends an idle connection (a shutdown, a crash, an administrator) closes its
    // end; libpq learns of it only when a statement fails on it.
    pollfd watched = {PQsocket(handle), POLLRDHUP, 0};
    // The zero time-out makes this a check that does not wait and reads no data. If poll itself
    // fails, revents stays 0 and the connection counts as usable.
    return ::poll(&watched, 1, 0) == 0 || (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0;
}

PostgresResult PostgresConnection::exec(const char* sql, const QList<QByteArray>& parameters)
{
    // Holds pointers into `parameters`, without copying. An empty but non-null QByteArray is sent
    // as an empty string, not as NULL.
    QVarLengthArray<const char*, 8> values;
    for (const QByteArray& parameter : parameters) {
        values.append(parameter.isNull() ? nullptr : parameter.constData());
    }
    // A statement that could not be sent, or a handle closed earlier, yields a failed result
    // without a SQLSTATE, so callers see "unavailable".
    if (m_handle == nullptr
        || PQsendQueryParams(m_handle, sql, static_cast<int>(values.size()), nullptr, values.constData(), nullptr,
                             nullptr, 0)
               == 0) {
        return PostgresResult(PQmakeEmptyPGresult(m_handle, PGRES_FATAL_ERROR));
    }
    return collect();
}

PostgresResult PostgresConnection::execScript(const char* sql)
{
    // PQsendQuery accepts several statements separated by semicolons, which PQsendQueryParams
    // refuses; in return it takes no parameters.
    if (m_handle == nullptr || PQsendQuery(m_handle, sql) == 0) {
        return PostgresResult(PQmakeEmptyPGresult(m_handle, PGRES_FATAL_ERROR));
    }
    return collect();
}

PostgresResult PostgresConnection::collect()
{
    // Like PQexec: the last result, or the first failure.
    PGresult* kept = nullptr;
    for (;;) {
        // The deadline starts afresh for each result, so a long script is bounded per answer and
        // not as a whole.
        const QDeadlineTimer deadline =
            m_answerLimit.count() > 0 ? QDeadlineTimer(m_answerLimit) : QDeadlineTimer(QDeadlineTimer::Forever);
        if (!awaitAnswer(m_handle, deadline)) {
            // The connection cannot be kept: a late answer would still be pending on it when the
            // next statement is sent. The null result has no SQLSTATE, and isOpen() is false from
            // here on.
            PQclear(kept);
            PQfinish(m_handle);
            m_handle = nullptr;
            return PostgresResult(nullptr);
        }
        // Reading on until null is required even after a failure, since libpq accepts no new
        // statement before that.
        PGresult* next = PQgetResult(m_handle);
        if (next == nullptr) {
            break;
        }
        // Once a failure is kept, later results are dropped; until then each result replaces the
        // one before. Every result not kept is cleared here, and the kept one passes to
        // PostgresResult.
        if (kept != nullptr && failedResult(kept)) {
            PQclear(next);
        } else {
            PQclear(kept);
            kept = next;
        }
    }
    return PostgresResult(kept);
}

QByteArray PostgresConnection::byteaParameter(const QByteArray& bytes)
{
    // The bytes 01 ff become the text "\x01ff", and empty input becomes "\x", an empty bytea and
    // not NULL.
    return "\\x" + bytes.toHex();
}

QString postgresCodeOf(const QByteArray& state)
{
    // Must come before the test for class 53 below: 53300 (too many connections) is "unavailable",
    // while the rest of that class, such as 53100 (disk full), is "resource-exhausted".
    if (state.isEmpty() || state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03"
        || state == "53300" || state == "25006") {
        return u"unavailable"_s;
    }
    if (state == "40001" || state == "40P01" || state == "55P03") {
        return u"aborted"_s;
    }
    if (state == "57014") {
        return u"deadline-exceeded"_s;
    }
    if (state.startsWith("53")) {
        return u"resource-exhausted"_s;
    }
    // Only a unique violation gets this code. Other constraint failures, such as 23503 for a
    // foreign key, end as "internal", although isConstraintViolation() is true for them too.
    if (state == "23505") {
        return u"already-exists"_s;
    }
    return u"internal"_s;
}

QString postgresRetryableCodeOf(const QByteArray& state)
{
    const QString code = postgresCodeOf(state);
    // A deadlock (40P01) passes through as "aborted"; a unique violation (23505) gives empty text,
    // leaving the caller to choose its own code.
    return code == u"internal"_s || code == u"already-exists"_s ? QString() : code;
}

} // namespace platform
