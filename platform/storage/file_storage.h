#pragma once

#include <platform/caller.h>
#include <platform/server/http_responder.h>
#include <platform/storage/storage_access_request.h>
#include <platform/storage/storage_backend.h>
#include <platform/storage/storage_object.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class Clock;
class HttpRequest;
class LoopbackHttpServer;
class RandomSource;
class StorageIndex;
class StorageVolume;
template <typename Connection>
class SqliteWorker;

// The embedded cloud file storage (the StorageBackend of an embedded start): files addressed by storage paths ("team_profiles/<uid>/
// avatar.png"), each with a content type, metadata and an unguessable download token.
//
// Bytes live in files under "<data directory>/storage/blobs" with random names (a storage path
// never becomes a file-system path); the index of paths, metadata and tokens is one SQLite file
// beside them, or, on the team server, tables in PostgreSQL that every instance shares (the
// openIndex option; the data directory is then the media folder all instances share). Both are
// worked on by a StorageVolume on the storage's worker ("file-storage"), so the thread that uses
// the storage never waits on disk. A write lands in a new file first and switches over in one
// transaction, so a failed or interrupted write leaves the previous version whole. Every call is
// checked by the access rule against the caller at the moment of the call (the caller provider's,
// or the one a call names: the team server's verified caller); failures throw
// platform::BackendError with the codes "invalid-argument", "permission-denied", "not-found",
// "resource-exhausted", "unavailable" and "internal". The HTTP server serves each file at its
// download address to anyone holding the token, and to nobody else: streamed from disk, with HEAD
// and single ranges. A wrong token and a missing file get the same 404, so that the server tells
// nothing about which paths exist.
class FileStorage : public QObject, public StorageBackend {
    Q_OBJECT

public:
    // How a file's stored token stands in its download address.
    enum class DownloadTokens {
        // Bound to the loopback server's address key (LoopbackHttpServer::addressToken), which
        // a move to another port renews: the embedded backend's addresses.
        BoundToServerKey,
        // As stored with the file: every instance of the team server, and a restore of its
        // database, answers an address alike.
        AsStored,
    };

    // A file that receives an upload's bytes in the storage's own folder before putStaged()
    // stores it (the team server streams request bodies there).
    struct Staged {
        QString blobName;
        QString filePath;
    };

    struct Options {
        QString dataDirectory;
        CallerProvider callerProvider;
        // Opens the index in place of the SQLite file (the team server's PostgreSQL tables); run
        // on the storage's worker.
        std::function<std::unique_ptr<StorageIndex>(QString* error)> openIndex;
        DownloadTokens downloadTokens = DownloadTokens::BoundToServerKey;
        // The address download addresses start with ("https://teams.example.org"); the server's
        // own address when empty.
        QUrl publicBase;
        // Serves the download addresses; the route "/storage/o/" is registered on it.
        LoopbackHttpServer* server = nullptr;
        Clock* clock = nullptr;         // the system clock when none
        RandomSource* random = nullptr; // the system's secure source when none
        qint64 maxObjectBytes = 32 * 1024 * 1024;
    };

    // Answers nothing and the reason when the index cannot be opened or is damaged (then nothing
    // is changed on disk). The calling thread waits for the opening (start-up).
    static std::unique_ptr<FileStorage> open(Options options, QString* error);
    // open() in two steps, so that the caller can open other stores meanwhile: startOpening()
    // answers at once while the index opens on its worker (nothing and the reason only when the
    // storage folder cannot be made), and finishOpening() waits for it and answers why it could
    // not be opened (empty when it is open). Nothing else may be used in between.
    static std::unique_ptr<FileStorage> startOpening(Options options, QString* error);
    QString finishOpening();
    ~FileStorage() override;

    // A path is one or more non-empty segments joined by "/", none of them "." or "..", without
    // control characters, at most 1024 bytes of UTF-8.
    static bool isValidPath(const QString& path);
    // Reads by any signed-in caller; writes and deletes by a signed-in caller under
    // "team_profiles/<their uid>/" only.
    static StorageAccessRule defaultAccessRule();
    // Replaces the access rule (later features add their own folders to it).
    void setAccessRule(StorageAccessRule rule) { m_rule = std::move(rule); }

    // Stores the bytes at the path (replacing what was there; the download token stays).
    // An empty content type stores "application/octet-stream".
    QCoro::Task<StorageObject> put(QString path, QByteArray bytes, QString contentType) override;
    QCoro::Task<QByteArray> getBytes(QString path) override;
    QCoro::Task<StorageObject> metadata(QString path) override;
    // "http://127.0.0.1:<port>/storage/o/<path>?alt=media&token=<token>"; "unavailable" while
    // the server is stopped.
    QCoro::Task<QUrl> downloadUrl(QString path) override;
    QCoro::Task<void> remove(QString path) override;

    // The same calls for a caller the call names, in place of the caller provider's.
    QCoro::Task<StorageObject> put(Caller caller, QString path, QByteArray bytes, QString contentType);
    QCoro::Task<QByteArray> getBytes(Caller caller, QString path);
    QCoro::Task<StorageObject> metadata(Caller caller, QString path);
    QCoro::Task<QUrl> downloadUrl(Caller caller, QString path);
    QCoro::Task<void> remove(Caller caller, QString path);

    qint64 maxObjectBytes() const { return m_options.maxObjectBytes; }
    // Checks a write before its bytes arrive: the path, the caller's right to write it, the
    // content type (empty passes) and the size; throws as put() would.
    void checkPut(const Caller& caller, const QString& path, const QString& contentType, qint64 sizeBytes) const;
    // A new staged file (not made yet). Whoever receives into it hands it to putStaged() or
    // discardStaged().
    Staged stage() const;
    // Stores the staged file's bytes at the path (checked as put() is; the staged file is used up
    // whatever the outcome).
    QCoro::Task<StorageObject> putStaged(Caller caller, QString path, Staged staged, QString contentType);
    void discardStaged(const Staged& staged);

private:
    FileStorage(Options options, std::unique_ptr<SqliteWorker<StorageVolume>> volume);

    Caller currentCaller() const;
    void checkAccess(const Caller& caller, const QString& path, StorageAccessRequest::Operation operation) const;
    QString addressToken(const QString& storedToken) const;
    bool isAddressToken(const QString& presented, const QString& storedToken) const;
    void serveDownload(const HttpRequest& request, const QString& subPath, HttpResponder responder);
    QCoro::Task<void> answerDownload(QString path, QString token, HttpResponder responder);

    Options m_options;
    std::unique_ptr<SqliteWorker<StorageVolume>> m_index;
    StorageAccessRule m_rule;
    QPointer<LoopbackHttpServer> m_server;
    quint64 m_routeId = 0;
};

} // namespace platform
