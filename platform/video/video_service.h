#pragma once

#include <platform/caller.h>
#include <platform/config/deployment_settings.h>
#include <platform/documents/document_store.h>
#include <platform/film/clip_media.h>
#include <platform/video/video_endpoints.h>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace platform {

class Clock;
class FunctionDispatcher;
class InstallationSecrets;
class LoopbackHttpServer;
class PlaybackTokenSigner;
class RandomSource;
class VideoRecordStorage;
class VideoStore;
class VideoWorkerThread;
struct VideoAssetRecord;
struct VideoUploadMetadata;
struct VideoUploadRecord;

// The embedded video service: one-time upload addresses with resumable chunked PUT, processing
// of each finished upload into an HLS asset with stills, and playback only with signed tokens.
//
// Callable functions (registered on the dispatcher):
// - "createFilmUploadUrl": a coach or owner of the team, within the team's storage cap (and for a
//   take, with a tape and cut of that team), gets a new video document (and take document) and
//   the upload address http://127.0.0.1:<port>/video/upload/<uploadId>?token=<address token>.
// - "createLinkUploadUrl": anyone holding an active upload link (teamUploadLinks/{token}, see
//   TeamFunctions), signed out too, within the team's storage cap and maxLinkUploadBytes, gets
//   the same kind of address for game film that names its sender ("uploaderName") and waits for
//   a coach to file it (uploadedVia "link", pendingReview true, no uploadedBy); the link counts
//   one use. Request {"token", "uploaderName", "fileName", "sizeBytes"}; answer {"videoId",
//   "uploadId", "uploadUrl"} (never the team's identifier). Refusals: "invalid-argument" with
//   "<key>-invalid"; "not-found" "link-invalid"; "failed-precondition" "link-expired" or
//   "link-revoked"; "resource-exhausted" "file-too-large" or "storage-cap-reached".
// - "getFilmPlaybackToken": a member of the team gets a token for the playback id of a video or
//   clip of that team: {"token", "expiresAtMs"}. Only when this service holds a ready asset under
//   that playback id that was made for the team (and, for a video, for that video document);
//   membership is judged as it stands when the token is made, so nobody removed gets a new one.
//   A video errored after it was ready (its media lost) gets none ("failed-precondition" with its
//   errorReason).
// - "reconcileMuxAssets": the team's owner compares the team's assets with its video documents
//   and, unless dryRun, writes the missing or stale documents again.
//
// Routes on the loopback server: "/video/upload/" (see VideoStore::serveUpload for the
// protocol), "/video/stream/<playbackId>.m3u8" and "/video/stream/<playbackId>/<segment>",
// "/video/image/<playbackId>/thumbnail.jpg".
//
// After the last byte of an upload its video document (and take) turns "processing"; the file is
// then packaged off the event loop, and the documents turn "ready" (with durationSeconds and the
// playback id, the duration added to the team's storage ledger in the same transaction and kept
// exactly in `storageSeconds`, which a deletion gives back) or "errored" with a reason. A deleted
// video's assets are removed (removeVideoMedia, called by the backend's deletion clean-up); so
// are those its processing finishes after the deletion, and, at the next start, those of a video
// deleted while the service was not open (its deletion is recorded; film whose document was merely
// lost stays, for recovery). A file that is not a video ends errored; so does a ready video whose
// media files are found missing (VideoStore::kMediaLostReason; its seconds go back to the ledger
// then, and its addresses answer 410). Work interrupted by the end
// of the process is taken up again at the next start.
//
// Uploads that never finish do not stay: the clean-up (at start, then daily) removes every upload
// session that has taken no byte for uploadIdleMs, with the documents made for it that still
// show "uploading" (its video document, and take), and what bodies cut off mid-request left on
// disk. A session whose chunk is being received is never touched, nor one that has taken a byte
// within uploadIdleMs, so a resumable upload in use always goes on. Times are the clock's. Everything the functions and the
// documents see runs on the owner's thread; files, packaging and stills run on threads of the
// service's own ("video-store", "video-packaging", "video-stills").
//
// Clips: makeClipMedia encodes a span of a ready video of the team as an asset of its own (on the
// "video-clips" thread, one encode at a time), served like uploaded film under a new playback id;
// a clip document that names it (muxPlaybackId and muxAssetId) gets tokens for it.
class VideoService : public QObject, public ClipMedia, public VideoEndpoints {
    Q_OBJECT

public:
    struct Options {
        // The service keeps its files under "<dataDirectory>/video".
        QString dataDirectory;
        LoopbackHttpServer* server = nullptr;
        FunctionDispatcher* dispatcher = nullptr;
        // Documents with the backend's own rights.
        DocumentStore documents;
        InstallationSecrets* secrets = nullptr;
        DeploymentSettings::VideoService hosts;
        const Clock* clock = nullptr; // the system clock when null
        RandomSource* random = nullptr; // the secure system source when null
        // How long a playback token is valid.
        qint64 tokenLifetimeMs = 6 * 60 * 60 * 1000;
        // An upload session that has taken no byte for this long is removed by the clean-up,
        // which runs at start and then every cleanUpIntervalMs while the service runs.
        qint64 uploadIdleMs = qint64(7) * 24 * 60 * 60 * 1000;
        qint64 cleanUpIntervalMs = qint64(24) * 60 * 60 * 1000;
        // The records of uploads and assets: files in the data folder when null (one process);
        // the team server's shared tables otherwise, which several instances use along with one
        // media folder. Then packaging is claimed for packagingLeaseMs at a time, renewed while it
        // runs, and an upload whose claim lapsed is taken up by whichever instance sees it first.
        std::shared_ptr<VideoRecordStorage> records;
        // The key that signs playback tokens, by name and size; the installation secrets when
        // empty (the team server's comes from its database, the same for every instance).
        std::function<std::optional<QByteArray>(const QString& name, int sizeBytes, QString* error)> keys;
        // Where clients reach this service (the team server's public address): upload, stream and
        // image addresses are "<publicAddress>/video/upload/…" and so on. Empty: the configured
        // hosts, else the loopback server's own address.
        QUrl publicAddress;
        // This instance among those sharing the records (it names its packaging claims).
        QString instanceId = QStringLiteral("embedded");
        qint64 packagingLeaseMs = 60'000;
        // A chunk is refused ("resource-exhausted") unless the media folder's volume keeps this
        // many bytes free beyond it.
        qint64 freeSpaceFloorBytes = 0;
        // The largest film an upload link takes.
        qint64 maxLinkUploadBytes = qint64(16) * 1024 * 1024 * 1024;
    };

    // The longest name a link's sender may give, and the longest file name of link film.
    static constexpr qsizetype kMaxUploaderNameLength = 80;
    static constexpr qsizetype kMaxLinkFileNameLength = 255;

    static constexpr char kTokenKeyName[] = "playback-token";

    // Nothing, with the reason, when the token key or the folders cannot be had.
    static std::unique_ptr<VideoService> open(Options options, QString* error);
    ~VideoService() override;

    // Where players and image fetches go: "<base>/<playbackId>.m3u8?token=..." and
    // "<base>/<playbackId>/thumbnail.jpg?...". The configured host ("https://<host>/") or this
    // server ("http://127.0.0.1:<port>/video/stream/", ".../video/image/"); empty while the
    // server is stopped and no host is configured.
    QString streamBase() const override;
    QString imageBase() const override;

    // The callable functions, also reachable through the dispatcher.
    QCoro::Task<QVariantMap> createFilmUploadUrl(QVariantMap data, Caller caller);
    QCoro::Task<QVariantMap> createLinkUploadUrl(QVariantMap data, Caller caller);
    QCoro::Task<QVariantMap> getFilmPlaybackToken(QVariantMap data, Caller caller);
    QCoro::Task<QVariantMap> reconcileMuxAssets(QVariantMap data, Caller caller);

    // Removes the media of a deleted video of the team (its assets' files), on the store's thread;
    // any thread may call this, and it does not wait.
    void removeVideoMedia(const QString& teamId, const QString& videoId);

    // Runs the clean-up of uploads now (as at start and daily) and answers the upload ids it
    // removed. A session whose documents cannot be removed stays, for the next clean-up.
    QCoro::Task<QStringList> cleanUpUploads();

    // ClipMedia.
    QCoro::Task<Made> makeClipMedia(ClipMediaJob job) override;
    void removeClipMedia(const QString& teamId, const QString& assetId) override;

signals:
    // Every byte of an upload is held in `filePath`, which stays until processing ends; emitted
    // before processing starts.
    void uploadReceived(const QString& uploadId, const QString& filePath);
    // A request to an upload address was answered.
    void uploadAnswered(const QString& uploadId, const QByteArray& contentRange, int status);
    // The documents of a processed upload show its outcome ("ready" or "errored").
    void videoPublished(const QString& teamId, const QString& videoId, const QString& status);
    // A clean-up of uploads ended, having removed these upload sessions (maybe none).
    void uploadsCleanedUp(const QStringList& uploadIds);

private:
    VideoService(Options options, std::shared_ptr<const PlaybackTokenSigner> signer);

    void registerRoutes();
    void registerFunctions();
    QString uploadBase() const;
    QString serverBase(const QString& configuredHost, const QString& path) const;
    // An upload session opened for film described by `metadata` (given a new video id, and take
    // id for a take) within the team's storage cap, with its address; the caller then writes its
    // documents, or drops it when that fails.
    struct PreparedUpload;
    QCoro::Task<PreparedUpload> prepareUpload(VideoUploadMetadata metadata);
    void dropUpload(const QString& uploadId);
    template <typename Result>
    QCoro::Task<Result> onStore(std::function<Result(VideoStore&)> work);

    static QCoro::Task<void> markProcessing(QPointer<VideoService> self, VideoUploadRecord record);
    static QCoro::Task<void> publish(QPointer<VideoService> self, VideoAssetRecord asset);
    static QCoro::Task<void> cleanUpInBackground(QPointer<VideoService> self);
    // Removes the media kept for videos whose deletion was recorded.
    static QCoro::Task<void> removeMediaOfDeletedVideos(QPointer<VideoService> self);

    Options m_options;
    std::shared_ptr<const PlaybackTokenSigner> m_signer;
    std::unique_ptr<VideoWorkerThread> m_storeThread;
    std::unique_ptr<VideoWorkerThread> m_packagingThread;
    std::unique_ptr<VideoWorkerThread> m_stillsThread;
    std::unique_ptr<VideoWorkerThread> m_clipsThread;
    std::unique_ptr<VideoStore> m_store;
    QPointer<LoopbackHttpServer> m_server;
    QList<quint64> m_routes;
    QTimer* m_cleanUpTimer = nullptr;
    // Renews this instance's packaging claims and takes up lapsed ones (shared records only).
    QTimer* m_packagingTimer = nullptr;
};

} // namespace platform
