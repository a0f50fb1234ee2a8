#pragma once

#include <platform/server/http_request.h>
#include <platform/server/http_responder.h>
#include <platform/video/hls_playlist.h>
#include <platform/video/video_asset_record.h>
#include <platform/video/video_record_storage.h>
#include <platform/video/video_upload_record.h>

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace platform {

class Clock;
class PlaybackTokenSigner;
class VideoWorkerThread;
struct UploadContentRange;

// The video service's files and everything it serves over HTTP: uploads being received, assets
// being packaged, and the playlists, segments and stills of ready assets.
//
// Every member runs on the store's own thread ("video-store"), but lookUpPlayableAsset, which any
// thread may call; the service posts work to it and hears back through Events, which are called
// on the store's thread too. Packaging runs on
// another thread, stills on a third, so that neither holds up an upload's chunks.
//
// The records of uploads and assets are kept by a VideoRecordStorage: files beside the media
// (embedded), or tables that several server instances share along with this folder. On disk,
// under the service's folder:
//   uploads/<uploadId>.part      an upload's bytes, written where each chunk belongs
//   uploads/<uploadId>.overlap   a chunk that starts before what is held, until its new tail is
//                                copied over (bytes already held are never overwritten)
//   uploads/<uploadId>.<n>.chunk a chunk received by one of several instances sharing the
//                                records: its new tail is copied into the .part file while the
//                                upload's record is locked, so that no two instances write the
//                                held bytes' neighbourhood at once and the record never counts
//                                bytes the file does not hold
//   assets/<assetId>/            index.m3u8, segment_NNNNN.ts, thumbnail.jpg (and asset.json in
//                                the embedded form)
//   assets/<assetId>.packaging/  an asset being made; renamed into place whole when done
//
// Packaging of a received upload is claimed in its record for a lease that the packager renews
// (renewClaims) while it works; when it stops renewing, another instance takes the upload up
// (resumeLapsedPackaging) and the asset is recorded once, by whichever is first.
//
// A chunk is taken only while the folder's volume keeps freeSpaceFloorBytes free beyond it;
// otherwise it is refused (507, "resource-exhausted") and nothing is acknowledged.
//
// Every file is the owner's alone (0600, folders 0700), the packager's playlist and segments
// included.
//
// A ready asset whose media are gone (a database restored without the media folder's copy, a
// file lost) is found at start, when its playlist cannot be read, or when a segment or still of
// it is asked for and its file is missing: its record turns errored with kMediaLostReason, its
// video is published as errored (reported as assetProcessed), and its addresses answer 410 with
// the reason from then on. A media folder found without its assets folder at start (not mounted,
// say) marks nothing: the assets are then only not served.
//
// Uploads that never finish do not stay: a sweep (closeIdleUploads, then finishSweep once the
// service has removed their documents) removes a session that has taken no byte for the idle
// time (its record and bytes), and the leftovers of bodies cut off mid-request (a chunk set
// aside, bytes written past what is held, files no record names). A session whose chunk is being
// received is never touched.
//
// A chunk is acknowledged only after its bytes are forced to disk (the server does that before
// it hands the body over) and the record is replaced with one that counts them. The record
// itself is not forced to disk for every chunk: after a crash of the machine it may count fewer
// bytes than the file holds, which only makes the client send some again.
class VideoStore {
public:
    static constexpr char kMediaLostReason[] = "The video's media files are missing.";

    struct Events {
        // Every byte of an upload is held in `filePath` (also for uploads found so at start); the
        // file stays until the upload is processed.
        std::function<void(const VideoUploadRecord& record, const QString& filePath)> uploadReceived;
        // An asset was made from an upload and its documents do not show it yet (also for
        // unpublished assets found at start).
        std::function<void(const VideoAssetRecord& asset)> assetProcessed;
        // A request to an upload address was answered (status query or chunk).
        std::function<void(const QString& uploadId, const QByteArray& contentRange, int status)> chunkAnswered;
    };

    struct Options {
        QString directory;
        std::shared_ptr<const PlaybackTokenSigner> signer;
        const Clock* clock = nullptr;
        VideoWorkerThread* storeThread = nullptr;
        VideoWorkerThread* packagingThread = nullptr;
        VideoWorkerThread* stillsThread = nullptr;
        // Encodes of clips, one at a time.
        VideoWorkerThread* clipsThread = nullptr;
        // Lives on the server owner's thread; bounds the callbacks of streamed bodies.
        QObject* bodyContext = nullptr;
        // Stills for lists are at most this wide; frame stills (a moment in the token) keep the
        // video's width.
        int listStillMaxWidth = 640;
        // Stills being made or waiting; more requests get 503.
        int maxPendingStills = 8;
        Events events;
        // The records of uploads and assets; files beside the media when null.
        std::shared_ptr<VideoRecordStorage> records;
        // Who claims packaging here (unique among instances sharing the records), and for how
        // long a claim holds unless renewed.
        QString packagerId = QStringLiteral("embedded");
        qint64 packagingLeaseMs = 60'000;
        // Free bytes the media folder's volume keeps beyond any chunk taken.
        qint64 freeSpaceFloorBytes = 0;
    };

    explicit VideoStore(Options options);
    ~VideoStore();

    // Reads what is on disk: records, assets, leftovers of interrupted packaging. Reports the
    // uploads that wait for processing and the assets that wait for publishing.
    void load();

    // Registers a new upload (its record is forced to disk). The reason when it cannot.
    std::optional<QString> createUpload(const VideoUploadRecord& record);
    // Forgets an upload that was never used (its documents could not be written).
    void dropUpload(const QString& uploadId);
    // The first half of a sweep: closes the upload sessions still receiving whose last byte (or
    // making, before the first) is `idleMs` or more before `nowMs`, unless a chunk of theirs is
    // on its way, and answers their records. A closed session takes no request (404) until
    // finishSweep. Removes what cut-off bodies left of the others, and files no record names.
    QList<VideoUploadRecord> closeIdleUploads(qint64 nowMs, qint64 idleMs);
    // The second half: removes the closed sessions in `removedIds` (record and bytes) and opens
    // the other closed ones again (the next sweep tries them again).
    void finishSweep(const QStringList& removedIds);
    // Packages a received upload on the packaging thread, once it holds the claim to.
    void startPackaging(const QString& uploadId);
    // Extends the claims of the uploads being packaged here.
    void renewClaims();
    // Reports the received uploads whose packaging claim lapsed (their packager stopped), as
    // load() reports those waiting at start, so that they are packaged here.
    void resumeLapsedPackaging();
    void markPublished(const QString& assetId);
    std::optional<VideoAssetRecord> asset(const QString& assetId) const;
    bool isShared() const { return m_records->isShared(); }
    // The ready asset that plays under `playbackId`; nothing when no asset does.
    std::optional<VideoAssetRecord> playableAsset(const QString& playbackId);
    // The same from any thread, without waiting for the store's thread (a token is asked for far
    // more often than an asset becomes ready). Until load() has read what is on disk, `loaded` is
    // false and the answer says nothing.
    struct PlayableLookup {
        bool loaded = false;
        std::optional<VideoAssetRecord> asset;
    };
    PlayableLookup lookUpPlayableAsset(const QString& playbackId) const;
    QList<VideoAssetRecord> teamAssets(const QString& teamId) const;
    QList<VideoAssetRecord> allAssets() const;
    // Removes every asset made for the team's video (its folder and what serves it) and answers
    // their ids; a still being made of one of them may then fail.
    QStringList removeVideoAssets(const QString& teamId, const QString& videoId);
    std::optional<VideoUploadRecord> upload(const QString& uploadId) const;

    // A clip's own media: a span of one of the team's ready assets, encoded again (on the clips
    // thread, one at a time) into a new asset of assetType "clip" that is ready and served under
    // its own playback id, with its still at 1 s. Clip assets are never published as videos and
    // stay outside the team's storage. `done` is called on the store's thread with the asset, or
    // with nothing and the reason.
    struct ClipRequest {
        QString teamId;
        QString gameId;
        QString clipId;
        QString sourcePlaybackId;
        double startSec = 0;
        double endSec = 0;
        QString assetId;
        QString playbackId;
        qint64 createdAtMs = 0;
    };
    using ClipDone = std::function<void(std::optional<VideoAssetRecord> asset, const QString& error)>;
    void makeClipAsset(const ClipRequest& request, ClipDone done);
    // Removes a clip asset of the team; false when there is none.
    bool removeClipAsset(const QString& teamId, const QString& assetId);

    // The requests of the three routes; `subPath` as the server hands it over. Upload requests
    // reach this only with a valid address token.
    void serveUpload(const HttpRequest& request, const QString& uploadId, HttpResponder responder);
    void serveStream(const HttpRequest& request, const QString& subPath, HttpResponder responder);
    void serveImage(const HttpRequest& request, const QString& subPath, HttpResponder responder);

private:
    struct AssetEntry {
        VideoAssetRecord record;
        HlsPlaylist playlist;
    };

    QString uploadsDirectory() const;
    QString assetsDirectory() const;
    QString partPath(const QString& uploadId) const;
    QString overlapPath(const QString& uploadId) const;
    // A new file for a chunk received here (a serial number tells this instance's apart).
    QString chunkPath(const QString& uploadId);
    QString stagingDirectory(const QString& assetId) const;
    QString assetDirectory(const QString& assetId) const;

    // Serves the asset from now on (a ready one with its playlist) and answers its record as it
    // now stands: errored when it was ready and its media are lost. Nothing when it cannot be
    // served and its record could not be changed.
    std::optional<VideoAssetRecord> loadAsset(const VideoAssetRecord& record);
    // Records a ready asset as errored because its media are lost; its record then, or nothing
    // when that cannot be recorded (or nothing may be judged lost).
    std::optional<VideoAssetRecord> markMediaLost(VideoAssetRecord record);
    // The same for an asset served until now, reported for publishing; answers the 410 that tells
    // a client so (false when it could not be recorded: the caller answers as before).
    bool answerMediaLost(VideoAssetRecord record, HttpResponder& responder);
    // The errored asset once playable under `playbackId`, whose media were lost.
    const AssetEntry* lostAsset(const QString& playbackId) const;
    // Counts an upload whose file holds fewer bytes than its record says down to the file.
    void countDownToFile(const VideoUploadRecord& record);
    bool hasFreeSpaceFor(qint64 bytes) const;
    void answerUpload(const QString& uploadId, const QByteArray& contentRange, HttpResponder& responder, int status,
                      const QByteArray& body = {}, HttpHeaders headers = {});
    void finishChunk(const QString& uploadId, const UploadContentRange& range, const QByteArray& rangeText,
                     const QString& bodyPath, const HttpResponder::BodyResult& result, HttpResponder responder);
    void forgetAsset(const QString& assetId);
    void finishPackaging(const QString& uploadId, const QString& stagingDirectory, double durationSeconds,
                         std::optional<QString> error);
    const AssetEntry* readyAsset(const QString& playbackId);

    Options m_options;
    std::shared_ptr<VideoRecordStorage> m_records;
    // Uploads a chunk's body is on its way to (here), and those a sweep is removing.
    QSet<QString> m_receiving;
    QSet<QString> m_closing;
    // Uploads being packaged here, under a claim this store renews.
    QSet<QString> m_packaging;
    quint64 m_chunkSerial = 0;
    QHash<QString, AssetEntry> m_assets;
    QHash<QString, QString> m_assetByPlayback;
    // The ready assets by playback id for lookUpPlayableAsset, and whether load() has run; written
    // on the store's thread, read from any.
    mutable QMutex m_playableMutex;
    QHash<QString, VideoAssetRecord> m_playable;
    bool m_loaded = false;
    // Whether the assets folder was there at start: without it nothing is judged lost.
    bool m_assetsFolderFound = false;
    int m_pendingStills = 0;
};

} // namespace platform
