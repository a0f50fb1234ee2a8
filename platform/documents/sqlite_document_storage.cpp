#include "sqlite_document_storage.h"

#include "document_path.h"
#include "document_values.h"

#include <platform/backend_error.h>
#include <platform/sqlite/sqlite_database.h>
#include <platform/sqlite/wal_checkpointer.h>

#include <QHash>
#include <QStringList>
#include <QThread>

#include <algorithm>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace dv = document_values;

namespace {

// Format 2 keeps the last commit's number and time in the change log alone (format 1 also wrote
// them to the meta table at every commit, one more page per commit), and finds a collection
// group's index entries through the collections of that identifier (format 1 kept a second copy
// of every index entry ordered by collection identifier, two more pages per changed field).
// Format 3 keeps the field index in one tree keyed the way it is read (scope, field, element,
// kind, value, document), where format 2 kept a table and two indexes over it: a changed field
// rewrites that one tree, not a table row and its index entry.
constexpr qint64 kSchemaVersion = 3;
// The change log keeps this many commits; a listener that falls further behind re-reads all.
constexpr qint64 kChangeLogLength = 4096;
constexpr qint64 kPruneEvery = 256;
// The most paths of its own commits a connection keeps for its next takeChanges; beyond, it reads the log.
constexpr qsizetype kMaxCachedQueries = 64;
// How far a query's plan counts the index entries of an equality filter when it chooses which
// of several to read by.
constexpr qint64 kFirstCountBound = 256;
constexpr qint64 kMaxCountedEntries = 256 * 8 * 8 * 8;
constexpr int kOpenAttempts = 100;
constexpr unsigned long kOpenRetryMs = 20;

const QString kMetaSchema = u"schema"_s;
// Written by format 1 only: what a file of that format had committed when it was opened by a
// later one. The change log continues from there.
const QString kMetaSequence = u"sequence"_s;
const QString kMetaLastCommit = u"last_commit_us"_s;
const QString kMetaPrunedThrough = u"pruned_through"_s;

// The field index: one entry per indexed value of a document, keyed the way queries read it.
const char* const kFieldIndexSql = R"(
CREATE TABLE IF NOT EXISTS field_index (
  parent INTEGER NOT NULL,
  field INTEGER NOT NULL,
  element INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  value NOT NULL,
  doc INTEGER NOT NULL,
  PRIMARY KEY (parent, field, element, kind, value, doc)
) WITHOUT ROWID;
)";

const char* const kSchemaSql = R"(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS names (
  id INTEGER PRIMARY KEY,
  kind INTEGER NOT NULL,
  name TEXT NOT NULL,
  UNIQUE (kind, name)
);
CREATE TABLE IF NOT EXISTS documents (
  id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  parent INTEGER NOT NULL,
  collection INTEGER NOT NULL,
  data BLOB NOT NULL,
  create_us INTEGER NOT NULL,
  update_us INTEGER NOT NULL,
  version INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS documents_by_parent ON documents(parent);
CREATE INDEX IF NOT EXISTS documents_by_collection ON documents(collection);
CREATE TABLE IF NOT EXISTS collection_parents (
  collection INTEGER NOT NULL,
  parent INTEGER NOT NULL,
  PRIMARY KEY (collection, parent)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS changes (
  seq INTEGER NOT NULL,
  path TEXT NOT NULL,
  commit_us INTEGER,
  PRIMARY KEY (seq, path)
) WITHOUT ROWID;
)";

[[noreturn]] void fail(const QString& code, const QString& message, const QVariantMap& details = {})
{
    throw BackendError(code, message, details);
}

[[noreturn]] void failSqlite(const SqliteStatus& status, const QString& what)
{
    const int primary = status.code & 0xFF;
    QString code = u"internal"_s;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        code = u"unavailable"_s;
    } else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        code = u"data-loss"_s;
    } else if (primary == SQLITE_FULL) {
        code = u"resource-exhausted"_s;
    }
    fail(code, u"%1: %2"_s.arg(what, status.message));
}

void check(const SqliteStatus& status, const QString& what)
{
    if (!status.ok()) {
        failSqlite(status, what);
    }
}

// Gives a change log of format 1 the column of its commits' times (empty for the commits it holds).
SqliteStatus addCommitTimesToChangeLog(SqliteDatabase& db)
{
    auto columns = db.prepare(u"SELECT 1 FROM pragma_table_info('changes') WHERE name = 'commit_us'"_s);
    if (!columns) {
        return SqliteStatus{SQLITE_ERROR, u"Cannot read the change log's columns"_s};
    }
    if (columns->step().code == SQLITE_ROW) {
        return SqliteStatus::success();
    }
    columns.reset();
    return db.exec(u"ALTER TABLE changes ADD COLUMN commit_us INTEGER"_s);
}

// Format 1 kept every index entry a second time ordered by collection identifier: list the
// collections of each identifier instead, and drop that copy.
SqliteStatus indexGroupsByTheirCollections(SqliteDatabase& db)
{
    auto index = db.prepare(u"SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'field_index_by_collection'"_s);
    if (!index) {
        return SqliteStatus{SQLITE_ERROR, u"Cannot read the field index's form"_s};
    }
    if (index->step().code != SQLITE_ROW) {
        return SqliteStatus::success();
    }
    index.reset();
    return db.exec(u"INSERT OR IGNORE INTO collection_parents(collection, parent) "
                   "SELECT DISTINCT collection, parent FROM documents; "
                   "DROP INDEX field_index_by_collection;"_s);
}

// Formats 1 and 2 kept the field index as a table with an index for reading and one by document:
// move its entries into the tree of format 3 (null values become the empty blob the index stores
// for them) and drop the table with its indexes.
SqliteStatus keyFieldIndexByItsValues(SqliteDatabase& db)
{
    auto columns = db.prepare(u"SELECT 1 FROM pragma_table_info('field_index') WHERE name = 'collection'"_s);
    if (!columns) {
        return SqliteStatus{SQLITE_ERROR, u"Cannot read the field index's form"_s};
    }
    if (columns->step().code != SQLITE_ROW) {
        return SqliteStatus::success();
    }
    columns.reset();
    return db.exec(u"ALTER TABLE field_index RENAME TO field_index_of_rows; "_s + QString::fromLatin1(kFieldIndexSql)
                   + u"INSERT OR REPLACE INTO field_index(parent, field, element, kind, value, doc) "
                     "SELECT parent, field, element, kind, ifnull(value, X''), doc FROM field_index_of_rows; "
                     "DROP TABLE field_index_of_rows;"_s);
}

QString sqlOperator(QueryOperator op)
{
    switch (op) {
    case QueryOperator::Less:
        return u"<"_s;
    case QueryOperator::LessOrEqual:
        return u"<="_s;
    case QueryOperator::Greater:
        return u">"_s;
    case QueryOperator::GreaterOrEqual:
        return u">="_s;
    default:
        return u"="_s;
    }
}

const QString kReadColumns = u"SELECT d.path, d.data, d.create_us, d.update_us, d.version FROM "_s;

// The condition that keeps a read of the field index (as f) to the query's documents: those of
// its collection (number ?1), or of every collection of its group's identifier (?1).
QString indexScope(const QueryDefinition& query)
{
    return query.isCollectionGroup() ? u"f.parent IN (SELECT parent FROM collection_parents WHERE collection = ?1)"_s
                                     : u"f.parent = ?1"_s;
}

// Placeholders for `count` parameters numbered from `first`.
QString placeholders(qsizetype count, int first)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i) {
        marks.append(u"?%1"_s.arg(first + i));
    }
    return marks.join(u", "_s);
}

} // namespace

struct SqliteDocumentStorage::Statements {
    SqliteStatement loadDocument;
    SqliteStatement insertDocument;
    SqliteStatement updateDocument;
    SqliteStatement deleteDocument;
    SqliteStatement deleteIndex;
    SqliteStatement insertIndex;
    SqliteStatement deleteIndexEntry;
    SqliteStatement insertChange;
    SqliteStatement lastChange;
    SqliteStatement readMeta;
    SqliteStatement writeMeta;
    SqliteStatement changesSince;
    SqliteStatement pruneChanges;
    SqliteStatement findName;
    SqliteStatement insertName;
    SqliteStatement insertCollectionParent;
};

SqliteDocumentStorage::SqliteDocumentStorage() = default;

SqliteDocumentStorage::~SqliteDocumentStorage()
{
    // An open transaction ends before its statements and connection.
    m_transaction.reset();
}

std::unique_ptr<SqliteDocumentStorage> SqliteDocumentStorage::open(const QString& filePath, QString* error)
{
    std::unique_ptr<SqliteDocumentStorage> storage(new SqliteDocumentStorage());
    QString openError;
    auto db = SqliteDatabase::open(filePath, &openError);
    // Two processes opening a new file at the same moment: the one that does not switch the file
    // to write-ahead logging is refused at once ("database is locked"); it waits and tries again.
    for (int attempt = 0; !db && attempt < kOpenAttempts && openError.contains(u"locked"_s); ++attempt) {
        QThread::msleep(kOpenRetryMs);
        openError.clear();
        db = SqliteDatabase::open(filePath, &openError);
    }
    if (!db) {
        if (error != nullptr) {
            *error = openError;
        }
        return nullptr;
    }
    storage->m_db = std::make_unique<SqliteDatabase>(std::move(*db));
    // A commit that fills the log answers without waiting for the log's copy into the file.
    storage->m_checkpointer = WalCheckpointer::attach(*storage->m_db, filePath);
    if (!storage->initialise(error)) {
        return nullptr;
    }
    return storage;
}

bool SqliteDocumentStorage::initialise(QString* error)
{
    const auto report = [error](const QString& message) {
        if (error != nullptr) {
            *error = message;
        }
        return false;
    };
    // A page cache large enough for the field index of a few tens of thousands of documents, and
    // memory-mapped reads, so that repeated queries do not go back to the file for every page.
    m_db->exec(u"PRAGMA cache_size = -65536; PRAGMA mmap_size = 268435456;"_s);
    {
        // Under the write lock (waiting for it), so that processes opening a new file at the
        // same moment do not trip over each other.
        SqliteTransaction transaction(*m_db);
        if (!transaction.isActive()) {
            return report(u"Cannot open the document database: "_s + transaction.beginStatus().message);
        }
        if (const SqliteStatus status = m_db->exec(QString::fromLatin1(kSchemaSql)); !status.ok()) {
            return report(u"Cannot prepare the document database: "_s + status.message);
        }
        // A file of a newer format is left as it is: nothing below may reshape it.
        auto storedSchema = m_db->prepare(u"SELECT value FROM meta WHERE key = 'schema'"_s);
        if (!storedSchema) {
            return report(u"Cannot prepare the document database: "_s + m_db->lastError());
        }
        const qint64 schema = storedSchema->step().code == SQLITE_ROW ? storedSchema->int64(0) : 0;
        storedSchema.reset();
        if (schema > kSchemaVersion) {
            return report(u"The document database was written by a newer version (format %1)"_s.arg(schema));
        }
        for (const auto migrate : {addCommitTimesToChangeLog, indexGroupsByTheirCollections, keyFieldIndexByItsValues}) {
            if (const SqliteStatus status = migrate(*m_db); !status.ok()) {
                return report(u"Cannot prepare the document database: "_s + status.message);
            }
        }
        if (const SqliteStatus status = m_db->exec(QString::fromLatin1(kFieldIndexSql)); !status.ok()) {
            return report(u"Cannot prepare the document database: "_s + status.message);
        }
        if (schema < kSchemaVersion) {
            // Marked in the same transaction as the migration, so the file is never of one
            // format in its form and of another in its mark.
            const SqliteStatus status =
                m_db->exec(u"INSERT OR REPLACE INTO meta(key, value) VALUES ('schema', %1)"_s.arg(kSchemaVersion));
            if (!status.ok()) {
                return report(u"Cannot prepare the document database: "_s + status.message);
            }
        }
        if (const SqliteStatus status = transaction.commit(); !status.ok()) {
            return report(u"Cannot prepare the document database: "_s + status.message);
        }
    }
    QString message;
    const auto prepare = [this, &message](const QString& sql) -> std::optional<SqliteStatement> {
        SqliteStatus status;
        auto statement = m_db->prepare(sql, &status);
        if (!statement) {
            message = status.message;
        }
        return statement;
    };
    auto loadDocument = prepare(u"SELECT id, data, create_us, update_us, version FROM documents WHERE path = ?1"_s);
    auto insertDocument = prepare(u"INSERT INTO documents(path, parent, collection, data, create_us, update_us, version) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"_s);
    auto updateDocument = prepare(u"UPDATE documents SET data = ?2, update_us = ?3, version = ?4 WHERE id = ?1"_s);
    auto deleteDocument = prepare(u"DELETE FROM documents WHERE id = ?1"_s);
    // Only for a document whose stored fields cannot be read: it looks through its collection.
    auto deleteIndex = prepare(u"DELETE FROM field_index WHERE parent = ?1 AND doc = ?2"_s);
    auto insertIndex = prepare(u"INSERT OR REPLACE INTO field_index(parent, field, element, kind, value, doc) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"_s);
    auto deleteIndexEntry = prepare(u"DELETE FROM field_index WHERE parent = ?1 AND field = ?2 AND element = ?3 "
                                    "AND kind = ?4 AND value = ?5 AND doc = ?6"_s);
    auto insertChange = prepare(u"INSERT OR IGNORE INTO changes(seq, path, commit_us) VALUES (?1, ?2, ?3)"_s);
    auto lastChange = prepare(u"SELECT seq, commit_us FROM changes ORDER BY seq DESC LIMIT 1"_s);
    auto readMeta = prepare(u"SELECT value FROM meta WHERE key = ?1"_s);
    auto writeMeta = prepare(u"INSERT OR REPLACE INTO meta(key, value) VALUES (?1, ?2)"_s);
    auto changesSince = prepare(u"SELECT seq, path FROM changes WHERE seq > ?1"_s);
    auto pruneChanges = prepare(u"DELETE FROM changes WHERE seq <= ?1"_s);
    auto findName = prepare(u"SELECT id FROM names WHERE kind = ?1 AND name = ?2"_s);
    auto insertCollectionParent =
        prepare(u"INSERT OR IGNORE INTO collection_parents(collection, parent) VALUES (?1, ?2)"_s);
    auto insertName = prepare(u"INSERT INTO names(kind, name) VALUES (?1, ?2)"_s);
    if (!loadDocument || !insertDocument || !updateDocument || !deleteDocument || !deleteIndex || !insertIndex
        || !deleteIndexEntry || !insertChange || !lastChange || !readMeta || !writeMeta || !changesSince || !pruneChanges || !findName || !insertName || !insertCollectionParent) {
        return report(u"Cannot prepare the document database: "_s + message);
    }
    m_statements.reset(new Statements{
        std::move(*loadDocument), std::move(*insertDocument), std::move(*updateDocument), std::move(*deleteDocument),
        std::move(*deleteIndex), std::move(*insertIndex), std::move(*deleteIndexEntry),
        std::move(*insertChange), std::move(*lastChange), std::move(*readMeta),
        std::move(*writeMeta), std::move(*changesSince), std::move(*pruneChanges), std::move(*findName),
        std::move(*insertName), std::move(*insertCollectionParent)});
    try {
        beginRead();
        struct EndRead {
            SqliteDocumentStorage* storage;
            ~EndRead() { storage->endRead(); }
        } endRead{this};
        const qint64 schema = metaValue(kMetaSchema, 0);
        if (schema > kSchemaVersion) {
            return report(u"The document database was written by a newer version (format %1)"_s.arg(schema));
        }
        // No connection writes these any more: they stay what the last commit of format 1 left.
        m_sequenceFloor = metaValue(kMetaSequence, 0);
        m_commitMicrosFloor = metaValue(kMetaLastCommit, 0);
    } catch (const BackendError& e) {
        return report(u"Cannot open the document database: "_s + e.message());
    }
    return true;
}

void SqliteDocumentStorage::beginRead()
{
    check(m_db->run(SqliteDatabase::TransactionStep::Begin), u"Cannot start a read"_s);
}

void SqliteDocumentStorage::endRead()
{
    m_db->run(SqliteDatabase::TransactionStep::Commit);
}

qint64 SqliteDocumentStorage::metaValue(const QString& key, qint64 fallback)
{
    SqliteStatement& statement = m_statements->readMeta;
    statement.reset();
    statement.bind(1, key);
    const SqliteStatus status = statement.step();
    qint64 value = fallback;
    if (status.code == SQLITE_ROW) {
        value = statement.int64(0);
    } else {
        check(status, u"Cannot read the database state"_s);
    }
    statement.reset();
    return value;
}

void SqliteDocumentStorage::setMetaValue(const QString& key, qint64 value)
{
    SqliteStatement& statement = m_statements->writeMeta;
    statement.reset();
    statement.bind(1, key).bind(2, value);
    check(statement.run(), u"Cannot write the database state"_s);
    statement.reset();
}

qint64 SqliteDocumentStorage::nameId(NameKind kind, const QString& name, bool create)
{
    const auto index = static_cast<int>(kind);
    if (const auto it = m_names[index].constFind(name); it != m_names[index].cend()) {
        return it.value();
    }
    if (const auto it = m_pendingNames[index].constFind(name); it != m_pendingNames[index].cend()) {
        return it.value();
    }
    SqliteStatement& find = m_statements->findName;
    find.reset();
    find.bind(1, qint64(index)).bind(2, name);
    const SqliteStatus status = find.step();
    qint64 id = 0;
    if (status.code == SQLITE_ROW) {
        id = find.int64(0);
    } else {
        check(status, u"Cannot read the name %1"_s.arg(name));
    }
    find.reset();
    if (id != 0) {
        // Names are never removed, so a stored number stays valid for good.
        m_names[index].insert(name, id);
        return id;
    }
    if (!create) {
        return 0;
    }
    SqliteStatement& insert = m_statements->insertName;
    insert.reset();
    insert.bind(1, qint64(index)).bind(2, name);
    check(insert.run(), u"Cannot store the name %1"_s.arg(name));
    insert.reset();
    id = m_db->lastInsertRowId();
    m_pendingNames[index].insert(name, id);
    return id;
}

std::optional<DocumentStorage::StoredRow> SqliteDocumentStorage::loadRow(const QString& path)
{
    SqliteStatement& statement = m_statements->loadDocument;
    statement.reset();
    statement.bind(1, path);
    const SqliteStatus status = statement.step();
    if (status.code != SQLITE_ROW) {
        check(status, u"Cannot read %1"_s.arg(path));
        statement.reset();
        return std::nullopt;
    }
    StoredRow row;
    row.id = statement.int64(0);
    row.blob = statement.blob(1);
    row.createMicros = statement.int64(2);
    row.updateMicros = statement.int64(3);
    row.version = statement.int64(4);
    statement.reset();
    return row;
}

SqliteStatement& SqliteDocumentStorage::cachedStatement(const QString& sql)
{
    auto it = m_queryStatements.find(sql);
    if (it != m_queryStatements.end()) {
        it.value()->reset();
        return *it.value();
    }
    if (m_queryStatements.size() >= kMaxCachedQueries) {
        m_queryStatements.clear();
    }
    SqliteStatus status;
    auto statement = m_db->prepare(sql, &status);
    if (!statement) {
        failSqlite(status, u"Cannot prepare a query"_s);
    }
    auto shared = std::make_shared<SqliteStatement>(std::move(*statement));
    m_queryStatements.insert(sql, shared);
    return *shared;
}

void SqliteDocumentStorage::chooseAmongEqualities(QueryPlanner::Plan& plan)
{
    const QueryDefinition& query = plan.query;
    const qint64 scope = query.isCollectionGroup() ? nameId(NameKind::CollectionId, query.collectionGroup, false)
                                                   : nameId(NameKind::CollectionPath, query.collectionPath, false);
    if (scope == 0) {
        return; // nothing to read either way
    }
    SqliteStatement& count = cachedStatement(
        u"SELECT count(*) FROM (SELECT 1 FROM field_index f WHERE %1 AND f.field = ?2 AND f.element = ?3 AND f.kind = ?4 "
        "AND f.value IS ?5 LIMIT ?6)"_s.arg(indexScope(query)));
    const auto entriesOf = [&](const QueryFilter& filter, qint64 bound) -> qint64 {
        const qint64 field = nameId(NameKind::Field, filter.field.toString(), false);
        if (field == 0) {
            return 0; // no document has the field
        }
        count.reset();
        count.bind(1, scope).bind(2, field);
        count.bind(3, qint64(filter.op == QueryOperator::ArrayContains ? 1 : 0));
        count.bind(4, qint64(static_cast<int>(dv::typeOrder(dv::kindOf(filter.value)))));
        FieldIndex::bindValue(count, 5, filter.value);
        count.bind(6, bound);
        const SqliteStatus status = count.step();
        if (status.code != SQLITE_ROW) {
            count.reset();
            check(status, u"Cannot plan a query"_s);
        }
        const qint64 entries = count.int64(0);
        count.reset();
        return entries;
    };
    // Each filter is counted up to a bound that grows until one stays below it, so that a broad
    // filter costs no more than a few times the narrowest one. Ties keep the earlier filter.
    qsizetype chosen = plan.equalityFilters.first();
    QList<qsizetype> contenders = plan.equalityFilters;
    for (qint64 bound = kFirstCountBound; !contenders.isEmpty(); bound *= 8) {
        qint64 fewest = bound;
        qsizetype narrowest = -1;
        QList<qsizetype> atBound;
        for (const qsizetype filter : std::as_const(contenders)) {
            const qint64 entries = entriesOf(query.filters.at(filter), bound);
            if (entries < fewest) {
                fewest = entries;
                narrowest = filter;
            } else if (entries >= bound) {
                atBound.append(filter);
            }
        }
        if (narrowest >= 0) {
            chosen = narrowest;
            break;
        }
        if (bound >= kMaxCountedEntries) {
            break; // all alike as far as counted: the first
        }
        contenders = atBound;
    }
    if (chosen != plan.equalityFilters.first()) {
        QueryPlanner::readByIndex(plan, chosen);
    }
}

void SqliteDocumentStorage::readCandidates(const QueryPlanner::Plan& plan, const RowVisitor& visit)
{
    const QueryDefinition& query = plan.query;
    const qint64 scope = query.isCollectionGroup() ? nameId(NameKind::CollectionId, query.collectionGroup, false)
                                                   : nameId(NameKind::CollectionPath, query.collectionPath, false);
    if (scope == 0) {
        return; // No document was ever stored in such a collection.
    }
    const QString scopeColumn = query.isCollectionGroup() ? u"collection"_s : u"parent"_s;
    QString sql;
    QVariantList parameters;
    qint64 field = 0;
    switch (plan.read) {
    case QueryPlanner::Plan::Read::ByPaths:
        parameters = plan.paths;
        sql = kReadColumns
              + u"documents d WHERE d.%1 = ?1 AND d.path IN (%2)"_s.arg(scopeColumn, placeholders(parameters.size(), 2));
        break;
    case QueryPlanner::Plan::Read::WholeScope:
        sql = kReadColumns + u"documents d WHERE d.%1 = ?1"_s.arg(scopeColumn);
        break;
    case QueryPlanner::Plan::Read::ByIndex: {
        const QueryFilter& filter = query.filters.at(plan.indexFilter);
        field = nameId(NameKind::Field, filter.field.toString(), false);
        if (field == 0) {
            return; // No document ever had this field, so none can match the filter.
        }
        const bool element = filter.op == QueryOperator::ArrayContains || filter.op == QueryOperator::ArrayContainsAny;
        const QVariantList values = QueryPlanner::indexValues(plan);
        const dv::Kind kind = dv::kindOf(values.first());
        parameters = {qint64(element ? 1 : 0), qint64(static_cast<int>(dv::typeOrder(kind)))};
        sql = kReadColumns
              + u"field_index f JOIN documents d ON d.id = f.doc WHERE %1 AND f.field = ?2 AND f.element = ?3 "
                "AND f.kind = ?4"_s.arg(indexScope(query));
        if (kind != dv::Kind::Null) {
            if (values.size() == 1) {
                sql += u" AND f.value %1 ?5"_s.arg(sqlOperator(filter.op));
            } else {
                sql += u" AND f.value IN (%1)"_s.arg(placeholders(values.size(), 5));
            }
            parameters += values;
        }
        break;
    }
    }

    SqliteStatement& statement = cachedStatement(sql);
    int next = 1;
    statement.bind(next++, scope);
    if (field != 0) {
        statement.bind(next++, field);
    }
    for (const QVariant& parameter : std::as_const(parameters)) {
        FieldIndex::bindValue(statement, next++, parameter);
    }
    sqlite3_stmt* raw = statement.handle();
    SqliteStatus status = statement.step();
    RowView row;
    try {
        for (; status.code == SQLITE_ROW; status = statement.step()) {
            row.pathUtf8 = QByteArrayView(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)),
                                          sqlite3_column_bytes(raw, 0));
            row.data = QByteArrayView(static_cast<const char*>(sqlite3_column_blob(raw, 1)), sqlite3_column_bytes(raw, 1));
            row.createMicros = sqlite3_column_int64(raw, 2);
            row.updateMicros = sqlite3_column_int64(raw, 3);
            row.version = sqlite3_column_int64(raw, 4);
            visit(row);
        }
    } catch (...) {
        statement.reset();
        throw;
    }
    statement.reset();
    check(status, u"Cannot run a query"_s);
}

DocumentStorage::LastCommit SqliteDocumentStorage::beginCommit()
{
    for (int kind = 0; kind < 3; ++kind) {
        m_pendingNames[kind].clear();
    }
    m_transaction = std::make_unique<SqliteTransaction>(*m_db);
    if (!m_transaction->isActive()) {
        const SqliteStatus status = m_transaction->beginStatus();
        m_transaction.reset();
        failSqlite(status, u"The database is busy"_s);
    }
    return lastCommit();
}

void SqliteDocumentStorage::writeDocument(const Stored& document, qint64 commitMicros, qint64 sequence)
{
    const QString& path = document.path;
    const std::optional<StoredRow>& original = document.original;
    const QString parent = DocumentPath::parentText(path);
    const qint64 parentId = nameId(NameKind::CollectionPath, parent, true);
    const qint64 collectionId = nameId(NameKind::CollectionId, DocumentPath::lastSegmentText(parent), true);
    qint64 documentId = 0;
    // The index entries the document has now: none when it is new or when its stored fields
    // could not be read (those entries go first).
    std::optional<QVariantMap> indexed;
    if (original) {
        documentId = original->id;
        SqliteStatement& update = m_statements->updateDocument;
        update.reset();
        update.bind(1, documentId).bind(2, document.blob).bind(3, commitMicros).bind(4, sequence);
        check(update.run(), u"Cannot write %1"_s.arg(path));
        update.reset();
        if (!document.originalFields) {
            deleteIndexOf(documentId, parentId);
        } else {
            indexed = document.originalFields;
        }
    } else {
        SqliteStatement& insert = m_statements->insertDocument;
        insert.reset();
        insert.bind(1, path).bind(2, parentId).bind(3, collectionId).bind(4, document.blob);
        insert.bind(5, commitMicros).bind(6, commitMicros).bind(7, sequence);
        check(insert.run(), u"Cannot write %1"_s.arg(path));
        insert.reset();
        documentId = m_db->lastInsertRowId();
        // Collection-group queries read the index of each collection of the group's identifier
        // (nothing is written when the collection is listed already).
        SqliteStatement& listCollection = m_statements->insertCollectionParent;
        listCollection.reset();
        listCollection.bind(1, collectionId).bind(2, parentId);
        check(listCollection.run(), u"Cannot write %1"_s.arg(path));
        listCollection.reset();
    }
    writeIndex(documentId, parentId, indexed, document.entries);
}

void SqliteDocumentStorage::deleteDocument(const QString& path, const StoredRow& original,
                                           const std::optional<QVariantMap>& originalFields)
{
    m_statements->deleteDocument.reset();
    m_statements->deleteDocument.bind(1, original.id);
    check(m_statements->deleteDocument.run(), u"Cannot delete %1"_s.arg(path));
    m_statements->deleteDocument.reset();
    const qint64 parentId = nameId(NameKind::CollectionPath, DocumentPath::parentText(path), true);
    if (!originalFields) {
        deleteIndexOf(original.id, parentId);
    } else {
        writeIndex(original.id, parentId, originalFields, {});
    }
}

void SqliteDocumentStorage::writeIndex(qint64 documentId, qint64 parentId, const std::optional<QVariantMap>& before,
                                       const QList<FieldIndex::Entry>& fresh)
{
    SqliteStatement& insert = m_statements->insertIndex;
    SqliteStatement& remove = m_statements->deleteIndexEntry;
    const QList<FieldIndex::Entry> stale = before ? FieldIndex::entriesOf(*before) : QList<FieldIndex::Entry>();
    // An entry stored alike stays as it is; one whose key stays takes the new value in place
    // (the insert replaces it); the entries of keys that go are deleted first.
    const FieldIndex::Changes changes = FieldIndex::changesBetween(stale, fresh);
    for (const FieldIndex::Entry* entry : changes.removed) {
        remove.reset();
        remove.bind(1, parentId).bind(2, nameId(NameKind::Field, entry->field, true));
        remove.bind(3, qint64(entry->element ? 1 : 0)).bind(4, qint64(entry->kind));
        FieldIndex::bindValue(remove, 5, entry->value);
        remove.bind(6, documentId);
        check(remove.run(), u"Cannot index a document"_s);
    }
    for (const FieldIndex::Entry* entry : changes.added) {
        insert.reset();
        insert.bind(1, parentId).bind(2, nameId(NameKind::Field, entry->field, true));
        insert.bind(3, qint64(entry->element ? 1 : 0)).bind(4, qint64(entry->kind));
        FieldIndex::bindValue(insert, 5, entry->value);
        insert.bind(6, documentId);
        check(insert.run(), u"Cannot index a document"_s);
    }
    for (SqliteStatement* statement : {&insert, &remove}) {
        statement->reset();
    }
}

void SqliteDocumentStorage::deleteIndexOf(qint64 documentId, qint64 parentId)
{
    SqliteStatement& statement = m_statements->deleteIndex;
    statement.reset();
    statement.bind(1, parentId).bind(2, documentId);
    check(statement.run(), u"Cannot index a document"_s);
    statement.reset();
}

void SqliteDocumentStorage::recordChange(qint64 sequence, qint64 commitMicros, const QString& path)
{
    m_statements->insertChange.reset();
    m_statements->insertChange.bind(1, sequence).bind(2, path).bind(3, commitMicros);
    check(m_statements->insertChange.run(), u"Cannot record the change of %1"_s.arg(path));
    m_statements->insertChange.reset();
}

void SqliteDocumentStorage::trimChangeLog(qint64 sequence)
{
    if (sequence % kPruneEvery == 0 && sequence > kChangeLogLength) {
        const qint64 pruneThrough = sequence - kChangeLogLength;
        m_statements->pruneChanges.reset();
        m_statements->pruneChanges.bind(1, pruneThrough);
        check(m_statements->pruneChanges.run(), u"Cannot trim the change log"_s);
        m_statements->pruneChanges.reset();
        setMetaValue(kMetaPrunedThrough, pruneThrough);
    }
}

void SqliteDocumentStorage::finishCommit(qint64 sequence, qint64 /*commitMicros*/, bool changed)
{
    if (changed) {
        trimChangeLog(sequence);
    }
    const SqliteStatus status = m_transaction->commit();
    m_transaction.reset();
    if (!status.ok()) {
        failSqlite(status, u"Cannot commit"_s);
    }
    // The names this commit stored now exist for good.
    for (int kind = 0; kind < 3; ++kind) {
        m_names[kind].insert(m_pendingNames[kind]);
        m_pendingNames[kind].clear();
    }
}

void SqliteDocumentStorage::abandonCommit() noexcept
{
    // Names stored by a commit that fails are rolled back with it.
    for (int kind = 0; kind < 3; ++kind) {
        m_pendingNames[kind].clear();
    }
    m_transaction.reset();
}

DocumentStorage::LastCommit SqliteDocumentStorage::lastCommit()
{
    LastCommit last{m_sequenceFloor, m_commitMicrosFloor};
    SqliteStatement& statement = m_statements->lastChange;
    statement.reset();
    const SqliteStatus status = statement.step();
    if (status.code == SQLITE_ROW) {
        last.sequence = std::max(last.sequence, statement.int64(0));
        last.micros = std::max(last.micros, statement.int64(1)); // 0 for a commit of format 1
    } else {
        check(status, u"Cannot read the database state"_s);
    }
    statement.reset();
    return last;
}

DocumentStorage::ChangedPaths SqliteDocumentStorage::changesSince(qint64 sequence)
{
    ChangedPaths changed;
    changed.complete = sequence >= metaValue(kMetaPrunedThrough, 0);
    SqliteStatement& statement = m_statements->changesSince;
    statement.reset();
    statement.bind(1, sequence);
    SqliteStatus status = statement.step();
    for (; status.code == SQLITE_ROW; status = statement.step()) {
        changed.paths.insert(statement.text(1));
    }
    statement.reset();
    check(status, u"Cannot read the change log"_s);
    return changed;
}

bool SqliteDocumentStorage::externalDataChanged()
{
    auto statement = m_db->prepare(u"PRAGMA data_version"_s);
    if (!statement || statement->step().code != SQLITE_ROW) {
        return false;
    }
    const qint64 version = statement->int64(0);
    const bool changed = m_dataVersion >= 0 && version != m_dataVersion;
    m_dataVersion = version;
    return changed;
}

} // namespace platform
