/*
 * Keeps the index of stored files in one table, reached through a single connection that is opened
 * again when found closed. Statements go through run(), which turns a failure into an exception,
 * so callers see only good results. switchTo() and remove() wrap their work in a Transaction and
 * lock the path first; an exception on the way unwinds through its destructor, which rolls back.
 * find() and namedBlobs() are single statements and need neither.
 */
#include "postgres_storage_index.h"

#include "postgres_connection.h"
#include "postgres_schema.h"

#include <platform/backend_error.h>
#include <platform/log.h>

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// The advisory locks of the file storage ("GWfile"): the schema's, and the class of the per-path
// locks (the two-key form, the path's hash as the second key).
constexpr qint64 kStorageSchemaLock = 0x475766696c650001;
// The two-key lock form takes 32-bit keys, so this is an int, unlike the schema's 64-bit lock. Two
// paths with the same hash merely wait for each other.
constexpr int kPathLockClass = 0x47576669;

// COLLATE "C" compares paths, blob names and tokens byte by byte, whatever the database's locale.
// The CHECK on id keeps the version table to a single row.
const char* const kStorageSchemaSql = R"(
CREATE TABLE gridwright_storage_schema (id integer PRIMARY KEY CHECK (id = 1), version integer NOT NULL);
CREATE TABLE storage_objects (
  path text COLLATE "C" PRIMARY KEY,
  blob text COLLATE "C" NOT NULL,
  content_type text NOT NULL,
  size_bytes bigint NOT NULL,
  md5 text NOT NULL,
  token text COLLATE "C" NOT NULL,
  created_ms bigint NOT NULL,
  updated_ms bigint NOT NULL,
  generation bigint NOT NULL
);
)";

// The order is a contract with rowOf(), which reads these columns by position; change both
// together. The path is left out because the caller already has it.
const char* const kColumns = "blob, content_type, size_bytes, md5, token, created_ms, updated_ms, generation";

// A statement's failure: what a later try may mend passes on with its own code ("unavailable"
// while the database is away); anything else is a fault, whose words stay in the log.
[[noreturn]] void failStorageStatement(const PostgresResult& result)
{
    logLine(u"[PostgresStorageIndex] A statement failed: %1 (%2)"_s.arg(result.errorMessage(),
                                                                       QString::fromLatin1(result.sqlState())));
    if (const QString code = postgresRetryableCodeOf(result.sqlState()); !code.isEmpty()) {
        throw BackendError(code, u"File storage: the database cannot serve this now."_s);
    }
    failBackend(u"internal"_s, u"File storage index: a statement failed."_s);
}

// Text, empty text included, as a value (a null QByteArray would be SQL NULL).
QByteArray storageText(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    return utf8.isNull() ? QByteArray("") : utf8;
}

// Reads row 0 only, so the caller must know there is one. `first` is the result column where
// kColumns begins: with 0 the blob is column 0 and the generation column 7.
StorageIndex::Row rowOf(const PostgresResult& result, const QString& path, int first = 0)
{
    StorageIndex::Row row;
    row.object.path = path;
    row.blobName = result.text(0, first);
    row.object.contentType = result.text(0, first + 1);
    row.object.sizeBytes = result.int64(0, first + 2);
    row.object.md5Hash = result.text(0, first + 3);
    row.token = result.text(0, first + 4);
    row.object.timeCreated = QDateTime::fromMSecsSinceEpoch(result.int64(0, first + 5));
    row.object.updated = QDateTime::fromMSecsSinceEpoch(result.int64(0, first + 6));
    row.object.generation = result.int64(0, first + 7);
    return row;
}

} // namespace

// A transaction that is rolled back unless committed.
class PostgresStorageIndex::Transaction {
public:
    // Should BEGIN throw, the object was never constructed and its destructor does not run, so
    // nothing is rolled back.
    explicit Transaction(PostgresStorageIndex& index) : m_index(index) { m_index.run("BEGIN"); }
    ~Transaction()
    {
        // Uses exec() rather than run(), which throws: an exception leaving a destructor during
        // unwinding would end the process. The connection can be null here when an attempt to open
        // it again has failed.
        if (!m_committed && m_index.m_connection) {
            m_index.m_connection->exec("ROLLBACK");
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit()
    {
        m_index.run("COMMIT");
        // Set only once COMMIT has succeeded; if it throws, the destructor still sends ROLLBACK.
        m_committed = true;
    }

private:
    PostgresStorageIndex& m_index;
    bool m_committed = false;
};

std::unique_ptr<PostgresStorageIndex> PostgresStorageIndex::open(const QString& connectionString, QString* error)
{
    std::unique_ptr<PostgresStorageIndex> index(new PostgresStorageIndex(connectionString.toUtf8()));
    QString failure;
    index->m_connection = PostgresConnection::open(index->m_connectionString, &failure);
    if (!index->m_connection) {
        if (error != nullptr) {
            *error = u"Cannot reach the file storage database: "_s + failure;
        }
        return nullptr;
    }
    if (!prepare(*index->m_connection, error)) {
        return nullptr;
    }
    return index;
}

PostgresStorageIndex::PostgresStorageIndex(QByteArray connectionString) : m_connectionString(std::move(connectionString))
{
}

PostgresStorageIndex::~PostgresStorageIndex() = default;

bool PostgresStorageIndex::prepare(PostgresConnection& connection, QString* error)
{
    PostgresSchema schema;
    schema.name = u"file storage tables"_s;
    schema.versionTable = "gridwright_storage_schema";
    schema.lock = kStorageSchemaLock;
    schema.migrations = {[](PostgresConnection& on) { return on.execScript(kStorageSchemaSql); }};
    // Raising kSchemaVersion stops the build here until the list above has been looked at;
    // PostgresSchema itself takes the current format from the length of that list.
    static_assert(kSchemaVersion == 1, "one migration per format");
    return schema.prepare(connection, error);
}

// Opens the connection again when it is gone, without running prepare(): the tables were made in
// open(). Throws instead of returning when the database cannot be reached.
PostgresConnection& PostgresStorageIndex::connection()
{
    if (!m_connection || !m_connection->isOpen()) {
        m_connection.reset();
        QString failure;
        m_connection = PostgresConnection::open(m_connectionString, &failure);
        if (!m_connection) {
            logLine(u"[PostgresStorageIndex] Cannot reach the file storage database: "_s + failure);
            throw BackendError(u"unavailable"_s, u"File storage: the database cannot be reached."_s);
        }
    }
    return *m_connection;
}

// The result handed back is always a good one, so callers go straight to its rows.
PostgresResult PostgresStorageIndex::run(const char* sql, const QList<QByteArray>& parameters)
{
    PostgresResult result = connection().exec(sql, parameters);
    if (!result.ok()) {
        failStorageStatement(result);
    }
    return result;
}

std::optional<StorageIndex::Row> PostgresStorageIndex::find(const QString& path)
{
    const QByteArray sql = QByteArray("SELECT ") + kColumns + " FROM storage_objects WHERE path = $1";
    const PostgresResult result = run(sql.constData(), {storageText(path)});
    if (result.rows() == 0) {
        return std::nullopt;
    }
    return rowOf(result, path);
}

// Points the path at a new blob and answers the row as stored, with the name of the blob it
// replaced, or a null string for a new path. A first call at nowMs 1000 gives created and updated
// 1000, generation 1; a second at 5000 keeps created 1000 and gives updated 5000, generation 2.
StorageIndex::Switched PostgresStorageIndex::switchTo(const Entry& entry)
{
    Transaction transaction(*this);
    // Held to the end of the transaction, after which its rows are seen by every later reader:
    // the read below sees the blob the last writer of this path left.
    run("SELECT pg_advisory_xact_lock($1, hashtext($2))", {QByteArray::number(kPathLockClass), storageText(entry.path)});
    const PostgresResult previous = run("SELECT blob FROM storage_objects WHERE path = $1", {storageText(entry.path)});
    // On a conflict the token and created_ms are not in the SET list, so an existing path keeps
    // both and entry.newToken counts only for a new row. RETURNING hands back what was really
    // stored, the older token included.
    const QByteArray upsert =
        QByteArray("INSERT INTO storage_objects (path, blob, content_type, size_bytes, md5, token, created_ms, "
                   "updated_ms, generation) VALUES ($1, $2, $3, $4, $5, $6, $7, $7, 1) ON CONFLICT (path) DO UPDATE "
                   "SET blob = excluded.blob, content_type = excluded.content_type, size_bytes = excluded.size_bytes, "
                   "md5 = excluded.md5, updated_ms = excluded.updated_ms, "
                   "generation = storage_objects.generation + 1 RETURNING ")
        + kColumns;
    const PostgresResult stored =
        run(upsert.constData(), {storageText(entry.path), storageText(entry.blobName), storageText(entry.contentType),
                                 QByteArray::number(entry.sizeBytes), storageText(entry.md5Hash), storageText(entry.newToken),
                                 QByteArray::number(entry.nowMs)});
    // Put together before the commit but returned only after it: if COMMIT throws, no caller
    // learns of a switch that did not happen.
    Switched switched{rowOf(stored, entry.path), previous.rows() == 1 ? previous.text(0, 0) : QString()};
    transaction.commit();
    return switched;
}

std::optional<QString> PostgresStorageIndex::remove(const QString& path)
{
    Transaction transaction(*this);
    // The same lock as in switchTo(), so a removal and a switch of one path take turns and the
    // blob returned is the one last stored.
    run("SELECT pg_advisory_xact_lock($1, hashtext($2))", {QByteArray::number(kPathLockClass), storageText(path)});
    const PostgresResult removed = run("DELETE FROM storage_objects WHERE path = $1 RETURNING blob", {storageText(path)});
    transaction.commit();
    // No row means the path was not stored, which is not an error; the transaction has then
    // committed without a change.
    if (removed.rows() == 0) {
        return std::nullopt;
    }
    return removed.text(0, 0);
}

QSet<QString> PostgresStorageIndex::namedBlobs()
{
    // A single statement sees a single snapshot, so a concurrent switch shows either its old blob
    // or its new one, not a mixture.
    const PostgresResult result = run("SELECT blob FROM storage_objects");
    QSet<QString> named;
    named.reserve(result.rows());
    for (int row = 0; row < result.rows(); ++row) {
        named.insert(result.text(row, 0));
    }
    return named;
}

} // namespace platform
