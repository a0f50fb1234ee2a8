#pragma once

#include <platform/video/video_record_storage.h>

#include <QHash>
#include <QString>

#include <utility>

namespace platform {

// The embedded backend's video records, as files beside the media in the service's folder:
//   uploads/<uploadId>.json   an upload's record (VideoUploadRecord)
//   assets/<assetId>/asset.json   an asset's record, inside the folder it describes
// Each file is replaced whole (the old one stays until the new one is complete), owner-only. One
// process uses a folder at a time, so what was read at load() is kept in memory and every change
// written through; packaging claims are kept in memory only (the process is their only packager).
class FileVideoRecordStorage final : public VideoRecordStorage {
public:
    explicit FileVideoRecordStorage(QString directory);

    bool isShared() const override { return false; }
    std::optional<Contents> load() override;
    std::optional<VideoUploadRecord> upload(const QString& uploadId) override;
    QList<VideoUploadRecord> uploads() override;
    bool createUpload(const VideoUploadRecord& record) override;
    Change changeUpload(const QString& uploadId, bool forceToDisk, const Changer& change) override;
    bool removeUpload(const QString& uploadId) override;
    bool claimPackaging(const QString& uploadId, const QString& owner, qint64 nowMs, qint64 untilMs) override;
    bool renewPackaging(const QString& uploadId, const QString& owner, qint64 untilMs) override;
    QStringList unclaimedPackaging(qint64 nowMs, qint64 graceMs) override;
    std::optional<VideoAssetRecord> asset(const QString& assetId) override;
    std::optional<VideoAssetRecord> assetByPlayback(const QString& playbackId) override;
    QList<VideoAssetRecord> assets() override;
    bool stageAsset(const VideoAssetRecord& record, const QString& stagingDirectory) override;
    Added addAsset(const VideoAssetRecord& record, const QString& assetDirectory) override;
    bool markPublished(const QString& assetId, const QString& assetDirectory) override;
    bool replaceAsset(const VideoAssetRecord& record, const QString& assetDirectory) override;
    bool removeAsset(const QString& assetId) override;

    // The name of an asset's record in its folder.
    static constexpr char kAssetFile[] = "asset.json";

private:
    QString recordPath(const QString& uploadId) const;
    bool saveUpload(const VideoUploadRecord& record, bool forceToDisk);

    QString m_directory;
    QHash<QString, VideoUploadRecord> m_uploads;
    QHash<QString, VideoAssetRecord> m_assets;
    QHash<QString, QString> m_assetByPlayback;
    // Packaging claims by upload id: owner and until when.
    QHash<QString, std::pair<QString, qint64>> m_claims;
};

} // namespace platform
