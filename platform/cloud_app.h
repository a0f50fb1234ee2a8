#pragma once

#include <platform/auth/password_hasher.h>
#include <platform/config/deployment_settings.h>
#include <platform/documents/document_backend.h>
#include <platform/documents/document_store.h>
#include <platform/one_shot_timer.h>
#include <platform/video/video_service.h>

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

#include <memory>
#include <thread>

namespace platform {

class AppleSignInProvider;
class AuthBackend;
class AuthService;
class ClipMaker;
class Clock;
class Connectivity;
class DocumentDatabase;
class FileStorage;
class FunctionDispatcher;
class FunctionsBackend;
class FunctionsClient;
class GoogleSignInProvider;
class IdTokenVerifier;
class InstallationSecrets;
class LoopbackHttpServer;
class PasswordResetPage;
class RandomSource;
class StorageBackend;
class UpdateFeed;
class VideoEndpoints;
struct RemoteBackend;

// The cloud backend of one application instance, as the deployment settings choose it: the
// application reaches authentication, documents, callable functions, file storage and the video
// service's addresses only through the interfaces this hands out (auth(), firestore(),
// functions(), storage(), videoEndpoints()), plus connectivity and the settings themselves.
//
// Embedded ("backend": "embedded", the default): all of it lives under one data directory, with
// the loopback HTTP server that serves downloads and the password-reset action page. Two apps on
// one directory behave like two devices of one installation (they share accounts, documents and
// files through the same files). Tests make their own apps on temporary directories.
//
// Team server ("backend": an https address): the interfaces are those of the remote backend
// plug-in (remote_backend_plugin.h), loaded only then; the data directory keeps only what the
// plug-in keeps there. The embedded-only parts (the accessors marked so below) are absent, and the
// backend's own rights are refused.
//
// The application creates one app at start and hands it to every service wrapper that needs it,
// so all of them share the signed-in user.
class CloudApp : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Where auth, documents, files and the server's port live; the application's data
        // directory when empty.
        QString dataDirectory;
        // The deployment settings file; the default path in the config directory when empty.
        // Tests set useDefaultSettings to skip the file altogether.
        QString settingsPath;
        bool useDefaultSettings = false;
        Clock* clock = nullptr;         // system clock when null
        RandomSource* random = nullptr; // secure system source when null
        PasswordHasher::Cost hashCost = PasswordHasher::Cost::interactive();
        // Connectivity source; Qt's network information when null, loaded on the first call of
        // connectivity() (loading its back end takes a while and nothing of the start needs it).
        std::shared_ptr<Connectivity> connectivity;
        // Serves downloads over HTTP; tests that never download may leave it off.
        bool startServer = true;
        // Opens an address in the system browser (Google and Apple sign-in); the application
        // passes its desktop services here. Without it those sign-ins cannot start.
        std::function<bool(const QUrl&)> openBrowser;
        // Whether the authentication service accepts e-mail and password sign-in, as the hosted
        // service's project settings switch it; switched off, it fails "operation-not-allowed".
        bool emailPasswordSignInEnabled = true;
        // Check Google and Apple ID tokens in place of the checks the deployment settings set up
        // (which fetch the providers' signing keys); tests pass their own.
        std::shared_ptr<IdTokenVerifier> googleVerifier;
        std::shared_ptr<IdTokenVerifier> appleVerifier;
        // The clip maker's quiet-time timers (Qt's when empty); tests drive their own.
        OneShotTimerFactory clipTimers;
        // Adjusts the video service's options before it opens (where its records are kept, its
        // keys, its limits); tests run it on the team server's storage this way.
        std::function<void(VideoService::Options&)> configureVideo;
        // The file name of the remote backend plug-in, looked for beside this binary
        // (kRemoteBackendFileName when empty); tests name a stand-in of their own.
        QString remoteBackendPlugin;
    };

    // Why a start failed.
    enum class StartFailure {
        // The deployment cannot be served: its settings are invalid, or the team server they name
        // cannot be reached through the plug-in. Nothing on this machine may stand in for it, so
        // the application stops.
        Deployment,
        // A store in the data directory cannot be opened.
        Stores,
    };

    // Opens every service. Fails with a one-line reason when the settings cannot be used or a
    // store cannot be opened (a damaged file is left untouched); `failure` (when given) tells
    // which.
    static std::unique_ptr<CloudApp> create(Options options, QString* error, StartFailure* failure = nullptr);
    // create() in two steps, so that the caller can do other work while the stores open:
    // startOpening() makes every service but the video service and answers while the accounts,
    // the documents and the file index open on their workers, all at once (nothing and the reason
    // when something that needs no waiting fails); finishOpening() waits for them, opens the video
    // service and answers why one could not be opened (empty when all are open). Nothing of the
    // app may be used in between, and the app is of no use when finishOpening() failed.
    // A failure of startOpening() may be either kind; one of finishOpening() is of the stores.
    static std::unique_ptr<CloudApp> startOpening(Options options, QString* error,
                                                  StartFailure* failure = nullptr);
    QString finishOpening();
    ~CloudApp() override;

    const QString& dataDirectory() const { return m_dataDirectory; }
    const DeploymentSettings& settings() const { return m_settings; }

    // True when the settings name a team server (the remote backend plug-in serves the
    // interfaces).
    bool usesTeamServer() const { return m_settings.usesTeamServer(); }

    // The interfaces the application uses, whichever backend serves them.
    AuthBackend& auth() { return *m_authBackend; }
    // The document store as the signed-in user sees it (the film room's access rules apply).
    DocumentStore firestore() const;
    FunctionsBackend& functions() { return *m_functionsBackend; }
    StorageBackend& storage() { return *m_storageBackend; }
    // Where players and image fetches reach the video service.
    VideoEndpoints& videoEndpoints() { return *m_videoEndpoints; }
    Connectivity& connectivity();

    // The document store with the backend's own rights, past the access rules: for the backend's
    // functions and maintenance, and for tests that set up what only the backend writes (teams'
    // members, codes). Never for the application: the build refuses it in app/. A team server
    // grants no client its rights: there the store has no backend, and every call fails
    // "unavailable".
    DocumentStore privilegedFirestore() const;

    // The embedded backend's own parts, for the backend's functions, maintenance and tests; absent
    // (null, or not to be called) on a team server's start.
    const std::shared_ptr<DocumentDatabase>& database() const { return m_database; }
    AuthService& embeddedAuth() { return *m_auth; }
    FunctionDispatcher& functionDispatcher() { return *m_dispatcher; }
    FileStorage& fileStorage() { return *m_storage; }
    LoopbackHttpServer& server() { return *m_server; }
    InstallationSecrets& secrets() { return *m_secrets; }
    // The video service: upload addresses, processing and signed playback.
    VideoService& video() { return *m_video; }
    // The backend's clips of the games' plays; made with the video service.
    ClipMaker& clips() { return *m_clips; }

    // Sign-in clients configured from the deployment settings (each caller gets its own).
    std::unique_ptr<GoogleSignInProvider> makeGoogleSignIn() const;
    std::unique_ptr<AppleSignInProvider> makeAppleSignIn() const;
    // The feed of the deployment's update manifest; null when no manifest host is configured (then
    // no update check is made).
    std::unique_ptr<UpdateFeed> makeUpdateFeed() const;

private:
    CloudApp() = default;

    // The team server's start: loads the plug-in and takes its interfaces. False with the reason.
    bool openRemote(const Options& options, QString* error);

    QString m_dataDirectory;
    DeploymentSettings m_settings;
    // Writes a first start's settings file, which nothing of this run reads; it may go on after the
    // start and is joined when the backend closes.
    std::jthread m_settingsWriting;
    std::function<bool(const QUrl&)> m_openBrowser;
    RandomSource* m_random = nullptr;
    std::unique_ptr<InstallationSecrets> m_secrets;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<PasswordResetPage> m_resetPage;
    std::shared_ptr<DocumentDatabase> m_database;
    std::unique_ptr<FunctionDispatcher> m_dispatcher;
    std::unique_ptr<FunctionsClient> m_functions;
    std::unique_ptr<FileStorage> m_storage;
    std::unique_ptr<VideoService> m_video;
    std::unique_ptr<ClipMaker> m_clips;
    // The video service as the database's triggers reach it (from the database's thread), set
    // while it is open.
    struct MediaTarget;
    std::shared_ptr<MediaTarget> m_mediaTarget;
    // Opens the video service; run by finishOpening(), by when a first start's token key, made
    // meanwhile, is on disk. Answers why it could not (empty when open).
    std::function<QString()> m_openVideo;
    std::shared_ptr<Connectivity> m_connectivity;

    // The interfaces handed out: the embedded services above, or those of the remote backend.
    AuthBackend* m_authBackend = nullptr;
    std::shared_ptr<DocumentBackend> m_documents;
    FunctionsBackend* m_functionsBackend = nullptr;
    StorageBackend* m_storageBackend = nullptr;
    VideoEndpoints* m_videoEndpoints = nullptr;
    // Owns the remote backend's implementations on a team server's start.
    std::unique_ptr<RemoteBackend> m_remote;
};

} // namespace platform
