#pragma once

#include <platform/video/video_upload_metadata.h>

#include <QJsonObject>
#include <QString>

#include <optional>

namespace platform {

// One upload at a one-time address, as the video service keeps it between requests and across
// restarts ("<uploadId>.json" beside the bytes in "<uploadId>.part").
struct VideoUploadRecord {
    enum class State {
        Receiving, // bytes are still coming
        Received,  // every byte is held; the file waits to be processed
        Processed, // an asset was made from it (assetId), ready or errored
    };

    QString uploadId;
    VideoUploadMetadata metadata;
    // The file's length as the first chunk gave it; -1 until then. It never changes afterwards.
    qint64 totalBytes = -1;
    // Bytes 0..committedBytes-1 are on disk, forced there before any answer acknowledged them.
    qint64 committedBytes = 0;
    State state = State::Receiving;
    // The asset and playback ids the upload will have once processed, fixed when it is created.
    QString assetId;
    QString playbackId;
    // When the last chunk was stored (wall-clock ms); when the address was made until then. A
    // record written before this was kept reads the address's making.
    qint64 lastByteAtMs = 0;

    bool isComplete() const { return totalBytes >= 0 && committedBytes >= totalBytes; }

    QJsonObject toJson() const;
    static std::optional<VideoUploadRecord> fromJson(const QJsonObject& json);

    bool operator==(const VideoUploadRecord&) const = default;
};

} // namespace platform
