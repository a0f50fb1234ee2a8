#pragma once

#include <platform/caller.h>
#include <platform/server/http_request.h>
#include <platform/server/http_responder.h>
#include <platform/storage/file_storage.h>

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>

namespace platform {
class AccessTokenVerifier;
class LoopbackHttpServer;
} // namespace platform

namespace server {

// The team server's file storage, under "/v1/storage/" (the storage path percent-encoded as one
// piece, as in the download addresses):
//   POST   o/<path>   the request body is the file, its Content-Type the file's (none:
//                     "application/octet-stream") → the file's metadata
//   GET    o/<path>   → the file's metadata (HEAD: its head)
//   DELETE o/<path>   → {}
//   GET    url/<path> → {"downloadUrl"}: the address on the public address that serves the file
//                     (GET and HEAD, single ranges) to whoever holds it, from any instance
// Metadata is {"path", "contentType", "sizeBytes", "md5Hash" (base64), "timeCreated", "updated"
// (ISO 8601, UTC, milliseconds), "generation"}. The caller is what the bearer token says once the
// verifier has checked it (nobody without one), and the storage's access rule judges every call
// against it. A body is refused before it is read when it announces more than the storage's
// limit (413, "resource-exhausted", details.limitBytes) or the caller may not write the path; it
// is received into a staged file of the media folder, forced to disk, and only then stored in
// place of the earlier version (FileStorage::putStaged), so that an upload cut short leaves the
// earlier version whole. Failures answer {"code", "message", "details"} as TeamServerApi does.
class TeamStorageRoutes : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kPrefix = "/v1/storage/";

    TeamStorageRoutes(platform::FileStorage& storage, std::shared_ptr<platform::AccessTokenVerifier> tokens,
                      platform::LoopbackHttpServer& server, QObject* parent = nullptr);
    ~TeamStorageRoutes() override;

private:
    QCoro::Task<void> serve(platform::HttpRequest request, QString subPath, platform::HttpResponder responder);
    QCoro::Task<QByteArray> answer(platform::Caller caller, platform::HttpRequest request, QString subPath);
    void receiveUpload(const platform::Caller& caller, const platform::HttpRequest& request, const QString& path,
                       platform::HttpResponder responder);
    QCoro::Task<void> storeUpload(platform::Caller caller, QString path, platform::FileStorage::Staged staged,
                                  QString contentType, platform::HttpResponder responder);

    QPointer<platform::FileStorage> m_storage;
    std::shared_ptr<platform::AccessTokenVerifier> m_tokens;
    platform::LoopbackHttpServer& m_server;
    quint64 m_route = 0;
};

} // namespace server
