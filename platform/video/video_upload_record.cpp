/*
 * Converts an upload's record to JSON and back, nesting the metadata's own form inside it. Reading
 * checks each part and then how the byte counts fit together, and answers either a whole record or
 * nothing.
 */
#include "video_upload_record.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

QString stateName(VideoUploadRecord::State state)
{
    switch (state) {
    case VideoUploadRecord::State::Receiving:
        return u"receiving"_s;
    case VideoUploadRecord::State::Received:
        return u"received"_s;
    case VideoUploadRecord::State::Processed:
        return u"processed"_s;
    }
    return u"receiving"_s;
}

// Searches by stateName, so both directions share one spelling. A state added to the enum must
// also join this list, or records written with it cannot be read back.
std::optional<VideoUploadRecord::State> stateFromName(const QString& name)
{
    for (const auto state : {VideoUploadRecord::State::Receiving, VideoUploadRecord::State::Received,
                             VideoUploadRecord::State::Processed}) {
        if (stateName(state) == name) {
            return state;
        }
    }
    return std::nullopt;
}

} // namespace

QJsonObject VideoUploadRecord::toJson() const
{
    return QJsonObject{
        {u"uploadId"_s, uploadId},
        {u"metadata"_s, metadata.toJson()},
        {u"totalBytes"_s, totalBytes},
        {u"committedBytes"_s, committedBytes},
        {u"state"_s, stateName(state)},
        {u"assetId"_s, assetId},
        {u"playbackId"_s, playbackId},
        {u"lastByteAtMs"_s, lastByteAtMs},
    };
}

std::optional<VideoUploadRecord> VideoUploadRecord::fromJson(const QJsonObject& json)
{
    VideoUploadRecord record;
    // A missing or non-object value becomes an empty object, which fails there for want of a
    // teamId.
    const auto metadata = VideoUploadMetadata::fromJson(json.value(u"metadata"_s).toObject());
    const auto state = stateFromName(json.value(u"state"_s).toString());
    const QJsonValue total = json.value(u"totalBytes"_s);
    const QJsonValue committed = json.value(u"committedBytes"_s);
    record.uploadId = json.value(u"uploadId"_s).toString();
    if (record.uploadId.isEmpty() || !metadata || !state || !total.isDouble() || !committed.isDouble()) {
        return std::nullopt;
    }
    record.metadata = *metadata;
    record.state = *state;
    record.totalBytes = static_cast<qint64>(total.toDouble());
    record.committedBytes = static_cast<qint64>(committed.toDouble());
    record.assetId = json.value(u"assetId"_s).toString();
    record.playbackId = json.value(u"playbackId"_s).toString();
    const QJsonValue lastByte = json.value(u"lastByteAtMs"_s);
    // Without a time of the last byte, the creation time stands in, so idle time counts from when
    // the upload was made.
    record.lastByteAtMs = lastByte.isDouble() ? static_cast<qint64>(lastByte.toDouble()) : record.metadata.createdAtMs;
    // A negative total skips the upper bound: with -1, 500 committed bytes pass. With a total of
    // 1000, 1000 committed pass and 1001 do not.
    if (record.assetId.isEmpty() || record.playbackId.isEmpty() || record.committedBytes < 0 || (record.totalBytes >= 0 && record.committedBytes > record.totalBytes)) {
        return std::nullopt;
    }
    return record;
}

} // namespace platform
