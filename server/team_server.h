#pragma once

#include "server_config.h"

#include <platform/server/loopback_http_limits.h>

#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>

namespace platform {
class AccessTokenVerifier;
class AuthService;
class Clock;
class DocumentDatabase;
class FileStorage;
class FunctionDispatcher;
class LoopbackHttpServer;
class PasswordResetPage;
class SessionService;
class VideoService;
} // namespace platform

namespace server {

class AuthRequestLimits;
class TeamListenService;
class CommitReceiptPruner;
class TeamServerApi;
class TeamStorageRoutes;
class UploadLinkPage;

// The team server: the film room's backend (platform::TeamBackend: rules, triggers, team
// functions) on PostgreSQL, served over HTTPS by the embedded backend's HTTP code with its limits.
// Made on the thread whose event loop runs the handlers (the program's main thread); the sockets
// are served on a thread of the HTTP server's own, the database on the database's worker.
// Instances keep nothing of their own between requests: several may serve one database.
class TeamServer : public QObject {
    Q_OBJECT

public:
    struct Options {
        ServerConfig config;
        // Who access tokens stand for; without it, the server's own sessions (sessions()) decide.
        std::shared_ptr<platform::AccessTokenVerifier> tokens;
        // What the sessions and accounts take for now; the system clock when null.
        platform::Clock* clock = nullptr;
        platform::LoopbackHttpLimits limits;
        std::chrono::milliseconds functionTimeout{60'000};
        // Open WebSockets of live listeners at once (TeamListenService).
        int maxListenSockets = 1024;
        // How long a commit's receipt makes a resend of it land once, and how often the older
        // ones are deleted (CommitReceiptPruner).
        std::chrono::milliseconds receiptLifetime = std::chrono::hours(7 * 24);
        std::chrono::milliseconds receiptPruneInterval = std::chrono::hours(1);
        // Video: how long a packaging claim holds unless its instance renews it (another instance
        // takes the upload up after it), and the free bytes the media folder keeps beyond any
        // chunk it takes.
        std::chrono::milliseconds packagingLease{60'000};
        qint64 mediaFreeSpaceFloorBytes = qint64(64) * 1024 * 1024;
        // The upload link's page: the bytes its script sends per request, and the largest film a
        // link takes.
        qint64 uploadPageChunkBytes = qint64(8) * 1024 * 1024;
        qint64 maxLinkUploadBytes = qint64(16) * 1024 * 1024 * 1024;
    };

    // Opens the database (making or migrating its schema), the file storage (its index in the
    // database, its files in the media folder), the accounts and sessions on it (the
    // authentication tables; password-reset mail goes through the configured SMTP server, else to
    // "auth/outbox" in the data folder, and links to the reset page at "<public address>/reset"),
    // and starts serving. Nothing, and one
    // line naming the part of the configuration at fault ("database: …", "listen: …"), when it
    // cannot.
    static std::unique_ptr<TeamServer> start(Options options, QString* error);
    ~TeamServer() override;

    // "https://<listen address>:<port>". The page of a team's upload link is at
    // "<public address>/upload/<token>" (UploadLinkPage).
    QUrl address() const;
    platform::FunctionDispatcher& functions() { return *m_dispatcher; }
    const std::shared_ptr<platform::DocumentDatabase>& database() const { return m_database; }
    platform::SessionService& sessions() { return *m_sessions; }
    platform::FileStorage& storage() { return *m_storage; }
    CommitReceiptPruner& receipts() { return *m_receipts; }
    // The video service: uploads at "<public address>/video/upload/…", packaging, playback with
    // tokens; its records in the database, its media under "video" in the media folder (where an
    // earlier server's "video" in the data folder is moved at start).
    platform::VideoService& video() { return *m_video; }

    // Open WebSockets of live listeners.
    int listenSocketCount() const;
    // Requests read and not yet wholly answered.
    int requestsInFlight() const;
    // Takes no more connections, lets the requests read so far be answered (for at most
    // `grace`), then closes everything.
    void drainAndStop(std::chrono::milliseconds grace);

private:
    TeamServer() = default;

    std::shared_ptr<platform::DocumentDatabase> m_database;
    std::shared_ptr<platform::SessionService> m_sessions;
    std::shared_ptr<platform::AuthService> m_auth;
    std::unique_ptr<platform::FunctionDispatcher> m_dispatcher;
    std::unique_ptr<platform::LoopbackHttpServer> m_http;
    // Serves its downloads on m_http, so it goes before it.
    std::unique_ptr<platform::FileStorage> m_storage;
    std::unique_ptr<TeamStorageRoutes> m_storageRoutes;
    std::shared_ptr<AuthRequestLimits> m_authLimits;
    std::unique_ptr<TeamServerApi> m_api;
    std::unique_ptr<UploadLinkPage> m_uploadPage;
    // Hands the requests for other paths than its own to m_uploadPage, so it goes before it.
    std::unique_ptr<platform::PasswordResetPage> m_resetPage;
    std::unique_ptr<TeamListenService> m_listen;
    std::unique_ptr<CommitReceiptPruner> m_receipts;
    std::unique_ptr<platform::VideoService> m_video;
    // The video service as the database's triggers reach it (from the database's thread), set
    // while it is open.
    struct VideoTarget;
    std::shared_ptr<VideoTarget> m_videoTarget;
};

} // namespace server
