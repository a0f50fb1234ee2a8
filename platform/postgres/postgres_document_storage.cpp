#include "postgres_document_storage.h"

#include "postgres_connection.h"
#include "postgres_notification_listener.h"

#include <platform/backend_error.h>
#include <platform/documents/document_codec.h>
#include <platform/documents/document_path.h>
#include <platform/documents/document_values.h>
#include <platform/documents/query_matching.h>
#include <platform/documents/timestamp.h>
#include <platform/log.h>

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QStringList>
#include <QVarLengthArray>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace platform {

namespace dv = document_values;

namespace {

// Commits the change log keeps; a listener that falls further behind re-reads all.
constexpr qint64 kChangeLogLength = 4096;
constexpr qint64 kPruneEvery = 256;
constexpr int kMaxPreparedStatements = 128;
// The advisory lock under which instances make or migrate the schema.
constexpr qint64 kSchemaLock = 0x4772696477726974; // "Gridwrit"

const char* const kSchemaSql = R"(
CREATE TABLE gridwright_schema (id integer PRIMARY KEY CHECK (id = 1), version integer NOT NULL);
CREATE TABLE documents (
  path text COLLATE "C" PRIMARY KEY,
  parent text COLLATE "C" NOT NULL,
  collection_id text COLLATE "C" NOT NULL,
  scope_key text COLLATE "C" NOT NULL,
  data bytea NOT NULL,
  fields jsonb NOT NULL,
  create_us bigint NOT NULL,
  update_us bigint NOT NULL,
  version bigint NOT NULL
);
CREATE INDEX documents_by_parent ON documents (parent);
CREATE INDEX documents_by_collection ON documents (collection_id);
CREATE INDEX documents_by_scope ON documents (scope_key);
CREATE INDEX documents_by_fields ON documents USING gin (fields jsonb_path_ops);
CREATE TABLE commit_counter (
  id integer PRIMARY KEY CHECK (id = 1),
  sequence bigint NOT NULL,
  commit_us bigint NOT NULL,
  pruned_through bigint NOT NULL
);
INSERT INTO commit_counter VALUES (1, 0, 0, 0);
CREATE TABLE changes (
  sequence bigint NOT NULL,
  path text COLLATE "C" NOT NULL,
  commit_us bigint NOT NULL,
  PRIMARY KEY (sequence, path)
);
)";

const QByteArray kReadColumns = "SELECT path, data, create_us, update_us, version FROM documents WHERE ";

[[noreturn]] void fail(const QString& code, const QString& message)
{
    throw BackendError(code, message);
}

// Text as the projection holds it: U+0000 and U+0001 become U+0001 U+0001 and U+0001 U+0002,
// which keeps equality and code point order (JSONB holds no U+0000).
QString projectedText(const QString& text)
{
    if (!text.contains(QChar(0)) && !text.contains(QChar(1))) {
        return text;
    }
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c.unicode() <= 1) {
            out.append(QChar(1));
            out.append(QChar(c.unicode() + 1));
        } else {
            out.append(c);
        }
    }
    return out;
}

void appendJsonString(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = projectedText(text).toUtf8();
    out.append('"');
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\');
            out.append(c);
        } else if (byte < 0x20) {
            static const char* const kHex = "0123456789abcdef";
            out.append("\\u00");
            out.append(kHex[byte >> 4]);
            out.append(kHex[byte & 0xF]);
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

// A scalar as the projection holds it; false for NaN, which no index read looks for.
bool appendJsonScalar(QByteArray& out, const QVariant& value)
{
    switch (dv::kindOf(value)) {
    case dv::Kind::Boolean:
        out.append(value.toBool() ? "true" : "false");
        return true;
    case dv::Kind::Integer:
        out.append(QByteArray::number(value.toLongLong()));
        return true;
    case dv::Kind::Double: {
        const double number = value.toDouble();
        if (std::isnan(number)) {
            return false;
        }
        if (std::isinf(number)) {
            out.append(number > 0 ? "\"Infinity\"" : "\"-Infinity\"");
            return true;
        }
        out.append(QByteArray::number(number, 'g', 17));
        return true;
    }
    case dv::Kind::String:
        appendJsonString(out, *static_cast<const QString*>(value.constData()));
        return true;
    case dv::Kind::Timestamp:
        out.append(QByteArray::number(value.value<Timestamp>().microsSinceEpoch));
        return true;
    default:
        out.append("null");
        return true;
    }
}

// The projection's key of a field's values of one kind (`element`: an array's elements).
QString projectionKey(const QString& field, int kind, bool element)
{
    return u"%1%2:"_s.arg(kind).arg(element ? u"[]"_s : QString()) + field;
}

// The containment that finds a document holding `value` at the key (as an element: in a list).
QByteArray containment(const QString& key, const QVariant& value, bool element)
{
    QByteArray json = "{";
    appendJsonString(json, key);
    json.append(element ? ":[" : ":");
    appendJsonScalar(json, value);
    json.append(element ? "]}" : "}");
    return json;
}

// The fields the application orders or ranges on, each with a B-tree index on its projected
// value (beside the collection, which every query names), so that a range on one reads only the
// documents in it. Partial: only documents holding the field have an entry.
struct OrderedField {
    const char* field;
    dv::TypeOrder order;
    const char* index;
};
const OrderedField kOrderedFields[] = {
    {"createdAt", dv::TypeOrder::Timestamp, "documents_by_created_at"},
    {"updatedAt", dv::TypeOrder::Timestamp, "documents_by_updated_at"},
    {"publishedAt", dv::TypeOrder::Timestamp, "documents_by_published_at"},
    {"commitTime", dv::TypeOrder::Timestamp, "documents_by_commit_time"},
    {"startSec", dv::TypeOrder::Number, "documents_by_start_sec"},
    {"timeSec", dv::TypeOrder::Number, "documents_by_time_sec"},
    {"label", dv::TypeOrder::String, "documents_by_label"},
};

// The expression an ordered field's index holds, and a range on it compares: the projected value
// under the key `key` (a literal, which the index's expression must match).
QByteArray orderedExpression(const QByteArray& key, dv::TypeOrder order)
{
    if (order == dv::TypeOrder::String) {
        return "((fields ->> '" + key + "') COLLATE \"C\")";
    }
    return "(fields -> '" + key + "')";
}

// The projection's mark of a document whose ordered field holds what its index does not order:
// a value of another kind (an array or a map among them), NaN or an infinity. An ordered read
// with a limit takes the first of the indexed values and every marked document besides, so that
// the engine, which orders all kinds, finds among them the same results as in the whole collection.
QString unorderedMarkKey(const char* field)
{
    return u"~:"_s + QLatin1String(field);
}

bool orderedByItsIndex(const QVariant& value, dv::TypeOrder order)
{
    const dv::Kind kind = dv::kindOf(value);
    if (dv::typeOrder(kind) != order) {
        return false;
    }
    return kind != dv::Kind::Double || std::isfinite(value.toDouble());
}

// The equalities the application filters by beside an order (a game's cuts by start, its drawings
// by time, a team's tapes by change): a B-tree index of the equality field's text and the ordered
// field's value within a collection walks a read ordered and limited straight to its first
// documents, however many other games or teams the collection holds.
struct OrderedPair {
    const char* equalityField;
    const char* orderedField;
    const char* index;
};
const OrderedPair kOrderedPairs[] = {
    {"gameId", "startSec", "documents_by_game_start_sec"},
    {"gameId", "timeSec", "documents_by_game_time_sec"},
    {"teamId", "createdAt", "documents_by_team_created_at"},
    {"teamId", "updatedAt", "documents_by_team_updated_at"},
    {"teamId", "publishedAt", "documents_by_team_published_at"},
};

QByteArray equalityExpression(const char* field)
{
    return "(fields -> '" + QByteArray::number(static_cast<int>(dv::TypeOrder::String)) + ':' + field + "')";
}

const OrderedField& orderedFieldNamed(const char* name)
{
    for (const OrderedField& ordered : kOrderedFields) {
        if (std::strcmp(ordered.field, name) == 0) {
            return ordered;
        }
    }
    Q_UNREACHABLE();
}

// The indexes of kOrderedPairs (schema format 3).
QByteArray orderedPairIndexesSql()
{
    QByteArray sql;
    for (const OrderedPair& pair : kOrderedPairs) {
        const OrderedField& ordered = orderedFieldNamed(pair.orderedField);
        const QByteArray expression =
            orderedExpression(QByteArray::number(static_cast<int>(ordered.order)) + ':' + ordered.field, ordered.order);
        const QByteArray equality = equalityExpression(pair.equalityField);
        sql += "CREATE INDEX IF NOT EXISTS " + QByteArray(pair.index) + " ON documents (parent, " + equality + ", "
               + expression + ") WHERE " + equality + " IS NOT NULL AND " + expression + " IS NOT NULL;\n";
    }
    return sql;
}

// Statistics of the values of kOrderedPairs' equalities (schema format 4). ANALYZE keeps none of
// a partial index's expressions: without them the planner takes a game for a few documents of
// thousands, and may then sort a bitmap read of the whole game instead of walking its index to the
// first ones.
QByteArray orderedPairStatisticsSql()
{
    QByteArray sql;
    QList<QByteArray> done;
    for (const OrderedPair& pair : kOrderedPairs) {
        if (done.contains(pair.equalityField)) {
            continue;
        }
        done.append(pair.equalityField);
        sql += "CREATE STATISTICS IF NOT EXISTS documents_by_" + QByteArray(pair.equalityField).toLower() + "_values ON "
               + equalityExpression(pair.equalityField) + " FROM documents;\n";
    }
    return sql;
}

// The indexes of kOrderedFields (schema format 2).
QByteArray orderedFieldIndexesSql()
{
    QByteArray sql;
    for (const OrderedField& ordered : kOrderedFields) {
        const QByteArray key = QByteArray::number(static_cast<int>(ordered.order)) + ':' + ordered.field;
        const QByteArray expression = orderedExpression(key, ordered.order);
        sql += "CREATE INDEX IF NOT EXISTS " + QByteArray(ordered.index) + " ON documents (parent, " + expression + ") WHERE "
               + expression + " IS NOT NULL;\n";
        // ANALYZE keeps no statistics of a partial index's expression: without these, the planner
        // would take a third of the documents for any range and read them all.
        sql += "CREATE STATISTICS IF NOT EXISTS " + QByteArray(ordered.index) + "_values ON " + expression + " FROM documents;\n";
    }
    return sql;
}

// A range on an ordered field in the form its index serves (the key spelt as in the index's
// expression, the value a parameter); empty when the field is not one of them.
template <typename Parameter>
QByteArray indexedRange(const QString& field, dv::Kind kind, const QByteArray& op, const QVariant& value,
                        const Parameter& parameter)
{
    const dv::TypeOrder order = dv::typeOrder(kind);
    const OrderedField* ordered = nullptr;
    for (const OrderedField& candidate : kOrderedFields) {
        if (candidate.order == order && field == QLatin1String(candidate.field)) {
            ordered = &candidate;
        }
    }
    if (ordered == nullptr || (kind == dv::Kind::Double && std::isinf(value.toDouble()))) {
        return {};
    }
    const QByteArray expression =
        orderedExpression(QByteArray::number(static_cast<int>(order)) + ':' + ordered->field, order);
    if (order == dv::TypeOrder::String) {
        return expression + ' ' + op + ' ' + parameter(projectedText(value.toString()).toUtf8());
    }
    QByteArray json;
    appendJsonScalar(json, value);
    QByteArray range = expression + ' ' + op + ' ' + parameter(json) + "::jsonb";
    if (order == dv::TypeOrder::Number) {
        // Infinities are projected as text, which JSONB orders before every number: read too, as
        // a second range of the same index.
        range = '(' + range + " OR " + expression + " < '" + QByteArray::number(-std::numeric_limits<double>::max(), 'g', 17)
                + "'::jsonb)";
    }
    return '(' + range + ')';
}

// The ordered field whose index serves a query's read with its order and limit: a collection
// query with a limit, ordered by that one field, whose filters the read answers exactly (each an
// equality with a plain value, read through the index or beside it); none otherwise.
const OrderedField* orderedFieldServingTheLimit(const QueryPlanner::Plan& plan)
{
    const QueryDefinition& query = plan.query;
    if (query.isCollectionGroup() || !query.limit || *query.limit <= 0 || plan.orders.size() != 1
        || plan.orders.first().field.isDocumentId()) {
        return nullptr;
    }
    if (plan.read == QueryPlanner::Plan::Read::ByPaths
        || (plan.read == QueryPlanner::Plan::Read::WholeScope && !query.filters.isEmpty())) {
        return nullptr;
    }
    for (qsizetype i = 0; i < query.filters.size(); ++i) {
        const QueryFilter& filter = query.filters.at(i);
        if (filter.op != QueryOperator::Equal || filter.field.isDocumentId()
            || (i != plan.indexFilter && !plan.equalityFilters.contains(i))) {
            return nullptr;
        }
        const dv::Kind kind = dv::kindOf(filter.value);
        const bool plain = kind == dv::Kind::Boolean || kind == dv::Kind::Integer || kind == dv::Kind::String
                           || kind == dv::Kind::Timestamp
                           || (kind == dv::Kind::Double && std::isfinite(filter.value.toDouble()));
        if (!plain) {
            return nullptr;
        }
    }
    const QString field = plan.orders.first().field.toString();
    for (const OrderedField& ordered : kOrderedFields) {
        if (field == QLatin1String(ordered.field)) {
            return &ordered;
        }
    }
    return nullptr;
}

QString scopeKeyOf(const QString& path)
{
    const qsizetype first = path.indexOf(u'/');
    const qsizetype second = first < 0 ? -1 : path.indexOf(u'/', first + 1);
    return second < 0 ? path : path.left(second);
}

qint64 bigintAt(const PGresult* result, int row, int column)
{
    quint64 raw = 0;
    std::memcpy(&raw, PQgetvalue(result, row, column), sizeof raw);
    return static_cast<qint64>(qFromBigEndian(raw));
}

} // namespace

struct PostgresDocumentStorage::Connection {
    PGconn* handle = nullptr;
    ~Connection()
    {
        if (handle != nullptr) {
            PQfinish(handle);
        }
    }
};

// A result of libpq, freed when it goes.
class PostgresDocumentStorage::Result {
public:
    explicit Result(PGresult* result) : m_result(result) {}
    ~Result() { PQclear(m_result); }
    Result(Result&& other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result& operator=(Result&&) = delete;
    PGresult* get() const { return m_result; }
    int rows() const { return PQntuples(m_result); }

private:
    PGresult* m_result;
};

PostgresDocumentStorage::PostgresDocumentStorage(QByteArray connectionString)
    : m_connectionString(std::move(connectionString))
{
}

PostgresDocumentStorage::~PostgresDocumentStorage()
{
    // Its thread reads members of this storage: it stops first.
    m_listener.reset();
}

bool PostgresDocumentStorage::wakeOnExternalChanges(std::function<void()> wake)
{
    const auto woken = [this, wake] {
        m_woken.store(true);
        wake();
    };
    m_listener = std::make_unique<PostgresNotificationListener>(
        u"document-listener"_s, m_connectionString, QList<QByteArray>{kNotifyChannel},
        [woken](PostgresConnection&) { woken(); }, [woken](const QByteArray&, const QByteArray&) { woken(); });
    return true;
}

std::unique_ptr<PostgresDocumentStorage> PostgresDocumentStorage::open(const QString& connectionString, QString* error)
{
    std::unique_ptr<PostgresDocumentStorage> storage(new PostgresDocumentStorage(connectionString.toUtf8()));
    const auto report = [error](const QString& message) {
        if (error != nullptr) {
            *error = message;
        }
        return nullptr;
    };
    if (!storage->connect(error)) {
        return nullptr;
    }
    try {
        // Made or migrated in one transaction under the lock: a second instance waits for the
        // first and then finds the schema made.
        storage->runCommand("BEGIN", "Cannot prepare the document database");
        storage->m_transactionOpen = true;
        // Making an index over many documents, or waiting for another instance doing so, takes
        // as long as it takes: no statement time-out within the schema's transaction.
        storage->runCommand("SET LOCAL statement_timeout = 0", "Cannot prepare the document database");
        storage->m_answersUnbounded = true;
        const auto bounded = qScopeGuard([&storage] { storage->m_answersUnbounded = false; });
        storage->run("SELECT pg_advisory_xact_lock($1)", {QByteArray::number(kSchemaLock)},
                     "Cannot prepare the document database");
        const Result found = storage->run("SELECT to_regclass('gridwright_schema') IS NOT NULL", {},
                                          "Cannot prepare the document database");
        const bool exists = PQgetvalue(found.get(), 0, 0)[0] != 0;
        int version = 0;
        if (exists) {
            const Result stored = storage->run("SELECT version FROM gridwright_schema WHERE id = 1", {},
                                               "Cannot prepare the document database");
            if (stored.rows() == 1) {
                version = static_cast<int>(qFromBigEndian<qint32>(PQgetvalue(stored.get(), 0, 0)));
            }
        }
        if (version > kSchemaVersion) {
            storage->abandonCommit();
            return report(u"The document database was written by a newer version (format %1)"_s.arg(version));
        }
        if (version == 0) {
            storage->runCommand(kSchemaSql, "Cannot prepare the document database");
            storage->run("INSERT INTO gridwright_schema VALUES (1, 1)", {}, "Cannot prepare the document database");
        }
        if (version < 2) {
            storage->runCommand(orderedFieldIndexesSql().constData(), "Cannot prepare the document database");
        }
        if (version < 3) {
            storage->runCommand(orderedPairIndexesSql().constData(), "Cannot prepare the document database");
        }
        if (version < 4) {
            storage->runCommand(orderedPairStatisticsSql().constData(), "Cannot prepare the document database");
        }
        if (version >= 1 && version < 3) {
            storage->markUnorderedValues();
        }
        storage->claimHistory();
        if (version < kSchemaVersion) {
            storage->run("UPDATE gridwright_schema SET version = $1 WHERE id = 1", {QByteArray::number(kSchemaVersion)},
                         "Cannot prepare the document database");
        }
        storage->runCommand("COMMIT", "Cannot prepare the document database");
        storage->m_transactionOpen = false;
    } catch (const BackendError& e) {
        storage->abandonCommit();
        return report(u"Cannot open the document database: "_s + e.message());
    }
    return storage;
}

void PostgresDocumentStorage::markUnorderedValues()
{
    // Documents stored before the marks existed: each one's projection made again, and written
    // where it gains a mark.
    constexpr int kBatch = 1000;
    QByteArray after;
    for (;;) {
        const Result rows = run("SELECT path, data FROM documents WHERE path > $1 ORDER BY path LIMIT 1000", {after},
                                "Cannot prepare the document database");
        PGresult* raw = rows.get();
        for (int i = 0, count = rows.rows(); i < count; ++i) {
            after = QByteArray(PQgetvalue(raw, i, 0), PQgetlength(raw, i, 0));
            const std::optional<QVariantMap> fields =
                DocumentCodec::decode(QByteArray(PQgetvalue(raw, i, 1), PQgetlength(raw, i, 1)));
            if (!fields) {
                continue; // a damaged document is reported where it is read
            }
            const QByteArray projection = projectionOf(FieldIndex::entriesOf(*fields), *fields);
            if (projection.contains("\"~:")) {
                run("UPDATE documents SET fields = $2::jsonb WHERE path = $1", {after, projection},
                    "Cannot prepare the document database");
            }
        }
        if (rows.rows() < kBatch) {
            return;
        }
    }
}

void PostgresDocumentStorage::claimHistory()
{
    // The cluster and the database the history lives in: a restore or a copy is another database.
    // Where the role may not read the cluster's identifier, the database's alone (which tells a
    // restore into the same cluster, and most others).
    const Result catalog = run("SELECT has_function_privilege('pg_control_system()', 'EXECUTE'), "
                                 "EXISTS (SELECT FROM pg_attribute WHERE attrelid = 'commit_counter'::regclass "
                                 "AND attname = 'home' AND NOT attisdropped)",
                                 {}, "Cannot prepare the document database");
    const bool clusterKnown = catalog.rows() == 1 && PQgetvalue(catalog.get(), 0, 0)[0] != 0;
    // A column of its own that servers before it pass over: no new schema format.
    if (catalog.rows() == 1 && PQgetvalue(catalog.get(), 0, 1)[0] == 0) {
        runCommand("ALTER TABLE commit_counter ADD COLUMN home text", "Cannot prepare the document database");
    }
    const QByteArray cluster = clusterKnown ? "(SELECT system_identifier FROM pg_control_system())::text" : "''";
    const QByteArray home =
        "(" + cluster + " || '/' || (SELECT oid FROM pg_database WHERE datname = current_database())::text)";
    const Result found = run("SELECT home IS DISTINCT FROM " + home + ", home IS NULL, sequence FROM commit_counter "
                             "WHERE id = 1",
                             {}, "Cannot prepare the document database");
    if (found.rows() != 1 || PQgetvalue(found.get(), 0, 0)[0] == 0) {
        return;
    }
    const bool known = PQgetvalue(found.get(), 0, 1)[0] == 0;
    const qint64 sequence = bigintAt(found.get(), 0, 2);
    if (!known || sequence == 0) {
        // A new database, one made before homes were kept, or a copy of one without commits.
        run("UPDATE commit_counter SET home = " + home + " WHERE id = 1", {}, "Cannot prepare the document database");
        return;
    }
    run("UPDATE commit_counter SET sequence = sequence + $1, pruned_through = sequence + $1, home = " + home
            + " WHERE id = 1",
        {QByteArray::number(kRestoreGap)}, "Cannot prepare the document database");
    logLine(u"[PostgresDocumentStorage] The document database was restored or copied: commits now count on from %1, "
            "and every listener that resumes reads its whole result"_s.arg(sequence + kRestoreGap));
}

bool PostgresDocumentStorage::isAcceptableConnectionString(const QString& connectionString, QString* error)
{
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(connectionString.toUtf8().constData(), &parseError);
    if (options == nullptr) {
        if (error != nullptr) {
            *error = parseError != nullptr ? QString::fromUtf8(parseError).trimmed() : u"out of memory"_s;
        }
        PQfreemem(parseError);
        return false;
    }
    bool hasPassword = false;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr && option->val[0] != 0) {
            hasPassword = true;
        }
    }
    PQconninfoFree(options);
    if (hasPassword && error != nullptr) {
        *error = u"it names a password; give it in a passfile (passfile=…) instead"_s;
    }
    return !hasPassword;
}

bool PostgresDocumentStorage::connect(QString* error)
{
    m_prepared.clear();
    m_commitInFlight = false;
    m_transactionOpen = false;
    m_answerLimit = PostgresConnection::answerLimit(m_connectionString);
    m_connection = std::make_unique<Connection>();
    m_connection->handle = PostgresConnection::connectWithTimeouts(m_connectionString);
    if (PQstatus(m_connection->handle) != CONNECTION_OK) {
        if (error != nullptr) {
            *error = u"Cannot reach the document database: "_s
                     + QString::fromUtf8(PQerrorMessage(m_connection->handle)).trimmed();
        }
        m_connection.reset();
        return false;
    }
    try {
        execText(QByteArray("LISTEN ").append(kNotifyChannel).constData(), "Cannot listen for commits");
    } catch (const BackendError& e) {
        if (error != nullptr) {
            *error = e.message();
        }
        m_connection.reset();
        return false;
    }
    // Whatever was committed while no connection listened is read back from the change log.
    m_missedNotifications = true;
    return true;
}

QDeadlineTimer PostgresDocumentStorage::answerDeadline() const
{
    return m_answerLimit.count() > 0 && !m_answersUnbounded ? QDeadlineTimer(m_answerLimit)
                                                            : QDeadlineTimer(QDeadlineTimer::Forever);
}

void PostgresDocumentStorage::dropSilentConnection()
{
    logLine(u"[PostgresDocumentStorage] The database did not answer within %1 ms: its connection is closed"_s.arg(
        m_answerLimit.count()));
    PQfinish(m_connection->handle);
    m_connection->handle = nullptr;
    m_commitInFlight = false;
}

PGresult* PostgresDocumentStorage::nextResult(const char* what)
{
    if (m_connection->handle == nullptr) {
        fail(u"unavailable"_s, u"%1: the connection to the database was lost"_s.arg(QString::fromUtf8(what)));
    }
    if (!PostgresConnection::awaitAnswer(m_connection->handle, answerDeadline())) {
        dropSilentConnection();
        fail(u"unavailable"_s, u"%1: the database did not answer in time"_s.arg(QString::fromUtf8(what)));
    }
    return PQgetResult(m_connection->handle);
}

PostgresDocumentStorage::Result PostgresDocumentStorage::collect(const char* what)
{
    // Like PQexec: the last result, or the first failure.
    PGresult* kept = nullptr;
    try {
        while (PGresult* next = nextResult(what)) {
            const ExecStatusType status = PQresultStatus(kept);
            if (kept != nullptr && (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE)) {
                PQclear(next);
            } else {
                PQclear(kept);
                kept = next;
            }
        }
    } catch (...) {
        PQclear(kept);
        throw;
    }
    return Result(kept);
}

PostgresDocumentStorage::Result PostgresDocumentStorage::execText(const char* sql, const char* what)
{
    if (m_connection->handle == nullptr || PQsendQuery(m_connection->handle, sql) == 0) {
        failWith(nullptr, what);
    }
    Result result = collect(what);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        failWith(result.get(), what);
    }
    return result;
}

void PostgresDocumentStorage::ensureConnected()
{
    if (m_connection && PostgresConnection::usable(m_connection->handle)) {
        return;
    }
    if (m_connection && (m_transactionOpen || m_read == ReadState::Open)) {
        // Its transaction went with it: the rest of a commit on a new connection would be a
        // commit of its own, torn from the part that was lost.
        fail(u"unavailable"_s, u"The connection to the database was lost"_s);
    }
    QString error;
    if (!connect(&error)) {
        fail(u"unavailable"_s, error);
    }
}

void PostgresDocumentStorage::failWith(const PGresult* result, const char* what)
{
    const char* field = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QByteArray state = field != nullptr ? QByteArray(field) : QByteArray();
    const QString code = postgresCodeOf(state);
    const QString message = QString::fromUtf8(result != nullptr ? PQresultErrorMessage(result)
                                                                : PQerrorMessage(m_connection->handle))
                                .trimmed();
    if (code == u"internal"_s) {
        // The server's words stay in the log: the caller learns only what failed.
        // One line, however many the server's message takes.
        logLine(u"[PostgresDocumentStorage] %1: %2 (%3)"_s.arg(QString::fromUtf8(what), message.simplified(),
                                                                 QString::fromLatin1(state)));
        fail(code, QString::fromUtf8(what));
    }
    fail(code, u"%1: %2"_s.arg(QString::fromUtf8(what), message));
}

void PostgresDocumentStorage::settle()
{
    if (!m_commitInFlight) {
        return;
    }
    m_commitInFlight = false;
    // A read-only transaction's end: its answer matters to no one, but a server that does not
    // give it has stopped answering.
    PGconn* connection = m_connection->handle;
    for (;;) {
        if (!PostgresConnection::awaitAnswer(connection, answerDeadline())) {
            dropSilentConnection();
            return;
        }
        PGresult* result = PQgetResult(connection);
        if (result == nullptr) {
            return;
        }
        PQclear(result);
    }
}

std::vector<PostgresDocumentStorage::Result> PostgresDocumentStorage::runSteps(const QList<Step>& steps,
                                                                              const char* what)
{
    ensureConnected();
    settle();
    PGconn* connection = m_connection->handle;
    if (connection == nullptr) {
        fail(u"unavailable"_s, u"%1: the database did not answer in time"_s.arg(QString::fromUtf8(what)));
    }
    // Each statement is prepared once per connection, before the round trip that runs it.
    QList<const QByteArray*> names;
    for (const Step& step : steps) {
        if (step.command) {
            names.append(nullptr);
            continue;
        }
        auto prepared = m_prepared.constFind(step.sql);
        if (prepared == m_prepared.cend()) {
            if (m_prepared.size() >= kMaxPreparedStatements) {
                execText("DEALLOCATE ALL", what);
                m_prepared.clear();
                names.clear();
                return runSteps(steps, what);
            }
            const QByteArray name = "s" + QByteArray::number(m_prepared.size() + 1);
            if (PQsendPrepare(connection, name.constData(), step.sql.constData(), 0, nullptr) == 0) {
                failWith(nullptr, what);
            }
            const Result made = collect(what);
            if (PQresultStatus(made.get()) != PGRES_COMMAND_OK) {
                failWith(made.get(), what);
            }
            prepared = m_prepared.insert(step.sql, name);
        }
        names.append(&prepared.value());
    }
    const auto succeeded = [](const PGresult* result) {
        const ExecStatusType status = PQresultStatus(result);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    };
    const auto send = [&](qsizetype i) {
        const Step& step = steps.at(i);
        QVarLengthArray<const char*, 16> values;
        for (const QByteArray& parameter : step.parameters) {
            values.append(parameter.constData());
        }
        return step.command ? PQsendQueryParams(connection, step.sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 1)
                            : PQsendQueryPrepared(connection, names.at(i)->constData(),
                                                  static_cast<int>(values.size()), values.constData(), nullptr,
                                                  nullptr, 1);
    };
    std::vector<Result> results;
    if (steps.size() == 1) {
        const Step& step = steps.first();
        QVarLengthArray<const char*, 16> values;
        for (const QByteArray& parameter : step.parameters) {
            values.append(parameter.constData());
        }
        const int sent = step.command ? PQsendQueryParams(connection, step.sql.constData(), 0, nullptr, nullptr,
                                                          nullptr, nullptr, 1)
                                      : PQsendQueryPrepared(connection, names.first()->constData(),
                                                            static_cast<int>(values.size()), values.constData(),
                                                            nullptr, nullptr, 1);
        if (sent == 0) {
            failWith(nullptr, what);
        }
        Result result = collect(what);
        if (!succeeded(result.get())) {
            failWith(result.get(), what);
        }
        results.push_back(std::move(result));
        return results;
    }
    bool sent = PQenterPipelineMode(connection) != 0;
    for (qsizetype i = 0; sent && i < steps.size(); ++i) {
        sent = send(i) != 0;
    }
    sent = sent && PQpipelineSync(connection) != 0;
    // One result per step (a step after a failure answers "aborted"), each followed by a
    // separator, then the sync.
    while (sent) {
        // Throws when the server stops answering: the connection and its pipeline go together.
        PGresult* result = nextResult(what);
        if (result == nullptr) {
            if (PQstatus(connection) != CONNECTION_OK) {
                break;
            }
            continue; // the end of one step's results
        }
        if (PQresultStatus(result) == PGRES_PIPELINE_SYNC) {
            PQclear(result);
            break;
        }
        results.emplace_back(result);
    }
    PQexitPipelineMode(connection);
    for (const Result& result : results) {
        if (!succeeded(result.get())) {
            failWith(result.get(), what);
        }
    }
    if (!sent || results.size() != static_cast<size_t>(steps.size())) {
        failWith(nullptr, what);
    }
    return results;
}

PostgresDocumentStorage::Result PostgresDocumentStorage::run(const QByteArray& sql, const QList<QByteArray>& parameters,
                                                             const char* what)
{
    if (m_read == ReadState::Open && (!m_connection || !PostgresConnection::usable(m_connection->handle))) {
        fail(u"unavailable"_s, u"%1: the connection to the database was lost"_s.arg(QString::fromUtf8(what)));
    }
    if (m_read != ReadState::Pending) {
        std::vector<Result> results = runSteps({Step{sql, parameters}}, what);
        return std::move(results.back());
    }
    // The read's BEGIN and its first statement in one round trip, on a connection made again
    // first if the server ended it.
    ensureConnected();
    m_read = ReadState::Open;
    std::vector<Result> results =
        runSteps({Step{"BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY", {}, true}, Step{sql, parameters}}, what);
    return std::move(results.back());
}

void PostgresDocumentStorage::runCommand(const char* sql, const char* what)
{
    ensureConnected();
    settle();
    execText(sql, what);
}

void PostgresDocumentStorage::beginRead()
{
    m_read = ReadState::Pending;
}

void PostgresDocumentStorage::endRead()
{
    const bool open = m_read == ReadState::Open;
    m_read = ReadState::None;
    if (open && m_connection && PQstatus(m_connection->handle) == CONNECTION_OK) {
        // Sent now, answered by the next call's settle().
        m_commitInFlight = PQsendQuery(m_connection->handle, "COMMIT") != 0;
    }
}

std::optional<DocumentStorage::StoredRow> PostgresDocumentStorage::loadRow(const QString& path)
{
    const Result result = run("SELECT data, create_us, update_us, version FROM documents WHERE path = $1",
                              {path.toUtf8()}, "Cannot read a document");
    if (result.rows() == 0) {
        return std::nullopt;
    }
    PGresult* raw = result.get();
    StoredRow row;
    row.blob = QByteArray(PQgetvalue(raw, 0, 0), PQgetlength(raw, 0, 0));
    row.createMicros = bigintAt(raw, 0, 1);
    row.updateMicros = bigintAt(raw, 0, 2);
    row.version = bigintAt(raw, 0, 3);
    return row;
}

void PostgresDocumentStorage::chooseAmongEqualities(QueryPlanner::Plan& /*plan*/)
{
    // The read names every equality filter at once (readCandidates): the server's planner
    // intersects their index entries.
}

// The read of a query that orderedFieldServingTheLimit() serves: the first `limit` documents by
// the field's indexed values, with those tied with the last (the engine breaks ties by path), and
// every document holding there what the index does not order (marked); the engine orders them all
// and keeps `limit`. Its filters are all equalities with plain values. A text equality that, with
// this order, has an index of its own is written only in the form that index serves: the same test
// again as a containment would be estimated apart from it (the planner multiplies the two
// selectivities, takes a few rows for thousands, and may then sort a bitmap scan of the whole
// game instead of walking the index to its first documents).
template <typename Parameter>
QByteArray orderedCandidateQuery(const QueryPlanner::Plan& plan, const OrderedField& ordered, const Parameter& parameter)
{
    const QueryDefinition& query = plan.query;
    QByteArray scope = "parent = " + parameter(query.collectionPath.toUtf8()); // $1
    qsizetype pairFilter = -1;
    for (qsizetype i = 0; i < query.filters.size() && pairFilter < 0; ++i) {
        const QueryFilter& filter = query.filters.at(i);
        for (const OrderedPair& pair : kOrderedPairs) {
            if (std::strcmp(pair.orderedField, ordered.field) == 0 && filter.field.toString() == QLatin1String(pair.equalityField)
                && dv::kindOf(filter.value) == dv::Kind::String) {
                QByteArray json;
                appendJsonScalar(json, filter.value);
                scope += " AND " + equalityExpression(pair.equalityField) + " = " + parameter(json) + "::jsonb";
                pairFilter = i;
                break;
            }
        }
    }
    for (qsizetype i = 0; i < query.filters.size(); ++i) {
        if (i == pairFilter) {
            continue;
        }
        const QueryFilter& filter = query.filters.at(i);
        const QString key = projectionKey(filter.field.toString(), static_cast<int>(dv::typeOrder(dv::kindOf(filter.value))), false);
        scope += " AND fields @> " + parameter(containment(key, filter.value, false)) + "::jsonb";
    }
    const QByteArray expression =
        orderedExpression(QByteArray::number(static_cast<int>(ordered.order)) + ':' + ordered.field, ordered.order);
    // Infinities are projected as text, which JSONB orders before every number: they are marked.
    const QByteArray indexed =
        ordered.order == dv::TypeOrder::Number
            ? QByteArray(expression + " >= '" + QByteArray::number(-std::numeric_limits<double>::max(), 'g', 17)
                         + "'::jsonb")
            : QByteArray(expression + " IS NOT NULL");
    // The marked documents of the equalities, as one containment: the GIN index intersects its
    // keys' entries, of which the mark's are few, rather than reading every document of the
    // equalities to look for the mark.
    QByteArray marked = "{";
    for (const QueryFilter& filter : query.filters) {
        appendJsonString(marked, projectionKey(filter.field.toString(), static_cast<int>(dv::typeOrder(dv::kindOf(filter.value))), false));
        marked.append(':');
        appendJsonScalar(marked, filter.value);
        marked.append(',');
    }
    appendJsonString(marked, unorderedMarkKey(ordered.field));
    marked.append(":true}");
    const bool descending = plan.orders.first().direction == QueryDirection::Descending;
    return "(" + kReadColumns + scope + " AND " + indexed + " ORDER BY " + expression + (descending ? " DESC" : "")
           + " FETCH FIRST " + parameter(QByteArray::number(*query.limit)) + " ROWS WITH TIES) UNION ALL (" + kReadColumns
           + "parent = $1 AND fields @> " + parameter(marked) + "::jsonb)";
}

QByteArray PostgresDocumentStorage::candidateQuery(const QueryPlanner::Plan& plan, QList<QByteArray>& parameters)
{
    const QueryDefinition& query = plan.query;
    QByteArray sql = kReadColumns;
    parameters.clear();
    const auto parameter = [&parameters](QByteArray value) {
        parameters.append(std::move(value));
        QByteArray mark(1, '$');
        mark.append(QByteArray::number(parameters.size()));
        return mark;
    };
    if (const OrderedField* ordered = orderedFieldServingTheLimit(plan)) {
        return orderedCandidateQuery(plan, *ordered, parameter);
    }
    sql += (query.isCollectionGroup() ? "collection_id = " : "parent = ")
           + parameter(query.isCollectionGroup() ? query.collectionGroup.toUtf8() : query.collectionPath.toUtf8());
    switch (plan.read) {
    case QueryPlanner::Plan::Read::WholeScope:
        break;
    case QueryPlanner::Plan::Read::ByPaths: {
        QByteArrayList marks;
        for (const QVariant& path : plan.paths) {
            marks.append(parameter(path.toString().toUtf8()));
        }
        sql += " AND path IN (" + marks.join(", ") + ")";
        break;
    }
    case QueryPlanner::Plan::Read::ByIndex: {
        const QueryFilter& filter = query.filters.at(plan.indexFilter);
        const QVariantList values = QueryPlanner::indexValues(plan);
        const dv::Kind kind = dv::kindOf(values.first());
        const int order = static_cast<int>(dv::typeOrder(kind));
        const QString field = filter.field.toString();
        if (!query_matching::isRange(filter.op)) {
            const bool element =
                filter.op == QueryOperator::ArrayContains || filter.op == QueryOperator::ArrayContainsAny;
            QByteArrayList alternatives;
            for (const QVariant& value : values) {
                const QString key = projectionKey(field, static_cast<int>(dv::typeOrder(dv::kindOf(value))), element);
                alternatives.append("fields @> " + parameter(containment(key, value, element)) + "::jsonb");
            }
            // Every other equality narrows the read as well.
            QByteArray others;
            for (const qsizetype other : plan.equalityFilters) {
                const QueryFilter& more = query.filters.at(other);
                if (other == plan.indexFilter) {
                    continue;
                }
                const bool moreElement = more.op == QueryOperator::ArrayContains;
                const QString key = projectionKey(more.field.toString(),
                                                  static_cast<int>(dv::typeOrder(dv::kindOf(more.value))), moreElement);
                others += " AND fields @> " + parameter(containment(key, more.value, moreElement)) + "::jsonb";
            }
            sql += " AND (" + alternatives.join(" OR ") + ")" + others;
            break;
        }
        // A range: the projected values of the field's kind compared in their own order. Text
        // compares by code point ("C"); infinities, projected as text, are read for any number range.
        const QByteArray op = filter.op == QueryOperator::Less             ? "<"
                              : filter.op == QueryOperator::LessOrEqual    ? "<="
                              : filter.op == QueryOperator::Greater        ? ">"
                                                                           : ">=";
        const QVariant& value = values.first();
        if (const QByteArray range = indexedRange(field, kind, op, value, parameter); !range.isEmpty()) {
            sql += " AND " + range;
            break;
        }
        const QByteArray key = parameter(projectionKey(field, order, false).toUtf8());
        if (kind == dv::Kind::String) {
            sql += " AND (fields ->> " + key + ") COLLATE \"C\" " + op + " "
                   + parameter(projectedText(value.toString()).toUtf8());
        } else if (kind == dv::Kind::Double && std::isinf(value.toDouble())) {
            sql += " AND fields ? " + key;
        } else {
            QByteArray json;
            appendJsonScalar(json, value);
            sql += " AND ((fields -> " + key + ") " + op + " " + parameter(json) + "::jsonb";
            if (order == static_cast<int>(dv::TypeOrder::Number)) {
                sql += " OR jsonb_typeof(fields -> " + key + ") = 'string'";
            }
            sql += ")";
        }
        break;
    }
    }
    return sql;
}

void PostgresDocumentStorage::readCandidates(const QueryPlanner::Plan& plan, const RowVisitor& visit)
{
    QList<QByteArray> parameters;
    const QByteArray sql = candidateQuery(plan, parameters);
    const Result result = run(sql, parameters, "Cannot run a query");
    PGresult* raw = result.get();
    RowView row;
    for (int i = 0, rows = result.rows(); i < rows; ++i) {
        row.pathUtf8 = QByteArrayView(PQgetvalue(raw, i, 0), PQgetlength(raw, i, 0));
        row.data = QByteArrayView(PQgetvalue(raw, i, 1), PQgetlength(raw, i, 1));
        row.createMicros = bigintAt(raw, i, 2);
        row.updateMicros = bigintAt(raw, i, 3);
        row.version = bigintAt(raw, i, 4);
        visit(row);
    }
}

DocumentStorage::LastCommit PostgresDocumentStorage::beginCommit()
{
    m_changeRows.clear();
    try {
        // Taken first: commits of every instance wait here one after another, and what this one
        // reads after it is what the commits before it left.
        const std::vector<Result> begun = runSteps({Step{"BEGIN", {}, true},
                                                    Step{"UPDATE commit_counter SET sequence = sequence + 1 WHERE id = 1 "
                                                         "RETURNING sequence, commit_us",
                                                         {}}},
                                                   "Cannot number the commit");
        m_transactionOpen = true;
        const Result& counter = begun.back();
        if (counter.rows() != 1) {
            fail(u"internal"_s, u"The commit counter is missing"_s);
        }
        return LastCommit{bigintAt(counter.get(), 0, 0) - 1, bigintAt(counter.get(), 0, 1)};
    } catch (...) {
        abandonCommit();
        throw;
    }
}

QByteArray PostgresDocumentStorage::projectionOf(const QList<FieldIndex::Entry>& entries, const QVariantMap& fields)
{
    // Elements of one field and kind gather in one list.
    QHash<QString, QByteArray> lists;
    QStringList listOrder;
    QByteArray json = "{";
    bool first = true;
    for (const FieldIndex::Entry& entry : entries) {
        QByteArray value;
        if (!appendJsonScalar(value, entry.value)) {
            continue;
        }
        const QString key = projectionKey(entry.field, entry.kind, entry.element);
        if (entry.element) {
            auto it = lists.find(key);
            if (it == lists.end()) {
                listOrder.append(key);
                lists.insert(key, value);
            } else {
                it->append(',').append(value);
            }
            continue;
        }
        if (!first) {
            json.append(',');
        }
        first = false;
        appendJsonString(json, key);
        json.append(':').append(value);
    }
    for (const QString& key : std::as_const(listOrder)) {
        if (!first) {
            json.append(',');
        }
        first = false;
        appendJsonString(json, key);
        json.append(":[").append(lists.value(key)).append(']');
    }
    for (const OrderedField& ordered : kOrderedFields) {
        const auto value = fields.constFind(QLatin1String(ordered.field));
        if (value != fields.cend() && !orderedByItsIndex(*value, ordered.order)) {
            if (!first) {
                json.append(',');
            }
            first = false;
            appendJsonString(json, unorderedMarkKey(ordered.field));
            json.append(":true");
        }
    }
    json.append('}');
    return json;
}

void PostgresDocumentStorage::writeDocument(const Stored& document, qint64 commitMicros, qint64 sequence)
{
    const QString parent = DocumentPath::parentText(document.path);
    const QByteArray micros = QByteArray::number(commitMicros);
    // The bytes go as hex text, the form bytea reads.
    run("INSERT INTO documents (path, parent, collection_id, scope_key, data, fields, create_us, update_us, version) "
        "VALUES ($1, $2, $3, $4, $5::bytea, $6::jsonb, $7, $7, $8) "
        "ON CONFLICT (path) DO UPDATE SET data = excluded.data, fields = excluded.fields, "
        "update_us = excluded.update_us, version = excluded.version",
        {document.path.toUtf8(), parent.toUtf8(), DocumentPath::lastSegmentText(parent).toUtf8(),
         scopeKeyOf(document.path).toUtf8(), "\\x" + document.blob.toHex(), projectionOf(document.entries, document.fields), micros,
         QByteArray::number(sequence)},
        "Cannot write a document");
}

void PostgresDocumentStorage::deleteDocument(const QString& path, const StoredRow& /*original*/,
                                             const std::optional<QVariantMap>& /*originalFields*/)
{
    run("DELETE FROM documents WHERE path = $1", {path.toUtf8()}, "Cannot delete a document");
}

void PostgresDocumentStorage::recordChange(qint64 sequence, qint64 commitMicros, const QString& path)
{
    m_changeRows.append(Step{"INSERT INTO changes (sequence, path, commit_us) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING",
                             {QByteArray::number(sequence), path.toUtf8(), QByteArray::number(commitMicros)}});
}

void PostgresDocumentStorage::finishCommit(qint64 sequence, qint64 commitMicros, bool changed)
{
    try {
        if (!changed) {
            // A commit that changed nothing takes no number.
            abandonCommit();
            return;
        }
        // The change rows, the counter's time, the announcement and the end in one round trip.
        QList<Step> steps = std::exchange(m_changeRows, {});
        QByteArray prunedThrough = "pruned_through";
        if (sequence % kPruneEvery == 0 && sequence > kChangeLogLength) {
            const QByteArray through = QByteArray::number(sequence - kChangeLogLength);
            steps.append(Step{"DELETE FROM changes WHERE sequence <= $1", {through}});
            prunedThrough = through;
        }
        steps.append(Step{"UPDATE commit_counter SET commit_us = $1, pruned_through = " + prunedThrough + " WHERE id = 1",
                          {QByteArray::number(commitMicros)}});
        steps.append(Step{"SELECT pg_notify($1, $2)", {kNotifyChannel, QByteArray::number(sequence)}});
        steps.append(Step{"COMMIT", {}, true});
        runSteps(steps, "Cannot commit");
        m_transactionOpen = false;
    } catch (...) {
        abandonCommit();
        throw;
    }
}

void PostgresDocumentStorage::abandonCommit() noexcept
{
    m_changeRows.clear();
    m_transactionOpen = false;
    if (m_connection && PQstatus(m_connection->handle) == CONNECTION_OK) {
        settle();
        try {
            execText("ROLLBACK", "Cannot end the commit");
        } catch (const BackendError&) {
            // Lost or refused: the server ends the transaction with the connection.
        }
    }
}

DocumentStorage::LastCommit PostgresDocumentStorage::lastCommit()
{
    const Result result = run("SELECT sequence, commit_us FROM commit_counter WHERE id = 1", {},
                              "Cannot read the database state");
    if (result.rows() != 1) {
        fail(u"internal"_s, u"The commit counter is missing"_s);
    }
    return LastCommit{bigintAt(result.get(), 0, 0), bigintAt(result.get(), 0, 1)};
}

DocumentStorage::ChangedPaths PostgresDocumentStorage::changesSince(qint64 sequence)
{
    ChangedPaths changed;
    const Result pruned = run("SELECT pruned_through FROM commit_counter WHERE id = 1", {},
                              "Cannot read the change log");
    changed.complete = pruned.rows() == 1 && sequence >= bigintAt(pruned.get(), 0, 0);
    const Result result = run("SELECT DISTINCT path FROM changes WHERE sequence > $1", {QByteArray::number(sequence)},
                              "Cannot read the change log");
    for (int i = 0, rows = result.rows(); i < rows; ++i) {
        changed.paths.insert(QString::fromUtf8(PQgetvalue(result.get(), i, 0), PQgetlength(result.get(), i, 0)));
    }
    return changed;
}

bool PostgresDocumentStorage::externalDataChanged()
{
    bool changed = std::exchange(m_missedNotifications, false);
    changed = m_woken.exchange(false) || changed;
    if (!m_connection || PQstatus(m_connection->handle) != CONNECTION_OK) {
        // Lost: the next call opens it again, and then reads back what it missed.
        return changed;
    }
    settle();
    PGconn* connection = m_connection->handle;
    if (PQconsumeInput(connection) == 0) {
        return true;
    }
    while (PGnotify* notification = PQnotifies(connection)) {
        changed = true;
        PQfreemem(notification);
    }
    return changed;
}

} // namespace platform
