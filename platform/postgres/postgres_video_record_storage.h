#pragma once

#include <platform/video/video_record_storage.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

class PostgresConnection;
class PostgresResult;

// The team server's video records in PostgreSQL, shared by every instance serving one database
// (each with the same media folder):
//   video_uploads   a row per upload: its record (JSON, as the embedded files hold it), its state,
//                   and the packaging claim (owner, until when)
//   video_assets    a row per asset: its record, playback id (unique), team and video, published
//   video_keys      keys every instance signs and checks with (playback tokens, upload
//                   addresses), made once by the first instance that asks and read by the others
// The tables are made (or their format checked) in one transaction under an advisory lock, so
// that instances starting together do not trip over each other.
//
// A chunk is counted under its upload row's lock (SELECT … FOR UPDATE), so that two instances
// never advance one upload at once; a packaging claim is taken with FOR UPDATE SKIP LOCKED and
// holds until its lease ends unless renewed. An asset is recorded once: the second packager to
// finish finds it recorded and adds nothing.
//
// One connection, used on the video store's thread only; a lost connection is opened again on the
// next call. Failures answer as the interface says (false, nothing) and are logged with the
// server's words.
class PostgresVideoRecordStorage final : public VideoRecordStorage {
public:
    static constexpr int kSchemaVersion = 1;

    // Connects and makes the tables when they are missing; nothing and the reason when the
    // database cannot be used or holds a newer format.
    static std::unique_ptr<PostgresVideoRecordStorage> open(const QString& connectionString, QString* error);
    // The shared key `name` of `sizeBytes` bytes: the one stored, or a new one stored now by the
    // first instance to ask (every later caller reads that one). Nothing and the reason when the
    // database cannot be used or holds a key of another size.
    static std::optional<QByteArray> sharedKey(const QString& connectionString, const QString& name, int sizeBytes,
                                               QString* error);
    ~PostgresVideoRecordStorage() override;

    bool isShared() const override { return true; }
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

private:
    explicit PostgresVideoRecordStorage(QByteArray connectionString);
    static bool prepare(PostgresConnection& connection, QString* error);
    // The connection, opened again when it was lost; null when the database cannot be reached.
    PostgresConnection* connection();
    // Runs a statement; nothing (logged) when it did not run.
    std::optional<PostgresResult> run(const char* sql, const QList<QByteArray>& parameters = {});
    QList<VideoUploadRecord> readUploads(const char* sql, const QList<QByteArray>& parameters);
    QList<VideoAssetRecord> readAssets(const char* sql, const QList<QByteArray>& parameters);

    QByteArray m_connectionString;
    std::unique_ptr<PostgresConnection> m_connection;
};

} // namespace platform
