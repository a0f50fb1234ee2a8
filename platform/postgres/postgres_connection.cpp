#include "postgres_connection.h"

#include <QVarLengthArray>

#include <libpq-fe.h>
#include <poll.h>

using namespace Qt::StringLiterals;

namespace platform {

PostgresResult::PostgresResult(pg_result* result) : m_result(result) {}

PostgresResult::~PostgresResult()
{
    PQclear(m_result);
}

bool PostgresResult::ok() const
{
    const ExecStatusType status = PQresultStatus(m_result);
    return m_result != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

QByteArray PostgresResult::sqlState() const
{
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
    const char* count = m_result != nullptr ? PQcmdTuples(m_result) : "";
    return count[0] != 0 ? QByteArray(count).toLongLong() : 0;
}

bool PostgresResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

QString PostgresResult::text(int row, int column) const
{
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
    return PQgetvalue(m_result, row, column)[0] == 't';
}

std::unique_ptr<PostgresConnection> PostgresConnection::open(const QByteArray& connectionString, QString* error)
{
    PGconn* handle = PQconnectdb(connectionString.constData());
    if (PQstatus(handle) != CONNECTION_OK) {
        if (error != nullptr) {
            *error = QString::fromUtf8(PQerrorMessage(handle)).trimmed();
        }
        PQfinish(handle);
        return nullptr;
    }
    PQsetClientEncoding(handle, "UTF8");
    return std::unique_ptr<PostgresConnection>(new PostgresConnection(handle));
}

PostgresConnection::~PostgresConnection()
{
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
    return ::poll(&watched, 1, 0) == 0 || (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0;
}

PostgresResult PostgresConnection::exec(const char* sql, const QList<QByteArray>& parameters)
{
    QVarLengthArray<const char*, 8> values;
    for (const QByteArray& parameter : parameters) {
        values.append(parameter.isNull() ? nullptr : parameter.constData());
    }
    return PostgresResult(PQexecParams(m_handle, sql, static_cast<int>(values.size()), nullptr, values.constData(),
                                       nullptr, nullptr, 0));
}

PostgresResult PostgresConnection::execScript(const char* sql)
{
    return PostgresResult(PQexec(m_handle, sql));
}

QByteArray PostgresConnection::byteaParameter(const QByteArray& bytes)
{
    return "\\x" + bytes.toHex();
}

QString postgresCodeOf(const QByteArray& state)
{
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
    if (state == "23505") {
        return u"already-exists"_s;
    }
    return u"internal"_s;
}

QString postgresRetryableCodeOf(const QByteArray& state)
{
    const QString code = postgresCodeOf(state);
    return code == u"internal"_s || code == u"already-exists"_s ? QString() : code;
}

} // namespace platform
