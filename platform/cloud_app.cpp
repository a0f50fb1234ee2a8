/*
 * Builds one backend for the application, either from services kept in a data directory or from a
 * plug-in that serves a team server, and hands out the same interfaces for both. startOpening()
 * reads the settings, picks the branch and wires the services while their stores open in the
 * background; finishOpening() then waits for them in turn and opens the video service. What
 * startOpening() prepares for that later step travels in m_openVideo. The destructor takes parts
 * down by hand where the database's thread or shared handles could still reach them.
 */
#include "cloud_app.h"

#include <platform/auth/auth_service.h>
#include <platform/auth/desktop_apple_sign_in_provider.h>
#include <platform/auth/desktop_google_sign_in_provider.h>
#include <platform/auth/jwks_id_token_verifier.h>
#include <platform/auth/password_reset_page.h>
#include <platform/config/installation_secrets.h>
#include <platform/connectivity/qt_connectivity.h>
#include <platform/documents/document_database.h>
#include <platform/film/clip_maker.h>
#include <platform/film/team_backend.h>
#include <platform/finished_opening.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/functions/functions_client.h>
#include <platform/plugin_library.h>
#include <platform/random_source.h>
#include <platform/remote_backend_plugin.h>
#include <platform/server/loopback_http_server.h>
#include <platform/storage/file_storage.h>
#include <platform/storage/storage_backend.h>
#include <platform/update/https_update_feed.h>
#include <platform/video/playback_token.h>
#include <platform/video/video_endpoints.h>
#include <platform/video/video_service.h>

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace platform {

// Held by shared pointer, so a trigger that fires while the app goes down still finds the mutex
// and a null pointer, not a destroyed app. The mutex stays locked for the whole call into the
// service, which therefore cannot be destroyed halfway through it.
struct CloudApp::MediaTarget {
    QMutex mutex;
    VideoService* video = nullptr;
};

namespace {

// Keeps the order of the values: an empty first id and a second one "b" give a list of just "b",
// and two empty ids give an empty list, which leaves the verifier unset.
QStringList nonEmpty(std::initializer_list<QString> values)
{
    QStringList out;
    for (const QString& value : values) {
        if (!value.isEmpty()) {
            out.append(value);
        }
    }
    return out;
}

} // namespace

std::unique_ptr<CloudApp> CloudApp::create(Options options, QString* error, StartFailure* failure)
{
    std::unique_ptr<CloudApp> started = startOpening(std::move(options), error, failure);
    if (!started) {
        return nullptr;
    }
    // Past startOpening() only a store can fail. This is written before the outcome is known, so
    // the value means something only when the result is null.
    if (failure != nullptr) {
        *failure = StartFailure::Stores;
    }
    return finishedOpening(std::move(started), error);
}

std::unique_ptr<CloudApp> CloudApp::startOpening(Options options, QString* error, StartFailure* failureKind)
{
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<CloudApp> app(new CloudApp());
    // Both outputs are optional. The null pointer returned lets each failing step report and leave
    // in one statement, and the half-built app is then destroyed by its owner.
    auto failWith = [error, failureKind](StartFailure kind, const QString& reason) {
        if (error != nullptr) {
            *error = reason;
        }
        if (failureKind != nullptr) {
            *failureKind = kind;
        }
        return std::unique_ptr<CloudApp>();
    };
    auto fail = [&failWith](const QString& reason) { return failWith(StartFailure::Stores, reason); };

    // The settings choose the backend; settings that cannot be used stop the start before
    // anything is made.
    if (options.useDefaultSettings) {
        app->m_settings = DeploymentSettings::defaults();
    } else {
        QString reason;
        std::optional<DeploymentSettings> settings = DeploymentSettings::load(
            options.settingsPath.isEmpty() ? DeploymentSettings::defaultPath() : options.settingsPath,
            &app->m_settingsWriting, &reason);
        if (!settings) {
            return failWith(StartFailure::Deployment, reason);
        }
        app->m_settings = std::move(*settings);
    }
    // Set ahead of the branch below, because the sign-in clients need it with either backend.
    app->m_openBrowser = options.openBrowser;

    app->m_dataDirectory = options.dataDirectory.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                               : options.dataDirectory;
    // Also succeeds when the directory is already there, so only a path that cannot be made stops
    // the start.
    if (!QDir().mkpath(app->m_dataDirectory)) {
        return fail(u"Cannot create the data directory %1"_s.arg(app->m_dataDirectory));
    }
    // Applied on every start, so a directory that existed before with wider permissions is
    // narrowed to its owner too.
    QFile::setPermissions(app->m_dataDirectory,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    app->m_random = options.random != nullptr ? options.random : &RandomSource::system();
    app->m_connectivity = options.connectivity;
    // This branch returns before any embedded service is made, so m_auth, m_database, m_server and
    // the others stay null; finishOpening() and the destructor test for that.
    if (app->m_settings.usesTeamServer()) {
        if (QString reason; !app->openRemote(options, &reason)) {
            return failWith(StartFailure::Deployment, reason);
        }
        return app;
    }
    // The playback-token key is read, or on a first start made and flushed to disk, beside the
    // rest; the video service, opened by finishOpening(), waits for it. Only with the system's
    // random source, which any thread may use.
    app->m_secrets = std::make_unique<InstallationSecrets>(app->m_dataDirectory + u"/secrets"_s, *app->m_random);
    if (options.random == nullptr) {
        app->m_secrets->prefetch(QString::fromLatin1(VideoService::kTokenKeyName), PlaybackTokenSigner::kKeyBytes);
    }

    // The stores open on their workers, all at once, while the rest is made here.
    DocumentDatabase::Options databaseOptions;
    databaseOptions.clock = options.clock;
    app->m_database = DocumentDatabase::startOpening(app->m_dataDirectory + u"/documents.db"_s, databaseOptions);

    AuthService::Options authOptions;
    authOptions.dataDirectory = app->m_dataDirectory;
    authOptions.clock = options.clock;
    authOptions.random = app->m_random;
    authOptions.hashCost = options.hashCost;
    authOptions.emailPasswordSignInEnabled = options.emailPasswordSignInEnabled;
    const DeploymentSettings::SignIn& signIn = app->m_settings.signIn;
    // Either id may be missing from the settings; the tokens are checked against those that are
    // set.
    const QStringList googleIds = nonEmpty({signIn.googleClientId, signIn.googleServerClientId});
    // A verifier passed in the options wins over the settings. With neither, the option stays
    // null.
    if (options.googleVerifier) {
        authOptions.googleVerifier = options.googleVerifier;
    } else if (!googleIds.isEmpty()) {
        authOptions.googleVerifier =
            std::make_shared<JwksIdTokenVerifier>(JwksIdTokenVerifier::googleConfig(googleIds), options.clock);
    }
    if (options.appleVerifier) {
        authOptions.appleVerifier = options.appleVerifier;
    } else if (!signIn.appleServiceId.isEmpty()) {
        authOptions.appleVerifier = std::make_shared<JwksIdTokenVerifier>(
            JwksIdTokenVerifier::appleConfig({signIn.appleServiceId}), options.clock);
    }
    QString reason;
    app->m_auth = AuthService::startOpening(std::move(authOptions), &reason);
    if (!app->m_auth) {
        return fail(reason);
    }
    // The services below take this provider rather than a fixed caller, so each call sees who is
    // signed in at that moment. It comes from m_auth, which must exist first.
    const CallerProvider caller = app->m_auth->callerProvider();
    app->m_authBackend = app->m_auth.get();
    app->m_documents = app->m_database;

    // Made before the file storage and the video options, which both keep a plain pointer to it.
    // Making it does not start it.
    app->m_server = std::make_unique<LoopbackHttpServer>(app->m_dataDirectory + u"/server.port"_s);
    FileStorage::Options storageOptions;
    storageOptions.dataDirectory = app->m_dataDirectory;
    storageOptions.callerProvider = caller;
    storageOptions.server = app->m_server.get();
    storageOptions.clock = options.clock;
    storageOptions.random = app->m_random;
    app->m_storage = FileStorage::startOpening(std::move(storageOptions), &reason);
    if (!app->m_storage) {
        return fail(reason);
    }
    app->m_storageBackend = app->m_storage.get();

    if (options.startServer) {
        // Its socket opens on its own thread meanwhile; finishOpening() waits for it.
        app->m_server->startInBackground();
    }

    app->m_dispatcher = std::make_unique<FunctionDispatcher>();
    app->m_functions = std::make_unique<FunctionsClient>(*app->m_dispatcher, caller);
    app->m_functionsBackend = app->m_functions.get();
    // The film room's side of the backend, the same as the team server's: rules, what runs after
    // commits, and the team functions.
    auto clipTarget = std::make_shared<ClipMaker::Target>();
    app->m_mediaTarget = std::make_shared<MediaTarget>();
    TeamBackend::Options backendOptions;
    backendOptions.database = app->m_database;
    backendOptions.dispatcher = app->m_dispatcher.get();
    // privilegedFirestore() reads m_database and m_auth, so it may be called only after both are
    // set above.
    backendOptions.privileged = app->privilegedFirestore();
    backendOptions.clock = options.clock;
    backendOptions.random = app->m_random;
    backendOptions.clipTarget = clipTarget;
    // Captures the shared target instead of the app, since the database's triggers run this on
    // another thread. Until the video service is open, or once it is being closed, the pointer is
    // null and the removal is skipped.
    backendOptions.removeVideoMedia = [target = app->m_mediaTarget](const QString& teamId, const QString& videoId) {
        const QMutexLocker locker(&target->mutex);
        if (target->video != nullptr) {
            target->video->removeVideoMedia(teamId, videoId);
        }
    };
    TeamBackend::install(std::move(backendOptions));

    VideoService::Options videoOptions;
    videoOptions.dataDirectory = app->m_dataDirectory;
    videoOptions.server = app->m_server.get();
    videoOptions.dispatcher = app->m_dispatcher.get();
    videoOptions.documents = app->privilegedFirestore();
    videoOptions.secrets = app->m_secrets.get();
    videoOptions.hosts = app->m_settings.videoService;
    videoOptions.clock = options.clock;
    videoOptions.random = app->m_random;
    // Runs after every default above is filled in, so the caller can replace any of them; nothing
    // later in this method overwrites its changes.
    if (options.configureVideo) {
        options.configureVideo(videoOptions);
    }
    ClipMaker::Options clipOptions;
    clipOptions.documents = app->privilegedFirestore();
    clipOptions.timers = std::move(options.clipTimers);
    clipOptions.clock = options.clock;
    // Deferred because opening the service needs stores that are still opening. The plain app
    // pointer holds because the closure is kept inside that same app, whose address does not
    // change when its owner is moved. The options are moved out on the call, so it can run only
    // once.
    app->m_openVideo = [app = app.get(), videoOptions = std::move(videoOptions), clipOptions = std::move(clipOptions),
                        clipTarget]() mutable {
        QString failure;
        app->m_video = VideoService::open(std::move(videoOptions), &failure);
        {
            const QMutexLocker locker(&app->m_mediaTarget->mutex);
            // Published under the mutex that triggers take. A failed open stores null here, which
            // leaves removals skipped.
            app->m_mediaTarget->video = app->m_video.get();
        }
        if (!app->m_video) {
            return failure;
        }
        app->m_videoEndpoints = app->m_video.get();
        // The clip maker keeps a plain pointer to the video service, so it is made after the
        // service and must go before it.
        clipOptions.media = app->m_video.get();
        app->m_clips = std::make_unique<ClipMaker>(std::move(clipOptions), clipTarget);
        // Once at start: what changed while the backend was closed.
        app->m_clips->makeEveryGame();
        return QString();
    };

    return app;
}

// Fills the interface pointers only after every check has passed, so a failure leaves them as they
// were. The error pointer is written without a test and must not be null.
bool CloudApp::openRemote(const Options& options, QString* error)
{
    const QString fileName =
        options.remoteBackendPlugin.isEmpty() ? QString::fromLatin1(kRemoteBackendFileName) : options.remoteBackendPlugin;
    const QString server = m_settings.backend;
    // Each reason completes the sentence after "its client", as in "its client cannot start: no
    // reason given".
    auto fail = [error, &server](const QString& reason) {
        *error = u"the settings name the team server %1, but its client %2"_s.arg(server, reason);
        return false;
    };
    QString reason;
    // The symbol comes back untyped, and the cast trusts that the plug-in was built with the same
    // RemoteBackendEntry signature.
    const auto entry = reinterpret_cast<RemoteBackendEntry>(
        PluginLibrary::resolve(fileName.toLocal8Bit().constData(), kRemoteBackendEntryPoint, &reason));
    if (entry == nullptr) {
        return fail(u"cannot be loaded: "_s + reason);
    }
    RemoteBackendRequest request;
    request.address = m_settings.teamServerAddress();
    request.certificatePem = m_settings.backendCertificatePem;
    request.dataDirectory = m_dataDirectory;
    request.clock = options.clock;
    auto remote = std::make_unique<RemoteBackend>();
    if (!entry(&request, remote.get(), &reason)) {
        return fail(u"cannot start: "_s + (reason.isEmpty() ? u"no reason given"_s : reason));
    }
    // The accessors dereference these pointers without a test, so one missing part refuses the
    // whole backend here rather than failing at its first use.
    if (!remote->auth || !remote->documents || !remote->functions || !remote->storage || !remote->video) {
        return fail(u"answered an incomplete backend"_s);
    }
    // These plain pointers stay valid after the move below, because moving the owner does not move
    // the objects it holds.
    m_authBackend = remote->auth.get();
    m_documents = remote->documents;
    m_functionsBackend = remote->functions.get();
    m_storageBackend = remote->storage.get();
    m_videoEndpoints = remote->video.get();
    m_remote = std::move(remote);
    return true;
}

// Waits in a fixed order and stops at the first failure, so the reason given is that of the
// earliest step, even if a later store failed too. The video service comes after the accounts,
// documents, files and server, which it builds on.
QString CloudApp::finishOpening()
{
    if (m_remote) {
        // The remote backend opens nothing here: it connects when first used.
        return {};
    }
    if (const QString failure = m_auth->finishOpening(); !failure.isEmpty()) {
        return failure;
    }
    if (const QString failure = m_database->waitUntilOpen(); !failure.isEmpty()) {
        return failure;
    }
    if (const QString failure = m_storage->finishOpening(); !failure.isEmpty()) {
        return failure;
    }
    if (QString reason; !m_server->finishStart(&reason)) {
        return u"Cannot start the local server: %1"_s.arg(reason);
    }
    if (m_openVideo) {
        // The exchange empties the member before the closure runs, so it cannot run a second time,
        // and what it captured is released when this statement ends.
        if (const QString failure = std::exchange(m_openVideo, {})(); !failure.isEmpty()) {
            return failure;
        }
    }
    // The page needs a running server to be reached, so it is left out when the server was not
    // started. The second test keeps a repeated call from making another.
    if (m_server->isRunning() && !m_resetPage) {
        // The reset mail links to the backend's own action page.
        m_resetPage = std::make_unique<PasswordResetPage>(*m_auth, *m_server);
    }
    return {};
}

CloudApp::~CloudApp()
{
    // The video service writes its assets' documents until it stops.
    if (m_mediaTarget) {
        // Waits for a removal that is under way; later ones find null. This has to come before
        // m_video is reset.
        const QMutexLocker locker(&m_mediaTarget->mutex);
        m_mediaTarget->video = nullptr;
    }
    // The clip maker goes first because it still points at the video service.
    m_clips.reset();
    m_video.reset();
    // The remote backend's parts go in the order its header gives; its documents are closed
    // first, like the embedded database below.
    if (m_remote) {
        m_remote->video.reset();
        m_remote->storage.reset();
        m_remote->functions.reset();
        // m_documents and stores handed out earlier share ownership of the documents, so resetting
        // m_remote alone would not end them.
        m_remote->documents->close();
        m_remote.reset();
    }
    // Stores, references and calls in flight share the document database and may outlive the app
    // (a call that timed out still waits for its answer). Closed here, its worker has run what was
    // already asked and ended before the clock and the rest of what the app was given go; later
    // calls through those handles answer "unavailable".
    if (m_database) {
        // The remaining members are destroyed after this in reverse order of declaration, so the
        // reset page goes before the auth service and the server it refers to.
        m_database->close();
    }
}

Connectivity& CloudApp::connectivity()
{
    // Made here only when the options gave none; later calls return the same object.
    if (!m_connectivity) {
        m_connectivity = std::make_shared<QtConnectivity>();
    }
    return *m_connectivity;
}

DocumentStore CloudApp::firestore() const
{
    // Each call makes a new store over the same shared documents. The caller is asked for through
    // the provider, so a store made before a sign-in follows the user afterwards.
    return DocumentStore(m_documents, m_authBackend->callerProvider(), DocumentStore::Access::Rules, m_random);
}

DocumentStore CloudApp::privilegedFirestore() const
{
    // Takes m_database and not m_documents, so a team server's documents are never opened with
    // these rights. There both m_database and m_auth are null, which gives a store without a
    // backend and with an empty caller provider.
    return DocumentStore(m_database, m_auth ? m_auth->callerProvider() : CallerProvider(),
                         DocumentStore::Access::Privileged, m_random);
}

std::unique_ptr<GoogleSignInProvider> CloudApp::makeGoogleSignIn() const
{
    DesktopGoogleSignInProvider::Config config;
    // Only the client id is passed on; the server client id is used solely for checking tokens in
    // startOpening().
    config.clientId = m_settings.signIn.googleClientId;
    config.openBrowser = m_openBrowser;
    return std::make_unique<DesktopGoogleSignInProvider>(std::move(config));
}

std::unique_ptr<AppleSignInProvider> CloudApp::makeAppleSignIn() const
{
    DesktopAppleSignInProvider::Config config;
    config.serviceId = m_settings.signIn.appleServiceId;
    config.openBrowser = m_openBrowser;
    return std::make_unique<DesktopAppleSignInProvider>(std::move(config));
}

std::unique_ptr<UpdateFeed> CloudApp::makeUpdateFeed() const
{
    // The host alone decides: a configured path without a host still gives no feed.
    if (m_settings.updateManifestHost.isEmpty()) {
        return nullptr;
    }
    return std::make_unique<HttpsUpdateFeed>(m_settings.updateManifestHost, m_settings.updateManifestPath);
}

} // namespace platform
