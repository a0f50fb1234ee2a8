/*
 * Turns an upload's metadata into JSON and back, checking types on the way in. Writing leaves out
 * the optional members that are not set; reading lets those be absent, so that what toJson wrote
 * reads back, but gives nothing at all when one field is of the wrong kind. The two helpers tell
 * "absent" from "wrong", and fromJson chains them so that the first failure ends the reading.
 */
#include "video_upload_metadata.h"

#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

// Absent and null count alike: they pass unless the field is required, and `out` keeps its value.
// A required text must also be non-empty, so "" fails for teamId but passes for title.
bool readText(const QJsonObject& json, const QString& key, QString* out, bool required = false)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return !required;
    }
    if (!value.isString()) {
        return false;
    }
    *out = value.toString();
    return !required || !out->isEmpty();
}

// Absent or null succeeds and leaves `out` empty, so the caller decides whether the count was
// needed. Fractions are cut off (12.7 reads as 12), and the sign is not checked here.
bool readCount(const QJsonObject& json, const QString& key, std::optional<qint64>* out)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    if (!value.isDouble()) {
        return false;
    }
    *out = static_cast<qint64>(value.toDouble());
    return true;
}

} // namespace

QJsonObject VideoUploadMetadata::toJson() const
{
    QJsonObject json{
        {u"teamId"_s, teamId},
        {u"videoId"_s, videoId},
        {u"assetType"_s, assetType},
        {u"title"_s, title},
        {u"fileName"_s, fileName},
        {u"gameId"_s, gameId},
        {u"tapeId"_s, tapeId},
        {u"takeId"_s, takeId},
        {u"cutId"_s, cutId},
        {u"sectionId"_s, sectionId},
        {u"uploadedBy"_s, uploadedBy},
        {u"announcedBytes"_s, announcedBytes},
        {u"createdAtMs"_s, createdAtMs},
    };
    // Tests for presence, not value: an order of 0 is written.
    if (order) {
        json.insert(u"order"_s, *order);
    }
    // Only link uploads carry these, so that the records of members' uploads read as before.
    if (!uploadedVia.isEmpty()) {
        json.insert(u"uploadedVia"_s, uploadedVia);
        json.insert(u"uploaderName"_s, uploaderName);
    }
    return json;
}

std::optional<VideoUploadMetadata> VideoUploadMetadata::fromJson(const QJsonObject& json)
{
    VideoUploadMetadata metadata;
    std::optional<qint64> announced;
    std::optional<qint64> created;
    const bool ok = readText(json, u"teamId"_s, &metadata.teamId, true)
                    && readText(json, u"videoId"_s, &metadata.videoId, true)
                    && readText(json, u"assetType"_s, &metadata.assetType, true)
                    && readText(json, u"title"_s, &metadata.title) && readText(json, u"fileName"_s, &metadata.fileName)
                    && readText(json, u"gameId"_s, &metadata.gameId) && readText(json, u"tapeId"_s, &metadata.tapeId)
                    && readText(json, u"takeId"_s, &metadata.takeId) && readText(json, u"cutId"_s, &metadata.cutId)
                    && readText(json, u"sectionId"_s, &metadata.sectionId)
                    && readText(json, u"uploadedBy"_s, &metadata.uploadedBy)
                    && readText(json, u"uploadedVia"_s, &metadata.uploadedVia)
                    && readText(json, u"uploaderName"_s, &metadata.uploaderName)
                    && readCount(json, u"order"_s, &metadata.order)
                    && readCount(json, u"announcedBytes"_s, &announced)
                    && readCount(json, u"createdAtMs"_s, &created);
    // readCount passes a missing size, so its presence is checked here; 0 is accepted, -1 is not.
    if (!ok || !announced || *announced < 0) {
        return std::nullopt;
    }
    metadata.announcedBytes = *announced;
    metadata.createdAtMs = created.value_or(0);
    return metadata;
}

} // namespace platform
