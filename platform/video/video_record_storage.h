#pragma once

#include <platform/video/video_asset_record.h>
#include <platform/video/video_upload_record.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

// Where the video service keeps its records: the uploads being received (with the bytes they
// hold and their packaging claims) and the assets made from them. The bytes, segments and stills
// themselves stay in the service's media folder; a record names a file only once it is whole.
//
// Two forms: the embedded backend's files beside the media (FileVideoRecordStorage, one process),
// and the team server's tables (PostgresVideoRecordStorage), which several instances share along
// with one media folder. Called on the video store's thread only; a call that cannot reach its
// records answers as a failure (false, nothing), never throws.
class VideoRecordStorage {
public:
    virtual ~VideoRecordStorage() = default;

    // Whether other processes read and change the same records and media folder at the same
    // time: then nothing may be taken for known from memory, and a file another process may be
    // writing is never cut or removed.
    virtual bool isShared() const = 0;

    struct Contents {
        QList<VideoUploadRecord> uploads;
        QList<VideoAssetRecord> assets;
    };
    // Everything held, read at start (records that cannot be read are logged and left as they
    // are); nothing when the records cannot be reached.
    virtual std::optional<Contents> load() = 0;

    virtual std::optional<VideoUploadRecord> upload(const QString& uploadId) = 0;
    virtual QList<VideoUploadRecord> uploads() = 0;
    // Stores a new upload for good (forced to disk); false when the id is taken or it cannot be.
    virtual bool createUpload(const VideoUploadRecord& record) = 0;

    enum class Change { Stored, Unchanged, Missing, Failed };
    // Answers the record that replaces `current`, or nothing to keep it. Runs while the upload's
    // record is locked against every other change (in every process), so that the work it does
    // (bytes moved into place) and the new record go together.
    using Changer = std::function<std::optional<VideoUploadRecord>(const VideoUploadRecord& current)>;
    // Replaces the upload's record with what `change` makes of the current one; with forceToDisk
    // the new record is on disk before this answers (a database's commit always is).
    virtual Change changeUpload(const QString& uploadId, bool forceToDisk, const Changer& change) = 0;
    virtual bool removeUpload(const QString& uploadId) = 0;

    // Packaging of a received upload is claimed by one packager (`owner`) until `untilMs`; a
    // claim that lapsed may be taken by another. False when the upload is not received or someone
    // else holds a live claim (or is taking it right now).
    virtual bool claimPackaging(const QString& uploadId, const QString& owner, qint64 nowMs, qint64 untilMs) = 0;
    // Extends a claim still held by `owner`; false when it is no longer theirs.
    virtual bool renewPackaging(const QString& uploadId, const QString& owner, qint64 untilMs) = 0;
    // The received uploads whose claim lapsed, and those never claimed whose last byte came
    // `graceMs` or more ago (until then the instance that received it is about to claim it).
    virtual QStringList unclaimedPackaging(qint64 nowMs, qint64 graceMs) = 0;

    virtual std::optional<VideoAssetRecord> asset(const QString& assetId) = 0;
    // The asset playable under `playbackId` (ready or not: the caller judges).
    virtual std::optional<VideoAssetRecord> assetByPlayback(const QString& playbackId) = 0;
    virtual QList<VideoAssetRecord> assets() = 0;
    // Before an asset's folder is moved into place: the file form writes its record into the
    // folder, so that the folder and its record arrive together. False when it cannot.
    virtual bool stageAsset(const VideoAssetRecord& record, const QString& stagingDirectory) = 0;
    enum class Added { Added, Exists, Failed };
    // Once the folder is in place: records the asset, and marks its upload (when it has one)
    // processed, in one step. Exists (and nothing changed) when an asset of that id is recorded
    // already: another packager was first.
    virtual Added addAsset(const VideoAssetRecord& record, const QString& assetDirectory) = 0;
    virtual bool markPublished(const QString& assetId, const QString& assetDirectory) = 0;
    // Replaces the record of an asset recorded already (one whose media were found lost turns
    // errored); false when there is none or it cannot.
    virtual bool replaceAsset(const VideoAssetRecord& record, const QString& assetDirectory) = 0;
    virtual bool removeAsset(const QString& assetId) = 0;
};

} // namespace platform
