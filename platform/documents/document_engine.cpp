#include "document_engine.h"

#include "document_codec.h"
#include "document_mutations.h"
#include "document_path.h"
#include "document_values.h"
#include "field_value.h"
#include "query_matching.h"

#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/sqlite/sqlite_database.h>

#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace dv = document_values;

namespace {

constexpr qint64 kSchemaVersion = 1;
// The change log keeps this many commits; a listener that falls further behind re-reads all.
constexpr qint64 kChangeLogLength = 4096;
constexpr qint64 kPruneEvery = 256;
// Maps nested deeper than this are not indexed: a field of more than kMaxIndexDepth + 1
// segments is found by reading the documents themselves.
constexpr int kMaxIndexDepth = 8;
constexpr qsizetype kMaxCachedQueries = 64;
constexpr int kOpenAttempts = 100;
constexpr unsigned long kOpenRetryMs = 20;

const QString kMetaSchema = u"schema"_s;
const QString kMetaSequence = u"sequence"_s;
const QString kMetaLastCommit = u"last_commit_us"_s;
const QString kMetaPrunedThrough = u"pruned_through"_s;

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
CREATE TABLE IF NOT EXISTS field_index (
  doc INTEGER NOT NULL,
  parent INTEGER NOT NULL,
  collection INTEGER NOT NULL,
  field INTEGER NOT NULL,
  element INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  value
);
CREATE INDEX IF NOT EXISTS field_index_by_parent ON field_index(parent, field, element, kind, value, doc);
CREATE INDEX IF NOT EXISTS field_index_by_collection ON field_index(collection, field, element, kind, value, doc);
CREATE INDEX IF NOT EXISTS field_index_by_doc ON field_index(doc);
CREATE TABLE IF NOT EXISTS changes (seq INTEGER NOT NULL, path TEXT NOT NULL, PRIMARY KEY (seq, path)) WITHOUT ROWID;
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
    explicit ReadScope(SqliteDatabase& db) : m_db(db) { check(m_db.exec(u"BEGIN"_s), u"Cannot start a read"_s); }
    ~ReadScope() { m_db.exec(u"COMMIT"_s); }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    SqliteDatabase& m_db;
};

QString parentOf(const QString& path)
{
    return path.left(path.lastIndexOf(u'/'));
}

QString lastSegmentOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool isScalar(dv::Kind kind)
{
    return kind == dv::Kind::Null || kind == dv::Kind::Boolean || kind == dv::Kind::Integer || kind == dv::Kind::Double
           || kind == dv::Kind::String || kind == dv::Kind::Timestamp;
}

bool isNaN(const QVariant& value)
{
    return dv::kindOf(value) == dv::Kind::Double && std::isnan(value.toDouble());
}

// Binds a scalar as the field index stores it: booleans as 0/1, numbers as numbers, timestamps
// as microseconds, text as text, null (and NaN) as SQL NULL.
void bindIndexValue(SqliteStatement& statement, int index, const QVariant& value)
{
    switch (dv::kindOf(value)) {
    case dv::Kind::Boolean:
        statement.bind(index, qint64(value.toBool() ? 1 : 0));
        return;
    case dv::Kind::Integer:
        statement.bind(index, value.toLongLong());
        return;
    case dv::Kind::Double:
        if (std::isnan(value.toDouble())) {
            statement.bindNull(index);
        } else {
            statement.bind(index, value.toDouble());
        }
        return;
    case dv::Kind::String:
        statement.bind(index, *static_cast<const QString*>(value.constData()));
        return;
    case dv::Kind::Timestamp:
        statement.bind(index, value.value<Timestamp>().microsSinceEpoch);
        return;
    default:
        statement.bindNull(index);
        return;
    }
}

struct IndexEntry {
    QString field;
    int element = 0;
    int kind = 0;
    QVariant value;
};

void collectIndexEntries(const QVariantMap& map, const QStringList& prefix, QList<IndexEntry>& out, int depth)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        QStringList segments = prefix;
        segments.append(it.key());
        const dv::Kind kind = dv::kindOf(it.value());
        if (isScalar(kind)) {
            out.append({FieldPath(segments).toString(), 0, static_cast<int>(dv::typeOrder(kind)), it.value()});
        } else if (kind == dv::Kind::Map && depth < kMaxIndexDepth) {
            collectIndexEntries(*static_cast<const QVariantMap*>(it.value().constData()), segments, out, depth + 1);
        } else if (kind == dv::Kind::Array) {
            const QString field = FieldPath(segments).toString();
            QVariantList seen;
            for (const QVariant& element : *static_cast<const QVariantList*>(it.value().constData())) {
                const dv::Kind elementKind = dv::kindOf(element);
                if (!isScalar(elementKind)) {
                    continue;
                }
                const bool duplicate = std::any_of(seen.cbegin(), seen.cend(), [&element](const QVariant& other) {
                    return dv::equalForQuery(element, other);
                });
                if (!duplicate) {
                    seen.append(element);
                    out.append({field, 1, static_cast<int>(dv::typeOrder(elementKind)), element});
                }
            }
        }
    }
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

// How well the field index answers a filter: 0 not at all, higher is more selective.
int indexRank(const QueryFilter& filter)
{
    if (filter.field.isDocumentId() || filter.field.segments().size() > kMaxIndexDepth + 1) {
        return 0;
    }
    const auto usable = [](const QVariant& value) { return isScalar(dv::kindOf(value)) && !isNaN(value); };
    switch (filter.op) {
    case QueryOperator::Equal:
    case QueryOperator::ArrayContains:
        return usable(filter.value) ? 3 : 0;
    case QueryOperator::In:
    case QueryOperator::ArrayContainsAny: {
        // One kind for all values, so that one "kind = ?" narrows them all.
        const QVariantList values = filter.value.toList();
        const dv::TypeOrder order = dv::typeOrder(dv::kindOf(values.first()));
        const bool sameKind = std::all_of(values.cbegin(), values.cend(), [&](const QVariant& value) {
            return usable(value) && dv::kindOf(value) != dv::Kind::Null && dv::typeOrder(dv::kindOf(value)) == order;
        });
        return sameKind ? 2 : 0;
    }
    default:
        return query_matching::isRange(filter.op) && usable(filter.value) && dv::kindOf(filter.value) != dv::Kind::Null
                   ? 1
                   : 0;
    }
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

struct DocumentEngine::Candidate {
    QString path;
    // The stored bytes go to the caller undecoded; only the values the filters and the
    // ordering need are read here.
    QByteArray blob;
    QList<std::optional<QVariant>> values;
    qint64 createMicros = 0;
    qint64 updateMicros = 0;
    qint64 version = 0;
};

struct DocumentEngine::Statements {
    SqliteStatement loadDocument;
    SqliteStatement insertDocument;
    SqliteStatement updateDocument;
    SqliteStatement deleteDocument;
    SqliteStatement deleteIndex;
    SqliteStatement insertIndex;
    SqliteStatement insertChange;
    SqliteStatement readMeta;
    SqliteStatement writeMeta;
    SqliteStatement changesSince;
    SqliteStatement pruneChanges;
    SqliteStatement findName;
    SqliteStatement insertName;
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
    auto deleteIndex = prepare(u"DELETE FROM field_index WHERE doc = ?1"_s);
    auto insertIndex = prepare(u"INSERT INTO field_index(doc, parent, collection, field, element, kind, value) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"_s);
    auto insertChange = prepare(u"INSERT OR IGNORE INTO changes(seq, path) VALUES (?1, ?2)"_s);
    auto readMeta = prepare(u"SELECT value FROM meta WHERE key = ?1"_s);
    auto writeMeta = prepare(u"INSERT OR REPLACE INTO meta(key, value) VALUES (?1, ?2)"_s);
    auto changesSince = prepare(u"SELECT seq, path FROM changes WHERE seq > ?1"_s);
    auto pruneChanges = prepare(u"DELETE FROM changes WHERE seq <= ?1"_s);
    auto findName = prepare(u"SELECT id FROM names WHERE kind = ?1 AND name = ?2"_s);
    auto insertName = prepare(u"INSERT INTO names(kind, name) VALUES (?1, ?2)"_s);
    if (!loadDocument || !insertDocument || !updateDocument || !deleteDocument || !deleteIndex || !insertIndex
        || !insertChange || !readMeta || !writeMeta || !changesSince || !pruneChanges || !findName || !insertName) {
        return report(u"Cannot prepare the document database: "_s + message);
    }
    m_statements.reset(new Statements{
        std::move(*loadDocument), std::move(*insertDocument), std::move(*updateDocument), std::move(*deleteDocument),
        std::move(*deleteIndex), std::move(*insertIndex), std::move(*insertChange), std::move(*readMeta),
        std::move(*writeMeta), std::move(*changesSince), std::move(*pruneChanges), std::move(*findName),
        std::move(*insertName)});
    try {
        SqliteTransaction transaction(*m_db);
        if (!transaction.isActive()) {
            return report(u"Cannot open the document database: "_s + transaction.beginStatus().message);
        }
        const qint64 schema = metaValue(kMetaSchema, 0);
        if (schema > kSchemaVersion) {
            return report(u"The document database was written by a newer version (format %1)"_s.arg(schema));
        }
        if (schema == 0) {
            setMetaValue(kMetaSchema, kSchemaVersion);
        }
        m_seenSequence = metaValue(kMetaSequence, 0);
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
                               const std::optional<QVariantMap>& incoming)
{
    request.path = path;
    request.segments = path.split(u'/');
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
    const DocumentSnapshot snapshot =
        row ? DocumentSnapshot::fromEncoded(documentPath, std::move(row->blob), Timestamp::fromMicros(row->createMicros),
                                            Timestamp::fromMicros(row->updateMicros), row->version)
            : DocumentSnapshot(documentPath, false);
    if (!access.privileged) {
        DocumentRules::Request request = ruleRequest(DocumentRules::Operation::Get, access);
        authorize(currentRules().get(), request, documentPath, false, snapshot, std::nullopt);
    }
    return snapshot;
}

// --- Queries -----------------------------------------------------------------------------------

QueryDefinition DocumentEngine::validateQuery(const QueryDefinition& query) const
{
    QueryDefinition spec = query;
    if (spec.isCollectionGroup()) {
        if (const QString error = DocumentPath::segmentError(spec.collectionGroup); !error.isEmpty()) {
            fail(u"invalid-argument"_s, u"Invalid collection group: "_s + error);
        }
    } else {
        const DocumentPath path = DocumentPath::parse(spec.collectionPath);
        if (!path.isCollection()) {
            fail(u"invalid-argument"_s,
                 path.isValid() ? u"\"%1\" is not a collection path"_s.arg(spec.collectionPath) : path.error());
        }
    }
    if (spec.limit && *spec.limit <= 0) {
        fail(u"invalid-argument"_s, u"A query limit must be positive"_s);
    }
    const auto checkList = [](const QueryFilter& filter, int maxValues, const QString& name) {
        if (dv::kindOf(filter.value) != dv::Kind::Array) {
            fail(u"invalid-argument"_s, u"A '%1' filter needs a list of values"_s.arg(name));
        }
        const qsizetype count = filter.value.toList().size();
        if (count == 0 || count > maxValues) {
            fail(u"invalid-argument"_s, u"A '%1' filter takes 1 to %2 values; %3 given"_s.arg(name).arg(maxValues).arg(count));
        }
    };
    for (QueryFilter& filter : spec.filters) {
        if (!filter.field.isValid()) {
            fail(u"invalid-argument"_s, u"Invalid query field: "_s + filter.field.error());
        }
        filter.value = dv::normalize(filter.value, false, filter.field.toString());
        switch (filter.op) {
        case QueryOperator::In:
            checkList(filter, kMaxInValues, u"in"_s);
            break;
        case QueryOperator::NotIn:
            checkList(filter, kMaxNotInValues, u"not-in"_s);
            break;
        case QueryOperator::ArrayContainsAny:
            checkList(filter, kMaxArrayContainsAnyValues, u"array-contains-any"_s);
            break;
        default:
            break;
        }
        if (!filter.field.isDocumentId()) {
            continue;
        }
        if (filter.op == QueryOperator::ArrayContains || filter.op == QueryOperator::ArrayContainsAny) {
            fail(u"invalid-argument"_s, u"Document identifiers cannot be queried with array filters"_s);
        }
        // Document-identifier filters compare full paths: a collection query takes identifiers,
        // a collection-group query full document paths.
        const auto toPath = [&spec](const QVariant& value) -> QVariant {
            if (dv::kindOf(value) != dv::Kind::String) {
                fail(u"invalid-argument"_s, u"Document identifier filters take text"_s);
            }
            const QString text = value.toString();
            if (spec.isCollectionGroup()) {
                if (!DocumentPath::parse(text).isDocument()) {
                    fail(u"invalid-argument"_s,
                         u"A collection-group query filters on full document paths, not \"%1\""_s.arg(text));
                }
                return text;
            }
            const DocumentPath path = DocumentPath::parse(spec.collectionPath).child(text);
            if (!path.isDocument()) {
                fail(u"invalid-argument"_s, u"Invalid document identifier \"%1\""_s.arg(text));
            }
            return path.toString();
        };
        if (filter.op == QueryOperator::In || filter.op == QueryOperator::NotIn) {
            QVariantList paths;
            for (const QVariant& value : filter.value.toList()) {
                paths.append(toPath(value));
            }
            filter.value = paths;
        } else {
            filter.value = toPath(filter.value);
        }
    }
    for (const QueryOrder& order : spec.orders) {
        if (!order.field.isValid()) {
            fail(u"invalid-argument"_s, u"Invalid order field: "_s + order.field.error());
        }
    }
    return spec;
}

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

QList<DocumentEngine::Candidate> DocumentEngine::selectCandidates(const QueryDefinition& query,
                                                                 const QList<QList<QByteArray>>& fields)
{
    const bool group = query.isCollectionGroup();
    const qint64 scope = group ? nameId(NameKind::CollectionId, query.collectionGroup, false)
                               : nameId(NameKind::CollectionPath, query.collectionPath, false);
    if (scope == 0) {
        return {}; // No document was ever stored in such a collection.
    }
    const QString scopeColumn = group ? u"collection"_s : u"parent"_s;

    // One filter that the index answers exactly or as a superset narrows the candidates; the
    // exact filters are applied to every candidate afterwards.
    const QueryFilter* byPath = nullptr;
    const QueryFilter* byIndex = nullptr;
    int bestRank = 0;
    for (const QueryFilter& filter : query.filters) {
        if (filter.field.isDocumentId()) {
            if (!byPath && (filter.op == QueryOperator::Equal || filter.op == QueryOperator::In)) {
                byPath = &filter;
            }
        } else if (const int rank = indexRank(filter); rank > bestRank) {
            byIndex = &filter;
            bestRank = rank;
        }
    }

    QString sql;
    QVariantList parameters{scope};
    const auto placeholders = [&parameters](const QVariantList& values) {
        QStringList marks;
        for (const QVariant& value : values) {
            parameters.append(value);
            marks.append(u"?%1"_s.arg(parameters.size()));
        }
        return marks.join(u", "_s);
    };
    const QString columns = u"SELECT d.path, d.data, d.create_us, d.update_us, d.version FROM "_s;
    if (byPath) {
        const QVariantList paths = byPath->op == QueryOperator::In ? byPath->value.toList() : QVariantList{byPath->value};
        sql = columns + u"documents d WHERE d.%1 = ?1 AND d.path IN (%2)"_s.arg(scopeColumn, placeholders(paths));
    } else if (byIndex) {
        const qint64 field = nameId(NameKind::Field, byIndex->field.toString(), false);
        if (field == 0) {
            return {}; // No document ever had this field, so none can match the filter.
        }
        const bool element = byIndex->op == QueryOperator::ArrayContains || byIndex->op == QueryOperator::ArrayContainsAny;
        const bool several = byIndex->op == QueryOperator::In || byIndex->op == QueryOperator::ArrayContainsAny;
        const QVariantList values = several ? byIndex->value.toList() : QVariantList{byIndex->value};
        const dv::Kind kind = dv::kindOf(values.first());
        parameters.append(field);
        parameters.append(qint64(element ? 1 : 0));
        parameters.append(qint64(static_cast<int>(dv::typeOrder(kind))));
        sql = columns
              + u"field_index f JOIN documents d ON d.id = f.doc WHERE f.%1 = ?1 AND f.field = ?2 AND f.element = ?3 "
                "AND f.kind = ?4"_s.arg(scopeColumn);
        if (kind != dv::Kind::Null) {
            if (values.size() == 1) {
                parameters.append(values.first());
                sql += u" AND f.value %1 ?%2"_s.arg(sqlOperator(byIndex->op)).arg(parameters.size());
            } else {
                sql += u" AND f.value IN (%1)"_s.arg(placeholders(values));
            }
        }
    } else {
        sql = columns + u"documents d WHERE d.%1 = ?1"_s.arg(scopeColumn);
    }

    SqliteStatement& statement = cachedStatement(sql);
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        bindIndexValue(statement, static_cast<int>(i + 1), parameters.at(i));
    }
    QList<Candidate> candidates;
    QSet<QString> seen;
    const bool mayRepeat = byIndex && byIndex->op == QueryOperator::ArrayContainsAny;
    sqlite3_stmt* raw = statement.handle();
    SqliteStatus status = statement.step();
    for (; status.code == SQLITE_ROW; status = statement.step()) {
        Candidate candidate;
        candidate.path = statement.text(0);
        if (mayRepeat) {
            if (seen.contains(candidate.path)) {
                continue;
            }
            seen.insert(candidate.path);
        }
        candidate.blob = QByteArray(static_cast<const char*>(sqlite3_column_blob(raw, 1)), sqlite3_column_bytes(raw, 1));
        auto values = DocumentCodec::extract(candidate.blob, fields);
        if (!values) {
            statement.reset();
            fail(u"data-loss"_s, u"The stored document %1 is damaged"_s.arg(candidate.path));
        }
        candidate.values = std::move(*values);
        candidate.createMicros = statement.int64(2);
        candidate.updateMicros = statement.int64(3);
        candidate.version = statement.int64(4);
        candidates.append(std::move(candidate));
    }
    statement.reset();
    check(status, u"Cannot run a query"_s);
    return candidates;
}

QList<DocumentSnapshot> DocumentEngine::runQuery(const QueryDefinition& input, const Access& access)
{
    m_ruleReads.clear();
    const QueryDefinition query = validateQuery(input);
    ReadScope scope(*m_db);
    const std::shared_ptr<const DocumentRules> rules = currentRules();
    DocumentRules::Request request = ruleRequest(DocumentRules::Operation::List, access);
    request.query = &query;
    if (!access.privileged && !query.isCollectionGroup()) {
        authorize(rules.get(), request, query.collectionPath, true, DocumentSnapshot(), std::nullopt);
    }

    // The fields the filters and the ordering read, each extracted once per document.
    const QList<QueryOrder> orders = query_matching::effectiveOrders(query);
    QList<QList<QByteArray>> fields;
    QHash<QString, qsizetype> fieldSlot;
    const auto slotOf = [&](const FieldPath& field) -> qsizetype {
        if (field.isDocumentId()) {
            return -1;
        }
        const QString key = field.toString();
        if (const auto it = fieldSlot.constFind(key); it != fieldSlot.cend()) {
            return it.value();
        }
        QList<QByteArray> segments;
        for (const QString& segment : field.segments()) {
            segments.append(segment.toUtf8());
        }
        fields.append(segments);
        fieldSlot.insert(key, fields.size() - 1);
        return fields.size() - 1;
    };
    QList<qsizetype> filterSlots;
    for (const QueryFilter& filter : query.filters) {
        filterSlots.append(slotOf(filter.field));
    }
    QList<qsizetype> orderSlots;
    for (const QueryOrder& order : orders) {
        orderSlots.append(slotOf(order.field));
    }

    QList<Candidate> candidates = selectCandidates(query, fields);
    static const std::optional<QVariant> none;
    const auto valueIn = [](const Candidate& candidate, qsizetype slot) -> const std::optional<QVariant>& {
        return slot < 0 ? none : candidate.values.at(slot);
    };
    QList<qsizetype> rows;
    rows.reserve(candidates.size());
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates.at(i);
        bool keep = true;
        for (qsizetype f = 0; keep && f < query.filters.size(); ++f) {
            keep = query_matching::matches(candidate.path, valueIn(candidate, filterSlots.at(f)), query.filters.at(f));
        }
        // Documents lacking a field the query orders by are left out.
        for (qsizetype o = 0; keep && o < orders.size(); ++o) {
            keep = orderSlots.at(o) < 0 || valueIn(candidate, orderSlots.at(o)).has_value();
        }
        if (keep) {
            rows.append(i);
        }
    }

    const QueryDirection tieDirection = orders.isEmpty() ? QueryDirection::Ascending : orders.last().direction;
    std::sort(rows.begin(), rows.end(), [&](qsizetype a, qsizetype b) {
        const Candidate& first = candidates.at(a);
        const Candidate& second = candidates.at(b);
        for (qsizetype o = 0; o < orders.size(); ++o) {
            const qsizetype slot = orderSlots.at(o);
            const int c = slot < 0 ? DocumentPath::compare(first.path, second.path)
                                   : dv::compare(*first.values.at(slot), *second.values.at(slot));
            if (c != 0) {
                return orders.at(o).direction == QueryDirection::Ascending ? c < 0 : c > 0;
            }
        }
        const int c = DocumentPath::compare(first.path, second.path);
        return tieDirection == QueryDirection::Ascending ? c < 0 : c > 0;
    });
    if (query.limit && rows.size() > *query.limit) {
        rows.resize(*query.limit);
    }

    QList<DocumentSnapshot> results;
    results.reserve(rows.size());
    for (const qsizetype row : std::as_const(rows)) {
        Candidate& candidate = candidates[row];
        const DocumentSnapshot snapshot = DocumentSnapshot::fromEncoded(
            std::move(candidate.path), std::move(candidate.blob), Timestamp::fromMicros(candidate.createMicros),
            Timestamp::fromMicros(candidate.updateMicros), candidate.version);
        if (!access.privileged) {
            authorize(rules.get(), request, snapshot.path(), false, snapshot, std::nullopt);
        }
        results.append(snapshot);
    }
    return results;
}

// --- Commits -----------------------------------------------------------------------------------

qint64 DocumentEngine::nextCommitMicros()
{
    qint64 now = 0;
    if (m_clock == nullptr || m_clock == &Clock::system()) {
        now = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
    } else {
        now = m_clock->nowMs() * 1000;
    }
    // Commit times never repeat and never go backwards, also across connections.
    return std::max(now, metaValue(kMetaLastCommit, 0) + 1);
}

void DocumentEngine::writeIndex(qint64 documentId, qint64 parentId, qint64 collectionId, const QVariantMap& data)
{
    QList<IndexEntry> entries;
    collectIndexEntries(data, {}, entries, 0);
    SqliteStatement& statement = m_statements->insertIndex;
    for (const IndexEntry& entry : entries) {
        const qint64 field = nameId(NameKind::Field, entry.field, true);
        statement.reset();
        statement.bind(1, documentId).bind(2, parentId).bind(3, collectionId).bind(4, field);
        statement.bind(5, qint64(entry.element)).bind(6, qint64(entry.kind));
        bindIndexValue(statement, 7, entry.value);
        check(statement.run(), u"Cannot index a document"_s);
    }
    statement.reset();
}

DocumentEngine::CommitResult DocumentEngine::commit(const QList<DocumentWrite>& input, const Access& access)
{
    // Validate and normalise everything before taking the write lock.
    const qsizetype writeCount = std::count_if(input.cbegin(), input.cend(),
                                               [](const DocumentWrite& w) { return w.kind != DocumentWrite::Kind::Verify; });
    if (writeCount > kMaxWritesPerCommit) {
        fail(u"invalid-argument"_s,
             u"A batch may hold at most %1 writes; %2 given"_s.arg(kMaxWritesPerCommit).arg(writeCount));
    }
    QList<DocumentWrite> writes = input;
    for (DocumentWrite& write : writes) {
        const DocumentPath path = DocumentPath::parse(write.path);
        if (!path.isDocument()) {
            fail(u"invalid-argument"_s, path.isValid() ? u"\"%1\" is not a document path"_s.arg(write.path) : path.error());
        }
        switch (write.kind) {
        case DocumentWrite::Kind::Set:
            write.data = dv::normalizeMap(write.data, true, {});
            if (document_mutations::containsDelete(QVariant(write.data))) {
                fail(u"invalid-argument"_s, u"deleteField can only be used with update and set with merge"_s);
            }
            break;
        case DocumentWrite::Kind::Merge:
            write.data = dv::normalizeMap(write.data, true, {});
            break;
        case DocumentWrite::Kind::Update:
            for (qsizetype i = 0; i < write.fields.size(); ++i) {
                FieldUpdate& field = write.fields[i];
                if (!field.first.isValid() || field.first.isDocumentId()) {
                    fail(u"invalid-argument"_s, u"Invalid field path in update: "_s
                                                    + (field.first.isDocumentId() ? u"the document identifier"_s
                                                                                  : field.first.error()));
                }
                const QString name = field.first.toString();
                const FieldValue* sentinel = FieldValue::from(field.second);
                const bool topLevelDelete = sentinel && sentinel->kind() == FieldValue::Kind::Delete;
                // The value sits as deep as its path is long, so the nesting limit counts the path.
                field.second = dv::normalize(field.second, true, name,
                                             static_cast<int>(field.first.segments().size()));
                if (!topLevelDelete && document_mutations::containsDelete(field.second)) {
                    fail(u"invalid-argument"_s, u"deleteField can only stand as the value of an updated field (%1)"_s.arg(name));
                }
                for (qsizetype j = 0; j < i; ++j) {
                    const FieldPath& other = write.fields.at(j).first;
                    if (other.isPrefixOf(field.first) || field.first.isPrefixOf(other)) {
                        fail(u"invalid-argument"_s,
                             u"Field %1 and field %2 of one update overlap"_s.arg(other.toString(), name));
                    }
                }
            }
            break;
        case DocumentWrite::Kind::Delete:
        case DocumentWrite::Kind::Verify:
            break;
        }
    }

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
    const qint64 sequence = metaValue(kMetaSequence, 0) + 1;
    const qint64 commitMicros = nextCommitMicros();
    const QVariant commitTime = QVariant::fromValue(Timestamp::fromMicros(commitMicros));

    struct Working {
        std::optional<StoredRow> original;
        std::optional<QVariantMap> current;
        // The stored fields are unreadable and no write of this commit has replaced them yet.
        bool damaged = false;
    };
    QHash<QString, Working> working;
    QStringList touched;
    const std::shared_ptr<const DocumentRules> rules = currentRules();
    DocumentRules::Request request = ruleRequest(DocumentRules::Operation::Create, access);
    struct RuleCheck {
        DocumentRules::Operation operation;
        DocumentSnapshot existing;
        std::optional<QVariantMap> incoming;
    };
    QList<RuleCheck> checks;

    for (const DocumentWrite& write : std::as_const(writes)) {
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
        if (!touched.contains(write.path)) {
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

    int changed = 0;
    for (const QString& path : std::as_const(touched)) {
        const Working& doc = working.value(path);
        if (!doc.current && !doc.original) {
            continue;
        }
        if (!doc.current) {
            m_statements->deleteDocument.reset();
            m_statements->deleteDocument.bind(1, doc.original->id);
            check(m_statements->deleteDocument.run(), u"Cannot delete %1"_s.arg(path));
            m_statements->deleteIndex.reset();
            m_statements->deleteIndex.bind(1, doc.original->id);
            check(m_statements->deleteIndex.run(), u"Cannot index %1"_s.arg(path));
        } else {
            const QByteArray blob = DocumentCodec::encode(*doc.current);
            if (blob.size() > kMaxDocumentBytes) {
                fail(u"invalid-argument"_s, u"The document %1 would exceed %2 bytes"_s.arg(path).arg(kMaxDocumentBytes));
            }
            if (doc.original && doc.original->blob == blob) {
                continue; // Unchanged: no new version, no change event.
            }
            const QString parent = parentOf(path);
            const qint64 parentId = nameId(NameKind::CollectionPath, parent, true);
            const qint64 collectionId = nameId(NameKind::CollectionId, lastSegmentOf(parent), true);
            qint64 documentId = 0;
            if (doc.original) {
                documentId = doc.original->id;
                SqliteStatement& update = m_statements->updateDocument;
                update.reset();
                update.bind(1, documentId).bind(2, blob).bind(3, commitMicros).bind(4, sequence);
                check(update.run(), u"Cannot write %1"_s.arg(path));
                m_statements->deleteIndex.reset();
                m_statements->deleteIndex.bind(1, documentId);
                check(m_statements->deleteIndex.run(), u"Cannot index %1"_s.arg(path));
            } else {
                SqliteStatement& insert = m_statements->insertDocument;
                insert.reset();
                insert.bind(1, path).bind(2, parentId).bind(3, collectionId).bind(4, blob);
                insert.bind(5, commitMicros).bind(6, commitMicros).bind(7, sequence);
                check(insert.run(), u"Cannot write %1"_s.arg(path));
                documentId = m_db->lastInsertRowId();
            }
            writeIndex(documentId, parentId, collectionId, *doc.current);
        }
        m_statements->insertChange.reset();
        m_statements->insertChange.bind(1, sequence).bind(2, path);
        check(m_statements->insertChange.run(), u"Cannot record the change of %1"_s.arg(path));
        ++changed;
    }
    for (SqliteStatement* statement : {&m_statements->deleteDocument, &m_statements->insertDocument,
                                       &m_statements->updateDocument, &m_statements->deleteIndex,
                                       &m_statements->insertChange}) {
        statement->reset();
    }

    if (changed > 0) {
        setMetaValue(kMetaSequence, sequence);
        setMetaValue(kMetaLastCommit, commitMicros);
        if (sequence % kPruneEvery == 0 && sequence > kChangeLogLength) {
            const qint64 pruneThrough = sequence - kChangeLogLength;
            m_statements->pruneChanges.reset();
            m_statements->pruneChanges.bind(1, pruneThrough);
            check(m_statements->pruneChanges.run(), u"Cannot trim the change log"_s);
            m_statements->pruneChanges.reset();
            setMetaValue(kMetaPrunedThrough, pruneThrough);
        }
    }
    if (const SqliteStatus status = transaction.commit(); !status.ok()) {
        failSqlite(status, u"Cannot commit"_s);
    }
    // The names this commit stored now exist for good.
    for (int kind = 0; kind < 3; ++kind) {
        m_names[kind].insert(m_pendingNames[kind]);
    }
    return CommitResult{Timestamp::fromMicros(commitMicros), changed};
}

// --- Change tracking ---------------------------------------------------------------------------

bool DocumentEngine::externalDataChanged()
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

DocumentEngine::Changes DocumentEngine::takeChanges()
{
    Changes changes;
    ReadScope scope(*m_db);
    const qint64 latest = metaValue(kMetaSequence, 0);
    if (latest <= m_seenSequence) {
        m_seenSequence = latest;
        return changes;
    }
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
    m_seenSequence = latest;
    return changes;
}

} // namespace platform
