/*
 * Turns the record of a processed asset into JSON and back. Reading is stricter than writing:
 * fromJson() answers nothing when a field the service depends on is missing or malformed, and
 * takes defaults for the others.
 */
#include "video_asset_record.h"

#include <platform/video/playback_token.h>

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace platform {

QString VideoAssetRecord::statusName(Status status)
{
    return status == Status::Ready ? u"ready"_s : u"errored"_s;
}

QJsonObject VideoAssetRecord::toJson() const
{
    return QJsonObject{
        {u"assetId"_s, assetId},
        {u"playbackId"_s, playbackId},
        {u"uploadId"_s, uploadId},
        {u"metadata"_s, metadata.toJson()},
        {u"status"_s, statusName(status)},
        {u"durationSeconds"_s, durationSeconds},
        {u"errorReason"_s, errorReason},
        {u"sizeBytes"_s, sizeBytes},
        {u"published"_s, published},
    };
}

std::optional<VideoAssetRecord> VideoAssetRecord::fromJson(const QJsonObject& json)
{
    VideoAssetRecord record;
    const auto metadata = VideoUploadMetadata::fromJson(json.value(u"metadata"_s).toObject());
    const QString status = json.value(u"status"_s).toString();
    record.assetId = json.value(u"assetId"_s).toString();
    record.playbackId = json.value(u"playbackId"_s).toString();
    // The status is compared with both known names, so that an unknown word is refused and not
    // read as errored below.
    if (!metadata || record.assetId.isEmpty() || (status != u"ready"_s && status != u"errored"_s)) {
        return std::nullopt;
    }
    record.status = status == u"ready"_s ? Status::Ready : Status::Errored;
    // Only a ready asset needs a valid playback id, since an errored one has none to play under.
    if (record.isReady() && !PlaybackTokenSigner::isValidPlaybackId(record.playbackId)) {
        return std::nullopt;
    }
    record.metadata = *metadata;
    record.uploadId = json.value(u"uploadId"_s).toString();
    record.durationSeconds = json.value(u"durationSeconds"_s).toDouble();
    record.errorReason = json.value(u"errorReason"_s).toString();
    // JSON numbers are read as doubles, which hold whole byte counts exactly up to 2^53.
    record.sizeBytes = static_cast<qint64>(json.value(u"sizeBytes"_s).toDouble());
    record.published = json.value(u"published"_s).toBool();
    return record;
}

} // namespace platform
