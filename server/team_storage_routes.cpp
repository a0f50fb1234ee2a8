/*
 * Serves stored files over HTTP: metadata, deletion and download links as small JSON answers,
 * uploads as bodies streamed to disk. serve has the caller's token checked first, then splits the
 * work. A POST under "o/" gives its responder to receiveUpload, which judges the header fields,
 * has the body written to a staged file and passes that to storeUpload; the other requests go
 * through answer, whose JSON serve sends. The storage is not owned here and may be gone after a
 * wait, so m_storage is tested again before it is used.
 */
#include "team_storage_routes.h"

#include "team_server_api.h"

#include <platform/auth/access_token_verifier.h>
#include <platform/backend_error.h>
#include <platform/log.h>
#include <platform/server/loopback_http_server.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace server {

using platform::BackendError;
using platform::Caller;

namespace {

const platform::HttpHeaders kStorageJsonHeaders = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};

[[noreturn]] void failStorageRequest(const QString& code, const QString& message, const QString& field)
{
    throw BackendError(code, message, {{u"field"_s, field}});
}

QByteArray storageJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString isoTime(const QDateTime& time)
{
    // Converted to UTC first, so the text ends in "Z" and does not depend on the server's time
    // zone, as in "2024-05-01T12:00:00.000Z".
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QJsonObject metadataJson(const platform::StorageObject& object)
{
    // JSON numbers are doubles here, which hold whole numbers exactly up to 2^53
    // (9,007,199,254,740,992); sizes and generations must stay within that.
    return {{u"path"_s, object.path},
            {u"contentType"_s, object.contentType},
            {u"sizeBytes"_s, static_cast<double>(object.sizeBytes)},
            {u"md5Hash"_s, object.md5Hash},
            {u"timeCreated"_s, isoTime(object.timeCreated)},
            {u"updated"_s, isoTime(object.updated)},
            {u"generation"_s, static_cast<double>(object.generation)}};
}

// The storage path of what follows "o/" or "url/".
QString storagePath(const QString& encoded)
{
    // "teams%2Fclip.mp4" becomes "teams/clip.mp4", so a client has to send a literal percent sign
    // as "%25".
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

} // namespace

TeamStorageRoutes::TeamStorageRoutes(platform::FileStorage& storage,
                                     std::shared_ptr<platform::AccessTokenVerifier> tokens,
                                     platform::LoopbackHttpServer& server, QObject* parent)
    : QObject(parent), m_storage(&storage), m_tokens(std::move(tokens)), m_server(server)
{
    // Bodies stream to disk: a file may be larger than what the server holds in memory.
    m_route = m_server.addRoute(
        QString::fromLatin1(kPrefix),
        [this](const platform::HttpRequest& request, const QString& subPath, platform::HttpResponder responder) {
            serve(request, subPath, std::move(responder));
        },
        platform::HttpRouteOptions{platform::HttpRouteOptions::Body::Streamed, 0});
}

TeamStorageRoutes::~TeamStorageRoutes()
{
    // The route's handler holds this, so it is taken off the server before the members go.
    m_server.removeRoute(m_route);
}

QCoro::Task<void> TeamStorageRoutes::serve(platform::HttpRequest request, QString subPath,
                                           platform::HttpResponder responder)
{
    // Made before the first wait, while this certainly exists; afterwards it tells whether the
    // object is still there.
    QPointer self(this);
    try {
        const Caller caller = co_await TeamServerApi::verifiedCaller(request, m_tokens);
        // The order counts: m_storage is a member and may be read only once self is known to be
        // alive.
        if (!self || !m_storage) {
            throw BackendError(u"unavailable"_s, u"The server is stopping"_s);
        }
        if (subPath.startsWith(u"o/"_s) && request.method() == "POST") {
            // The responder goes along, so from here the upload's own steps answer the request,
            // and serve must return without sending anything.
            receiveUpload(caller, request, storagePath(subPath.sliced(2)), std::move(responder));
            co_return;
        }
        QByteArray body = co_await answer(caller, std::move(request), std::move(subPath));
        responder.send(200, std::move(body), kStorageJsonHeaders);
    } catch (const BackendError& error) {
        TeamServerApi::sendFailure(responder, error);
    } catch (const std::exception& error) {
        TeamServerApi::sendFailure(responder, BackendError(u"internal"_s, QString::fromLocal8Bit(error.what())));
    }
}

QCoro::Task<QByteArray> TeamStorageRoutes::answer(Caller caller, platform::HttpRequest request, QString subPath)
{
    const QByteArray method = request.method();
    const bool isGet = method == "GET" || method == "HEAD";
    // serve has just tested m_storage, and this coroutine starts at once, so no wait lies between
    // that test and this use.
    platform::FileStorage& storage = *m_storage;
    if (subPath.startsWith(u"o/"_s) && isGet) {
        const platform::StorageObject object = co_await storage.metadata(caller, storagePath(subPath.sliced(2)));
        co_return storageJson(metadataJson(object));
    }
    if (subPath.startsWith(u"o/"_s) && method == "DELETE") {
        co_await storage.remove(caller, storagePath(subPath.sliced(2)));
        // An empty object instead of an empty body lets clients parse this answer like the others.
        co_return storageJson({});
    }
    if (subPath.startsWith(u"url/"_s) && isGet) {
        const QUrl url = co_await storage.downloadUrl(caller, storagePath(subPath.sliced(4)));
        // Fully encoded, so spaces and other special characters in the link stay escaped and it
        // can be used as it stands.
        co_return storageJson({{u"downloadUrl"_s, url.toString(QUrl::FullyEncoded)}});
    }
    // Known prefixes with another method end here too: a PUT under "o/" answers 404.
    failStorageRequest(u"not-found"_s, u"No such route: %1 /v1/storage/%2"_s.arg(QString::fromLatin1(method), subPath), u"path"_s);
}

// Decides from the header fields alone whether the body is wanted, before a staged file exists, so
// a refusal leaves nothing on disk to tidy up.
void TeamStorageRoutes::receiveUpload(const Caller& caller, const platform::HttpRequest& request, const QString& path,
                                      platform::HttpResponder responder)
{
    platform::FileStorage& storage = *m_storage;
    const qint64 limit = storage.maxObjectBytes();
    // A file of exactly the limit passes. The status 413 is given outright because the code
    // "resource-exhausted" would otherwise map to 429.
    if (request.contentLength() > limit) {
        // Refused before a byte of it is read; the server then closes the connection.
        TeamServerApi::sendFailure(responder,
                                   BackendError(u"resource-exhausted"_s,
                                                u"The file is larger than the limit of %1 bytes"_s.arg(limit),
                                                {{u"field"_s, u"body"_s}, {u"limitBytes"_s, limit}}),
                                   413);
        return;
    }
    // Without the field this is an empty string, and checkPut decides whether that will do.
    const QString contentType = QString::fromLatin1(request.header("Content-Type")).trimmed();
    try {
        storage.checkPut(caller, path, contentType, request.contentLength());
    } catch (const BackendError& error) {
        // The path is checked first: a valid path refused as an argument has a refused type.
        const bool typeRefused = error.code() == u"invalid-argument"_s && platform::FileStorage::isValidPath(path);
        // Only the refused type gets its details replaced, to name the header field; a
        // "permission-denied", for one, goes out as it was thrown.
        TeamServerApi::sendFailure(responder, typeRefused ? BackendError(error.code(), error.message(),
                                                                         {{u"field"_s, u"Content-Type"_s}})
                                                          : error);
        return;
    }
    // From here the staged file needs an end: storeUpload passes it to the storage, or the
    // callback below discards it.
    const platform::FileStorage::Staged staged = storage.stage();
    // The callback runs after this method has returned, so it keeps copies of the caller, path and
    // type instead of the references.
    responder.receiveBody(
        {staged.filePath, 0}, this,
        [this, caller, path, staged, contentType](const platform::HttpResponder::BodyResult& result,
                                                  platform::HttpResponder answer) {
            using Outcome = platform::HttpResponder::BodyResult::Outcome;
            if (result.outcome == Outcome::Received && m_storage) {
                storeUpload(caller, path, staged, contentType, std::move(answer));
                return;
            }
            // An upload that did not arrive whole must not leave its partial file behind.
            if (m_storage) {
                m_storage->discardStaged(staged);
            }
            // The cause goes to the log here because sendFailure logs only internal codes; the
            // client gets a 503 without the details of the disk.
            if (result.outcome == Outcome::Failed) {
                platform::logLine(u"[TeamStorageRoutes] Cannot receive an upload: %1"_s.arg(result.error));
                TeamServerApi::sendFailure(answer, BackendError(u"unavailable"_s, u"The upload could not be stored"_s));
            }
        });
}

// Takes copies, since the callback that starts it returns while putStaged may still be waiting. It
// also needs its own handlers, as serve has long finished by then.
QCoro::Task<void> TeamStorageRoutes::storeUpload(Caller caller, QString path, platform::FileStorage::Staged staged,
                                                 QString contentType, platform::HttpResponder responder)
{
    try {
        if (!m_storage) {
            throw BackendError(u"unavailable"_s, u"The server is stopping"_s);
        }
        const platform::StorageObject object =
            co_await m_storage->putStaged(std::move(caller), std::move(path), std::move(staged), std::move(contentType));
        // After the wait only locals are used, so the answer can be sent even if this object has
        // gone meanwhile.
        responder.send(200, storageJson(metadataJson(object)), kStorageJsonHeaders);
    } catch (const BackendError& error) {
        TeamServerApi::sendFailure(responder, error);
    } catch (const std::exception& error) {
        TeamServerApi::sendFailure(responder, BackendError(u"internal"_s, QString::fromLocal8Bit(error.what())));
    }
}

} // namespace server
