/*
 * Stores files as blobs in a folder and keeps one SQLite row per path that names the path's blob.
 * The row decides which blob counts: put() writes a new blob first, points the row at it in a
 * transaction and only then deletes the old one, while remove() deletes the row before the file.
 * Reads go through existing(), which turns a missing row into "not-found", and then open the blob
 * the row names. open() must have prepared the statements before any of this, since statement()
 * does not check for them.
 */
#include "storage_index.h"

#include <platform/backend_error.h>
#include <platform/sqlite/sqlite_database.h>
#include <platform/sqlite/sqlite_statement_scope.h>
#include <platform/sqlite/sqlite_statement_set.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sqlite3.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {

enum StorageIndex::Sql : int { FindRow, UpsertRow, DeleteRow, SqlCount };

namespace {

const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS objects (
    path TEXT PRIMARY KEY,
    blob TEXT NOT NULL,
    content_type TEXT NOT NULL,
    size_bytes INTEGER NOT NULL,
    md5 TEXT NOT NULL,
    token TEXT NOT NULL,
    created_ms INTEGER NOT NULL,
    updated_ms INTEGER NOT NULL,
    generation INTEGER NOT NULL
);
)";

// In the order of StorageIndex::Sql.
const char* const kSqlTexts[] = {
    "SELECT blob, content_type, size_bytes, md5, token, created_ms, updated_ms, generation FROM objects WHERE path = ?1",
    "INSERT INTO objects (path, blob, content_type, size_bytes, md5, token, created_ms, updated_ms, generation) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, 1) ON CONFLICT (path) DO UPDATE SET blob = excluded.blob, "
    "content_type = excluded.content_type, size_bytes = excluded.size_bytes, md5 = excluded.md5, "
    "updated_ms = excluded.updated_ms, generation = generation + 1",
    "DELETE FROM objects WHERE path = ?1",
};

[[noreturn]] void failIndex(const QString& reason)
{
    failBackend(u"internal"_s, u"File storage index: "_s + reason);
}

void run(SqliteStatement& statement)
{
    SqliteStatementScope scope(statement);
    if (const SqliteStatus status = statement.run(); !status.ok()) {
        failIndex(status.message);
    }
}

// Writes the bytes to a new owner-only file and forces them to disk.
void writeBlob(const QString& filePath, const QByteArray& bytes)
{
    QFile file(filePath);
    // NewOnly makes the open fail when the name is taken, so a blob in use is not overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        failBackend(u"internal"_s, u"Cannot write %1: %2"_s.arg(filePath, file.errorString()));
    }
    // The order matters: flush() hands QFile's buffer to the system, and fsync() can force only
    // what has arrived there. A short write stops the chain at once.
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    // Taken before close(), which can reset the error.
    const QString reason = file.errorString();
    file.close();
    if (!written) {
        QFile::remove(filePath);
        failBackend(u"internal"_s, u"Cannot write %1: %2"_s.arg(filePath, reason));
    }
}

} // namespace

std::unique_ptr<StorageIndex> StorageIndex::open(const QString& indexPath, const QString& blobDirectory,
                                                 QString* error)
{
    QString openError;
    auto db = SqliteDatabase::open(indexPath, &openError);
    if (!db) {
        *error = openError;
        return nullptr;
    }
    const SqliteStatus schema = db->exec(QString::fromUtf8(kSchema));
    if (!schema.ok()) {
        *error = u"Cannot prepare the file storage index: "_s + schema.message;
        return nullptr;
    }
    std::unique_ptr<StorageIndex> index(new StorageIndex(std::make_unique<SqliteDatabase>(std::move(*db)), blobDirectory));
    if (QString failure; !index->prepareStatements(&failure)) {
        *error = u"Cannot prepare the file storage index: "_s + failure;
        return nullptr;
    }
    return index;
}

StorageIndex::StorageIndex(std::unique_ptr<SqliteDatabase> db, QString blobDirectory)
    : m_db(std::move(db)), m_blobDirectory(std::move(blobDirectory))
{
}

StorageIndex::~StorageIndex() = default;

bool StorageIndex::prepareStatements(QString* error)
{
    static_assert(std::size(kSqlTexts) == SqlCount);
    m_statements = SqliteStatementSet::prepare(*m_db, kSqlTexts, error);
    return m_statements.has_value();
}

SqliteStatement& StorageIndex::statement(Sql sql)
{
    return (*m_statements)[sql];
}

QString StorageIndex::blobPath(const QString& blobName) const
{
    return QDir(m_blobDirectory).filePath(blobName);
}

std::optional<StorageIndex::Row> StorageIndex::find(const QString& path)
{
    SqliteStatement& query = statement(FindRow);
    SqliteStatementScope scope(query);
    query.bind(1, path);
    const SqliteStatus status = query.step();
    if (status.code != SQLITE_ROW) {
        if (!status.ok()) {
            failIndex(status.message);
        }
        return std::nullopt;
    }
    Row row;
    row.blobName = query.text(0);
    row.object.path = path;
    row.object.contentType = query.text(1);
    row.object.sizeBytes = query.int64(2);
    row.object.md5Hash = query.text(3);
    row.token = query.text(4);
    row.object.timeCreated = QDateTime::fromMSecsSinceEpoch(query.int64(5));
    row.object.updated = QDateTime::fromMSecsSinceEpoch(query.int64(6));
    row.object.generation = query.int64(7);
    return row;
}

StorageIndex::Row StorageIndex::existing(const QString& path)
{
    auto row = find(path);
    if (!row) {
        failBackend(u"not-found"_s, u"No object exists at %1."_s.arg(path));
    }
    return std::move(*row);
}

StorageObject StorageIndex::put(const Write& write)
{
    const QString newBlob = blobPath(write.blobName);
    // Stands outside the try block, because its failure can mean that the name is taken, and the
    // handler would then delete a file this call did not make.
    writeBlob(newBlob, write.bytes);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(write.bytes, QCryptographicHash::Md5).toBase64());
    QString oldBlob;
    try {
        SqliteTransaction transaction(*m_db);
        if (!transaction.isActive()) {
            failIndex(transaction.beginStatus().message);
        }
        // Runs inside the transaction, so that the token and the old blob name belong to the row
        // the upsert replaces.
        const auto previous = find(write.path);
        SqliteStatement& upsert = statement(UpsertRow);
        upsert.bind(1, write.path).bind(2, write.blobName).bind(3, write.contentType);
        upsert.bind(4, static_cast<qint64>(write.bytes.size())).bind(5, md5);
        // An existing path keeps its token, and newToken goes unused then. With nowMs 2000 on a
        // row created at 1000 with generation 3, created_ms stays 1000, updated_ms becomes 2000
        // and generation becomes 4.
        upsert.bind(6, previous ? previous->token : write.newToken).bind(7, write.nowMs);
        run(upsert);
        if (const SqliteStatus committed = transaction.commit(); !committed.ok()) {
            failIndex(committed.message);
        }
        // Set only once the commit has held, so a failed put() does not reach the deletion of the
        // old blob.
        if (previous) {
            oldBlob = blobPath(previous->blobName);
        }
    } catch (...) {
        // The transaction went out of scope before this handler runs; the file written for it is
        // dropped and the previous blob stays.
        QFile::remove(newBlob);
        throw;
    }
    if (!oldBlob.isEmpty()) {
        QFile::remove(oldBlob);
    }
    return existing(write.path).object;
}

QByteArray StorageIndex::readBytes(const QString& path)
{
    const QString filePath = blobPath(existing(path).blobName);
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        failBackend(u"internal"_s, u"Cannot read %1: %2"_s.arg(filePath, file.errorString()));
    }
    return file.readAll();
}

void StorageIndex::remove(const QString& path)
{
    // Throws for an unknown path, and keeps the blob name past the deletion of its row.
    const Row row = existing(path);
    SqliteStatement& erase = statement(DeleteRow);
    erase.bind(1, path);
    run(erase);
    // Goes last: an interruption before it leaves a file without a row, not a row whose blob is
    // gone.
    QFile::remove(blobPath(row.blobName));
}

} // namespace platform
