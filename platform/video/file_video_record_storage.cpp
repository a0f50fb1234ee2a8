/*
 * Keeps upload and asset records in hash maps that mirror JSON files under one folder. load()
 * fills the maps and has to run first, since lookups and changes consult only them. Changes to a
 * known record write the file before the map, so a failed write leaves both at the old version. An
 * asset takes two steps: stageAsset() writes its record into the staging folder, and addAsset()
 * later enters it in the maps and marks its upload processed. Packaging claims sit beside the
 * records with an owner and an expiry time.
 */
#include "file_video_record_storage.h"

#include <platform/log.h>
#include <platform/video/owner_only_files.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

constexpr char kUploadRecordFileSuffix[] = ".json";
constexpr char kStagingFolderSuffix[] = ".packaging";

QByteArray compactJson(const QJsonObject& json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

} // namespace

FileVideoRecordStorage::FileVideoRecordStorage(QString directory) : m_directory(std::move(directory)) {}

QString FileVideoRecordStorage::recordPath(const QString& uploadId) const
{
    return QDir(m_directory).filePath(u"uploads/"_s + uploadId + QLatin1String(kUploadRecordFileSuffix));
}

bool FileVideoRecordStorage::saveUpload(const VideoUploadRecord& record, bool forceToDisk)
{
    return OwnerOnlyFiles::replace(recordPath(record.uploadId), compactJson(record.toJson()), forceToDisk);
}

std::optional<VideoRecordStorage::Contents> FileVideoRecordStorage::load()
{
    m_uploads.clear();
    m_assets.clear();
    m_assetByPlayback.clear();
    Contents contents;
    const QDir uploads(QDir(m_directory).filePath(u"uploads"_s));
    for (const QString& name : uploads.entryList({u"*.json"_s}, QDir::Files)) {
        const auto json = OwnerOnlyFiles::readJsonObject(uploads.filePath(name));
        const auto record = json ? VideoUploadRecord::fromJson(*json) : std::nullopt;
        // The id has to match the file name, because later changes write to the path made from the
        // id: a record with id "b" found in "a.json" would be saved to "b.json" and leave the old
        // file behind.
        if (!record || record->uploadId + QLatin1String(kUploadRecordFileSuffix) != name) {
            logLine(u"[VideoService] Unreadable upload record %1; left as it is"_s.arg(uploads.filePath(name)));
            continue;
        }
        m_uploads.insert(record->uploadId, *record);
        contents.uploads.append(*record);
    }
    const QDir assets(QDir(m_directory).filePath(u"assets"_s));
    for (const QString& name : assets.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A staging folder may already hold a record from stageAsset(), but it is not an asset
        // yet; it is passed over without a log line.
        if (name.endsWith(QLatin1String(kStagingFolderSuffix))) {
            continue;
        }
        const QString directory = assets.filePath(name);
        const auto json = OwnerOnlyFiles::readJsonObject(QDir(directory).filePath(QLatin1String(kAssetFile)));
        const auto record = json ? VideoAssetRecord::fromJson(*json) : std::nullopt;
        if (!record || record->assetId != name) {
            logLine(u"[VideoService] Unreadable asset %1; left as it is"_s.arg(directory));
            continue;
        }
        m_assets.insert(record->assetId, *record);
        // Assets without a playback id stay out of the index, where they would all share the empty
        // key.
        if (!record->playbackId.isEmpty()) {
            m_assetByPlayback.insert(record->playbackId, record->assetId);
        }
        contents.assets.append(*record);
    }
    return contents;
}

std::optional<VideoUploadRecord> FileVideoRecordStorage::upload(const QString& uploadId)
{
    const auto it = m_uploads.constFind(uploadId);
    return it == m_uploads.cend() ? std::nullopt : std::optional(*it);
}

QList<VideoUploadRecord> FileVideoRecordStorage::uploads()
{
    return m_uploads.values();
}

bool FileVideoRecordStorage::createUpload(const VideoUploadRecord& record)
{
    // False stands for both an id already in use and a failed write; in neither case does the map
    // change.
    if (m_uploads.contains(record.uploadId) || !saveUpload(record, true)) {
        return false;
    }
    m_uploads.insert(record.uploadId, record);
    return true;
}

VideoRecordStorage::Change FileVideoRecordStorage::changeUpload(const QString& uploadId, bool forceToDisk,
                                                                const Changer& change)
{
    const auto it = m_uploads.find(uploadId);
    if (it == m_uploads.end()) {
        return Change::Missing;
    }
    // The changer works on a copy and answers nothing to leave the record alone. It must not add
    // or remove uploads, as the iterator is used again below, and must keep the uploadId, which
    // names the file while the map entry stays under the old key.
    const std::optional<VideoUploadRecord> next = change(*it);
    if (!next) {
        return Change::Unchanged;
    }
    if (!saveUpload(*next, forceToDisk)) {
        return Change::Failed;
    }
    *it = *next;
    return Change::Stored;
}

bool FileVideoRecordStorage::removeUpload(const QString& uploadId)
{
    m_claims.remove(uploadId);
    if (m_uploads.remove(uploadId) == 0) {
        return false;
    }
    QFile::remove(recordPath(uploadId));
    return true;
}

bool FileVideoRecordStorage::claimPackaging(const QString& uploadId, const QString& owner, qint64 nowMs,
                                            qint64 untilMs)
{
    const auto it = m_uploads.constFind(uploadId);
    // Only a fully received upload can be packaged; once addAsset() has set it to Processed,
    // further claims are refused.
    if (it == m_uploads.cend() || it->state != VideoUploadRecord::State::Received) {
        return false;
    }
    const auto claim = m_claims.constFind(uploadId);
    // Another owner's claim blocks only until its time is reached: with a claim until 5000, a
    // second owner is refused at 4999 and accepted at 5000. The same owner may claim again at any
    // time.
    if (claim != m_claims.cend() && claim->first != owner && claim->second > nowMs) {
        return false;
    }
    m_claims.insert(uploadId, {owner, untilMs});
    return true;
}

bool FileVideoRecordStorage::renewPackaging(const QString& uploadId, const QString& owner, qint64 untilMs)
{
    const auto claim = m_claims.find(uploadId);
    // The expiry is not looked at: an owner whose claim ran out can still renew it as long as
    // nobody else has taken it over.
    if (claim == m_claims.end() || claim->first != owner) {
        return false;
    }
    claim->second = untilMs;
    return true;
}

QStringList FileVideoRecordStorage::unclaimedPackaging(qint64 nowMs, qint64 graceMs)
{
    QStringList out;
    for (const VideoUploadRecord& record : std::as_const(m_uploads)) {
        const auto claim = m_claims.constFind(record.uploadId);
        // Without a claim, as after a restart, the grace period counts from the last byte: with
        // lastByteAtMs 1000 and graceMs 3000, the upload is listed from 4000 on. With a claim,
        // only its expiry counts.
        const bool lapsed = claim != m_claims.cend() ? claim->second <= nowMs : nowMs - record.lastByteAtMs >= graceMs;
        if (record.state == VideoUploadRecord::State::Received && lapsed) {
            out.append(record.uploadId);
        }
    }
    return out;
}

std::optional<VideoAssetRecord> FileVideoRecordStorage::asset(const QString& assetId)
{
    const auto it = m_assets.constFind(assetId);
    return it == m_assets.cend() ? std::nullopt : std::optional(*it);
}

std::optional<VideoAssetRecord> FileVideoRecordStorage::assetByPlayback(const QString& playbackId)
{
    const auto id = m_assetByPlayback.constFind(playbackId);
    return id == m_assetByPlayback.cend() ? std::nullopt : asset(*id);
}

QList<VideoAssetRecord> FileVideoRecordStorage::assets()
{
    return m_assets.values();
}

bool FileVideoRecordStorage::stageAsset(const VideoAssetRecord& record, const QString& stagingDirectory)
{
    // Only the file is written here; the maps learn of the asset in addAsset().
    return OwnerOnlyFiles::replace(QDir(stagingDirectory).filePath(QLatin1String(kAssetFile)), compactJson(record.toJson()),
                                   true);
}

VideoRecordStorage::Added FileVideoRecordStorage::addAsset(const VideoAssetRecord& record, const QString&)
{
    // The record arrived with its folder (stageAsset).
    m_assets.insert(record.assetId, record);
    if (!record.playbackId.isEmpty()) {
        m_assetByPlayback.insert(record.playbackId, record.assetId);
    }
    if (record.uploadId.isEmpty()) {
        return Added::Added;
    }
    // An upload that is gone by now answers Missing, which is no failure here: the asset is added
    // all the same.
    const Change processed = changeUpload(record.uploadId, true, [](const VideoUploadRecord& current) {
        VideoUploadRecord next = current;
        next.state = VideoUploadRecord::State::Processed;
        return std::optional(next);
    });
    if (processed == Change::Failed) {
        logLine(u"[VideoService] Cannot record upload %1"_s.arg(record.uploadId));
    }
    // Dropped only after the state change, so the upload is not open to another packager in
    // between.
    m_claims.remove(record.uploadId);
    return Added::Added;
}

bool FileVideoRecordStorage::markPublished(const QString& assetId, const QString& assetDirectory)
{
    const auto it = m_assets.find(assetId);
    if (it == m_assets.end()) {
        return false;
    }
    VideoAssetRecord next = *it;
    next.published = true;
    // The flag is set on a copy, so that when the write fails the asset still reads as unpublished
    // in memory, as it does on disk.
    if (!stageAsset(next, assetDirectory)) {
        return false;
    }
    *it = next;
    return true;
}

bool FileVideoRecordStorage::replaceAsset(const VideoAssetRecord& record, const QString& assetDirectory)
{
    const auto it = m_assets.find(record.assetId);
    // The record lives in the asset's folder: without the folder there is nothing to replace.
    if (it == m_assets.end() || !QFileInfo(assetDirectory).isDir() || !stageAsset(record, assetDirectory)) {
        return false;
    }
    *it = record;
    return true;
}

bool FileVideoRecordStorage::removeAsset(const QString& assetId)
{
    const auto it = m_assets.find(assetId);
    if (it == m_assets.end()) {
        return false;
    }
    // Goes before the erase, which would invalidate the iterator the playback id is read through.
    m_assetByPlayback.remove(it->playbackId);
    m_assets.erase(it);
    // The record goes with the asset's folder, which its owner removes.
    return true;
}

} // namespace platform
