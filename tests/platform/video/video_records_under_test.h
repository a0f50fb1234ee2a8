#pragma once

#include <platform/postgres/postgres_video_record_storage.h>
#include <tests/platform/video/video_test_support.h>
#include <tests/support/postgres_test_database.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QString>

#include <gtest/gtest.h>

// The team server's shared video records for the platform's tests (which link PostgreSQL).
namespace video_testing {

// The video service's tests run on the records GRIDWRIGHT_TEST_VIDEO_STORAGE names: the files
// beside the media (unset) or "postgres", the team server's tables in a database of the program's
// own PostgreSQL cluster. Each data folder stands for a database of its own, which every backend
// opened on that folder shares.
inline bool videoOnPostgres()
{
    return qEnvironmentVariable("GRIDWRIGHT_TEST_VIDEO_STORAGE") == QStringLiteral("postgres");
}

inline QHash<QString, QString>& videoDatabases()
{
    static QHash<QString, QString> databases;
    return databases;
}

inline QString videoDatabaseFor(const QString& directory)
{
    auto it = videoDatabases().find(directory);
    if (it == videoDatabases().end()) {
        it = videoDatabases().insert(directory, testing_support::newTestDatabase());
    }
    return *it;
}

// Puts the video service on the shared records of `database` as the instance `instanceId`.
inline void useSharedVideoRecords(platform::CloudApp::Options& options, const QString& database,
                                  const QString& instanceId, qint64 packagingLeaseMs = 60'000)
{
    options.configureVideo = [database, instanceId, packagingLeaseMs](platform::VideoService::Options& video) {
        QString error;
        std::shared_ptr<platform::VideoRecordStorage> records =
            platform::PostgresVideoRecordStorage::open(database, &error);
        EXPECT_TRUE(records) << error.toStdString();
        video.records = std::move(records);
        video.keys = [database](const QString& name, int sizeBytes, QString* keyError) {
            return platform::PostgresVideoRecordStorage::sharedKey(database, name, sizeBytes, keyError);
        };
        video.instanceId = instanceId;
        video.packagingLeaseMs = packagingLeaseMs;
    };
}

// Puts the video service of a backend on `directory` on the records under test, as the instance
// `instanceId` (instances sharing a database tell their packaging claims apart by it).
inline void useVideoRecordsUnderTest(platform::CloudApp::Options& options, const QString& directory)
{
    if (videoOnPostgres()) {
        useSharedVideoRecords(options, videoDatabaseFor(directory), QStringLiteral("embedded"));
    }
}

// Every backend of the program uses the records under test.
inline const bool kVideoRecordsUnderTestSet = (videoRecordsUnderTest() = &useVideoRecordsUnderTest, true);

// Records an asset of the service on `directory` as packaging leaves it, for its next start: in
// its folder (asset.json) or in its table.
inline void recordAsset(const QString& directory, const platform::VideoAssetRecord& asset)
{
    if (videoOnPostgres()) {
        QString error;
        const auto records = platform::PostgresVideoRecordStorage::open(videoDatabaseFor(directory), &error);
        ASSERT_TRUE(records) << error.toStdString();
        ASSERT_EQ(records->addAsset(asset, {}), platform::VideoRecordStorage::Added::Added);
        return;
    }
    QFile record(QDir(directory).filePath(QStringLiteral("video/assets/%1/asset.json").arg(asset.assetId)));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(QJsonDocument(asset.toJson()).toJson());
}

} // namespace video_testing
