/*
 * Builds the whole team server from its configuration and takes it down again. start() opens the
 * database, sessions and accounts first, then creates the HTTP server, hangs the storage, API,
 * pages and listeners on it, opens the video service, and begins to listen last, so that no
 * request meets a half-built server. The parts share the database and the function dispatcher. The
 * destructor removes what uses the HTTP server before stopping it, and closes the database after
 * that.
 */
#include "team_server.h"

#include "auth_request_limits.h"
#include "commit_receipt_pruner.h"
#include "legacy_video_folder.h"
#include "session_token_verifier.h"
#include "smtp_reset_mail_sender.h"
#include "team_listen_service.h"
#include "team_server_api.h"
#include "team_storage_routes.h"
#include "upload_link_page.h"

#include <platform/auth/access_token_verifier.h>
#include <platform/auth/auth_service.h>
#include <platform/auth/password_reset_page.h>
#include <platform/clock.h>
#include <platform/log.h>
#include <platform/postgres/postgres_account_store.h>
#include <platform/postgres/session_service.h>
#include <platform/sqlite/sqlite_worker.h>
#include <platform/documents/document_database.h>
#include <platform/documents/document_store.h>
#include <platform/film/team_backend.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/postgres/postgres_document_storage.h>
#include <platform/postgres/postgres_storage_index.h>
#include <platform/postgres/postgres_video_record_storage.h>
#include <platform/uuid_source.h>
#include <platform/video/video_service.h>
#include <platform/server/loopback_http_server.h>
#include <platform/server/loopback_http_stats.h>
#include <platform/storage/file_storage.h>

#include <QMutex>
#include <QSslConfiguration>

using namespace Qt::StringLiterals;

namespace server {

// The link between team deletions and the video service, which is opened much later and destroyed
// earlier. The pointer is null outside that span, and the mutex guards both its changes and its
// use.
struct TeamServer::VideoTarget {
    QMutex mutex;
    platform::VideoService* video = nullptr;
};

namespace {

// One line, whatever the database said.
QString oneLine(QString text)
{
    return text.replace(u'\n', u' ').simplified();
}

} // namespace

// Returns null on failure, with one line in `error` that starts with the area concerned, such as
// "database: " or "listen: ". Leaving early destroys the partly built server, so the destructor
// has to cope with parts that were never made.
std::unique_ptr<TeamServer> TeamServer::start(Options options, QString* error)
{
    std::unique_ptr<TeamServer> server(new TeamServer());
    auto fail = [error](const QString& line) {
        if (error != nullptr) {
            *error = line;
        }
        return std::unique_ptr<TeamServer>();
    };
    const ServerConfig& config = options.config;

    platform::DocumentDatabase::Options databaseOptions;
    // The connection text is captured by value because the opener is handed over to be called by
    // the database, not here.
    databaseOptions.openStorage = [connection = config.databaseConnection](QString* reason)
        -> std::unique_ptr<platform::DocumentStorage> {
        return platform::PostgresDocumentStorage::open(connection, reason);
    };
    server->m_database = platform::DocumentDatabase::startOpening(config.dataFolder + u"/documents"_s,
                                                                  std::move(databaseOptions));
    // Opening was only started above; this waits for its outcome, where an empty reason means
    // success. The parts below take the database as open.
    if (const QString reason = server->m_database->waitUntilOpen(); !reason.isEmpty()) {
        return fail(u"database: "_s + oneLine(reason));
    }

    // Accounts and sessions live in the same database.
    const auto openAccounts = [connection = config.databaseConnection, clock = options.clock](QString* reason) {
        return std::unique_ptr<platform::AccountStorage>(platform::PostgresAccountStore::open(connection, clock, reason));
    };
    platform::SessionService::Options sessionOptions;
    sessionOptions.connectionString = config.databaseConnection;
    sessionOptions.clock = options.clock;
    QString reason;
    server->m_sessions = platform::SessionService::open(std::move(sessionOptions), &reason);
    if (!server->m_sessions) {
        return fail(u"database: "_s + oneLine(reason));
    }
    platform::AuthService::Options authOptions;
    authOptions.dataDirectory = config.dataFolder + u"/auth"_s;
    authOptions.openAccountStorage = openAccounts;
    authOptions.clock = options.clock;
    // Mails that SMTP does not take end up in "outbox" within the accounts' folder.
    authOptions.mailSender = std::make_shared<SmtpResetMailSender>(config.smtp, authOptions.dataDirectory + u"/outbox"_s);
    if (config.smtp) {
        authOptions.mailFromAddress = config.smtp->fromAddress;
    } else {
        // Without SMTP settings there is no configured sender, so one is made from the public host
        // name.
        authOptions.mailFromAddress = u"noreply@"_s + config.publicAddress.host();
    }
    server->m_auth = platform::AuthService::open(std::move(authOptions), &reason);
    if (!server->m_auth) {
        return fail(u"database: "_s + oneLine(reason));
    }
    // Must be read before the default verifier is filled in below, after which `tokens` is set in
    // either case. It decides later whether listeners follow this server's sessions.
    const bool ownSessions = !options.tokens;
    if (!options.tokens) {
        // The verifier gets an account storage of its own through the same opener as the
        // authentication service, so token checks do not share that service's storage object.
        auto accounts =
            std::make_unique<platform::SqliteWorker<platform::AccountStorage>>(u"token-accounts"_s, openAccounts);
        options.tokens = std::make_shared<SessionTokenVerifier>(server->m_sessions, std::move(accounts));
    }

    CommitReceiptPruner::Options receipts;
    receipts.database = server->m_database;
    receipts.clock = options.clock;
    receipts.lifetime = options.receiptLifetime;
    receipts.interval = options.receiptPruneInterval;
    server->m_receipts = std::make_unique<CommitReceiptPruner>(std::move(receipts));

    server->m_dispatcher = std::make_unique<platform::FunctionDispatcher>();
    platform::TeamBackend::Options backend;
    // The backend holds the dispatcher as a plain pointer, as do the API, the upload page and the
    // video service below; the server owns it and must keep it alive for them.
    backend.database = server->m_database;
    backend.dispatcher = server->m_dispatcher.get();
    // The backend's own rights, for the team functions only; no caller of the protocol gets them.
    backend.privileged = platform::DocumentStore(server->m_database, [] { return platform::Caller::nobody(); },
                                                 platform::DocumentStore::Access::Privileged);
    // Deletions reach the video service once it is open (from the database's thread).
    server->m_videoTarget = std::make_shared<VideoTarget>();
    // Captures the shared target and not the server, so the function stays valid whatever happens
    // to the server. Until the video service is open, and again once shutdown has begun, it does
    // nothing.
    backend.removeVideoMedia = [target = server->m_videoTarget](const QString& teamId, const QString& videoId) {
        // Held during the whole removal, so the destructor cannot destroy the video service in the
        // middle of one.
        const QMutexLocker locker(&target->mutex);
        if (target->video != nullptr) {
            target->video->removeVideoMedia(teamId, videoId);
        }
    };
    platform::TeamBackend::install(std::move(backend));

    // Created early because the storage, routes and pages below register with it; it accepts no
    // connections until start() at the end.
    server->m_http = std::make_unique<platform::LoopbackHttpServer>();
    // Every call names its verified caller; the index is shared by every instance, the files lie
    // in the media folder they share, and their addresses hold on any of them.
    platform::FileStorage::Options storageOptions;
    storageOptions.dataDirectory = config.mediaFolder;
    storageOptions.callerProvider = [] { return platform::Caller::nobody(); };
    storageOptions.openIndex = [connection = config.databaseConnection](QString* failure) {
        return std::unique_ptr<platform::StorageIndex>(platform::PostgresStorageIndex::open(connection, failure));
    };
    storageOptions.downloadTokens = platform::FileStorage::DownloadTokens::AsStored;
    storageOptions.publicBase = config.publicAddress;
    storageOptions.server = server->m_http.get();
    storageOptions.clock = options.clock;
    server->m_storage = platform::FileStorage::open(std::move(storageOptions), &reason);
    if (!server->m_storage) {
        return fail(u"database: "_s + oneLine(reason));
    }
    platform::HttpEndpoint endpoint;
    endpoint.address = config.listenAddress;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(config.certificateChain);
    tls.setPrivateKey(config.privateKey);
    // Clients are not asked for a certificate; the access token says who is calling.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    endpoint.tls = tls;
    const QUrl& publicAddress = config.publicAddress;
    const QByteArray publicHost = publicAddress.host(QUrl::FullyEncoded).toLatin1();
    // The host comes without brackets from QUrl, so an IPv6 literal gets them back here. ::1 with
    // port 8443 becomes [::1]:8443, and without a port in the public address it stays [::1].
    const QByteArray hostName = publicHost.contains(':') ? '[' + publicHost + ']' : publicHost;
    endpoint.publicHosts = {publicAddress.port() > 0 ? hostName + ':' + QByteArray::number(publicAddress.port())
                                                      : hostName};
    server->m_http->setEndpoint(std::move(endpoint));
    server->m_http->setLimits(options.limits);

    // The limits need a real clock object, whereas the options may leave it null to mean the
    // system's.
    const platform::Clock& clock = options.clock != nullptr ? *options.clock : platform::Clock::system();
    server->m_authLimits = std::make_shared<AuthRequestLimits>(clock, config.authRateLimit);
    TeamServerApi::Options apiOptions;
    apiOptions.authLimits = server->m_authLimits;
    apiOptions.database = server->m_database;
    apiOptions.dispatcher = server->m_dispatcher.get();
    apiOptions.tokens = options.tokens;
    apiOptions.auth = server->m_auth;
    apiOptions.sessions = server->m_sessions;
    apiOptions.publicBase = publicAddress;
    apiOptions.functionTimeout = options.functionTimeout;
    server->m_api = std::make_unique<TeamServerApi>(std::move(apiOptions), *server->m_http);
    server->m_storageRoutes = std::make_unique<TeamStorageRoutes>(*server->m_storage, options.tokens, *server->m_http);
    // The page of a team's upload link, and the links as the app hands them out ("/#/upload/…").
    UploadLinkPage::Options uploadPage;
    uploadPage.dispatcher = server->m_dispatcher.get();
    uploadPage.chunkBytes = options.uploadPageChunkBytes;
    uploadPage.functionTimeout = options.functionTimeout;
    server->m_uploadPage = std::make_unique<UploadLinkPage>(std::move(uploadPage), *server->m_http);
    // The page the reset mail links to; its posts count against the client's limit.
    platform::PasswordResetPage::Options pageOptions;
    pageOptions.routePrefix = u"/"_s;
    pageOptions.path = u"/reset"_s;
    pageOptions.publicBase = publicAddress;
    // A weak pointer, so the page does not keep the limits alive; once they are gone, posts are
    // refused.
    pageOptions.admitsPost = [limits = std::weak_ptr<AuthRequestLimits>(server->m_authLimits)](
                                 const platform::HttpRequest& request) {
        const std::shared_ptr<AuthRequestLimits> held = limits.lock();
        return held && held->admitsClient(request);
    };
    // The page is captured as a plain pointer, so the upload page must outlive the reset page.
    pageOptions.otherPaths = [page = server->m_uploadPage.get()](const platform::HttpRequest& request,
                                                                   const QString& path, platform::HttpResponder responder) {
        page->serveAddressRouter(request, path, std::move(responder));
    };
    server->m_resetPage = std::make_unique<platform::PasswordResetPage>(*server->m_auth, *server->m_http,
                                                                        std::move(pageOptions));

    TeamListenService::Options listenOptions;
    listenOptions.session.database = server->m_database;
    // Moved only here, after the API and the storage routes have taken their copies.
    listenOptions.session.tokens = std::move(options.tokens);
    // With a verifier supplied from outside, its tokens need not belong to these sessions, so the
    // listeners neither recheck them nor hear of their end.
    if (ownSessions) {
        listenOptions.session.sessions = server->m_sessions;
    }
    listenOptions.maxSockets = options.maxListenSockets;
    server->m_listen = std::make_unique<TeamListenService>(std::move(listenOptions), *server->m_http);

    // Every instance signs upload addresses with the key in the database, so that an address
    // handed out by one is good at any other behind the public address.
    const std::optional<QByteArray> addressKey = platform::PostgresVideoRecordStorage::sharedKey(
        config.databaseConnection, u"upload-address"_s, 32, &reason);
    // Both a missing key and one the HTTP server does not accept stop the start, before any
    // address can be signed with another key.
    if (!addressKey || !server->m_http->pinAddressKey(*addressKey)) {
        return fail(u"database: "_s + oneLine(reason));
    }
    // Video lies in the media folder with the stored files; an older server's, in the data folder,
    // is brought over first.
    const LegacyVideoFolder::Outcome moved = LegacyVideoFolder::moveInto(config.dataFolder, config.mediaFolder);
    // The move has to be finished before the video service opens the media folder below.
    if (!moved.ok) {
        return fail(u"mediaFolder: "_s + oneLine(moved.error));
    }
    if (moved.moved > 0) {
        platform::logLine(u"[TeamServer] Moved the video of %1 into %2"_s.arg(config.dataFolder + u"/video"_s,
                                                                           config.mediaFolder + u"/video"_s));
    }
    // Files whose name is already taken in the media folder stay where they were; this is logged
    // and does not stop the start.
    for (const QString& path : moved.keptBack) {
        platform::logLine(u"[TeamServer] Left %1 where it is: the media folder holds one of that name"_s.arg(path));
    }
    platform::VideoService::Options video;
    video.dataDirectory = config.mediaFolder;
    video.server = server->m_http.get();
    video.dispatcher = server->m_dispatcher.get();
    video.documents = platform::DocumentStore(server->m_database, [] { return platform::Caller::nobody(); },
                                              platform::DocumentStore::Access::Privileged);
    video.clock = options.clock;
    video.publicAddress = publicAddress;
    std::shared_ptr<platform::VideoRecordStorage> records =
        platform::PostgresVideoRecordStorage::open(config.databaseConnection, &reason);
    if (!records) {
        return fail(u"database: "_s + oneLine(reason));
    }
    video.records = std::move(records);
    video.keys = [connection = config.databaseConnection](const QString& name, int sizeBytes, QString* keyError) {
        return platform::PostgresVideoRecordStorage::sharedKey(connection, name, sizeBytes, keyError);
    };
    // A new identifier at each start, so instances sharing the database, and successive runs of
    // one, can be told apart.
    video.instanceId = platform::UuidSource::system().newUuid();
    video.packagingLeaseMs = options.packagingLease.count();
    video.freeSpaceFloorBytes = options.mediaFreeSpaceFloorBytes;
    video.maxLinkUploadBytes = options.maxLinkUploadBytes;
    server->m_video = platform::VideoService::open(std::move(video), &reason);
    if (!server->m_video) {
        return fail(u"mediaFolder: "_s + oneLine(reason));
    }
    {
        // From here on, deletions reach the video service. The lock is needed because the
        // database's thread may be reading the pointer already.
        const QMutexLocker locker(&server->m_videoTarget->mutex);
        server->m_videoTarget->video = server->m_video.get();
    }

    if (!server->m_http->start(config.listenPort, &reason)) {
        return fail(u"listen: "_s + oneLine(reason));
    }
    return server;
}

TeamServer::~TeamServer()
{
    // Cleared first, and under the lock: a removal in progress is waited for, and later ones find
    // no service.
    if (m_videoTarget) {
        const QMutexLocker locker(&m_videoTarget->mutex);
        m_videoTarget->video = nullptr;
    }
    // The reset page hands other paths to the upload page: it goes first.
    m_resetPage.reset();
    m_uploadPage.reset();
    m_video.reset();
    // Its destructor takes its route off the HTTP server and closes the sockets, so the HTTP
    // server must still exist.
    m_listen.reset();
    m_receipts.reset();
    m_api.reset();
    m_storageRoutes.reset();
    // Null when start() failed before creating it, for instance because the database did not open.
    if (m_http) {
        m_http->stop();
    }
    m_storage.reset();
    if (m_database) {
        m_database->close();
    }
    m_auth.reset();
    m_sessions.reset();
}

// Usable on a server that start() returned, since the HTTP server is taken to exist.
QUrl TeamServer::address() const
{
    return m_http->baseUrl();
}

int TeamServer::requestsInFlight() const
{
    return m_http->stats().exchangesInFlight;
}

int TeamServer::listenSocketCount() const
{
    return m_listen ? m_listen->socketCount() : 0;
}

void TeamServer::drainAndStop(std::chrono::milliseconds grace)
{
    // Listening sockets stay open for as long as their clients like, so they are told to go before
    // the ordinary requests are given the grace period to finish.
    if (m_listen) {
        m_listen->closeAll();
    }
    m_http->drainAndStop(static_cast<int>(grace.count()));
}

} // namespace server
