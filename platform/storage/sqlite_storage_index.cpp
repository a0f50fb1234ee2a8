/*
 * Keeps the table of stored paths in one SQLite database and answers lookups, rewrites and
 * removals on it. open() puts the database, the table and the prepared statements in place in that
 * order and hands out an index only when all three worked, so the other methods use the statements
 * unchecked. They share one connection and one set of statements. Blob files are not touched here:
 * switchTo() and remove() answer the name of a blob that lost its row, for the caller to deal
 * with.
 */
#include "sqlite_storage_index.h"

#include <platform/backend_error.h>
#include <platform/sqlite/sqlite_database.h>
#include <platform/sqlite/sqlite_statement_scope.h>
#include <platform/sqlite/sqlite_statement_set.h>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

// The values index kSqlTexts and the prepared set, so a new statement goes at the same place in
// both, ahead of SqlCount.
enum SqliteStorageIndex::Sql : int { FindRow, UpsertRow, DeleteRow, NamedBlobs, SqlCount };

namespace {

// The primary key on path is what ON CONFLICT (path) in the upsert relies on. IF NOT EXISTS leaves
// a table that is already there as it is, so a column added here does not reach existing
// databases.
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

// In the order of SqliteStorageIndex::Sql.
const char* const kSqlTexts[] = {
    "SELECT blob, content_type, size_bytes, md5, token, created_ms, updated_ms, generation FROM objects WHERE path = ?1",
    "INSERT INTO objects (path, blob, content_type, size_bytes, md5, token, created_ms, updated_ms, generation) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, 1) ON CONFLICT (path) DO UPDATE SET blob = excluded.blob, "
    "content_type = excluded.content_type, size_bytes = excluded.size_bytes, md5 = excluded.md5, "
    "updated_ms = excluded.updated_ms, generation = generation + 1",
    "DELETE FROM objects WHERE path = ?1",
    "SELECT blob FROM objects",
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

} // namespace

std::unique_ptr<SqliteStorageIndex> SqliteStorageIndex::open(const QString& indexPath, QString* error)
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
    // The statements are prepared against the database at its final place on the heap, so the move
    // comes first.
    std::unique_ptr<SqliteStorageIndex> index(new SqliteStorageIndex(std::make_unique<SqliteDatabase>(std::move(*db))));
    if (QString failure; !index->prepareStatements(&failure)) {
        *error = u"Cannot prepare the file storage index: "_s + failure;
        return nullptr;
    }
    return index;
}

SqliteStorageIndex::SqliteStorageIndex(std::unique_ptr<SqliteDatabase> db) : m_db(std::move(db)) {}

SqliteStorageIndex::~SqliteStorageIndex() = default;

bool SqliteStorageIndex::prepareStatements(QString* error)
{
    static_assert(std::size(kSqlTexts) == SqlCount);
    m_statements = SqliteStatementSet::prepare(*m_db, kSqlTexts, error);
    return m_statements.has_value();
}

SqliteStatement& SqliteStorageIndex::statement(Sql sql)
{
    return (*m_statements)[sql];
}

std::optional<StorageIndex::Row> SqliteStorageIndex::find(const QString& path)
{
    SqliteStatement& query = statement(FindRow);
    SqliteStatementScope scope(query);
    query.bind(1, path);
    const SqliteStatus status = query.step();
    if (status.code != SQLITE_ROW) {
        // No row together with an ok status means the path is not stored; only a real error
        // throws.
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

StorageIndex::Switched SqliteStorageIndex::switchTo(const Entry& entry)
{
    // One connection writes this file: the transaction alone keeps writers of a path apart.
    SqliteTransaction transaction(*m_db);
    if (!transaction.isActive()) {
        failIndex(transaction.beginStatus().message);
    }
    const auto previous = find(entry.path);
    SqliteStatement& upsert = statement(UpsertRow);
    upsert.bind(1, entry.path).bind(2, entry.blobName).bind(3, entry.contentType);
    upsert.bind(4, entry.sizeBytes).bind(5, entry.md5Hash);
    // The token counts only for a new path, since the conflict branch leaves token and created_ms
    // alone. A first write at nowMs 1000 gives both times 1000 and generation 1; a rewrite at 5000
    // keeps created_ms 1000 and gives updated_ms 5000 and generation 2.
    upsert.bind(6, previous ? previous->token : entry.newToken).bind(7, entry.nowMs);
    run(upsert);
    // Read back because the creation time and generation are settled inside the SQL; doing it
    // before the commit still lets a missing row fail the switch.
    auto stored = find(entry.path);
    if (!stored) {
        failIndex(u"the row written is missing"_s);
    }
    if (const SqliteStatus committed = transaction.commit(); !committed.ok()) {
        failIndex(committed.message);
    }
    return Switched{std::move(*stored), previous ? previous->blobName : QString()};
}

std::optional<QString> SqliteStorageIndex::remove(const QString& path)
{
    auto row = find(path);
    if (!row) {
        return std::nullopt;
    }
    SqliteStatement& erase = statement(DeleteRow);
    erase.bind(1, path);
    run(erase);
    return row->blobName;
}

} // namespace platform

namespace platform {

QSet<QString> SqliteStorageIndex::namedBlobs()
{
    SqliteStatement& query = statement(NamedBlobs);
    SqliteStatementScope scope(query);
    QSet<QString> named;
    SqliteStatus status = query.step();
    while (status.code == SQLITE_ROW) {
        named.insert(query.text(0));
        status = query.step();
    }
    // A read that breaks off must throw: StorageVolume deletes old files that are not in this set,
    // so a partial set would cost live blobs.
    if (!status.ok()) {
        failIndex(status.message);
    }
    return named;
}

} // namespace platform
