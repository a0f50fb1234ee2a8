#include "file_storage.h"

#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/pool_task.h>
#include <platform/random_source.h>
#include <platform/server/http_request.h>
#include <platform/server/loopback_http_server.h>
#include <platform/sqlite/sqlite_database.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrlQuery>

#include <sqlite3.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

constexpr int kMaxPathBytes = 1024;
constexpr int kTokenBytes = 32;
const QString kRoutePrefix = u"/storage/o/"_s;
const QString kDefaultContentType = u"application/octet-stream"_s;

[[noreturn]] void fail(const QString& code, const QString& message)
{
    throw BackendError(code, message);
}

SqliteStatement prepare(SqliteDatabase& db, const QString& sql)
{
    SqliteStatus status;
    auto statement = db.prepare(sql, &status);
    if (!statement) {
        fail(u"internal"_s, u"File storage index: "_s + status.message);
    }
    return std::move(*statement);
}

void run(SqliteStatement& statement)
{
    const SqliteStatus status = statement.run();
    if (!status.ok()) {
        fail(u"internal"_s, u"File storage index: "_s + status.message);
    }
}

// A media type with parameters, as it may stand in a response header: only spaces and tabs
// between its parts (a line break would end the header early), printable ASCII only. "\z", not "$",
// which would also match before a final line break.
bool isValidContentType(const QString& type)
{
    static const QRegularExpression pattern(
        uR"(^[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*(?:[ \t]*;[ \t]*[A-Za-z0-9!#$&^_.+-]+=(?:"[\x20\x21\x23-\x7e]*"|[A-Za-z0-9!#$&^_.+-]+))*\z)"_s);
    return type.size() <= 255 && pattern.match(type).hasMatch();
}

// Writes the bytes to a new owner-only file and forces them to disk. Runs on a worker thread.
void writeBlob(const QString& filePath, const QByteArray& bytes)
{
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        fail(u"internal"_s, u"Cannot write %1: %2"_s.arg(filePath, file.errorString()));
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    const QString reason = file.errorString();
    file.close();
    if (!written) {
        QFile::remove(filePath);
        fail(u"internal"_s, u"Cannot write %1: %2"_s.arg(filePath, reason));
    }
}

QByteArray readBlob(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(u"internal"_s, u"Cannot read %1: %2"_s.arg(filePath, file.errorString()));
    }
    return file.readAll();
}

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

} // namespace

std::unique_ptr<FileStorage> FileStorage::open(Options options, QString* error)
{
    auto setError = [error](const QString& text) {
        if (error != nullptr) {
            *error = text;
        }
    };
    if (options.dataDirectory.isEmpty()) {
        setError(u"File storage needs a data directory."_s);
        return nullptr;
    }
    const QString root = QDir(options.dataDirectory).filePath(u"storage"_s);
    const QString blobs = QDir(root).filePath(u"blobs"_s);
    if (!QDir().mkpath(blobs)) {
        setError(u"Cannot create %1."_s.arg(blobs));
        return nullptr;
    }
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(root, ownerOnly);
    QFile::setPermissions(blobs, ownerOnly);

    QString openError;
    auto db = SqliteDatabase::open(QDir(root).filePath(u"storage.db"_s), &openError);
    if (!db) {
        setError(openError);
        return nullptr;
    }
    const SqliteStatus schema = db->exec(QString::fromUtf8(kSchema));
    if (!schema.ok()) {
        setError(u"Cannot prepare the file storage index: "_s + schema.message);
        return nullptr;
    }
    return std::unique_ptr<FileStorage>(
        new FileStorage(std::move(options), std::make_unique<SqliteDatabase>(std::move(*db)), blobs));
}

FileStorage::FileStorage(Options options, std::unique_ptr<SqliteDatabase> db, QString blobDirectory)
    : m_options(std::move(options)), m_db(std::move(db)), m_blobDirectory(std::move(blobDirectory)),
      m_rule(defaultAccessRule()), m_server(m_options.server)
{
    if (m_options.clock == nullptr) {
        m_options.clock = &Clock::system();
    }
    if (m_options.random == nullptr) {
        m_options.random = &RandomSource::system();
    }
    m_ioPool.setObjectName(u"file-storage-io"_s);
    m_ioPool.setMaxThreadCount(2);
    if (m_server) {
        m_routeId = m_server->addRoute(kRoutePrefix, [this](const HttpRequest& request, const QString& subPath,
                                                            HttpResponder responder) {
            serveDownload(request, subPath, std::move(responder));
        });
    }
}

FileStorage::~FileStorage()
{
    if (m_server && m_routeId != 0) {
        m_server->removeRoute(m_routeId);
    }
    m_ioPool.waitForDone();
}

bool FileStorage::isValidPath(const QString& path)
{
    if (path.isEmpty() || path.toUtf8().size() > kMaxPathBytes) {
        return false;
    }
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    const QStringList segments = path.split(u'/');
    return std::none_of(segments.begin(), segments.end(), [](const QString& segment) {
        return segment.isEmpty() || segment == u"."_s || segment == u".."_s;
    });
}

StorageAccessRule FileStorage::defaultAccessRule()
{
    return [](const StorageAccessRequest& request) {
        if (!request.caller.isSignedIn()) {
            return false;
        }
        if (request.operation == StorageAccessRequest::Operation::Read) {
            return true;
        }
        const QStringList segments = request.path.split(u'/');
        return segments.size() >= 3 && segments.at(0) == u"team_profiles"_s && segments.at(1) == request.caller.uid;
    };
}

void FileStorage::checkAccess(const QString& path, StorageAccessRequest::Operation operation) const
{
    if (!isValidPath(path)) {
        fail(u"invalid-argument"_s, u"Invalid storage path: segments must be non-empty and not \".\" or \"..\"."_s);
    }
    const Caller caller = m_options.callerProvider ? m_options.callerProvider() : Caller::nobody();
    if (!m_rule || !m_rule(StorageAccessRequest{caller, path, operation})) {
        fail(u"permission-denied"_s, u"The caller does not have permission to access %1."_s.arg(path));
    }
}

std::optional<FileStorage::Row> FileStorage::findRow(const QString& path) const
{
    auto query = prepare(*m_db, u"SELECT blob, content_type, size_bytes, md5, token, created_ms, updated_ms, generation "
                                 u"FROM objects WHERE path = ?1"_s);
    query.bind(1, path);
    if (query.step().code != SQLITE_ROW) {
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

FileStorage::Row FileStorage::existingRow(const QString& path, StorageAccessRequest::Operation operation) const
{
    checkAccess(path, operation);
    auto row = findRow(path);
    if (!row) {
        fail(u"not-found"_s, u"No object exists at %1."_s.arg(path));
    }
    return std::move(*row);
}

QString FileStorage::blobPath(const QString& blobName) const
{
    return QDir(m_blobDirectory).filePath(blobName);
}

QCoro::Task<StorageObject> FileStorage::put(QString path, QByteArray bytes, QString contentType)
{
    checkAccess(path, StorageAccessRequest::Operation::Write);
    if (contentType.isEmpty()) {
        contentType = kDefaultContentType;
    }
    if (!isValidContentType(contentType)) {
        fail(u"invalid-argument"_s, u"Invalid content type."_s);
    }
    if (bytes.size() > m_options.maxObjectBytes) {
        fail(u"resource-exhausted"_s, u"The file is larger than %1 bytes."_s.arg(m_options.maxObjectBytes));
    }
    const QString blobName = QString::fromLatin1(m_options.random->bytes(16).toHex());
    const QString newBlob = blobPath(blobName);
    QPointer<FileStorage> self(this);
    auto job = [newBlob, bytes] {
        writeBlob(newBlob, bytes);
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64());
    };
    const QString md5 = co_await runOnPool(m_ioPool, std::move(job));
    if (!self) {
        QFile::remove(newBlob);
        fail(u"internal"_s, u"The file storage was closed."_s);
    }

    QString oldBlob;
    try {
        SqliteTransaction transaction(*m_db);
        if (!transaction.isActive()) {
            fail(u"internal"_s, u"File storage index: "_s + transaction.beginStatus().message);
        }
        const auto existing = findRow(path);
        const qint64 now = m_options.clock->nowMs();
        const QString token = existing ? existing->token
                                       : QString::fromLatin1(m_options.random->bytes(kTokenBytes)
                                                                 .toBase64(QByteArray::Base64UrlEncoding
                                                                           | QByteArray::OmitTrailingEquals));
        auto upsert = prepare(*m_db, u"INSERT INTO objects (path, blob, content_type, size_bytes, md5, token, created_ms, "
                                      u"updated_ms, generation) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7, 1) "
                                      u"ON CONFLICT (path) DO UPDATE SET blob = excluded.blob, content_type = "
                                      u"excluded.content_type, size_bytes = excluded.size_bytes, md5 = excluded.md5, "
                                      u"updated_ms = excluded.updated_ms, generation = generation + 1"_s);
        upsert.bind(1, path).bind(2, blobName).bind(3, contentType).bind(4, static_cast<qint64>(bytes.size()));
        upsert.bind(5, md5).bind(6, token).bind(7, now);
        run(upsert);
        const SqliteStatus committed = transaction.commit();
        if (!committed.ok()) {
            fail(u"internal"_s, u"File storage index: "_s + committed.message);
        }
        if (existing) {
            oldBlob = blobPath(existing->blobName);
        }
    } catch (...) {
        QFile::remove(newBlob);
        throw;
    }
    if (!oldBlob.isEmpty()) {
        QFile::remove(oldBlob);
    }
    co_return findRow(path)->object;
}

QCoro::Task<QByteArray> FileStorage::getBytes(QString path)
{
    const auto row = existingRow(path, StorageAccessRequest::Operation::Read);
    const QString file = blobPath(row.blobName);
    auto job = [file] { return readBlob(file); };
    QByteArray bytes = co_await runOnPool(m_ioPool, std::move(job));
    co_return bytes;
}

QCoro::Task<StorageObject> FileStorage::metadata(QString path)
{
    const auto row = existingRow(path, StorageAccessRequest::Operation::Read);
    co_return row.object;
}

QCoro::Task<QUrl> FileStorage::downloadUrl(QString path)
{
    const auto row = existingRow(path, StorageAccessRequest::Operation::Read);
    if (!m_server || !m_server->isRunning()) {
        fail(u"unavailable"_s, u"The file server is not running."_s);
    }
    QUrl url = m_server->baseUrl();
    url.setPath(kRoutePrefix + QString::fromLatin1(QUrl::toPercentEncoding(path)), QUrl::StrictMode);
    QUrlQuery query;
    query.addQueryItem(u"alt"_s, u"media"_s);
    // Bound to the server's current address key: see LoopbackHttpServer.
    query.addQueryItem(u"token"_s, m_server->addressToken(row.token.toLatin1()));
    url.setQuery(query);
    co_return url;
}

QCoro::Task<void> FileStorage::remove(QString path)
{
    const auto row = existingRow(path, StorageAccessRequest::Operation::Delete);
    auto erase = prepare(*m_db, u"DELETE FROM objects WHERE path = ?1"_s);
    erase.bind(1, path);
    run(erase);
    QFile::remove(blobPath(row.blobName));
    co_return;
}

void FileStorage::serveDownload(const HttpRequest& request, const QString& subPath, HttpResponder responder)
{
    if (request.method() != "GET" && !request.isHead()) {
        responder.send(405, {}, {{"Allow", "GET, HEAD"}});
        return;
    }
    const QString path = QUrl::fromPercentEncoding(subPath.toLatin1());
    std::optional<Row> row;
    try {
        row = isValidPath(path) ? findRow(path) : std::nullopt;
    } catch (const BackendError&) {
        responder.send(500);
        return;
    }
    // The token is checked (against a stand-in when there is no object) and refused alike either
    // way: the answer tells nothing about which paths exist.
    const QString presented = request.query().queryItemValue(u"token"_s, QUrl::FullyDecoded);
    const QByteArray secret = row ? row->token.toLatin1() : QByteArray(kTokenBytes, '\0');
    if (!m_server->isAddressToken(presented, secret) || !row) {
        responder.send(404);
        return;
    }
    // Stored content is served as data, never as a page of this origin.
    responder.sendFile(blobPath(row->blobName),
                       {{"Content-Type", row->object.contentType.toLatin1()},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Content-Security-Policy", "sandbox"},
                        {"Cache-Control", "private, max-age=0"}});
}

} // namespace platform
