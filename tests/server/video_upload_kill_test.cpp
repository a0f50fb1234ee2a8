// Two gridwright-server programs on one database and one media folder, each with a data folder of
// its own, as a team runs them behind one address: one killed (SIGKILL) in the middle of a chunk,
// the client goes on at the other from what it holds, and the film plays back frame for frame.

#include "film_upload_client.h"
#include "raw_tls_connection.h"
#include "server_process.h"
#include "server_test_support.h"

#include <platform/postgres/postgres_video_record_storage.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace video_upload_kill_test {
namespace {

constexpr qint64 kChunkBytes = 8 * 1024 * 1024;
const QString kTeam = u"team1"_s;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes of the upload's chunks being received at this moment, as they lie in the media folder.
qint64 bytesOfChunksBeingReceived(const QString& mediaFolder, const QString& uploadId)
{
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(mediaFolder + u"/video/uploads"_s).entryInfoList({uploadId + u".*.chunk"_s}, QDir::Files)) {
        bytes += file.size();
    }
    return bytes;
}

// Chunks 0 and 1 reach A whole; A is killed half-way through chunk 2; the client asks B what is
// held, goes on there from it, and the upload is packaged once, counted once in the ledger, and
// plays back with every frame of the source.
TEST(VideoUploadKillTest, AnInstanceKilledMidChunkLeavesTheRestToTheOtherAndTheFilmPlaysWhole)
{
    QString error;
    if (server_testing::testCertificate(&error).certificatePath.isEmpty()) {
        GTEST_SKIP() << error.toStdString();
    }
    const QString film = server_testing::largeTestFilm(&error);
    ASSERT_FALSE(film.isEmpty()) << error.toStdString();
    const QByteArray bytes = readFile(film);
    ASSERT_GT(bytes.size(), 3 * kChunkBytes) << "the film is too small to be cut mid-chunk";
    const std::optional<QStringList> sourceFrames = server_testing::videoFrameHashes(film, &error);
    ASSERT_TRUE(sourceFrames && !sourceFrames->isEmpty()) << error.toStdString();
    const server_testing::TestDatabase database = server_testing::freshDatabase(&error);
    ASSERT_FALSE(database.name.isEmpty()) << error.toStdString();

    QTemporaryDir folder;
    const QString media = folder.filePath(u"media"_s);
    const auto start = [&](server_testing::ServerProcess& process, const QString& name) {
        QJsonObject config = server_testing::programConfig(database, folder.filePath(name + u"-data"_s));
        config.insert(u"mediaFolder"_s, media);
        return process.start(server_testing::writeProgramConfig(config, folder.filePath(name + u".json"_s)));
    };
    server_testing::ServerProcess a;
    server_testing::ServerProcess b;
    const QUrl viaA(start(a, u"a"_s));
    const QUrl viaB(start(b, u"b"_s));
    ASSERT_FALSE(viaA.isEmpty()) << a.output().toStdString();
    ASSERT_FALSE(viaB.isEmpty()) << b.output().toStdString();

    server_testing::HttpsClient clientOfA{viaA};
    server_testing::FilmUploadClient coachAtA = server_testing::FilmUploadClient::signUp(clientOfA, u"coach@example.com"_s, kTeam);
    ASSERT_TRUE(coachAtA.isReady());
    const QVariantMap target = coachAtA.newUpload(bytes.size());
    const QUrl uploadUrl(target.value(u"uploadUrl"_s).toString());
    const QString uploadId = target.value(u"uploadId"_s).toString();
    const QString videoId = target.value(u"videoId"_s).toString();
    ASSERT_FALSE(uploadId.isEmpty()) << target.value(u"code"_s).toString().toStdString();

    for (qint64 first = 0; first < 2 * kChunkBytes; first += kChunkBytes) {
        EXPECT_EQ(coachAtA.putChunk(viaA, uploadUrl, bytes, first, first + kChunkBytes).status, 308);
    }
    // The third chunk announced whole, half of it sent; A dies while it receives the rest.
    server_testing::RawTlsConnection cut(static_cast<quint16>(viaA.port()));
    ASSERT_TRUE(cut.isEncrypted());
    const qint64 cutFirst = 2 * kChunkBytes;
    const QByteArray head = "PUT " + uploadUrl.path().toLatin1() + '?' + uploadUrl.query(QUrl::FullyEncoded).toLatin1()
                            + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(viaA.port())
                            + "\r\nContent-Range: bytes " + QByteArray::number(cutFirst) + '-'
                            + QByteArray::number(cutFirst + kChunkBytes - 1) + '/' + QByteArray::number(bytes.size())
                            + "\r\nContent-Length: " + QByteArray::number(kChunkBytes) + "\r\n\r\n";
    ASSERT_TRUE(cut.send(head + bytes.mid(cutFirst, kChunkBytes / 2)));
    ASSERT_TRUE(testing_support::waitUntil([&] { return bytesOfChunksBeingReceived(media, uploadId) > 0; }, 60'000))
        << "A never began to receive the chunk";
    a.kill();
    cut.abort();

    // The client asks B what is held and goes on there.
    server_testing::HttpsClient clientOfB{viaB};
    server_testing::FilmUploadClient coach(clientOfB, coachAtA.accessToken(), kTeam);
    const std::optional<qint64> held = coach.heldBytes(viaB, uploadUrl, bytes.size());
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, 2 * kChunkBytes) << "the chunk cut off was counted";
    for (qint64 first = *held; first < bytes.size(); first += kChunkBytes) {
        const qint64 end = std::min<qint64>(first + kChunkBytes, bytes.size());
        EXPECT_EQ(coach.putChunk(viaB, uploadUrl, bytes, first, end).status, end == bytes.size() ? 201 : 308);
    }

    const QString token = coach.tokenWhenReady(videoId);
    ASSERT_FALSE(token.isEmpty()) << b.output().toStdString();
    const QString played = folder.filePath(u"played.ts"_s);
    {
        QFile file(played);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(coach.fetchStream(videoId, token));
    }
    const std::optional<QStringList> playedFrames = server_testing::videoFrameHashes(played, &error);
    ASSERT_TRUE(playedFrames) << error.toStdString();
    EXPECT_EQ(playedFrames->size(), sourceFrames->size());
    EXPECT_TRUE(*playedFrames == *sourceFrames) << "a frame played back differs from the source";

    // Packaged once, counted once.
    const auto records = platform::PostgresVideoRecordStorage::open(database.connection, &error);
    ASSERT_TRUE(records) << error.toStdString();
    const QList<platform::VideoAssetRecord> assets = records->assets();
    ASSERT_EQ(assets.size(), 1);
    EXPECT_EQ(assets.first().metadata.videoId, videoId);
    const server_testing::Reply ledger =
        clientOfB.get(u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(u"filmTeams/"_s + kTeam)),
                      server_testing::bearer(coach.accessToken()));
    ASSERT_EQ(ledger.status, 200) << ledger.body.toStdString();
    EXPECT_DOUBLE_EQ(ledger.json.value(u"data"_s).toObject().value(u"storageUsedSeconds"_s).toObject().value(u"double"_s).toDouble(),
                     assets.first().durationSeconds)
        << ledger.body.toStdString();
    EXPECT_TRUE(b.stop()) << b.output().toStdString();
}

} // namespace
} // namespace video_upload_kill_test
