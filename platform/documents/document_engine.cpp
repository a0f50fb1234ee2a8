#include "document_engine.h"

#include "document_codec.h"
#include "document_mutations.h"
#include "document_path.h"
#include "document_values.h"
#include "field_index.h"
#include "query_result_update.h"
#include "write_normalizer.h"

#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/sqlite/sqlite_database.h>
#include <platform/sqlite/wal_checkpointer.h>

#include <QThread>

#include <algorithm>
#include <chrono>
#include <utility>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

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
constexpr qsizetype kMaxOwnPaths = 1024;
constexpr qsizetype kMaxCachedQueries = 64;
// The most candidates whose room a query keeps for the next one.
constexpr qsizetype kMaxKeptCandidates = 4096;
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

// A read transaction, so that everything one call reads comes from one state of the file.
class ReadScope {
public:
    explicit ReadScope(SqliteDatabase& db) : m_db(db)
    {
        check(m_db.run(SqliteDatabase::TransactionStep::Begin), u"Cannot start a read"_s);
    }
    ~ReadScope() { m_db.run(SqliteDatabase::TransactionStep::Commit); }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    SqliteDatabase& m_db;
};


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

QString operationName(DocumentRules::Operation operation)
{
    switch (operation) {
    case DocumentRules::Operation::Get:
        return u"get"_s;
    case DocumentRules::Operation::List:
        return u"list"_s;
    case DocumentRules::Operation::Create:
        return u"create"_s;
    case DocumentRules::Operation::Update:
        return u"update"_s;
    case DocumentRules::Operation::Delete:
        return u"delete"_s;
    }
    return {};
}

} // namespace

// ------------------------------------------------------------------------------------------------

struct DocumentEngine::StoredRow {
    qint64 id = 0;
    QByteArray blob;
    QVariantMap data;
    qint64 createMicros = 0;
    qint64 updateMicros = 0;
    qint64 version = 0;
    bool damaged = false;
};

struct DocumentEngine::PendingDocument {
    QString path;
    std::optional<StoredRow> original;
    // The fields the commit leaves; nothing when it deletes the document.
    std::optional<QVariantMap> current;
    // The index entries of `current` (FieldIndex::entriesOf).
    QList<FieldIndex::Entry> entries;
};

struct DocumentEngine::Statements {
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

std::unique_ptr<DocumentEngine> DocumentEngine::open(const QString& filePath, QString* error, const Clock* clock)
{
    std::unique_ptr<DocumentEngine> engine(new DocumentEngine());
    engine->m_clock = clock;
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
    engine->m_db = std::make_unique<SqliteDatabase>(std::move(*db));
    // A commit that fills the log answers without waiting for the log's copy into the file.
    engine->m_checkpointer = WalCheckpointer::attach(*engine->m_db, filePath);
    if (!engine->initialise(error)) {
        return nullptr;
    }
    return engine;
}

DocumentEngine::~DocumentEngine() = default;

bool DocumentEngine::initialise(QString* error)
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
        SqliteTransaction transaction(*m_db);
        if (!transaction.isActive()) {
            return report(u"Cannot open the document database: "_s + transaction.beginStatus().message);
        }
        const qint64 schema = metaValue(kMetaSchema, 0);
        if (schema > kSchemaVersion) {
            return report(u"The document database was written by a newer version (format %1)"_s.arg(schema));
        }
        // No connection writes these any more: they stay what the last commit of format 1 left.
        m_sequenceFloor = metaValue(kMetaSequence, 0);
        m_commitMicrosFloor = metaValue(kMetaLastCommit, 0);
        m_seenSequence = lastCommit().sequence;
        m_ownThrough = m_seenSequence;
        if (const SqliteStatus status = transaction.commit(); !status.ok()) {
            return report(u"Cannot open the document database: "_s + status.message);
        }
    } catch (const BackendError& e) {
        return report(u"Cannot open the document database: "_s + e.message());
    }
    externalDataChanged();
    return true;
}

qint64 DocumentEngine::metaValue(const QString& key, qint64 fallback)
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

void DocumentEngine::setMetaValue(const QString& key, qint64 value)
{
    SqliteStatement& statement = m_statements->writeMeta;
    statement.reset();
    statement.bind(1, key).bind(2, value);
    check(statement.run(), u"Cannot write the database state"_s);
    statement.reset();
}

qint64 DocumentEngine::nameId(NameKind kind, const QString& name, bool create)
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

std::optional<DocumentEngine::StoredRow> DocumentEngine::loadRow(const QString& path, bool tolerateDamage)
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
    auto data = DocumentCodec::decode(row.blob);
    if (!data) {
        if (!tolerateDamage) {
            fail(u"data-loss"_s, u"The stored document %1 is damaged"_s.arg(path));
        }
        row.damaged = true;
        return row;
    }
    row.data = std::move(*data);
    return row;
}

void DocumentEngine::setRules(std::shared_ptr<const DocumentRules> rules)
{
    std::lock_guard lock(m_rulesMutex);
    m_rules = std::move(rules);
    ++m_rulesGeneration;
}

quint64 DocumentEngine::rulesGeneration() const
{
    std::lock_guard lock(m_rulesMutex);
    return m_rulesGeneration;
}

std::shared_ptr<const DocumentRules> DocumentEngine::currentRules() const
{
    std::lock_guard lock(m_rulesMutex);
    return m_rules;
}

DocumentRules::Request DocumentEngine::ruleRequest(DocumentRules::Operation operation, const Access& access)
{
    DocumentRules::Request request;
    request.operation = operation;
    request.caller = access.caller;
    request.readDocument = [this](const QString& otherPath) -> std::optional<QVariantMap> {
        if (!DocumentPath::parse(otherPath).isDocument()) {
            return std::nullopt;
        }
        m_ruleReads.insert(otherPath);
        auto row = loadRow(otherPath);
        return row ? std::optional<QVariantMap>(std::move(row->data)) : std::nullopt;
    };
    return request;
}

void DocumentEngine::authorize(const DocumentRules* rules, DocumentRules::Request& request, const QString& path,
                               bool isCollection, const DocumentSnapshot& existing,
                               const std::optional<QVariantMap>& incoming, SegmentsGiven segments)
{
    request.path = path;
    if (segments == SegmentsGiven::OfCollection) {
        // The request holds the segments of the document's collection and one more for the
        // document's identifier: only that one changes.
        request.segments.last() = path.mid(path.lastIndexOf(u'/') + 1);
    } else {
        request.segments = path.split(u'/');
    }
    request.isCollection = isCollection;
    request.existing = existing;
    request.incoming = incoming;
    if (!rules || !rules->permits(request)) {
        fail(u"permission-denied"_s, u"Missing or insufficient permissions."_s,
             {{u"path"_s, path}, {u"operation"_s, operationName(request.operation)}});
    }
}

DocumentSnapshot DocumentEngine::get(const QString& documentPath, const Access& access)
{
    m_ruleReads.clear();
    const DocumentPath path = DocumentPath::parse(documentPath);
    if (!path.isDocument()) {
        fail(u"invalid-argument"_s, path.isValid() ? u"\"%1\" is not a document path"_s.arg(documentPath) : path.error());
    }
    ReadScope scope(*m_db);
    std::optional<StoredRow> row = loadRow(documentPath);
    // The fields loadRow decoded go to the caller as they are.
    const DocumentSnapshot snapshot =
        row ? DocumentSnapshot(documentPath, true, std::move(row->data), Timestamp::fromMicros(row->createMicros),
                               Timestamp::fromMicros(row->updateMicros), row->version)
            : DocumentSnapshot(documentPath, false);
    if (!access.privileged) {
        DocumentRules::Request request = ruleRequest(DocumentRules::Operation::Get, access);
        authorize(currentRules().get(), request, documentPath, false, snapshot, std::nullopt);
    }
    return snapshot;
}

// --- Queries -----------------------------------------------------------------------------------

SqliteStatement& DocumentEngine::cachedStatement(const QString& sql)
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

void DocumentEngine::readByFewestEntries(QueryPlanner::Plan& plan)
{
    const QueryDefinition& query = plan.query;
    const qint64 scope = query.isCollectionGroup() ? nameId(NameKind::CollectionId, query.collectionGroup, false)
                                                   : nameId(NameKind::CollectionPath, query.collectionPath, false);
    if (scope == 0) {
        return; // nothing to read either way
    }
    SqliteStatement& count = cachedStatement(
        u"SELECT count(*) FROM (SELECT 1 FROM field_index f WHERE %1 AND f.field = ?2 AND f.element = ?3 AND f.kind = ?4 "
        "AND f.value IS ?5 LIMIT ?6)"_s.arg(QueryPlanner::indexScope(query)));
    const auto entriesOf = [&](const QueryFilter& filter, qint64 bound) -> qint64 {
        const qint64 field = nameId(NameKind::Field, filter.field.toString(), false);
        if (field == 0) {
            return 0; // no document has the field
        }
        count.reset();
        count.bind(1, scope).bind(2, field);
        count.bind(3, qint64(filter.op == QueryOperator::ArrayContains ? 1 : 0));
        count.bind(4, qint64(static_cast<int>(document_values::typeOrder(document_values::kindOf(filter.value)))));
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

void DocumentEngine::readCandidates(const QueryPlanner::Plan& plan, QList<QueryCandidate>& candidates)
{
    const QueryDefinition& query = plan.query;
    const qint64 scope = query.isCollectionGroup() ? nameId(NameKind::CollectionId, query.collectionGroup, false)
                                                   : nameId(NameKind::CollectionPath, query.collectionPath, false);
    if (scope == 0) {
        return; // No document was ever stored in such a collection.
    }
    qint64 field = 0;
    if (!plan.indexField.isEmpty()) {
        field = nameId(NameKind::Field, plan.indexField, false);
        if (field == 0) {
            return; // No document ever had this field, so none can match the filter.
        }
    }

    SqliteStatement& statement = cachedStatement(plan.sql);
    int next = 1;
    statement.bind(next++, scope);
    if (field != 0) {
        statement.bind(next++, field);
    }
    for (const QVariant& parameter : plan.parameters) {
        FieldIndex::bindValue(statement, next++, parameter);
    }
    QSet<QString> seen;
    sqlite3_stmt* raw = statement.handle();
    SqliteStatus status = statement.step();
    for (; status.code == SQLITE_ROW; status = statement.step()) {
        const auto* pathBytes = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
        const QByteArrayView pathUtf8(pathBytes, sqlite3_column_bytes(raw, 0));
        const auto* data = static_cast<const char*>(sqlite3_column_blob(raw, 1));
        const qsizetype size = sqlite3_column_bytes(raw, 1);
        // A result read before and unchanged since shares what was decoded then.
        const DecodedDocumentCache::Document* known =
            plan.candidatesAreResults ? m_decoded.find(pathUtf8, QByteArrayView(data, size)) : nullptr;
        QString path;
        if (known) {
            path = known->path;
        } else if (!DocumentCodec::asciiText(pathUtf8.data(), pathUtf8.size(), path)) {
            path = statement.text(0);
        }
        if (plan.mayRepeat) {
            if (seen.contains(path)) {
                continue;
            }
            seen.insert(path);
        }
        // Made in its place in the list, so that nothing is moved once read.
        QueryCandidate& candidate = candidates.emplace_back();
        candidate.path = std::move(path);
        bool readable = true;
        if (plan.candidatesAreResults) {
            // Straight from SQLite's memory into the fields the caller reads.
            std::optional<QVariantMap> fields;
            if (known) {
                fields = known->fields;
            } else {
                fields = DocumentCodec::decode(data, size, &m_keyCache, &m_textCache);
                if (fields) {
                    m_decoded.keep(pathUtf8, QByteArrayView(data, size), candidate.path, *fields);
                }
            }
            readable = fields.has_value();
            if (readable) {
                candidate.values.reserve(plan.fieldSegments.size());
                for (const QStringList& segments : plan.fieldSegments) {
                    candidate.values.append(document_values::valueAt(*fields, segments));
                }
                candidate.fields = std::move(*fields);
                candidate.decoded = true;
            }
        } else {
            candidate.blob = QByteArray(data, size);
            candidate.values.resize(plan.fields.size());
            readable = DocumentCodec::extract(data, size, plan.fields, candidate.values.data());
        }
        if (!readable) {
            statement.reset();
            fail(u"data-loss"_s, u"The stored document %1 is damaged"_s.arg(candidate.path));
        }
        candidate.createMicros = statement.int64(2);
        candidate.updateMicros = statement.int64(3);
        candidate.version = statement.int64(4);
    }
    statement.reset();
    check(status, u"Cannot run a query"_s);
}

DocumentEngine::ListCheck DocumentEngine::beginList(const QueryDefinition& query, const Access& access)
{
    ListCheck check{currentRules(), ruleRequest(DocumentRules::Operation::List, access)};
    check.request.query = &query;
    if (!query.isCollectionGroup()) {
        if (!access.privileged) {
            authorize(check.rules.get(), check.request, query.collectionPath, true, DocumentSnapshot(), std::nullopt);
        }
        // The request keeps the collection's segments; each result sets only its identifier.
        check.request.segments = query.collectionPath.split(u'/');
        check.request.segments.append(QString());
    }
    return check;
}

DocumentEngine::ListCheck DocumentEngine::listCheckOf(const QueryDefinition& query, const Access& access)
{
    ListCheck check{currentRules(), ruleRequest(DocumentRules::Operation::List, access)};
    check.request.query = &query;
    if (!query.isCollectionGroup()) {
        check.request.segments = query.collectionPath.split(u'/');
        check.request.segments.append(QString());
    }
    return check;
}

void DocumentEngine::authorizeResult(ListCheck& check, const QueryDefinition& query, const DocumentSnapshot& result)
{
    authorize(check.rules.get(), check.request, result.path(), false, result, std::nullopt,
              query.isCollectionGroup() ? SegmentsGiven::No : SegmentsGiven::OfCollection);
}

QList<DocumentSnapshot> DocumentEngine::runQuery(const QueryDefinition& input, const Access& access)
{
    m_ruleReads.clear();
    QueryPlanner::Plan plan = QueryPlanner::plan(input);
    const QueryDefinition& query = plan.query;
    ReadScope scope(*m_db);
    ListCheck check = beginList(query, access);

    if (!plan.equalityFilters.isEmpty()) {
        readByFewestEntries(plan);
    }
    // The list of candidates keeps its room from one query to the next (up to a bound).
    QList<QueryCandidate> candidates = std::exchange(m_candidates, {});
    readCandidates(plan, candidates);
    const QList<qsizetype> rows = QueryPlanner::select(plan, candidates);
    // The room of results given back serves when it fits these without much to spare (the
    // caller may keep its results for long).
    QList<DocumentSnapshot> results;
    if (m_spareResults.capacity() >= rows.size() && m_spareResults.capacity() <= 2 * rows.size()) {
        results = std::exchange(m_spareResults, {});
    }
    results.reserve(rows.size());
    // Rules that cannot tell one document of the collection from another judge the first result
    // for all of them (every result of a collection query sits in that collection, whose segments
    // the request holds before the one for a result's identifier).
    bool judgeEach = !access.privileged;
    const QStringList& held = check.request.segments;
    const bool judgeOnce = judgeEach && !query.isCollectionGroup() && check.rules
                           && check.rules->judgesDocumentsAlike(held.first(held.size() - 1), DocumentRules::Operation::List);
    for (const qsizetype row : rows) {
        QueryCandidate& candidate = candidates[row];
        const Timestamp createTime = Timestamp::fromMicros(candidate.createMicros);
        const Timestamp updateTime = Timestamp::fromMicros(candidate.updateMicros);
        if (!candidate.decoded) {
            // Read whole only now that it is a result, here rather than on the caller's thread.
            std::optional<QVariantMap> fields =
                DocumentCodec::decode(candidate.blob.constData(), candidate.blob.size(), &m_keyCache, &m_textCache);
            if (!fields) {
                fail(u"data-loss"_s, u"The stored document %1 is damaged"_s.arg(candidate.path));
            }
            candidate.fields = std::move(*fields);
        }
        results.append(DocumentSnapshot(std::move(candidate.path), true, std::move(candidate.fields), createTime,
                                        updateTime, candidate.version));
        if (judgeEach) {
            authorizeResult(check, query, results.constLast());
            judgeEach = !judgeOnce;
        }
    }
    candidates.clear();
    if (candidates.capacity() <= kMaxKeptCandidates) {
        m_candidates = std::move(candidates);
    }
    return results;
}

void DocumentEngine::recycleResults(QList<DocumentSnapshot>&& documents)
{
    QList<DocumentSnapshot> given = std::move(documents);
    if (given.isDetached() && given.capacity() <= kMaxKeptCandidates) {
        given.clear(); // keeps the room of a list no one else holds
        m_spareResults = std::move(given);
    }
}

void DocumentEngine::holdReleased(QList<DocumentSnapshot>&& documents)
{
    if (documents.isEmpty()) {
        recycleResults(std::move(documents));
        return;
    }
    m_heldDocuments += documents.size();
    m_heldResults.append(std::move(documents));
    while (m_heldDocuments > kMaxHeldDocuments && m_heldResults.size() > 1) {
        QList<DocumentSnapshot> oldest = m_heldResults.takeFirst();
        m_heldDocuments -= oldest.size();
        recycleResults(std::move(oldest));
    }
}

bool DocumentEngine::freeReleased(qsizetype maxDocuments)
{
    qsizetype budget = maxDocuments;
    while (!m_heldResults.isEmpty() && budget > 0) {
        QList<DocumentSnapshot>& oldest = m_heldResults.first();
        if (!oldest.isDetached()) {
            // Held elsewhere too: letting go of it frees nothing yet.
            m_heldDocuments -= oldest.size();
            m_heldResults.removeFirst();
            continue;
        }
        const qsizetype count = std::min(budget, oldest.size());
        oldest.resize(oldest.size() - count); // keeps the list's room
        m_heldDocuments -= count;
        budget -= count;
        if (oldest.isEmpty()) {
            recycleResults(m_heldResults.takeFirst());
        }
    }
    return !m_heldResults.isEmpty();
}

QList<DocumentSnapshot> DocumentEngine::refreshQuery(const QueryDefinition& input, const Access& access,
                                                     const QList<DocumentSnapshot>& previous,
                                                     const QSet<QString>& changedPaths)
{
    const QueryPlanner::Plan plan = QueryPlanner::plan(input);
    QList<size_t> pathPrints;
    return refreshQuery(input, plan, access, previous, changedPaths, pathPrints);
}

QList<DocumentSnapshot> DocumentEngine::refreshQuery(const QueryDefinition& input, const QueryPlanner::Plan& plan,
                                                     const Access& access, const QList<DocumentSnapshot>& previous,
                                                     const QSet<QString>& changedPaths, QList<size_t>& pathPrints)
{
    Changes changes;
    changes.paths = changedPaths;
    return refreshQuery(input, plan, access, previous, changes, pathPrints);
}

QList<DocumentSnapshot> DocumentEngine::refreshQuery(const QueryDefinition& input, const QueryPlanner::Plan& plan,
                                                     const Access& access, QList<DocumentSnapshot> previous,
                                                     const Changes& changes, QList<size_t>& pathPrints,
                                                     std::shared_ptr<const ListDecision>* listDecision,
                                                     Turnover* turnover)
{
    const QSet<QString>& changedPaths = changes.paths;
    m_ruleReads.clear();
    const QueryDefinition& query = plan.query;
    std::optional<QueryResultUpdate::Outcome> outcome;
    {
        ReadScope scope(*m_db);
        // Whether the stored documents are those the changes account for: no commit came after
        // them (asked of the log once, within this read).
        std::optional<bool> noLaterCommit;
        const auto nothingCommittedSince = [&] {
            if (!noLaterCommit) {
                noLaterCommit = changes.through > 0 && lastCommit().sequence == changes.through;
            }
            return *noLaterCommit;
        };
        const ListDecision* kept = listDecision != nullptr && !access.privileged ? listDecision->get() : nullptr;
        const bool decided = kept != nullptr && !changes.everything && kept->rules == currentRules()
                             && std::none_of(kept->reads.keyBegin(), kept->reads.keyEnd(),
                                             [&changedPaths](const QString& path) { return changedPaths.contains(path); })
                             && nothingCommittedSince();
        ListCheck check = decided ? listCheckOf(query, access) : beginList(query, access);
        if (decided) {
            // What the rules read for the decision, unchanged since, serves the results' checks.
            check.rules = kept->rules;
            check.request.readCache = kept->reads;
        }

        // Only the changed documents of the query's scope are read; the results the commit did
        // not write keep their places and were judged when first read.
        const QueryResultUpdate update(plan);
        QList<DocumentSnapshot> entering;
        // In path order, so that a refresh reads (and fails on a damaged document) the same way each time.
        QStringList changed(changedPaths.cbegin(), changedPaths.cend());
        std::sort(changed.begin(), changed.end());
        for (const QString& path : std::as_const(changed)) {
            const QString parent = DocumentPath::parentText(path);
            const bool inScope = query.isCollectionGroup()
                                     ? DocumentPath::lastSegmentText(parent) == query.collectionGroup
                                     : parent == query.collectionPath;
            if (!inScope) {
                continue;
            }
            const auto written = changes.written.constFind(path);
            if (written != changes.written.cend()) {
                // The documents this connection's commits wrote are what is stored while no
                // commit came after them.
                std::optional<QVariantMap> stored =
                    nothingCommittedSince() ? DocumentCodec::readBack(written->data()) : std::nullopt;
                if (stored) {
                    DocumentSnapshot snapshot(path, true, std::move(*stored), written->createTime(),
                                              written->updateTime(), written->version());
                    if (update.admits(snapshot)) {
                        entering.append(std::move(snapshot));
                    }
                    continue;
                }
            }
            std::optional<StoredRow> row = loadRow(path);
            if (!row) {
                continue;
            }
            DocumentSnapshot snapshot(path, true, std::move(row->data), Timestamp::fromMicros(row->createMicros),
                                      Timestamp::fromMicros(row->updateMicros), row->version);
            if (update.admits(snapshot)) {
                entering.append(std::move(snapshot));
            }
        }
        if (pathPrints.size() != previous.size()) {
            pathPrints = QueryResultUpdate::pathPrints(previous);
        }
        outcome = update.applyTaking(previous, changedPaths, std::move(entering), &pathPrints);
        if (outcome && !access.privileged) {
            for (const qsizetype position : std::as_const(outcome->changed)) {
                authorizeResult(check, query, outcome->results.at(position));
            }
        }
        if (listDecision != nullptr) {
            if (access.privileged) {
                listDecision->reset();
            } else if (!decided || check.request.readCache.size() != kept->reads.size()) {
                *listDecision = std::make_shared<const ListDecision>(ListDecision{check.rules, check.request.readCache});
            }
        }
    }
    if (!outcome) {
        // A full limit that documents never among the results may fill now: read afresh (with
        // a list check of its own, whose reads are the ones the caller learns of).
        pathPrints.clear();
        if (listDecision != nullptr) {
            listDecision->reset();
        }
        QList<DocumentSnapshot> results = runQuery(input, access);
        if (turnover != nullptr) {
            *turnover = Turnover{std::move(previous), {}, true};
        }
        return results;
    }
    pathPrints = std::move(outcome->prints);
    if (turnover != nullptr) {
        *turnover = Turnover{std::move(outcome->left), std::move(outcome->changed), false};
    }
    return std::move(outcome->results);
}

// --- Commits -----------------------------------------------------------------------------------

DocumentEngine::LastCommit DocumentEngine::lastCommit()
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

qint64 DocumentEngine::nextCommitMicros(qint64 lastMicros)
{
    qint64 now = 0;
    if (m_clock == nullptr || m_clock == &Clock::system()) {
        now = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    } else {
        now = m_clock->nowMs() * 1000;
    }
    // Commit times never repeat and never go backwards, also across connections.
    return std::max(now, lastMicros + 1);
}

void DocumentEngine::writeIndex(qint64 documentId, qint64 parentId, const std::optional<QVariantMap>& before,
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

DocumentEngine::CommitResult DocumentEngine::commit(const QList<DocumentWrite>& input, const Access& access)
{
    // Everything that can be checked without the stored documents is checked before the lock.
    const QList<DocumentWrite> writes = WriteNormalizer::normalize(input, kMaxWritesPerCommit);

    m_ruleReads.clear();
    // Names stored by a commit that fails are rolled back with it: forget them on every exit.
    struct ForgetPendingNames {
        QHash<QString, qint64>* pending;
        ~ForgetPendingNames()
        {
            for (int kind = 0; kind < 3; ++kind) {
                pending[kind].clear();
            }
        }
    } forgetPendingNames{m_pendingNames};
    SqliteTransaction transaction(*m_db);
    if (!transaction.isActive()) {
        failSqlite(transaction.beginStatus(), u"The database is busy"_s);
    }
    const LastCommit last = lastCommit();
    const qint64 sequence = last.sequence + 1;
    const qint64 commitMicros = nextCommitMicros(last.micros);

    QList<PendingDocument> documents =
        applyWrites(writes, access, QVariant::fromValue(Timestamp::fromMicros(commitMicros)));
    // What each document will cost the index is known, and a document too costly refused, before
    // anything is written.
    for (PendingDocument& document : documents) {
        if (document.current) {
            document.entries = FieldIndex::entriesOf(*document.current);
            if (!access.privileged && document.entries.size() > kMaxIndexEntries) {
                fail(u"invalid-argument"_s,
                     u"The document %1 would have %2 indexed values (fields and distinct array elements); "
                     "a document may have at most %3"_s.arg(document.path)
                         .arg(document.entries.size())
                         .arg(kMaxIndexEntries));
            }
        }
    }
    int changed = 0;
    QStringList changedPaths;
    // The changed documents as stored, for the refresh of this connection's listeners.
    QList<DocumentSnapshot> written;
    for (const PendingDocument& document : documents) {
        if (persist(document, commitMicros, sequence)) {
            recordChange(sequence, commitMicros, document.path);
            changedPaths.append(document.path);
            if (document.current) {
                const qint64 createMicros = document.original ? document.original->createMicros : commitMicros;
                written.append(DocumentSnapshot(document.path, true, *document.current,
                                                Timestamp::fromMicros(createMicros),
                                                Timestamp::fromMicros(commitMicros), sequence));
            }
            ++changed;
        }
    }
    for (SqliteStatement* statement : {&m_statements->deleteDocument, &m_statements->insertDocument,
                                       &m_statements->updateDocument,
                                       &m_statements->insertChange}) {
        statement->reset();
    }
    if (changed > 0) {
        trimChangeLog(sequence);
    }
    if (const SqliteStatus status = transaction.commit(); !status.ok()) {
        failSqlite(status, u"Cannot commit"_s);
    }
    // The names this commit stored now exist for good.
    for (int kind = 0; kind < 3; ++kind) {
        m_names[kind].insert(m_pendingNames[kind]);
    }
    rememberOwnChanges(last.sequence, changed > 0 ? sequence : last.sequence, changedPaths, written);
    return CommitResult{Timestamp::fromMicros(commitMicros), changed};
}

QList<DocumentEngine::PendingDocument> DocumentEngine::applyWrites(const QList<DocumentWrite>& writes,
                                                                   const Access& access, const QVariant& commitTime)
{
    struct Working {
        std::optional<StoredRow> original;
        std::optional<QVariantMap> current;
        // The stored fields are unreadable and no write of this commit has replaced them yet.
        bool damaged = false;
        bool touched = false;
    };
    QHash<QString, Working> working;
    QStringList touched;
    const std::shared_ptr<const DocumentRules> rules = currentRules();
    DocumentRules::Request request = ruleRequest(DocumentRules::Operation::Create, access);
    request.time = commitTime.value<Timestamp>();
    struct RuleCheck {
        DocumentRules::Operation operation;
        DocumentSnapshot existing;
        std::optional<QVariantMap> incoming;
    };
    QList<RuleCheck> checks;

    for (const DocumentWrite& write : writes) {
        auto it = working.find(write.path);
        if (it == working.end()) {
            Working entry;
            // A damaged document can still be replaced or deleted; merges and updates need its
            // fields and fail below.
            entry.original = loadRow(write.path, true);
            if (entry.original) {
                entry.current = entry.original->data;
                entry.damaged = entry.original->damaged;
            }
            it = working.insert(write.path, std::move(entry));
        }
        Working& doc = it.value();
        if (write.expectedVersion) {
            const qint64 storedVersion = doc.original ? doc.original->version : 0;
            if (storedVersion != *write.expectedVersion) {
                fail(u"aborted"_s, u"The document %1 changed since the transaction read it"_s.arg(write.path));
            }
        }
        if (write.kind == DocumentWrite::Kind::Verify) {
            continue;
        }
        const bool existed = doc.current.has_value();
        const bool needsFields = write.kind == DocumentWrite::Kind::Merge || write.kind == DocumentWrite::Kind::Update;
        if (needsFields && doc.damaged) {
            fail(u"data-loss"_s, u"The stored document %1 is damaged"_s.arg(write.path));
        }
        std::optional<QVariantMap> next;
        switch (write.kind) {
        case DocumentWrite::Kind::Set:
            next = document_mutations::applySet(write.data, commitTime);
            break;
        case DocumentWrite::Kind::Merge: {
            QVariantMap merged = doc.current.value_or(QVariantMap());
            document_mutations::applyMerge(merged, write.data, commitTime);
            next = std::move(merged);
            break;
        }
        case DocumentWrite::Kind::Update: {
            if (!existed) {
                fail(u"not-found"_s, u"No document to update: %1"_s.arg(write.path), {{u"path"_s, write.path}});
            }
            QVariantMap updated = *doc.current;
            document_mutations::applyUpdate(updated, write.fields, commitTime);
            next = std::move(updated);
            break;
        }
        case DocumentWrite::Kind::Delete:
        case DocumentWrite::Kind::Verify:
            break;
        }
        if (!access.privileged) {
            const DocumentRules::Operation operation =
                write.kind == DocumentWrite::Kind::Delete
                    ? DocumentRules::Operation::Delete
                    : (existed ? DocumentRules::Operation::Update : DocumentRules::Operation::Create);
            const DocumentSnapshot existing =
                doc.current ? DocumentSnapshot(write.path, true, *doc.current) : DocumentSnapshot(write.path, false);
            checks.append({operation, existing, next});
        }
        doc.current = std::move(next);
        doc.damaged = false;
        if (!doc.touched) {
            doc.touched = true;
            touched.append(write.path);
        }
    }

    // Every write is judged once all of them are applied, so that a rule can see the documents as
    // the whole commit leaves them (a team created together with the user document naming it).
    request.readDocumentAfter = [this, &working](const QString& otherPath) -> std::optional<QVariantMap> {
        if (const auto it = working.constFind(otherPath); it != working.cend()) {
            return it->current;
        }
        auto row = DocumentPath::parse(otherPath).isDocument() ? loadRow(otherPath) : std::nullopt;
        return row ? std::optional<QVariantMap>(std::move(row->data)) : std::nullopt;
    };
    for (const RuleCheck& ruleCheck : std::as_const(checks)) {
        request.operation = ruleCheck.operation;
        authorize(rules.get(), request, ruleCheck.existing.path(), false, ruleCheck.existing, ruleCheck.incoming);
    }

    QList<PendingDocument> documents;
    documents.reserve(touched.size());
    for (const QString& path : std::as_const(touched)) {
        Working& doc = working[path];
        documents.append(PendingDocument{path, std::move(doc.original), std::move(doc.current)});
    }
    return documents;
}

bool DocumentEngine::persist(const PendingDocument& document, qint64 commitMicros, qint64 sequence)
{
    const QString& path = document.path;
    const std::optional<StoredRow>& original = document.original;
    if (!document.current && !original) {
        return false; // deleted what never existed
    }
    if (!document.current) {
        m_statements->deleteDocument.reset();
        m_statements->deleteDocument.bind(1, original->id);
        check(m_statements->deleteDocument.run(), u"Cannot delete %1"_s.arg(path));
        const qint64 parentId = nameId(NameKind::CollectionPath, DocumentPath::parentText(path), true);
        if (original->damaged) {
            deleteIndexOf(original->id, parentId);
        } else {
            writeIndex(original->id, parentId, original->data, {});
        }
        return true;
    }
    // The writes were normalised, which refuses every text the codec cannot hold.
    const QByteArray blob = DocumentCodec::encode(*document.current);
    if (blob.size() > kMaxDocumentBytes) {
        fail(u"invalid-argument"_s, u"The document %1 would exceed %2 bytes"_s.arg(path).arg(kMaxDocumentBytes));
    }
    if (original && original->blob == blob) {
        return false; // Unchanged: no new version, no change event.
    }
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
        update.bind(1, documentId).bind(2, blob).bind(3, commitMicros).bind(4, sequence);
        check(update.run(), u"Cannot write %1"_s.arg(path));
        if (original->damaged) {
            deleteIndexOf(documentId, parentId);
        } else {
            indexed = original->data;
        }
    } else {
        SqliteStatement& insert = m_statements->insertDocument;
        insert.reset();
        insert.bind(1, path).bind(2, parentId).bind(3, collectionId).bind(4, blob);
        insert.bind(5, commitMicros).bind(6, commitMicros).bind(7, sequence);
        check(insert.run(), u"Cannot write %1"_s.arg(path));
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
    return true;
}

void DocumentEngine::deleteIndexOf(qint64 documentId, qint64 parentId)
{
    SqliteStatement& statement = m_statements->deleteIndex;
    statement.reset();
    statement.bind(1, parentId).bind(2, documentId);
    check(statement.run(), u"Cannot index a document"_s);
    statement.reset();
}

void DocumentEngine::recordChange(qint64 sequence, qint64 commitMicros, const QString& path)
{
    m_statements->insertChange.reset();
    m_statements->insertChange.bind(1, sequence).bind(2, path).bind(3, commitMicros);
    check(m_statements->insertChange.run(), u"Cannot record the change of %1"_s.arg(path));
}

void DocumentEngine::trimChangeLog(qint64 sequence)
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

// --- Change tracking ---------------------------------------------------------------------------

bool DocumentEngine::externalDataChanged()
{
    auto statement = m_db->prepare(u"PRAGMA data_version"_s);
    if (!statement || statement->step().code != SQLITE_ROW) {
        return false;
    }
    const qint64 version = statement->int64(0);
    const bool changed = (m_dataVersion >= 0 && version != m_dataVersion) || m_answeredFromOwnPaths;
    m_dataVersion = version;
    m_answeredFromOwnPaths = false;
    return changed;
}

void DocumentEngine::rememberOwnChanges(qint64 previousSequence, qint64 sequence, const QStringList& paths,
                                        const QList<DocumentSnapshot>& written)
{
    // Another connection's commit came after the last one known here: only the log tells its paths.
    if (previousSequence != m_ownThrough) {
        m_ownComplete = false;
    }
    if (!m_ownComplete) {
        m_ownWritten.clear();
        return;
    }
    m_ownThrough = sequence;
    for (const QString& path : paths) {
        m_ownPaths.insert(path);
        // What an earlier commit left there is gone (this one may have deleted it).
        m_ownWritten.remove(path);
    }
    for (const DocumentSnapshot& document : written) {
        m_ownWritten.insert(document.path(), document);
    }
    if (m_ownWritten.size() > kMaxWrittenKept) {
        m_ownWritten.clear(); // the refresh reads them instead
    }
    if (m_ownPaths.size() > kMaxOwnPaths) {
        m_ownComplete = false;
        m_ownPaths.clear();
        m_ownWritten.clear();
    }
}

DocumentEngine::Changes DocumentEngine::takeChanges()
{
    Changes changes;
    if (m_ownComplete && m_ownThrough > m_seenSequence) {
        changes.paths = std::exchange(m_ownPaths, {});
        changes.written = std::exchange(m_ownWritten, {});
        changes.through = m_ownThrough;
        m_seenSequence = m_ownThrough;
        m_answeredFromOwnPaths = true;
        return changes;
    }
    ReadScope scope(*m_db);
    const qint64 latest = lastCommit().sequence;
    if (latest > m_seenSequence) {
        if (m_seenSequence < metaValue(kMetaPrunedThrough, 0)) {
            changes.everything = true;
        }
        SqliteStatement& statement = m_statements->changesSince;
        statement.reset();
        statement.bind(1, m_seenSequence);
        for (SqliteStatus status = statement.step(); status.code == SQLITE_ROW; status = statement.step()) {
            changes.paths.insert(statement.text(1));
        }
        statement.reset();
    }
    // The log tells everything through `latest`: own commits are remembered afresh from there.
    changes.through = latest;
    m_seenSequence = latest;
    m_ownPaths.clear();
    m_ownWritten.clear();
    m_ownThrough = latest;
    m_ownComplete = true;
    return changes;
}

} // namespace platform

