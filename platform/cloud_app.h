#pragma once

#include <platform/auth/password_hasher.h>
#include <platform/config/deployment_settings.h>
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
class AuthService;
class ClipMaker;
class Clock;
class Connectivity;
class DocumentDatabase;
class FileStorage;
class FunctionDispatcher;
class FunctionsClient;
class GoogleSignInProvider;
class IdTokenVerifier;
class InstallationSecrets;
class LoopbackHttpServer;
class PasswordResetPage;
class RandomSource;
class UpdateFeed;

// The embedded cloud backend of one application instance: authentication, the document database,
// callable functions, file storage, the loopback HTTP server that serves downloads and the
// password-reset action page, and the video service, plus connectivity and the deployment
// settings they are configured by.
//
// All of it lives under one data directory. The application creates one app at start and hands it
// to every service wrapper that needs it, so all of them share the signed-in user. Tests make
// their own apps on temporary directories; two apps on one directory behave like two devices of
// one installation (they share accounts, documents and files through the same files).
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
    };

    // Opens every service. Fails with a one-line reason when a store cannot be opened (a damaged
    // file is left untouched).
    static std::unique_ptr<CloudApp> create(Options options, QString* error);
    // create() in two steps, so that the caller can do other work while the stores open:
    // startOpening() makes every service but the video service and answers while the accounts,
    // the documents and the file index open on their workers, all at once (nothing and the reason
    // when something that needs no waiting fails); finishOpening() waits for them, opens the video
    // service and answers why one could not be opened (empty when all are open). Nothing of the
    // app may be used in between, and the app is of no use when finishOpening() failed.
    static std::unique_ptr<CloudApp> startOpening(Options options, QString* error);
    QString finishOpening();
    ~CloudApp() override;

    const QString& dataDirectory() const { return m_dataDirectory; }
    const DeploymentSettings& settings() const { return m_settings; }

    AuthService& auth() { return *m_auth; }
    // The document store as the signed-in user sees it (the film room's access rules apply).
    DocumentStore firestore() const;
    // The document store with the backend's own rights, past the access rules: for the backend's
    // functions and maintenance, and for tests that set up what only the backend writes (teams'
    // members, codes). Never for the application: the build refuses it in app/.
    DocumentStore privilegedFirestore() const;
    const std::shared_ptr<DocumentDatabase>& database() const { return m_database; }
    FunctionDispatcher& functionDispatcher() { return *m_dispatcher; }
    FunctionsClient& functions() { return *m_functions; }
    FileStorage& storage() { return *m_storage; }
    LoopbackHttpServer& server() { return *m_server; }
    Connectivity& connectivity();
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
};

} // namespace platform
