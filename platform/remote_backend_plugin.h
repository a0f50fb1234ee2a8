#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

namespace platform {

class AuthBackend;
class Clock;
class DocumentBackend;
class FunctionsBackend;
class StorageBackend;
class VideoEndpoints;

// The factory of the remote backend plug-in, libGridwrightRemoteBackend.so: the client of a team
// server, loaded by CloudApp (with PluginLibrary, from beside libApp.so) only when the deployment
// settings' "backend" names a server. An embedded start never loads it.
//
// The plug-in exports one C function, kRemoteBackendEntryPoint, of type RemoteBackendEntry. CloudApp
// calls it once on the thread that makes the app (the UI thread), with the request filled in; the
// plug-in answers true with every member of the backend set, or false with a one-line reason in
// `error` (then the start stops with that line). It must not block on the network: the
// implementations connect when first used and behave as an unreachable backend meanwhile.
//
// The implementations share one session with the server (the signed-in user, its tokens). They are
// used and destroyed on the thread that made them, in this order: video, storage, functions, then
// the documents are closed (stores and listeners the application still holds may outlive the app),
// and auth goes last. The plug-in is never unloaded.
//
// Keep this header small and stable: the plug-in is built from the same sources, but its answer
// is checked against kRemoteBackendInterfaceVersion so that a stale plug-in fails clearly.
inline constexpr int kRemoteBackendInterfaceVersion = 1;
inline constexpr char kRemoteBackendFileName[] = "libGridwrightRemoteBackend.so";
inline constexpr char kRemoteBackendEntryPoint[] = "gridwright_remote_backend";

// What the plug-in is given.
struct RemoteBackendRequest {
    // The plug-in refuses a request of another version (with a line naming both versions).
    int interfaceVersion = kRemoteBackendInterfaceVersion;
    // The team server, as the settings name it: an https address (a path prefix allowed).
    QUrl address;
    // Certificates in PEM that the client trusts for that server besides the system's
    // authorities (the settings' "backendCertificate", read and checked); empty when none is named.
    QByteArray certificatePem;
    // The application's data folder: where the plug-in keeps what outlives a run (the session's
    // refresh token, in an owner-only file of its own).
    QString dataDirectory;
    // Source of wall and monotonic time (the system clock when null); outlives the backend.
    const Clock* clock = nullptr;
};

// What the plug-in answers: one implementation of each of the app's backend interfaces.
struct RemoteBackend {
    std::unique_ptr<AuthBackend> auth;
    // Shared: document stores handed out by the app keep it.
    std::shared_ptr<DocumentBackend> documents;
    std::unique_ptr<FunctionsBackend> functions;
    std::unique_ptr<StorageBackend> storage;
    std::unique_ptr<VideoEndpoints> video;
};

// extern "C" bool gridwright_remote_backend(const platform::RemoteBackendRequest* request,
//                                           platform::RemoteBackend* backend, QString* error);
using RemoteBackendEntry = bool (*)(const RemoteBackendRequest* request, RemoteBackend* backend, QString* error);

} // namespace platform
