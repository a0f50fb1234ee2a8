#include "sqlite_preferences_store.h"

#include <platform/sqlite/sqlite_database.h>

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QStandardPaths>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <functional>
#include <limits>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

// The worker thread's side of the store: the connection, opened on first use. Only the store's
// single worker thread touches it, one job at a time.
struct PreferencesConnection {
    QString path;
    int busyTimeoutMs = 5000;
    std::optional<SqliteDatabase> db;

    // Empty when the database is open and ready, else the reason it is not.
    QString ensureOpen();
};

namespace {

constexpr int kSchemaVersion = 1;

// Kinds as stored beside each value.
const QString kKindText = u"text"_s;
const QString kKindBool = u"bool"_s;
const QString kKindInt = u"int"_s;
const QString kKindDouble = u"double"_s;
const QString kKindList = u"list"_s;

// What a job on the worker thread hands back.
struct Outcome {
    std::optional<PreferenceValue> value;
    QStringList keys;
    QString error; // empty when the job succeeded
};

// A job is always a named variable before it is handed to runOnWorker: GCC 12 destroys a
// capturing lambda temporary twice when it appears inside a co_await expression.
using Job = std::function<Outcome(PreferencesConnection&)>;

Outcome failure(QString error)
{
    Outcome outcome;
    outcome.error = std::move(error);
    return outcome;
}

// Runs a job on the worker thread and answers its outcome on the caller's event loop. Only the
// pool is used before the first suspension, so the store may be gone when the answer arrives.
QCoro::Task<Outcome> runOnWorker(QThreadPool* pool, std::shared_ptr<PreferencesConnection> connection, Job job)
{
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    pool->start([promise, connection, job = std::move(job)] {
        Outcome outcome;
        try {
            outcome = job(*connection);
        } catch (const std::exception& error) {
            outcome = failure(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            outcome = failure(u"unexpected failure"_s);
        }
        promise->addResult(std::move(outcome));
        promise->finish();
    });
    co_return co_await future;
}

int columnType(const SqliteStatement& statement, int column)
{
    return sqlite3_column_type(statement.handle(), column);
}

QString encodeList(const QStringList& list)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

std::optional<QStringList> decodeList(const QString& text)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QStringList list;
    const QJsonArray array = document.array();
    list.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString()) {
            return std::nullopt;
        }
        list.append(element.toString());
    }
    return list;
}

// Binds the kind at `kindIndex` and the value at `kindIndex + 1`.
void bindValue(SqliteStatement& statement, int kindIndex, const PreferenceValue& value)
{
    const int valueIndex = kindIndex + 1;
    if (const auto* text = std::get_if<QString>(&value)) {
        statement.bind(kindIndex, kKindText).bind(valueIndex, *text);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        statement.bind(kindIndex, kKindBool).bind(valueIndex, static_cast<qint64>(*flag ? 1 : 0));
    } else if (const auto* integer = std::get_if<qint64>(&value)) {
        statement.bind(kindIndex, kKindInt).bind(valueIndex, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
        // SQLite keeps NaN as NULL; the reader turns a NULL real back into NaN.
        statement.bind(kindIndex, kKindDouble);
        if (std::isnan(*real)) {
            statement.bindNull(valueIndex);
        } else {
            statement.bind(valueIndex, *real);
        }
    } else if (const auto* list = std::get_if<QStringList>(&value)) {
        statement.bind(kindIndex, kKindList).bind(valueIndex, encodeList(*list));
    }
}

// Reads the kind at column 0 and the value at column 1; nothing when they do not fit together.
std::optional<PreferenceValue> readValue(const SqliteStatement& row)
{
    const QString kind = row.text(0);
    const int type = columnType(row, 1);
    if (kind == kKindText && type == SQLITE_TEXT) {
        return PreferenceValue(row.text(1));
    }
    if (kind == kKindBool && type == SQLITE_INTEGER) {
        const qint64 stored = row.int64(1);
        if (stored == 0 || stored == 1) {
            return PreferenceValue(stored == 1);
        }
        return std::nullopt;
    }
    if (kind == kKindInt && type == SQLITE_INTEGER) {
        return PreferenceValue(row.int64(1));
    }
    if (kind == kKindDouble && (type == SQLITE_FLOAT || type == SQLITE_NULL)) {
        return PreferenceValue(type == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN() : row.real(1));
    }
    if (kind == kKindList && type == SQLITE_TEXT) {
        if (auto list = decodeList(row.text(1))) {
            return PreferenceValue(std::move(*list));
        }
    }
    return std::nullopt;
}

QString quoted(const QString& key)
{
    return u'"' + key + u'"';
}

Outcome readJob(PreferencesConnection& connection, const QString& key)
{
    if (QString error = connection.ensureOpen(); !error.isEmpty()) {
        return failure(u"Cannot read %1: %2"_s.arg(quoted(key), error));
    }
    SqliteStatus status;
    auto statement = connection.db->prepare(u"SELECT kind, value FROM preferences WHERE key = ?1"_s, &status);
    if (!statement) {
        return failure(u"Cannot read %1 from %2: %3"_s.arg(quoted(key), connection.path, status.message));
    }
    statement->bind(1, key);
    status = statement->step();
    if (status.code == SQLITE_DONE) {
        return {};
    }
    if (status.code != SQLITE_ROW) {
        return failure(u"Cannot read %1 from %2: %3"_s.arg(quoted(key), connection.path, status.message));
    }
    Outcome outcome;
    outcome.value = readValue(*statement);
    if (!outcome.value) {
        return failure(u"The stored value of %1 in %2 is unreadable (kind \"%3\")"_s.arg(quoted(key), connection.path,
                                                                                       statement->text(0)));
    }
    return outcome;
}

Outcome keysJob(PreferencesConnection& connection)
{
    if (QString error = connection.ensureOpen(); !error.isEmpty()) {
        return failure(u"Cannot list the preferences: %1"_s.arg(error));
    }
    SqliteStatus status;
    auto statement = connection.db->prepare(u"SELECT key FROM preferences ORDER BY key"_s, &status);
    if (!statement) {
        return failure(u"Cannot list the preferences in %1: %2"_s.arg(connection.path, status.message));
    }
    Outcome outcome;
    while ((status = statement->step()).code == SQLITE_ROW) {
        outcome.keys.append(statement->text(0));
    }
    if (status.code != SQLITE_DONE) {
        return failure(u"Cannot list the preferences in %1: %2"_s.arg(connection.path, status.message));
    }
    return outcome;
}

// Runs one statement in its own transaction; `bind` fills its parameters.
Outcome writeJob(PreferencesConnection& connection, const QString& action, const QString& key, const QString& sql,
                 const std::function<void(SqliteStatement&)>& bind)
{
    if (QString error = connection.ensureOpen(); !error.isEmpty()) {
        return failure(u"Cannot %1 %2: %3"_s.arg(action, quoted(key), error));
    }
    const auto failed = [&](const QString& reason) {
        return failure(u"Cannot %1 %2 in %3: %4"_s.arg(action, quoted(key), connection.path, reason));
    };
    SqliteTransaction transaction(*connection.db);
    if (!transaction.isActive()) {
        return failed(transaction.beginStatus().message);
    }
    SqliteStatus status;
    auto statement = connection.db->prepare(sql, &status);
    if (!statement) {
        return failed(status.message);
    }
    bind(*statement);
    status = statement->run();
    if (!status.ok()) {
        return failed(status.message);
    }
    status = transaction.commit();
    if (!status.ok()) {
        return failed(status.message);
    }
    return {};
}

} // namespace

QString PreferencesConnection::ensureOpen()
{
    if (db) {
        return {};
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return u"cannot create the folder %1"_s.arg(folder);
    }
    QString error;
    auto opened = SqliteDatabase::open(path, &error, SqliteDatabase::Access::ReadWrite, busyTimeoutMs);
    if (!opened) {
        // A file that may be read but not written still answers reads; writes then fail.
        QString readOnlyError;
        opened = SqliteDatabase::open(path, &readOnlyError, SqliteDatabase::Access::ReadOnly, busyTimeoutMs);
        if (!opened) {
            return error;
        }
    }
    // Each commit reaches the disk before the write reports success.
    opened->exec(u"PRAGMA synchronous=FULL;"_s);

    SqliteStatus status;
    auto versionQuery = opened->prepare(u"PRAGMA user_version"_s, &status);
    if (!versionQuery || versionQuery->step().code != SQLITE_ROW) {
        return u"cannot read %1: %2"_s.arg(path, versionQuery ? opened->lastError() : status.message);
    }
    const qint64 version = versionQuery->int64(0);
    versionQuery.reset();
    if (version > kSchemaVersion) {
        return u"%1 was written by a newer version of the application (format %2)"_s.arg(path).arg(version);
    }
    if (version < kSchemaVersion) {
        SqliteTransaction transaction(*opened);
        if (!transaction.isActive()) {
            return u"cannot prepare %1: %2"_s.arg(path, transaction.beginStatus().message);
        }
        // The value column has no declared type, so every value keeps the exact storage class
        // it was bound with (a real stays a real, text stays text).
        status = opened->exec(u"CREATE TABLE IF NOT EXISTS preferences ("
                              "  key TEXT PRIMARY KEY NOT NULL,"
                              "  kind TEXT NOT NULL,"
                              "  value"
                              ") WITHOUT ROWID;"
                              "PRAGMA user_version = 1;"_s);
        if (!status.ok()) {
            return u"cannot prepare %1: %2"_s.arg(path, status.message);
        }
        status = transaction.commit();
        if (!status.ok()) {
            return u"cannot prepare %1: %2"_s.arg(path, status.message);
        }
    }
    db = std::move(opened);
    return {};
}

SqlitePreferencesStore::SqlitePreferencesStore(QString path, int busyTimeoutMs)
    : m_path(std::move(path)), m_connection(std::make_shared<PreferencesConnection>()),
      m_worker(std::make_unique<QThreadPool>())
{
    m_connection->path = m_path;
    m_connection->busyTimeoutMs = busyTimeoutMs;
    // One thread that stays: jobs run one at a time, in the order they were started.
    m_worker->setObjectName(u"PreferencesStore"_s);
    m_worker->setMaxThreadCount(1);
    m_worker->setExpiryTimeout(-1);
    // Open early so that the first read does not pay for it.
    m_worker->start([connection = m_connection] { connection->ensureOpen(); });
}

SqlitePreferencesStore::~SqlitePreferencesStore()
{
    // Finishes every started job, so nothing written is lost and every answer arrives.
    m_worker->waitForDone();
}

QString SqlitePreferencesStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/preferences.sqlite"_s;
}

QCoro::Task<std::optional<PreferenceValue>> SqlitePreferencesStore::value(QString key)
{
    Job job = [key](PreferencesConnection& connection) { return readJob(connection, key); };
    Outcome outcome = co_await runOnWorker(m_worker.get(), m_connection, std::move(job));
    if (!outcome.error.isEmpty()) {
        throw PreferencesError(outcome.error);
    }
    co_return std::move(outcome.value);
}

QCoro::Task<void> SqlitePreferencesStore::setValue(QString key, PreferenceValue newValue)
{
    Job job = [key, newValue = std::move(newValue)](PreferencesConnection& connection) {
        return writeJob(connection, u"write"_s, key,
                        u"INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3)"
                        " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value"_s,
                        [&](SqliteStatement& statement) {
                            statement.bind(1, key);
                            bindValue(statement, 2, newValue);
                        });
    };
    Outcome outcome = co_await runOnWorker(m_worker.get(), m_connection, std::move(job));
    if (!outcome.error.isEmpty()) {
        throw PreferencesError(outcome.error);
    }
}

QCoro::Task<void> SqlitePreferencesStore::remove(QString key)
{
    Job job = [key](PreferencesConnection& connection) {
        return writeJob(connection, u"remove"_s, key, u"DELETE FROM preferences WHERE key = ?1"_s,
                        [&](SqliteStatement& statement) { statement.bind(1, key); });
    };
    Outcome outcome = co_await runOnWorker(m_worker.get(), m_connection, std::move(job));
    if (!outcome.error.isEmpty()) {
        throw PreferencesError(outcome.error);
    }
}

QCoro::Task<QStringList> SqlitePreferencesStore::keys()
{
    Job job = keysJob;
    Outcome outcome = co_await runOnWorker(m_worker.get(), m_connection, std::move(job));
    if (!outcome.error.isEmpty()) {
        throw PreferencesError(outcome.error);
    }
    co_return std::move(outcome.keys);
}

} // namespace platform
