#pragma once

#include <platform/video/video_upload_metadata.h>

#include <QJsonObject>
#include <QString>

#include <optional>

namespace platform {

// One processed upload ("asset.json" in the asset's folder): playable under its playback id when
// ready, or errored with the reason. The film it came from is described by its metadata.
struct VideoAssetRecord {
    enum class Status { Ready, Errored };

    QString assetId;
    QString playbackId; // empty when errored
    QString uploadId;
    VideoUploadMetadata metadata;
    Status status = Status::Errored;
    double durationSeconds = 0;
    // Why processing failed, for the errored video document.
    QString errorReason;
    // The byte length of the file that was uploaded.
    qint64 sizeBytes = 0;
    // True once the video document (and take and ledger) show the outcome.
    bool published = false;

    bool isReady() const { return status == Status::Ready; }
    static QString statusName(Status status);

    QJsonObject toJson() const;
    static std::optional<VideoAssetRecord> fromJson(const QJsonObject& json);

    bool operator==(const VideoAssetRecord&) const = default;
};

} // namespace platform
