#include "document_engine.h"

#include "document_codec.h"
#include "document_path.h"
#include "document_values.h"
#include "field_value.h"

#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/sqlite/sqlite_database.h>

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
constexpr int kMaxIndexDepth = 8;
constexpr qsizetype kMaxCachedQueries = 64;

const QString kMetaSchema = u"schema"_s;
const QString kMetaSequence = u"sequence"_s;
const QString kMetaLastCommit = u"last_commit_us"_s;
const QString kMetaPrunedThrough = u"pruned_through"_s;

const char* const kSchemaSql = R"(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS documents (
  path TEXT PRIMARY KEY,
  parent TEXT NOT NULL,
  collection_id TEXT NOT NULL,
  data BLOB NOT NULL,
  create_us INTEGER NOT NULL,
  update_us INTEGER NOT NULL,
  version INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS documents_by_parent ON documents(parent);
CREATE INDEX IF NOT EXISTS documents_by_group ON documents(collection_id);
CREATE TABLE IF NOT EXISTS field_index (
  path TEXT NOT NULL,
  parent TEXT NOT NULL,
  collection_id TEXT NOT NULL,
  field TEXT NOT NULL,
  element INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  value
);
CREATE INDEX IF NOT EXISTS field_index_by_parent ON field_index(parent, field, element, kind, value);
CREATE INDEX IF NOT EXISTS field_index_by_group ON field_index(collection_id, field, element, kind, value);
CREATE INDEX IF NOT EXISTS field_index_by_path ON field_index(path);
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

QString collectionIdOf(const QString& documentPath)
{
    const QString parent = parentOf(documentPath);
    return parent.mid(parent.lastIndexOf(u'/') + 1);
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

// --- Applying writes ---------------------------------------------------------------------------

QVariantList arrayUnion(const std::optional<QVariant>& existing, const QVariantList& elements)
{
    QVariantList result;
    if (existing && dv::kindOf(*existing) == dv::Kind::Array) {
        result = existing->toList();
    }
    for (const QVariant& element : elements) {
        const bool present = std::any_of(result.cbegin(), result.cend(), [&element](const QVariant& other) {
            return dv::identical(element, other);
        });
        if (!present) {
            result.append(element);
        }
    }
    return result;
}

QVariantList arrayRemove(const std::optional<QVariant>& existing, const QVariantList& elements)
{
    QVariantList result;
    if (!existing || dv::kindOf(*existing) != dv::Kind::Array) {
        return result;
    }
    for (const QVariant& value : existing->toList()) {
        const bool removed = std::any_of(elements.cbegin(), elements.cend(), [&value](const QVariant& element) {
            return dv::identical(value, element);
        });
        if (!removed) {
            result.append(value);
        }
    }
    return result;
}

// Resolves field-value instructions in a value that replaces whatever stood at its place:
// instructions nested in maps see no earlier value; a top-level instruction sees `existing`.
QVariant resolveValue(const QVariant& value, const std::optional<QVariant>& existing, const QVariant& commitTime)
{
    const dv::Kind kind = dv::kindOf(value);
    if (kind == dv::Kind::Sentinel) {
        const FieldValue* sentinel = FieldValue::from(value);
        switch (sentinel->kind()) {
        case FieldValue::Kind::ServerTimestamp:
            return commitTime;
        case FieldValue::Kind::ArrayUnion:
            return arrayUnion(existing, sentinel->elements());
        case FieldValue::Kind::ArrayRemove:
            return arrayRemove(existing, sentinel->elements());
        case FieldValue::Kind::Delete:
            break;
        }
        fail(u"invalid-argument"_s, u"deleteField can only be used with update and set with merge"_s);
    }
    if (kind == dv::Kind::Map) {
        QVariantMap result;
        const auto& map = *static_cast<const QVariantMap*>(value.constData());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            result.insert(result.cend(), it.key(), resolveValue(it.value(), std::nullopt, commitTime));
        }
        return result;
    }
    return value;
}

// Deep merge: nested non-empty maps merge key by key; every other value (an empty map too)
// replaces the field; deleteField removes it; other instructions apply to the stored value.
void mergeInto(QVariantMap& target, const QVariantMap& data, const QVariant& commitTime)
{
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        const dv::Kind kind = dv::kindOf(it.value());
        const auto existingIt = target.constFind(it.key());
        const bool hasExisting = existingIt != target.cend();
        if (kind == dv::Kind::Map && !static_cast<const QVariantMap*>(it.value().constData())->isEmpty()) {
            QVariantMap child;
            if (hasExisting && dv::kindOf(existingIt.value()) == dv::Kind::Map) {
                child = existingIt.value().toMap();
            }
            mergeInto(child, *static_cast<const QVariantMap*>(it.value().constData()), commitTime);
            if (hasExisting || !child.isEmpty()) {
                target.insert(it.key(), child);
            }
            continue;
        }
        if (kind == dv::Kind::Sentinel && FieldValue::from(it.value())->kind() == FieldValue::Kind::Delete) {
            target.remove(it.key());
            continue;
        }
        const std::optional<QVariant> existing = hasExisting ? std::optional<QVariant>(existingIt.value()) : std::nullopt;
        target.insert(it.key(), resolveValue(it.value(), existing, commitTime));
    }
}

bool containsDelete(const QVariant& value)
{
    const dv::Kind kind = dv::kindOf(value);
    if (kind == dv::Kind::Sentinel) {
        return FieldValue::from(value)->kind() == FieldValue::Kind::Delete;
    }
    if (kind == dv::Kind::Map) {
        const auto& map = *static_cast<const QVariantMap*>(value.constData());
        return std::any_of(map.cbegin(), map.cend(), containsDelete);
    }
    return false;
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

// --- Query filters -----------------------------------------------------------------------------

bool isInequality(QueryOperator op)
{
    return op == QueryOperator::Less || op == QueryOperator::LessOrEqual || op == QueryOperator::Greater
           || op == QueryOperator::GreaterOrEqual || op == QueryOperator::NotEqual || op == QueryOperator::NotIn;
}

bool isRange(QueryOperator op)
{
    return op == QueryOperator::Less || op == QueryOperator::LessOrEqual || op == QueryOperator::Greater
           || op == QueryOperator::GreaterOrEqual;
}

bool rangeHolds(QueryOperator op, int comparison)
{
    switch (op) {
    case QueryOperator::Less:
        return comparison < 0;
    case QueryOperator::LessOrEqual:
        return comparison <= 0;
    case QueryOperator::Greater:
        return comparison > 0;
    case QueryOperator::GreaterOrEqual:
        return comparison >= 0;
    default:
        return false;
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

bool anyEqual(const QVariant& value, const QVariantList& candidates)
{
    return std::any_of(candidates.cbegin(), candidates.cend(),
                       [&value](const QVariant& candidate) { return dv::equalForQuery(value, candidate); });
}

bool matchesDocumentIdFilter(const QString& path, const QueryFilter& filter)
{
    const auto equalsPath = [&path](const QVariant& value) { return value.toString() == path; };
    switch (filter.op) {
    case QueryOperator::Equal:
        return equalsPath(filter.value);
    case QueryOperator::NotEqual:
        return !equalsPath(filter.value);
    case QueryOperator::In: {
        const QVariantList values = filter.value.toList();
        return std::any_of(values.cbegin(), values.cend(), equalsPath);
    }
    case QueryOperator::NotIn: {
        const QVariantList values = filter.value.toList();
        return std::none_of(values.cbegin(), values.cend(), equalsPath);
    }
    default:
        return rangeHolds(filter.op, DocumentPath::compare(path, filter.value.toString()));
    }
}

bool matchesFilter(const QString& path, const QVariantMap& data, const QueryFilter& filter)
{
    if (filter.field.isDocumentId()) {
        return matchesDocumentIdFilter(path, filter);
    }
    const std::optional<QVariant> found = dv::valueAt(data, filter.field.segments());
    if (!found) {
        return false;
    }
    const QVariant& value = *found;
    const dv::Kind kind = dv::kindOf(value);
    switch (filter.op) {
    case QueryOperator::Equal:
        return dv::equalForQuery(value, filter.value);
    case QueryOperator::NotEqual:
        return kind != dv::Kind::Null && !dv::equalForQuery(value, filter.value);
    case QueryOperator::Less:
    case QueryOperator::LessOrEqual:
    case QueryOperator::Greater:
    case QueryOperator::GreaterOrEqual:
        if (dv::typeOrder(kind) != dv::typeOrder(dv::kindOf(filter.value)) || isNaN(value) || isNaN(filter.value)) {
            return false;
        }
        return rangeHolds(filter.op, dv::compare(value, filter.value));
    case QueryOperator::ArrayContains:
        return kind == dv::Kind::Array && anyEqual(filter.value, value.toList());
    case QueryOperator::ArrayContainsAny: {
        if (kind != dv::Kind::Array) {
            return false;
        }
        const QVariantList elements = value.toList();
        const QVariantList wanted = filter.value.toList();
        return std::any_of(elements.cbegin(), elements.cend(),
                           [&wanted](const QVariant& element) { return anyEqual(element, wanted); });
    }
    case QueryOperator::In:
        return anyEqual(value, filter.value.toList());
    case QueryOperator::NotIn:
        return kind != dv::Kind::Null && !anyEqual(value, filter.value.toList());
    }
    return false;
}

} // namespace

// ------------------------------------------------------------------------------------------------

struct DocumentEngine::StoredRow {
    QByteArray blob;
    QVariantMap data;
    qint64 createMicros = 0;
    qint64 updateMicros = 0;
    qint64 version = 0;
    bool damaged = false;
};

struct DocumentEngine::Candidate {
    QString path;
    QVariantMap data;
    qint64 createMicros = 0;
    qint64 updateMicros = 0;
    qint64 version = 0;
};

struct DocumentEngine::Statements {
    SqliteStatement loadDocument;
    SqliteStatement upsertDocument;
    SqliteStatement deleteDocument;
    SqliteStatement deleteIndex;
    SqliteStatement insertIndex;
    SqliteStatement insertChange;
    SqliteStatement readMeta;
    SqliteStatement writeMeta;
    SqliteStatement changesSince;
    SqliteStatement pruneChanges;
};

std::unique_ptr<DocumentEngine> DocumentEngine::open(const QString& filePath, QString* error, const Clock* clock)
{
    std::unique_ptr<DocumentEngine> engine(new DocumentEngine());
    engine->m_clock = clock;
    QString openError;
    auto db = SqliteDatabase::open(filePath, &openError);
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
    if (const SqliteStatus status = m_db->exec(QString::fromLatin1(kSchemaSql)); !status.ok()) {
        return report(u"Cannot prepare the document database: "_s + status.message);
    }
    const auto prepare = [this](const QString& sql, QString* message) -> std::optional<SqliteStatement> {
        SqliteStatus status;
        auto statement = m_db->prepare(sql, &status);
        if (!statement && message != nullptr) {
            *message = status.message;
        }
        return statement;
    };
    QString message;
    auto loadDocument = prepare(u"SELECT data, create_us, update_us, version FROM documents WHERE path = ?1"_s, &message);
    auto upsertDocument = prepare(u"INSERT OR REPLACE INTO documents(path, parent, collection_id, data, create_us, "
                                  "update_us, version) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"_s,
                                  &message);
    auto deleteDocument = prepare(u"DELETE FROM documents WHERE path = ?1"_s, &message);
    auto deleteIndex = prepare(u"DELETE FROM field_index WHERE path = ?1"_s, &message);
    auto insertIndex = prepare(u"INSERT INTO field_index(path, parent, collection_id, field, element, kind, value) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"_s,
                               &message);
    auto insertChange = prepare(u"INSERT OR IGNORE INTO changes(seq, path) VALUES (?1, ?2)"_s, &message);
    auto readMeta = prepare(u"SELECT value FROM meta WHERE key = ?1"_s, &message);
    auto writeMeta = prepare(u"INSERT OR REPLACE INTO meta(key, value) VALUES (?1, ?2)"_s, &message);
    auto changesSince = prepare(u"SELECT seq, path FROM changes WHERE seq > ?1"_s, &message);
    auto pruneChanges = prepare(u"DELETE FROM changes WHERE seq <= ?1"_s, &message);
    if (!loadDocument || !upsertDocument || !deleteDocument || !deleteIndex || !insertIndex || !insertChange || !readMeta
        || !writeMeta || !changesSince || !pruneChanges) {
        return report(u"Cannot prepare the document database: "_s + message);
    }
    m_statements.reset(new Statements{std::move(*loadDocument), std::move(*upsertDocument), std::move(*deleteDocument),
                                      std::move(*deleteIndex), std::move(*insertIndex), std::move(*insertChange),
                                      std::move(*readMeta), std::move(*writeMeta), std::move(*changesSince),
                                      std::move(*pruneChanges)});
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
    row.blob = statement.blob(0);
    row.createMicros = statement.int64(1);
    row.updateMicros = statement.int64(2);
    row.version = statement.int64(3);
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

void DocumentEngine::authorize(DocumentRules::Operation operation, const QString& path, bool isCollection,
                               const Access& access, const std::optional<QVariantMap>& existing,
                               const std::optional<QVariantMap>& incoming)
{
    if (access.privileged) {
        return;
    }
    const std::shared_ptr<const DocumentRules> rules = currentRules();
    DocumentRules::Request request;
    request.operation = operation;
    request.path = path;
    request.segments = path.split(u'/');
    request.isCollection = isCollection;
    request.caller = access.caller;
    request.existing = existing;
    request.incoming = incoming;
    request.readDocument = [this](const QString& otherPath) -> std::optional<QVariantMap> {
        if (!DocumentPath::parse(otherPath).isDocument()) {
            return std::nullopt;
        }
        m_ruleReads.insert(otherPath);
        auto row = loadRow(otherPath);
        return row ? std::optional<QVariantMap>(std::move(row->data)) : std::nullopt;
    };
    if (!rules || !rules->permits(std::move(request))) {
        fail(u"permission-denied"_s, u"Missing or insufficient permissions."_s,
             {{u"path"_s, path}, {u"operation"_s, operationName(operation)}});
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
    authorize(DocumentRules::Operation::Get, documentPath, false, access,
              row ? std::optional<QVariantMap>(row->data) : std::nullopt, std::nullopt);
    if (!row) {
        return DocumentSnapshot(documentPath, false);
    }
    return DocumentSnapshot(documentPath, true, std::move(row->data), Timestamp::fromMicros(row->createMicros),
                            Timestamp::fromMicros(row->updateMicros), row->version);
}

// --- Queries -----------------------------------------------------------------------------------

QuerySpec DocumentEngine::validateQuery(const QuerySpec& query) const
{
    QuerySpec spec = query;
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
    const auto listOf = [](const QueryFilter& filter, int maxValues, const QString& name) {
        if (dv::kindOf(filter.value) != dv::Kind::Array) {
            fail(u"invalid-argument"_s, u"A '%1' filter needs a list of values"_s.arg(name));
        }
        const QVariantList values = filter.value.toList();
        if (values.isEmpty() || values.size() > maxValues) {
            fail(u"invalid-argument"_s,
                 u"A '%1' filter takes 1 to %2 values; %3 given"_s.arg(name).arg(maxValues).arg(values.size()));
        }
        return values;
    };
    for (QueryFilter& filter : spec.filters) {
        if (!filter.field.isValid()) {
            fail(u"invalid-argument"_s, u"Invalid query field: "_s + filter.field.error());
        }
        const QString fieldName = filter.field.toString();
        filter.value = dv::normalize(filter.value, false, fieldName);
        switch (filter.op) {
        case QueryOperator::In:
            listOf(filter, kMaxInValues, u"in"_s);
            break;
        case QueryOperator::NotIn:
            listOf(filter, kMaxNotInValues, u"not-in"_s);
            break;
        case QueryOperator::ArrayContainsAny:
            listOf(filter, kMaxArrayContainsAnyValues, u"array-contains-any"_s);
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

QList<DocumentEngine::Candidate> DocumentEngine::selectCandidates(const QuerySpec& query)
{
    const QString scopeColumn = query.isCollectionGroup() ? u"collection_id"_s : u"parent"_s;
    const QString scopeValue = query.isCollectionGroup() ? query.collectionGroup : query.collectionPath;

    // Pick one filter that the index can answer exactly or as a superset; the exact filters
    // are applied afterwards to every candidate.
    const QueryFilter* byPath = nullptr;
    const QueryFilter* byIndex = nullptr;
    int byIndexRank = 0;
    for (const QueryFilter& filter : query.filters) {
        if (filter.field.isDocumentId()) {
            if (!byPath && (filter.op == QueryOperator::Equal || filter.op == QueryOperator::In)) {
                byPath = &filter;
            }
            continue;
        }
        int rank = 0;
        switch (filter.op) {
        case QueryOperator::Equal:
        case QueryOperator::ArrayContains:
            rank = isScalar(dv::kindOf(filter.value)) && !isNaN(filter.value) ? 3 : 0;
            break;
        case QueryOperator::In:
        case QueryOperator::ArrayContainsAny: {
            const QVariantList values = filter.value.toList();
            const dv::Kind first = dv::kindOf(values.first());
            const auto sameOrder = [first](const QVariant& value) {
                return isScalar(dv::kindOf(value)) && !isNaN(value) && dv::kindOf(value) != dv::Kind::Null
                       && dv::typeOrder(dv::kindOf(value)) == dv::typeOrder(first);
            };
            rank = std::all_of(values.cbegin(), values.cend(), sameOrder) ? 2 : 0;
            break;
        }
        default:
            rank = isRange(filter.op) && isScalar(dv::kindOf(filter.value)) && !isNaN(filter.value)
                           && dv::kindOf(filter.value) != dv::Kind::Null
                       ? 1
                       : 0;
            break;
        }
        if (rank > byIndexRank) {
            byIndex = &filter;
            byIndexRank = rank;
        }
    }

    QString sql;
    QVariantList parameters{scopeValue};
    const QString columns = u"SELECT d.path, d.data, d.create_us, d.update_us, d.version FROM "_s;
    const auto placeholders = [&parameters](const QVariantList& values) {
        QStringList marks;
        for (const QVariant& value : values) {
            parameters.append(value);
            marks.append(u"?%1"_s.arg(parameters.size()));
        }
        return marks.join(u", "_s);
    };
    if (byPath) {
        const QVariantList paths = byPath->op == QueryOperator::In ? byPath->value.toList() : QVariantList{byPath->value};
        sql = columns + u"documents d WHERE d.%1 = ?1 AND d.path IN (%2)"_s.arg(scopeColumn, placeholders(paths));
    } else if (byIndex) {
        const bool element = byIndex->op == QueryOperator::ArrayContains || byIndex->op == QueryOperator::ArrayContainsAny;
        const QVariantList values = (byIndex->op == QueryOperator::In || byIndex->op == QueryOperator::ArrayContainsAny)
                                        ? byIndex->value.toList()
                                        : QVariantList{byIndex->value};
        const dv::Kind kind = dv::kindOf(values.first());
        parameters.append(byIndex->field.toString());
        parameters.append(qint64(element ? 1 : 0));
        parameters.append(qint64(static_cast<int>(dv::typeOrder(kind))));
        sql = columns
              + u"field_index f JOIN documents d ON d.path = f.path WHERE f.%1 = ?1 AND f.field = ?2 AND f.element = ?3 "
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
        auto data = DocumentCodec::decode(statement.blob(1));
        if (!data) {
            statement.reset();
            fail(u"data-loss"_s, u"The stored document %1 is damaged"_s.arg(candidate.path));
        }
        candidate.data = std::move(*data);
        candidate.createMicros = statement.int64(2);
        candidate.updateMicros = statement.int64(3);
        candidate.version = statement.int64(4);
        candidates.append(std::move(candidate));
    }
    statement.reset();
    check(status, u"Cannot run a query"_s);
    return candidates;
}

QList<DocumentSnapshot> DocumentEngine::runQuery(const QuerySpec& input, const Access& access)
{
    m_ruleReads.clear();
    const QuerySpec query = validateQuery(input);
    ReadScope scope(*m_db);
    if (!query.isCollectionGroup()) {
        authorize(DocumentRules::Operation::List, query.collectionPath, true, access, std::nullopt, std::nullopt);
    }
    QList<Candidate> candidates = selectCandidates(query);

    QList<QueryOrder> orders = query.orders;
    if (orders.isEmpty()) {
        for (const QueryFilter& filter : query.filters) {
            if (isInequality(filter.op) && !filter.field.isDocumentId()) {
                orders.append(QueryOrder{filter.field, QueryDirection::Ascending});
                break;
            }
        }
    }

    struct Row {
        qsizetype candidate;
        QVariantList keys;
    };
    QList<Row> rows;
    rows.reserve(candidates.size());
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const Candidate& candidate = candidates.at(i);
        const bool passes = std::all_of(query.filters.cbegin(), query.filters.cend(), [&candidate](const QueryFilter& f) {
            return matchesFilter(candidate.path, candidate.data, f);
        });
        if (!passes) {
            continue;
        }
        Row row{i, {}};
        bool hasAllOrderFields = true;
        for (const QueryOrder& order : orders) {
            if (order.field.isDocumentId()) {
                row.keys.append(QVariant());
                continue;
            }
            std::optional<QVariant> key = dv::valueAt(candidate.data, order.field.segments());
            if (!key) {
                hasAllOrderFields = false;
                break;
            }
            row.keys.append(std::move(*key));
        }
        if (hasAllOrderFields) {
            rows.append(std::move(row));
        }
    }

    const QueryDirection tieDirection = orders.isEmpty() ? QueryDirection::Ascending : orders.last().direction;
    std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const QString& pathA = candidates.at(a.candidate).path;
        const QString& pathB = candidates.at(b.candidate).path;
        for (qsizetype k = 0; k < orders.size(); ++k) {
            const QueryOrder& order = orders.at(k);
            const int c = order.field.isDocumentId() ? DocumentPath::compare(pathA, pathB)
                                                     : dv::compare(a.keys.at(k), b.keys.at(k));
            if (c != 0) {
                return order.direction == QueryDirection::Ascending ? c < 0 : c > 0;
            }
        }
        const int c = DocumentPath::compare(pathA, pathB);
        return tieDirection == QueryDirection::Ascending ? c < 0 : c > 0;
    });
    if (query.limit && rows.size() > *query.limit) {
        rows.resize(*query.limit);
    }

    QList<DocumentSnapshot> results;
    results.reserve(rows.size());
    for (const Row& row : rows) {
        Candidate& candidate = candidates[row.candidate];
        authorize(DocumentRules::Operation::List, candidate.path, false, access, candidate.data, std::nullopt);
        results.append(DocumentSnapshot(std::move(candidate.path), true, std::move(candidate.data),
                                        Timestamp::fromMicros(candidate.createMicros),
                                        Timestamp::fromMicros(candidate.updateMicros), candidate.version));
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

void DocumentEngine::writeIndex(const QString& path, const QString& parent, const QString& collectionId,
                                const QVariantMap& data)
{
    QList<IndexEntry> entries;
    collectIndexEntries(data, {}, entries, 0);
    SqliteStatement& statement = m_statements->insertIndex;
    for (const IndexEntry& entry : entries) {
        statement.reset();
        statement.bind(1, path).bind(2, parent).bind(3, collectionId).bind(4, entry.field);
        statement.bind(5, qint64(entry.element)).bind(6, qint64(entry.kind));
        bindIndexValue(statement, 7, entry.value);
        check(statement.run(), u"Cannot index %1"_s.arg(path));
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
            if (containsDelete(QVariant(write.data))) {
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
                const bool topLevelDelete = dv::kindOf(field.second) == dv::Kind::Sentinel
                                            && FieldValue::from(field.second)->kind() == FieldValue::Kind::Delete;
                field.second = dv::normalize(field.second, true, name);
                if (!topLevelDelete && containsDelete(field.second)) {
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
        const bool existed = doc.current.has_value();
        const bool needsFields = write.kind == DocumentWrite::Kind::Merge || write.kind == DocumentWrite::Kind::Update;
        if (needsFields && doc.damaged) {
            fail(u"data-loss"_s, u"The stored document %1 is damaged"_s.arg(write.path));
        }
        std::optional<QVariantMap> next;
        switch (write.kind) {
        case DocumentWrite::Kind::Verify:
            continue;
        case DocumentWrite::Kind::Delete:
            authorize(DocumentRules::Operation::Delete, write.path, false, access, doc.current, std::nullopt);
            doc.current.reset();
            doc.damaged = false;
            if (!touched.contains(write.path)) {
                touched.append(write.path);
            }
            continue;
        case DocumentWrite::Kind::Set:
            next = resolveValue(QVariant(write.data), std::nullopt, commitTime).toMap();
            break;
        case DocumentWrite::Kind::Merge: {
            QVariantMap merged = doc.current.value_or(QVariantMap());
            mergeInto(merged, write.data, commitTime);
            next = std::move(merged);
            break;
        }
        case DocumentWrite::Kind::Update: {
            if (!existed) {
                fail(u"not-found"_s, u"No document to update: %1"_s.arg(write.path), {{u"path"_s, write.path}});
            }
            QVariantMap updated = *doc.current;
            for (const FieldUpdate& field : write.fields) {
                const FieldValue* sentinel = FieldValue::from(field.second);
                if (sentinel && sentinel->kind() == FieldValue::Kind::Delete) {
                    dv::removeAt(updated, field.first.segments());
                } else {
                    dv::setAt(updated, field.first.segments(),
                              resolveValue(field.second, dv::valueAt(updated, field.first.segments()), commitTime));
                }
            }
            next = std::move(updated);
            break;
        }
        }
        authorize(existed ? DocumentRules::Operation::Update : DocumentRules::Operation::Create, write.path, false, access,
                  doc.current, next);
        doc.current = std::move(next);
        doc.damaged = false;
        if (!touched.contains(write.path)) {
            touched.append(write.path);
        }
    }

    int changed = 0;
    for (const QString& path : std::as_const(touched)) {
        const Working& doc = working.value(path);
        const QString parent = parentOf(path);
        const QString collectionId = collectionIdOf(path);
        if (!doc.current) {
            if (!doc.original) {
                continue;
            }
            m_statements->deleteDocument.reset();
            m_statements->deleteDocument.bind(1, path);
            check(m_statements->deleteDocument.run(), u"Cannot delete %1"_s.arg(path));
        } else {
            const QByteArray blob = DocumentCodec::encode(*doc.current);
            if (blob.size() > kMaxDocumentBytes) {
                fail(u"invalid-argument"_s, u"The document %1 would exceed %2 bytes"_s.arg(path).arg(kMaxDocumentBytes));
            }
            if (doc.original && doc.original->blob == blob) {
                continue; // Unchanged: no new version, no change event.
            }
            SqliteStatement& upsert = m_statements->upsertDocument;
            upsert.reset();
            upsert.bind(1, path).bind(2, parent).bind(3, collectionId).bind(4, blob);
            upsert.bind(5, doc.original ? doc.original->createMicros : commitMicros).bind(6, commitMicros).bind(7, sequence);
            check(upsert.run(), u"Cannot write %1"_s.arg(path));
        }
        m_statements->deleteIndex.reset();
        m_statements->deleteIndex.bind(1, path);
        check(m_statements->deleteIndex.run(), u"Cannot index %1"_s.arg(path));
        if (doc.current) {
            writeIndex(path, parent, collectionId, *doc.current);
        }
        m_statements->insertChange.reset();
        m_statements->insertChange.bind(1, sequence).bind(2, path);
        check(m_statements->insertChange.run(), u"Cannot record the change of %1"_s.arg(path));
        ++changed;
    }
    for (SqliteStatement* statement : {&m_statements->deleteDocument, &m_statements->upsertDocument,
                                       &m_statements->deleteIndex, &m_statements->insertChange}) {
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
