#include "sqlite_preferences_store.h"

#include "element_digest.h"
#include "preference_elements.h"
#include "preferences_schema.h"

#include <platform/backend_error.h>
#include <platform/log.h>
#include <platform/parallel_parts.h>
#include <platform/sqlite/sqlite_database.h>
#include <platform/sqlite/sqlite_statement_cache.h>
#include <platform/sqlite/sqlite_worker.h>
#include <platform/well_formed_text.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace platform {

// The worker's side of the store: the connection, opened on first use (and tried again by every
// operation until it opens), with its statements prepared once.
class PreferencesConnection {
public:
    PreferencesConnection(QString path, int busyTimeoutMs) : m_path(std::move(path)), m_busyTimeoutMs(busyTimeoutMs) {}

    const QString& path() const { return m_path; }
    // Empty when the database is open and ready, else the reason it is not.
    QString ensureOpen();

    SqliteDatabase& db() { return *m_db; }
    // A statement prepared once per connection, reset for its next use.
    SqliteStatement* statement(const QString& sql, SqliteStatus* status);

    // Helpers for readers of large texts that split their work.
    ParallelParts& parts() { return m_parts; }

    // The lists kept element by element; none when the file has no room for them (its lists are
    // then kept whole).
    PreferenceElements* elements() { return m_elements.get(); }

private:
    QString m_path;
    int m_busyTimeoutMs = 5000;
    std::optional<SqliteDatabase> m_db;
    std::optional<SqliteStatementCache> m_statements;
    std::unique_ptr<PreferenceElements> m_elements;
    ParallelParts m_parts{u"preferences-store-helper"_s, ParallelParts::helpersForThisMachine()};
};

namespace {

// Kinds as stored beside each value.
const QString kKindText = u"text"_s;
const QString kKindBool = u"bool"_s;
const QString kKindInt = u"int"_s;
const QString kKindDouble = u"double"_s;
const QString kKindList = u"list"_s;
// A JSON list kept element by element (PreferenceElements): read as text.
const QString kKindElements = u"elements"_s;

int columnType(const SqliteStatement& statement, int column)
{
    return sqlite3_column_type(statement.handle(), column);
}

// Qt's JSON reader drops a U+FEFF that begins a string, as if it were a byte-order mark; written
// as the escape "\ufeff" it is kept. Outside strings JSON text holds only ASCII, so every such
// character is inside a string.
QByteArray escapeLeadingMarks(QByteArray json)
{
    return json.replace("\xEF\xBB\xBF", "\\ufeff");
}

QString encodeList(const QStringList& list)
{
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(escapeLeadingMarks(json));
}

std::optional<QStringList> decodeList(const QString& text)
{
    QJsonParseError parseError{};
    // Lists stored before the marks were escaped read back whole too.
    const QJsonDocument document = QJsonDocument::fromJson(escapeLeadingMarks(text.toUtf8()), &parseError);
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

[[noreturn]] void fail(const QString& message)
{
    throw PreferencesError(message);
}

// The elements of the list under `key`, which its row says is kept element by element.
JsonListElements listElementsOf(PreferencesConnection& connection, const QString& key,
                                const PartRunner& runParts = runPartsInOrder)
{
    PreferenceElements* elements = connection.elements();
    if (!elements) {
        fail(u"The stored value of %1 in %2 is unreadable (kind \"%3\")"_s.arg(quoted(key), connection.path(), kKindElements));
    }
    QString error;
    std::optional<JsonListElements> read = elements->read(key, &error, runParts);
    if (!read) {
        fail(u"Cannot read %1 from %2: %3"_s.arg(quoted(key), connection.path(), error));
    }
    return std::move(*read);
}

// Steps the read of `key`: the statement on its row, or nothing (and the statement reset) when the
// key is missing. The caller resets the statement when done with the row: a statement left open
// would hold its read snapshot.
SqliteStatement* findRow(PreferencesConnection& connection, const QString& key)
{
    if (QString error = connection.ensureOpen(); !error.isEmpty()) {
        fail(u"Cannot read %1: %2"_s.arg(quoted(key), error));
    }
    SqliteStatus status;
    SqliteStatement* statement = connection.statement(u"SELECT kind, value FROM preferences WHERE key = ?1"_s, &status);
    if (!statement) {
        fail(u"Cannot read %1 from %2: %3"_s.arg(quoted(key), connection.path(), status.message));
    }
    statement->bind(1, key);
    status = statement->step();
    if (status.code == SQLITE_DONE) {
        statement->reset();
        return nullptr;
    }
    if (status.code != SQLITE_ROW) {
        statement->reset();
        fail(u"Cannot read %1 from %2: %3"_s.arg(quoted(key), connection.path(), status.message));
    }
    return statement;
}

// The value of the row found by findRow(); resets the statement.
PreferenceValue valueOfRow(PreferencesConnection& connection, const QString& key, SqliteStatement& row)
{
    std::optional<PreferenceValue> value = readValue(row);
    const QString kind = value ? QString() : row.text(0);
    row.reset();
    if (!value) {
        fail(u"The stored value of %1 in %2 is unreadable (kind \"%3\")"_s.arg(quoted(key), connection.path(), kind));
    }
    return std::move(*value);
}

// The text of the list under `key` kept element by element (its row found by findRow(), which this
// resets), as UTF-8.
QByteArray listTextOfRow(PreferencesConnection& connection, const QString& key, SqliteStatement& row)
{
    row.reset();
    return jsonListText(listElementsOf(connection, key));
}

std::optional<PreferenceValue> readJob(PreferencesConnection& connection, const QString& key)
{
    SqliteStatement* row = findRow(connection, key);
    if (!row) {
        return std::nullopt;
    }
    if (row->text(0) == kKindElements) {
        return PreferenceValue(QString::fromUtf8(listTextOfRow(connection, key, *row)));
    }
    return valueOfRow(connection, key, *row);
}

// Runs a reader's parts on the connection's helpers (connection.parts()).
PartRunner partRunnerOf(PreferencesConnection& connection)
{
    ParallelParts& parts = connection.parts();
    return [&parts](qsizetype count, const std::function<void(qsizetype)>& part) { parts.run(count, part); };
}

// Hands `utf8` to the reader; when it refuses, hands it the text again as value() reads it (the two
// differ only for bytes that are not UTF-8, which a reader of UTF-8 may take differently).
TextRead readWholeText(QByteArrayView utf8, const TextReader& read, const PartRunner& runParts,
                       const std::function<QString()>& asRead)
{
    if (read(utf8, runParts)) {
        return TextRead{.outcome = TextRead::Outcome::read, .value = std::nullopt};
    }
    QString text = asRead();
    if (read(text.toUtf8(), runParts)) {
        return TextRead{.outcome = TextRead::Outcome::read, .value = std::nullopt};
    }
    return TextRead{.outcome = TextRead::Outcome::unread, .value = PreferenceValue(std::move(text))};
}

// A stored text goes to the reader straight from SQLite's buffer, with no copy and no conversion; a
// list kept element by element is handed to `readElements` first, when there is one, then made
// into its text.
TextRead readTextJob(PreferencesConnection& connection, const QString& key, const TextReader& read,
                     const ElementsReader& readElements = {})
{
    SqliteStatement* row = findRow(connection, key);
    if (!row) {
        return TextRead{};
    }
    const PartRunner runParts = partRunnerOf(connection);
    if (row->text(0) == kKindElements) {
        row->reset();
        const JsonListElements elements = listElementsOf(connection, key, runParts);
        if (readElements && readElements(elements, connection.elements()->referencesOf(key), runParts)) {
            return TextRead{.outcome = TextRead::Outcome::read, .value = std::nullopt};
        }
        const QByteArray utf8 = jsonListText(elements);
        return readWholeText(utf8, read, runParts, [&utf8] { return QString::fromUtf8(utf8); });
    }
    if (row->text(0) != kKindText || columnType(*row, 1) != SQLITE_TEXT) {
        return TextRead{.outcome = TextRead::Outcome::unread, .value = valueOfRow(connection, key, *row)};
    }
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(row->handle(), 1));
    const qsizetype size = sqlite3_column_bytes(row->handle(), 1);
    try {
        TextRead result = readWholeText(QByteArrayView(data, size), read, runParts, [row] { return row->text(1); });
        row->reset();
        return result;
    } catch (...) {
        row->reset();
        throw;
    }
}

// The first elements of a list kept element by element, handed to `readHead`; false when there is
// no such list or it cannot be read (the whole read that follows reports why).
bool readHeadJob(PreferencesConnection& connection, const QString& key, qsizetype count, const ElementsReader& readHead)
{
    if (!connection.ensureOpen().isEmpty() || !connection.elements()) {
        return false;
    }
    SqliteStatement* row = findRow(connection, key);
    if (!row) {
        return false;
    }
    const bool keptAsElements = row->text(0) == kKindElements;
    row->reset();
    if (!keptAsElements) {
        return false;
    }
    QString error;
    const std::optional<JsonListElements> head = connection.elements()->readHead(key, count, &error);
    if (!head) {
        return false;
    }
    return readHead(*head, {}, partRunnerOf(connection));
}

QStringList keysJob(PreferencesConnection& connection)
{
    if (QString error = connection.ensureOpen(); !error.isEmpty()) {
        fail(u"Cannot list the preferences: %1"_s.arg(error));
    }
    SqliteStatus status;
    SqliteStatement* statement = connection.statement(u"SELECT key FROM preferences ORDER BY key"_s, &status);
    if (!statement) {
        fail(u"Cannot list the preferences in %1: %2"_s.arg(connection.path(), status.message));
    }
    QStringList keys;
    while ((status = statement->step()).code == SQLITE_ROW) {
        keys.append(statement->text(0));
    }
    statement->reset();
    if (status.code != SQLITE_DONE) {
        fail(u"Cannot list the preferences in %1: %2"_s.arg(connection.path(), status.message));
    }
    return keys;
}

const QString kPreferenceSetSql = u"INSERT INTO preferences (key, kind, value) VALUES (?1, ?2, ?3)"
                        " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value"_s;
const QString kPreferenceRemoveSql = u"DELETE FROM preferences WHERE key = ?1"_s;

// What a write does to one key, and how its failure names it ("write" or "remove").
QString preferenceActionOf(const PreferenceChange& change)
{
    return change.removes() ? u"remove"_s : u"write"_s;
}

// Tells the lists kept element by element how the transaction ended, also when a failure leaves
// it by an exception.
class ElementsOutcome {
public:
    explicit ElementsOutcome(PreferenceElements* elements) : m_elements(elements) {}
    ~ElementsOutcome()
    {
        if (m_elements && !m_committed) {
            m_elements->rolledBack();
        }
    }
    ElementsOutcome(const ElementsOutcome&) = delete;
    ElementsOutcome& operator=(const ElementsOutcome&) = delete;

    void committed()
    {
        m_committed = true;
        if (m_elements) {
            m_elements->committed();
        }
    }

private:
    PreferenceElements* m_elements;
    bool m_committed = false;
};

// Runs the changes in one transaction, so that either all of them are committed or none. A failure
// names the change that failed, or every key when the transaction as a whole failed.
void writeJob(PreferencesConnection& connection, const QList<PreferenceChange>& changes)
{
    if (changes.isEmpty()) {
        return;
    }
    QStringList keys;
    for (const PreferenceChange& change : changes) {
        keys.append(quoted(change.key));
    }
    const QString action = changes.size() == 1 ? preferenceActionOf(changes.front()) : u"write"_s;
    const QString allKeys = keys.join(u", "_s);
    if (QString error = connection.ensureOpen(); !error.isEmpty()) {
        fail(u"Cannot %1 %2: %3"_s.arg(action, allKeys, error));
    }
    const auto failed = [&](const QString& what, const QString& reason) {
        fail(u"Cannot %1 in %2: %3"_s.arg(what, connection.path(), reason));
    };
    const QString whole = action + u' ' + allKeys;
    SqliteTransaction transaction(connection.db());
    if (!transaction.isActive()) {
        failed(whole, transaction.beginStatus().message);
    }
    PreferenceElements* elements = connection.elements();
    ElementsOutcome elementsOutcome(elements);
    for (const PreferenceChange& change : changes) {
        const QString what = preferenceActionOf(change) + u' ' + quoted(change.key);
        if (elements) {
            QString error;
            // A list replaces its elements; any other value, or a remove, drops them.
            const bool written = change.listElements && change.value
                ? elements->write(change.key, *change.listElements, &error)
                : elements->removeElements(change.key, &error);
            if (!written) {
                failed(what, error);
            }
            if (change.listElements && change.value) {
                continue;
            }
        } else if (change.listElements
                   && std::any_of(change.listElements->cbegin(), change.listElements->cend(),
                                  [](const QByteArray& element) { return ElementDigest::isReference(element); })) {
            // Only a list kept element by element hands out references; this file keeps none.
            failed(what, u"an element handed unchanged is not stored"_s);
        }
        const std::optional<PreferenceValue> value = change.storedValue();
        SqliteStatus status;
        SqliteStatement* statement = connection.statement(value ? kPreferenceSetSql : kPreferenceRemoveSql, &status);
        if (!statement) {
            failed(what, status.message);
        }
        statement->bind(1, change.key);
        if (value) {
            bindValue(*statement, 2, *value);
        }
        status = statement->run();
        statement->reset();
        if (!status.ok()) {
            failed(what, status.message);
        }
    }
    const SqliteStatus status = transaction.commit();
    if (!status.ok()) {
        failed(whole, status.message);
    }
    elementsOutcome.committed();
}

// Changes one element of a list kept element by element in one transaction; false, changing
// nothing, when the list is not held as the change expects (see PreferenceElements::replaceElement).
bool replaceElementJob(PreferencesConnection& connection, const QString& key, const ListElementChange& change)
{
    const QString what = u"write "_s + quoted(key);
    if (QString error = connection.ensureOpen(); !error.isEmpty()) {
        fail(u"Cannot %1: %2"_s.arg(what, error));
    }
    PreferenceElements* elements = connection.elements();
    if (!elements) {
        return false;
    }
    const auto failed = [&](const QString& reason) { fail(u"Cannot %1 in %2: %3"_s.arg(what, connection.path(), reason)); };
    SqliteTransaction transaction(connection.db());
    if (!transaction.isActive()) {
        failed(transaction.beginStatus().message);
    }
    ElementsOutcome elementsOutcome(elements);
    QString error;
    const PreferenceElements::ElementWrite written = elements->replaceElement(key, change, &error);
    if (written == PreferenceElements::ElementWrite::refused) {
        return false;
    }
    if (written == PreferenceElements::ElementWrite::failed) {
        failed(error);
    }
    const SqliteStatus status = transaction.commit();
    if (!status.ok()) {
        failed(status.message);
    }
    elementsOutcome.committed();
    return true;
}

// Runs a job of the store on its worker. A worker that is closed (or a connection that is not
// open) answers as the store's own failure.
template <typename Job>
QCoro::Task<std::invoke_result_t<Job&, PreferencesConnection&>> runJob(SqliteWorker<PreferencesConnection>& worker,
                                                                      Job job)
{
    try {
        co_return co_await worker.run(std::move(job));
    } catch (const BackendError& error) {
        throw PreferencesError(error.message());
    }
}

// Refuses a key or a text that the store could not keep as it is (WellFormedText): stored as
// UTF-8 it would come back as another.
void checkKept(const QString& text, const QString& what)
{
    if (!WellFormedText::isWellFormed(text)) {
        throw PreferencesError(u"%1 %2, which cannot be stored"_s.arg(what, WellFormedText::fault(text)));
    }
}

void checkKey(const QString& key)
{
    checkKept(key, u"The key"_s);
}

void checkChange(const PreferenceChange& change)
{
    checkKey(change.key);
    if (!change.value) {
        return;
    }
    if (const QString* text = std::get_if<QString>(&*change.value)) {
        checkKept(*text, u"The value of \"%1\""_s.arg(change.key));
    } else if (const QStringList* list = std::get_if<QStringList>(&*change.value)) {
        for (const QString& item : *list) {
            checkKept(item, u"An entry of the list \"%1\""_s.arg(change.key));
        }
    }
}

} // namespace

QString PreferencesConnection::ensureOpen()
{
    if (m_db) {
        return {};
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return u"cannot create the folder %1"_s.arg(folder);
    }
    QString error;
    auto opened = SqliteDatabase::open(m_path, &error, SqliteDatabase::Access::ReadWrite, m_busyTimeoutMs);
    if (!opened) {
        // A file that may be read but not written still answers reads; writes then fail.
        QString readOnlyError;
        opened = SqliteDatabase::open(m_path, &readOnlyError, SqliteDatabase::Access::ReadOnly, m_busyTimeoutMs);
        if (!opened) {
            return error;
        }
    }
    // Each commit reaches the disk before the write reports success.
    opened->exec(u"PRAGMA synchronous=FULL;"_s);

    const PreferencesSchema::Result schema = PreferencesSchema::bringUpToDate(*opened, m_path);
    if (schema.outcome == PreferencesSchema::Outcome::unusable) {
        return schema.error;
    }
    if (schema.outcome == PreferencesSchema::Outcome::earlier) {
        // Every operation works on the earlier layout too; the next opening tries again.
        logLine(u"[PreferencesStore] Keeping the earlier format: %1"_s.arg(schema.error));
    }
    m_db = std::move(opened);
    m_statements.emplace(*m_db);
    if (schema.hasListElements) {
        m_elements = std::make_unique<PreferenceElements>(*m_db, *m_statements);
    } else if (!schema.listElementsError.isEmpty()) {
        logLine(u"[PreferencesStore] Keeping lists whole: %1"_s.arg(schema.listElementsError));
    }
    return {};
}

SqliteStatement* PreferencesConnection::statement(const QString& sql, SqliteStatus* status)
{
    return m_statements->statement(sql, status);
}

SqlitePreferencesStore::SqlitePreferencesStore(QString path, int busyTimeoutMs) : m_path(std::move(path))
{
    // Opens at once, so that the first read does not pay for it; an opening that fails is tried
    // again by every operation.
    m_worker = std::make_unique<SqliteWorker<PreferencesConnection>>(
        u"preferences-store"_s, [path = m_path, busyTimeoutMs](QString*) {
            auto connection = std::make_unique<PreferencesConnection>(path, busyTimeoutMs);
            connection->ensureOpen();
            return connection;
        });
}

QCoro::Task<TextRead> SqlitePreferencesStore::readText(QString key, TextReader read)
{
    checkKey(key);
    auto job = [key = std::move(key), read = std::move(read)](PreferencesConnection& connection) {
        return readTextJob(connection, key, read);
    };
    co_return co_await runJob(*m_worker, std::move(job));
}

QCoro::Task<TextRead> SqlitePreferencesStore::readJsonList(QString key, TextReader read, ElementsReader readElements)
{
    checkKey(key);
    auto job = [key = std::move(key), read = std::move(read),
                readElements = std::move(readElements)](PreferencesConnection& connection) {
        return readTextJob(connection, key, read, readElements);
    };
    co_return co_await runJob(*m_worker, std::move(job));
}

QCoro::Task<bool> SqlitePreferencesStore::readJsonListHead(QString key, qsizetype count, ElementsReader readHead)
{
    auto job = [key = std::move(key), count, readHead = std::move(readHead)](PreferencesConnection& connection) {
        try {
            return readHeadJob(connection, key, count, readHead);
        } catch (const std::exception&) {
            // The whole read that follows meets the same failure and reports it.
            return false;
        }
    };
    co_return co_await runJob(*m_worker, std::move(job));
}

SqlitePreferencesStore::~SqlitePreferencesStore()
{
    // Finishes every started job, so nothing written is lost and every answer arrives.
    m_worker.reset();
}

QString SqlitePreferencesStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/preferences.sqlite"_s;
}

QCoro::Task<std::optional<PreferenceValue>> SqlitePreferencesStore::value(QString key)
{
    checkKey(key);
    auto job = [key](PreferencesConnection& connection) { return readJob(connection, key); };
    co_return co_await runJob(*m_worker, std::move(job));
}

QCoro::Task<void> SqlitePreferencesStore::setValue(QString key, PreferenceValue newValue)
{
    QList<PreferenceChange> changes;
    changes.append(PreferenceChange{.key = std::move(key), .value = std::move(newValue)});
    co_await writeBatch(std::move(changes));
}

QCoro::Task<void> SqlitePreferencesStore::remove(QString key)
{
    QList<PreferenceChange> changes;
    changes.append(PreferenceChange{.key = std::move(key), .value = std::nullopt});
    co_await writeBatch(std::move(changes));
}

QCoro::Task<void> SqlitePreferencesStore::writeBatch(QList<PreferenceChange> changes)
{
    // Every change is checked before any is written: the batch is stored whole or not at all.
    for (const PreferenceChange& change : std::as_const(changes)) {
        checkChange(change);
    }
    auto job = [changes = std::move(changes)](PreferencesConnection& connection) { writeJob(connection, changes); };
    co_await runJob(*m_worker, std::move(job));
}

QCoro::Task<bool> SqlitePreferencesStore::replaceListElement(QString key, ListElementChange change)
{
    checkKey(key);
    auto job = [key = std::move(key), change = std::move(change)](PreferencesConnection& connection) {
        return replaceElementJob(connection, key, change);
    };
    co_return co_await runJob(*m_worker, std::move(job));
}

QCoro::Task<QStringList> SqlitePreferencesStore::keys()
{
    auto job = [](PreferencesConnection& connection) { return keysJob(connection); };
    co_return co_await runJob(*m_worker, std::move(job));
}

} // namespace platform
