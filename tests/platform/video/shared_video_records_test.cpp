#include <platform/postgres/postgres_video_record_storage.h>
#include <platform/server/loopback_http_server.h>
#include <platform/video/video_service.h>

#include <tests/platform/video/video_records_under_test.h>
#include <tests/platform/video/video_test_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using namespace Qt::StringLiterals;
using video_testing::FunctionOutcome;
using video_testing::HttpReply;
using video_testing::httpSend;
using video_testing::rangeText;
using video_testing::VideoBackend;

// Two instances of the video service on one database and one media folder, as the team server
// runs them: chunks of one upload may reach either, and packaging is done once, by whichever holds
// the claim, also when the first packager stops half-way.
namespace shared_video_records {
namespace {

const QString kTeam = u"team1"_s;
const QString kOwner = u"owner-uid"_s;
const QString kCoach = u"coach-uid"_s;
const QString kChildData = u"GRIDWRIGHT_SHARED_VIDEO_CHILD_DATA"_s;
const QString kChildDatabase = u"GRIDWRIGHT_SHARED_VIDEO_CHILD_DATABASE"_s;
const QString kChildStart = u"GRIDWRIGHT_SHARED_VIDEO_CHILD_START_MS"_s;
constexpr qint64 kLeaseMs = 3000;

std::function<void(platform::CloudApp::Options&)> instance(const QString& database, const QString& id)
{
    return [database, id](platform::CloudApp::Options& options) {
        video_testing::useSharedVideoRecords(options, database, id, kLeaseMs);
    };
}

// The address of the upload on `backend`'s own server (each instance signs its addresses).
QUrl uploadAddress(VideoBackend& backend, const QString& uploadId)
{
    platform::LoopbackHttpServer& server = backend.app().server();
    return QUrl(server.baseUrl().toString() + u"/video/upload/"_s + uploadId + u"?token="_s
                + server.addressToken((u"video-upload:"_s + uploadId).toUtf8()));
}

HttpReply put(QNetworkAccessManager& network, const QUrl& url, const QByteArray& range, const QByteArray& body = {})
{
    return httpSend(network, "PUT", url, {{"Content-Range", range}}, body);
}

QVariantMap newUpload(VideoBackend& backend, qint64 sizeBytes)
{
    const FunctionOutcome made = backend.call(u"createFilmUploadUrl"_s,
                                              {{u"assetType"_s, u"game"_s},
                                               {u"fileName"_s, u"game.mp4"_s},
                                               {u"sizeBytes"_s, sizeBytes},
                                               {u"teamId"_s, kTeam},
                                               {u"title"_s, u"vs Eagles"_s}},
                                              kCoach);
    EXPECT_TRUE(made.result) << made.code.toStdString() << " " << made.message.toStdString();
    return made.result.value_or(QVariantMap());
}

std::unique_ptr<platform::PostgresVideoRecordStorage> openRecords(const QString& database)
{
    QString error;
    auto records = platform::PostgresVideoRecordStorage::open(database, &error);
    EXPECT_TRUE(records) << error.toStdString();
    return records;
}

platform::FakeClock& sharedClock()
{
    static platform::FakeClock clock{QDateTime::currentDateTime()};
    return clock;
}

QByteArray readAll(const QString& path)
{
    return video_testing::readAll(path);
}

} // namespace

// Chunks of one upload alternate between the instances; a chunk sent again with other bytes for
// what is held changes nothing held; the last chunk completes the file, which is packaged once and
// counted once in the team's ledger.
TEST(SharedVideoRecordsTest, ChunksOfOneUploadMayReachEitherInstanceAndHeldBytesAreNeverOverwritten)
{
    QTemporaryDir dir;
    const QString database = testing_support::newTestDatabase();
    ASSERT_FALSE(database.isEmpty());
    const QString clip = dir.filePath(u"clip.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 2.0), std::nullopt);
    const QByteArray bytes = readAll(clip);
    VideoBackend a(dir.path(), &sharedClock(), instance(database, u"a"_s));
    VideoBackend b(dir.path(), &sharedClock(), instance(database, u"b"_s));
    a.seedTeam(kTeam, kOwner, {{kCoach, u"coach"_s}});

    const QVariantMap target = newUpload(a, bytes.size());
    const QString uploadId = target.value(u"uploadId"_s).toString();
    const QUrl viaA(target.value(u"uploadUrl"_s).toString());
    const QUrl viaB = uploadAddress(b, uploadId);
    const qint64 total = bytes.size();
    const qint64 third = total / 3;
    QNetworkAccessManager network;
    const QString part = dir.filePath(u"video/uploads/"_s + uploadId + u".part"_s);

    EXPECT_EQ(put(network, viaA, rangeText(0, third - 1, total), bytes.left(third)).header("Range"),
              "bytes=0-" + QByteArray::number(third - 1));
    EXPECT_EQ(put(network, viaB, rangeText(third, 2 * third - 1, total), bytes.mid(third, third)).header("Range"),
              "bytes=0-" + QByteArray::number(2 * third - 1));
    // A chunk from the start again, with other bytes for what is held, through the other
    // instance: only its new tail is taken.
    const qint64 held = 2 * third + 10;
    const HttpReply again = put(network, viaB, rangeText(0, held - 1, total),
                                QByteArray(2 * third, '\0') + bytes.mid(2 * third, 10));
    EXPECT_EQ(again.status, 308);
    EXPECT_EQ(again.header("Range"), "bytes=0-" + QByteArray::number(held - 1));
    EXPECT_EQ(put(network, viaA, "bytes */" + QByteArray::number(total)).header("Range"),
              "bytes=0-" + QByteArray::number(held - 1));
    EXPECT_EQ(readAll(part), bytes.left(held));

    QSignalSpy publishedA(&a.video(), &platform::VideoService::videoPublished);
    QSignalSpy publishedB(&b.video(), &platform::VideoService::videoPublished);
    EXPECT_EQ(put(network, viaA, rangeText(held, total - 1, total), bytes.mid(held)).status, 201);
    ASSERT_TRUE(testing_support::waitUntil([&] { return publishedA.count() + publishedB.count() > 0; }, 60000));
    const QString videoPath = u"teams/"_s + kTeam + u"/videos/"_s + target.value(u"videoId"_s).toString();
    const QVariantMap video = b.document(videoPath);
    EXPECT_EQ(video.value(u"status"_s).toString(), u"ready"_s);
    const auto records = openRecords(database);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->assets().size(), 1);
    EXPECT_DOUBLE_EQ(b.document(u"filmTeams/"_s + kTeam).value(u"storageUsedSeconds"_s).toDouble(),
                     records->assets().first().durationSeconds);
    // Either instance serves it.
    const FunctionOutcome token = b.call(u"getFilmPlaybackToken"_s,
                                         {{u"teamId"_s, kTeam}, {u"videoId"_s, target.value(u"videoId"_s)}}, kOwner);
    ASSERT_TRUE(token.result) << token.code.toStdString();
    for (VideoBackend* serving : {&a, &b}) {
        const QUrl playlist(serving->video().streamBase() + video.value(u"muxPlaybackId"_s).toString() + u".m3u8?token="_s
                            + token.result->value(u"token"_s).toString());
        EXPECT_EQ(httpSend(network, "GET", playlist).status, 200);
    }
}

// The packaging instance, killed in the middle of packaging with its claim held. Run only by the
// test below, in a process of its own.
TEST(SharedVideoRecordsChild, DISABLED_PackagesUntilKilled)
{
    const QString data = qEnvironmentVariable(kChildData.toUtf8().constData());
    if (data.isEmpty()) {
        GTEST_SKIP() << "started only by the take-over test";
    }
    const QString database = qEnvironmentVariable(kChildDatabase.toUtf8().constData());
    static platform::FakeClock clock{
        QDateTime::fromMSecsSinceEpoch(qEnvironmentVariable(kChildStart.toUtf8().constData()).toLongLong())};
    VideoBackend a(data, &clock, instance(database, u"a"_s));
    a.seedTeam(kTeam, kOwner, {{kCoach, u"coach"_s}});
    const QByteArray bytes = readAll(QDir(data).filePath(u"clip.mp4"_s));
    const QVariantMap target = newUpload(a, bytes.size());
    const QString uploadId = target.value(u"uploadId"_s).toString();
    const auto records = openRecords(database);
    const QString assetId = records->upload(uploadId).value_or(platform::VideoUploadRecord()).assetId;
    QFile sessions(QDir(data).filePath(u"session.json"_s));
    ASSERT_TRUE(sessions.open(QIODevice::WriteOnly));
    sessions.write(QJsonDocument(QJsonObject{{u"uploadId"_s, uploadId},
                                             {u"assetId"_s, assetId},
                                             {u"videoId"_s, target.value(u"videoId"_s).toString()}})
                       .toJson());
    sessions.close();
    QNetworkAccessManager network;
    ASSERT_EQ(put(network, QUrl(target.value(u"uploadUrl"_s).toString()), rangeText(0, bytes.size() - 1, bytes.size()),
                  bytes)
                  .status,
              201);
    // Its first segment is out: the packager is half-way.
    const QString firstSegment =
        QDir(data).filePath(u"video/assets/"_s + assetId + u".packaging-a/segment_00000.ts"_s);
    ASSERT_TRUE(testing_support::waitUntil([&] { return QFile::exists(firstSegment); }, 60000));
    ::kill(::getpid(), SIGKILL);
}

// kill -9 of the instance packaging an upload: the other does not take the upload while the
// claim's lease holds; after it, it packages the upload itself, and the video turns ready with
// one asset, counted once in the ledger, and nothing of the first packager's left behind.
TEST(SharedVideoRecordsTest, APackagerStoppedHalfWayIsTakenOverAfterItsLeaseAndTheAssetIsMadeOnce)
{
    QTemporaryDir dir;
    const QString database = testing_support::newTestDatabase();
    ASSERT_FALSE(database.isEmpty());
    ASSERT_EQ(video_testing::makeClip(dir.filePath(u"clip.mp4"_s), 90.0, u"160x120"_s, 30), std::nullopt);
    platform::FakeClock& clock = sharedClock();
    const QDateTime start = clock.now();
    // The other instance runs all along; it hears of the upload only from the shared records.
    VideoBackend b(dir.path(), &clock, instance(database, u"b"_s));
    QSignalSpy published(&b.video(), &platform::VideoService::videoPublished);
    ASSERT_TRUE(video_testing::runChildUntilKilled(u"SharedVideoRecordsChild.DISABLED_PackagesUntilKilled"_s,
                                                   {{kChildData, dir.path()},
                                                    {kChildDatabase, database},
                                                    {kChildStart, QString::number(start.toMSecsSinceEpoch())}}));
    const QJsonObject session = video_testing::readJsonObject(dir.filePath(u"session.json"_s));
    const QString uploadId = session.value(u"uploadId"_s).toString();
    const QString assetId = session.value(u"assetId"_s).toString();
    const QString videoId = session.value(u"videoId"_s).toString();
    const auto records = openRecords(database);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->asset(assetId), std::nullopt) << "the first packager was killed after it finished";
    ASSERT_TRUE(QDir(dir.filePath(u"video/assets/"_s + assetId + u".packaging-a"_s)).exists());

    // While the lease holds, the claim is the first packager's.
    ASSERT_FALSE(records->claimPackaging(uploadId, u"probe"_s, clock.nowMs(), clock.nowMs() + 1));
    ASSERT_EQ(records->unclaimedPackaging(clock.nowMs(), kLeaseMs), QStringList());
    clock.advanceMs(kLeaseMs + 1000);
    ASSERT_TRUE(testing_support::waitUntil([&] { return published.count() > 0; }, 60000));

    const QVariantMap video = b.document(u"teams/"_s + kTeam + u"/videos/"_s + videoId);
    EXPECT_EQ(video.value(u"status"_s).toString(), u"ready"_s);
    EXPECT_EQ(video.value(u"muxAssetId"_s).toString(), assetId);
    const QList<platform::VideoAssetRecord> assets = records->assets();
    ASSERT_EQ(assets.size(), 1);
    EXPECT_NEAR(assets.first().durationSeconds, 90.0, 0.5);
    EXPECT_DOUBLE_EQ(b.document(u"filmTeams/"_s + kTeam).value(u"storageUsedSeconds"_s).toDouble(),
                     assets.first().durationSeconds);
    EXPECT_EQ(QDir(dir.filePath(u"video/assets"_s)).entryList({assetId + u".packaging*"_s}, QDir::Dirs), QStringList());
    EXPECT_EQ(records->upload(uploadId).value_or(platform::VideoUploadRecord()).state,
              platform::VideoUploadRecord::State::Processed);
}

} // namespace shared_video_records
