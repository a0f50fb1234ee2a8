/*
 * Stores objects under slash-separated paths and hands out links that a loopback HTTP server
 * answers. Calls check the path and the access rule on the calling side, then send a job that owns
 * its data to the index's worker, where the StorageVolume is used, and resume with its answer.
 * Downloads take another way in: the route registered by the constructor asks no access rule but
 * compares the link's token with the one in the object's row. Since the storage may be destroyed
 * while a job is under way, code that resumes after a wait tests a QPointer before it touches
 * members.
 */
#include "file_storage.h"

#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/finished_opening.h>
#include <platform/random_source.h>
#include <platform/server/http_request.h>
#include <platform/server/loopback_http_server.h>
#include <platform/sqlite/sqlite_worker.h>
#include <platform/storage/sqlite_storage_index.h>
#include <platform/storage/storage_volume.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrlQuery>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// Counted in UTF-8 bytes, not characters, so a path of 600 two-byte letters is too long.
constexpr int kMaxPathBytes = 1024;
// 32 bytes are 256 bits; at 6 bits a character, unpadded Base64 gives a token of 43 characters.
constexpr int kTokenBytes = 32;
const QString kRoutePrefix = u"/storage/o/"_s;
const QString kDefaultContentType = u"application/octet-stream"_s;

// A media type with parameters, as it may stand in a response header: only spaces and tabs
// between its parts (a line break would end the header early), printable ASCII only. "\z", not "$",
// which would also match before a final line break.
bool isValidContentType(const QString& type)
{
    static const QRegularExpression pattern(
        uR"(^[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*/[A-Za-z0-9][A-Za-z0-9!#$&^_.+-]*(?:[ \t]*;[ \t]*[A-Za-z0-9!#$&^_.+-]+=(?:"[\x20\x21\x23-\x7e]*"|[A-Za-z0-9!#$&^_.+-]+))*\z)"_s);
    return type.size() <= 255 && pattern.match(type).hasMatch();
}

// The URL-safe alphabet without padding lets the token stand in a query string unescaped.
QString newRandomToken(RandomSource& random)
{
    return QString::fromLatin1(
        random.bytes(kTokenBytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Runs a job on the index; the storage must still exist when the answer comes.
template <typename Job>
QCoro::Task<std::invoke_result_t<Job&, StorageVolume&>> onIndex(QPointer<FileStorage> self,
                                                               SqliteWorker<StorageVolume>& index, Job job)
{
    // Called only after the wait. `self` is a QPointer held by value in the coroutine, so it turns
    // null if the storage is destroyed meanwhile, and the caller gets an error instead of resuming
    // in a dead object.
    const auto requireOpen = [&self] {
        if (!self) {
            failBackend(u"internal"_s, u"The file storage was closed."_s);
        }
    };
    // A job without a result needs its own branch, as a void value cannot be kept while the
    // storage is checked.
    if constexpr (std::is_void_v<std::invoke_result_t<Job&, StorageVolume&>>) {
        co_await index.run(std::move(job));
        requireOpen();
    } else {
        auto result = co_await index.run(std::move(job));
        requireOpen();
        co_return result;
    }
}

} // namespace

std::unique_ptr<FileStorage> FileStorage::open(Options options, QString* error)
{
    return finishedOpening(startOpening(std::move(options), error), error);
}

QString FileStorage::finishOpening()
{
    return m_index->waitUntilOpen();
}

std::unique_ptr<FileStorage> FileStorage::startOpening(Options options, QString* error)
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
    // mkpath() creates missing parents and also succeeds when the directory is already there, so
    // reopening takes the same way.
    if (!QDir().mkpath(blobs)) {
        setError(u"Cannot create %1."_s.arg(blobs));
        return nullptr;
    }
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(root, ownerOnly);
    QFile::setPermissions(blobs, ownerOnly);

    // Copied rather than moved out, because `options` is handed on whole to the constructor below.
    auto openIndex = options.openIndex;
    // The opener owns copies of the paths and of the factory, so it depends on nothing local to
    // this function. When it returns null, the reason has been left to the index's own opening
    // through `openError`.
    auto index = std::make_unique<SqliteWorker<StorageVolume>>(
        u"file-storage"_s, [indexPath = QDir(root).filePath(u"storage.db"_s), blobs,
                            openIndex = std::move(openIndex)](QString* openError) -> std::unique_ptr<StorageVolume> {
            std::unique_ptr<StorageIndex> opened;
            if (openIndex) {
                opened = openIndex(openError);
            } else {
                opened = SqliteStorageIndex::open(indexPath, openError);
            }
            if (!opened) {
                return nullptr;
            }
            return std::make_unique<StorageVolume>(std::move(opened), blobs);
        });
    return std::unique_ptr<FileStorage>(new FileStorage(std::move(options), std::move(index)));
}

FileStorage::FileStorage(Options options, std::unique_ptr<SqliteWorker<StorageVolume>> index)
    : m_options(std::move(options)), m_index(std::move(index)), m_rule(defaultAccessRule()), m_server(m_options.server)
{
    if (m_options.clock == nullptr) {
        m_options.clock = &Clock::system();
    }
    if (m_options.random == nullptr) {
        m_options.random = &RandomSource::system();
    }
    // Without a server no route exists and m_routeId is not assigned here; objects can still be
    // stored and read, but downloadUrl() fails as unavailable.
    if (m_server) {
        m_routeId = m_server->addRoute(kRoutePrefix, [this](const HttpRequest& request, const QString& subPath,
                                                            HttpResponder responder) {
            serveDownload(request, subPath, std::move(responder));
        });
    }
}

FileStorage::~FileStorage()
{
    // The route's handler captures `this`, so it has to be removed before the members go.
    if (m_server && m_routeId != 0) {
        m_server->removeRoute(m_routeId);
    }
    // Writes already started finish; their answers still arrive.
    m_index.reset();
}

// Accepts a relative path of plain segments. "a/b.png" passes; "/a", "a/" and "a//b" each split
// into an empty segment and fail, as do "." and ".." segments, control characters and an empty
// path.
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

// Reading needs a signed-in caller; everything else, deletion included, also needs the caller's
// own folder. For the uid u1, "team_profiles/u1/logo.png" may be written, but "team_profiles/u1"
// has two segments and "team_profiles/u2/logo.png" another owner, so both are refused.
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

Caller FileStorage::currentCaller() const
{
    return m_options.callerProvider ? m_options.callerProvider() : Caller::nobody();
}

void FileStorage::checkAccess(const Caller& caller, const QString& path,
                              StorageAccessRequest::Operation operation) const
{
    // Checked before the rule, so a rule can rely on well-formed paths, as the default one does
    // when it splits by "/".
    if (!isValidPath(path)) {
        failBackend(u"invalid-argument"_s, u"Invalid storage path: segments must be non-empty and not \".\" or \"..\"."_s);
    }
    // With no rule set, everything is refused.
    if (!m_rule || !m_rule(StorageAccessRequest{caller, path, operation})) {
        failBackend(u"permission-denied"_s, u"The caller does not have permission to access %1."_s.arg(path));
    }
}

void FileStorage::checkPut(const Caller& caller, const QString& path, const QString& contentType,
                           qint64 sizeBytes) const
{
    // Access comes first, so a caller who may not write learns nothing about the type or size
    // limits.
    checkAccess(caller, path, StorageAccessRequest::Operation::Write);
    if (!contentType.isEmpty() && !isValidContentType(contentType)) {
        failBackend(u"invalid-argument"_s, u"Invalid content type."_s);
    }
    // An object of exactly maxObjectBytes is still accepted.
    if (sizeBytes > m_options.maxObjectBytes) {
        failBackend(u"resource-exhausted"_s, u"The file is larger than %1 bytes."_s.arg(m_options.maxObjectBytes));
    }
}

// Turns the token kept in the row into the one that goes into a link. isAddressToken() is its
// counterpart and must follow the same mode, or issued links stop working.
QString FileStorage::addressToken(const QString& storedToken) const
{
    if (m_options.downloadTokens == DownloadTokens::AsStored) {
        return storedToken;
    }
    return m_server ? m_server->addressToken(storedToken.toLatin1()) : QString();
}

bool FileStorage::isAddressToken(const QString& presented, const QString& storedToken) const
{
    if (m_options.downloadTokens == DownloadTokens::BoundToServerKey) {
        return m_server && m_server->isAddressToken(presented, storedToken.toLatin1());
    }
    const QByteArray given = presented.toLatin1();
    const QByteArray expected = storedToken.toLatin1();
    // sodium_memcmp() takes the same time wherever the bytes differ, but needs equal lengths,
    // hence the size test first. An empty stored token matches nothing, not even an empty one
    // presented.
    return !expected.isEmpty() && given.size() == expected.size()
           && sodium_memcmp(given.constData(), expected.constData(), static_cast<size_t>(expected.size())) == 0;
}

// This overload is no coroutine itself: it asks for the current caller at the moment of the call,
// so a later change of user does not affect the operation. The four below work the same way.
QCoro::Task<StorageObject> FileStorage::put(QString path, QByteArray bytes, QString contentType)
{
    return put(currentCaller(), std::move(path), std::move(bytes), std::move(contentType));
}

QCoro::Task<QByteArray> FileStorage::getBytes(QString path)
{
    return getBytes(currentCaller(), std::move(path));
}

QCoro::Task<StorageObject> FileStorage::metadata(QString path)
{
    return metadata(currentCaller(), std::move(path));
}

QCoro::Task<QUrl> FileStorage::downloadUrl(QString path)
{
    return downloadUrl(currentCaller(), std::move(path));
}

QCoro::Task<void> FileStorage::remove(QString path)
{
    return remove(currentCaller(), std::move(path));
}

QCoro::Task<StorageObject> FileStorage::put(Caller caller, QString path, QByteArray bytes, QString contentType)
{
    // Runs before `bytes` is moved into the write, while its size can still be read.
    checkPut(caller, path, contentType, bytes.size());
    if (contentType.isEmpty()) {
        contentType = kDefaultContentType;
    }
    // The blob name, token and time are drawn here, so the worker never touches the random source
    // or the clock. The name is 16 random bytes as 32 hex digits; nothing of the object's path
    // goes into it.
    StorageVolume::Write write{path,
                               std::move(bytes),
                               contentType,
                               QString::fromLatin1(m_options.random->bytes(16).toHex()),
                               newRandomToken(*m_options.random),
                               m_options.clock->nowMs()};
    auto job = [write = std::move(write)](StorageVolume& volume) { return volume.put(write); };
    StorageObject stored = co_await onIndex(this, *m_index, std::move(job));
    co_return stored;
}

// Only chooses a name and a path; no file is created. The directory must stay the one
// startOpening() gives to the StorageVolume, since the later steps pass on just the blob name.
FileStorage::Staged FileStorage::stage() const
{
    const QString blobName = QString::fromLatin1(m_options.random->bytes(16).toHex());
    const QString blobs = QDir(QDir(m_options.dataDirectory).filePath(u"storage"_s)).filePath(u"blobs"_s);
    return Staged{blobName, QDir(blobs).filePath(blobName) + QLatin1String(StorageVolume::kStagingSuffix)};
}

QCoro::Task<StorageObject> FileStorage::putStaged(Caller caller, QString path, Staged staged, QString contentType)
{
    try {
        // The size is not known here, so 0 passes the limit check; maxObjectBytes travels with the
        // write instead.
        checkPut(caller, path, contentType, 0);
    } catch (...) {
        // A refused upload would otherwise leave its staged file behind. The error is then thrown
        // on to the caller.
        discardStaged(staged);
        throw;
    }
    if (contentType.isEmpty()) {
        contentType = kDefaultContentType;
    }
    StorageVolume::StagedWrite write{path,     staged.blobName,          contentType, newRandomToken(*m_options.random),
                                     m_options.clock->nowMs(), m_options.maxObjectBytes};
    auto job = [write = std::move(write)](StorageVolume& volume) { return volume.putStaged(write); };
    StorageObject stored = co_await onIndex(this, *m_index, std::move(job));
    co_return stored;
}

void FileStorage::discardStaged(const Staged& staged)
{
    // Posted without waiting for an answer, and it captures only the name, so it needs neither
    // `staged` nor this object when it runs.
    m_index->post([blobName = staged.blobName](StorageVolume& volume) { QFile::remove(volume.stagingPath(blobName)); });
}

QCoro::Task<QByteArray> FileStorage::getBytes(Caller caller, QString path)
{
    checkAccess(caller, path, StorageAccessRequest::Operation::Read);
    auto job = [path](StorageVolume& volume) { return volume.readBytes(path); };
    QByteArray bytes = co_await onIndex(this, *m_index, std::move(job));
    co_return bytes;
}

QCoro::Task<StorageObject> FileStorage::metadata(Caller caller, QString path)
{
    checkAccess(caller, path, StorageAccessRequest::Operation::Read);
    // Only the object part of the row is returned; the token and the blob name stay inside.
    auto job = [path](StorageVolume& volume) { return volume.existing(path).object; };
    StorageObject object = co_await onIndex(this, *m_index, std::move(job));
    co_return object;
}

QCoro::Task<QUrl> FileStorage::downloadUrl(Caller caller, QString path)
{
    // The read rule is asked once, when the link is made. Whoever presents the link later is
    // judged by its token alone.
    checkAccess(caller, path, StorageAccessRequest::Operation::Read);
    auto job = [path](StorageVolume& volume) { return volume.existing(path); };
    const StorageIndex::Row row = co_await onIndex(this, *m_index, std::move(job));
    // Tested after the wait, because the server may have stopped while the row was being read.
    if (!m_server || !m_server->isRunning()) {
        failBackend(u"unavailable"_s, u"The file server is not running."_s);
    }
    QUrl url = m_options.publicBase.isEmpty() ? m_server->baseUrl() : m_options.publicBase;
    // The path is encoded as a whole, slashes too: "a b/c" becomes "a%20b%2Fc". StrictMode takes
    // it as already encoded; the default mode would turn each "%" into "%25".
    url.setPath(kRoutePrefix + QString::fromLatin1(QUrl::toPercentEncoding(path)), QUrl::StrictMode);
    QUrlQuery query;
    query.addQueryItem(u"alt"_s, u"media"_s);
    query.addQueryItem(u"token"_s, addressToken(row.token));
    url.setQuery(query);
    co_return url;
}

QCoro::Task<void> FileStorage::remove(Caller caller, QString path)
{
    checkAccess(caller, path, StorageAccessRequest::Operation::Delete);
    auto job = [path](StorageVolume& volume) { volume.remove(path); };
    co_await onIndex(this, *m_index, std::move(job));
}

void FileStorage::serveDownload(const HttpRequest& request, const QString& subPath, HttpResponder responder)
{
    if (request.method() != "GET" && !request.isHead()) {
        responder.send(405, {}, {{"Allow", "GET, HEAD"}});
        return;
    }
    // Undoes the encoding of downloadUrl(), so "a%20b%2Fc" is looked up as "a b/c". The returned
    // task is not awaited, so answerDownload() has to turn failures into responses itself.
    answerDownload(QUrl::fromPercentEncoding(subPath.toLatin1()),
                   request.query().queryItemValue(u"token"_s, QUrl::FullyDecoded), std::move(responder));
}

// Takes its arguments by value, because it goes on after serveDownload() has returned and the
// request may be gone.
QCoro::Task<void> FileStorage::answerDownload(QString path, QString token, HttpResponder responder)
{
    // The row is read on the index's worker; the token is checked and the file streamed from here.
    auto job = [path](StorageVolume& volume) -> std::optional<std::pair<StorageIndex::Row, QString>> {
        // The job captures the path but not `this`, so it can run even if the storage is being
        // destroyed. An invalid path counts as not found.
        std::optional<StorageIndex::Row> row = isValidPath(path) ? volume.find(path) : std::nullopt;
        if (!row) {
            return std::nullopt;
        }
        // Built before the row is moved into the pair, which would empty the blob name.
        QString filePath = volume.blobPath(row->blobName);
        return std::pair{std::move(*row), std::move(filePath)};
    };
    // Taken before the wait; afterwards `this` may no longer be valid to build it from.
    QPointer<FileStorage> self(this);
    std::optional<std::pair<StorageIndex::Row, QString>> found;
    try {
        found = co_await m_index->run(std::move(job));
    } catch (const std::exception&) {
        responder.send(500);
        co_return;
    }
    // `self` must be tested first, since m_server is a member of the object that may be gone.
    if (!self || !m_server) {
        responder.send(500);
        co_return;
    }
    // The token is checked (against a stand-in when there is no object) and refused alike either
    // way: the answer tells nothing about which paths exist.
    const QString stored = found ? found->first.token : QString(43, u'A');
    // The token is compared before `found` is looked at; the other order would skip the comparison
    // for unknown paths. The filler's 43 characters equal the length of a real token, so the size
    // test does not cut it short either.
    if (!isAddressToken(token, stored) || !found) {
        responder.send(404);
        co_return;
    }
    // Stored content is served as data, never as a page of this origin.
    responder.sendFile(found->second, {{"Content-Type", found->first.object.contentType.toLatin1()},
                                       {"X-Content-Type-Options", "nosniff"},
                                       {"Content-Security-Policy", "sandbox"},
                                       {"Cache-Control", "private, max-age=0"}});
}

} // namespace platform
