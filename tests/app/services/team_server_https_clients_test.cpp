// The app's upload and image clients against a video service served over HTTPS, as a team server
// serves it, with a self-signed certificate that the clients trust only when it is configured for
// that server.

#include <app/services/film_mobile_upload.h>
#include <app/services/network_image_loader.h>
#include <app/services/upload_http_client.h>
#include <app/services/video_player_library.h>

#include <platform/video/video_service.h>

#include <tests/app/services/upload_test_support.h>
#include <tests/platform/video/https_backend.h>
#include <tests/support/test_certificate.h>
#include <tests/support/test_support.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using platform::ServerTrust;

namespace {

const QString kHttpsTeam = u"team1"_s;
constexpr qint64 kHttpsChunkBytes = 32 * 1024;

// A backend whose server speaks HTTPS only, showing the certificate "team-server", with the team
// "team1" (owned by "owner", with the member "player").
class TeamServerHttpsClientsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        const auto& certificate = testing_support::selfSignedCertificate(u"team-server"_s, &error);
        ASSERT_FALSE(certificate.certificatePath.isEmpty()) << error.toStdString();
        backend = std::make_unique<video_testing::VideoBackend>(dir.path());
        ASSERT_TRUE(video_testing::serveOverHttps(*backend, certificate, &error)) << error.toStdString();
        backend->seedTeam(kHttpsTeam, u"owner"_s, {{u"player"_s, u"player"_s}});
        trusted = trustIn(u"team-server"_s);
        ASSERT_TRUE(trusted);
    }

    std::optional<ServerTrust> trustIn(const QString& certificateName)
    {
        return video_testing::trustOf(*backend, testing_support::selfSignedCertificate(certificateName));
    }

    // A new upload address of `sizeBytes` for game film of the team.
    QVariantMap newUpload(qint64 sizeBytes)
    {
        const auto made = backend->call(u"createFilmUploadUrl"_s,
                                        {{u"title"_s, u"Film"_s},
                                         {u"assetType"_s, u"game"_s},
                                         {u"fileName"_s, u"film.mp4"_s},
                                         {u"sizeBytes"_s, sizeBytes},
                                         {u"teamId"_s, kHttpsTeam}},
                                        u"owner"_s);
        EXPECT_TRUE(made.result) << made.message.toStdString();
        return made.result.value_or(QVariantMap());
    }

    QString token(const QString& videoId, const QString& type)
    {
        const auto made = backend->call(u"getFilmPlaybackToken"_s,
                                        {{u"teamId"_s, kHttpsTeam}, {u"videoId"_s, videoId}, {u"type"_s, type}}, u"player"_s);
        EXPECT_TRUE(made.result) << made.message.toStdString();
        return made.result ? made.result->value(u"token"_s).toString() : QString();
    }

    QTemporaryDir dir;
    std::unique_ptr<video_testing::VideoBackend> backend;
    std::optional<ServerTrust> trusted;
};

// The film goes up in chunks over one kept TLS connection, is packaged, and its still loads
// through the image loader given the same trust (without it, or with another certificate, the
// still answers nothing), as its stream plays in a player made with it.
TEST_F(TeamServerHttpsClientsTest, AFilmGoesUpInChunksToATrustedServerAndItsStillLoads)
{
    const QString clip = dir.filePath(u"clip.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 2.0, u"320x240"_s), std::nullopt);
    const QByteArray bytes = video_testing::readAll(clip);
    ASSERT_GT(bytes.size(), 2 * kHttpsChunkBytes);
    const QVariantMap target = newUpload(bytes.size());
    const QUrl uploadUrl(target.value(u"uploadUrl"_s).toString());
    ASSERT_EQ(uploadUrl.scheme(), u"https"_s);

    QSignalSpy published(&backend->video(), &platform::VideoService::videoPublished);
    UploadHttpClient client(*trusted);
    for (qint64 offset = 0; offset < bytes.size(); offset += kHttpsChunkBytes) {
        const qint64 end = std::min<qint64>(offset + kHttpsChunkBytes, bytes.size());
        SCOPED_TRACE(testing::Message() << "chunk at " << offset);
        const auto answer = upload_testing::putAndWait(client, uploadUrl, bytes.mid(offset, end - offset),
                                                       {{"Content-Range", video_testing::rangeText(offset, end - 1, bytes.size())}},
                                                       30000);
        ASSERT_TRUE(answer);
        ASSERT_TRUE(answer->status) << answer->error.toStdString();
        if (end < bytes.size()) {
            EXPECT_EQ(*answer->status, 308);
            EXPECT_EQ(upload_testing::headerOf(*answer, "Range"), "bytes=0-" + QByteArray::number(end - 1));
        } else {
            EXPECT_EQ(*answer->status, 201);
        }
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return published.count() > 0; }, 120000));
    const QString videoId = target.value(u"videoId"_s).toString();
    const QVariantMap video = backend->document(u"teams/team1/videos/"_s + videoId);
    ASSERT_EQ(video.value(u"status"_s).toString(), u"ready"_s);

    const QUrl still(backend->video().imageBase() + video.value(u"muxPlaybackId"_s).toString()
                     + u"/thumbnail.jpg?time=1&token="_s + token(videoId, u"thumbnail"_s));
    ASSERT_EQ(still.scheme(), u"https"_s);
    NetworkImageLoader loader(*trusted);
    const auto image = testing_support::runTask(loader.load(still), 30000);
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->size(), QSize(320, 240));

    for (const std::optional<ServerTrust>& other : {std::optional<ServerTrust>(ServerTrust()), trustIn(u"another-server"_s)}) {
        ASSERT_TRUE(other);
        NetworkImageLoader untrusting(*other);
        const auto refused = testing_support::runTask(untrusting.load(still), 30000);
        ASSERT_TRUE(refused);
        EXPECT_FALSE(*refused);
    }

    // The application's players come from the plug-in and read the stream with the trust they are
    // made with.
    const QUrl stream(backend->video().streamBase() + video.value(u"muxPlaybackId"_s).toString() + u".m3u8?token="_s
                      + token(videoId, u"video"_s));
    const std::unique_ptr<platform::VideoPlayer> player = VideoPlayerLibrary::factory(*trusted)();
    ASSERT_EQ(testing_support::runTask(player->open(stream), 40000), true) << player->errorText().toStdString();
    EXPECT_EQ(player->videoSize(), QSize(320, 240));
    const std::unique_ptr<platform::VideoPlayer> untrusting = VideoPlayerLibrary::factory()();
    EXPECT_EQ(testing_support::runTask(untrusting->open(stream), 40000), false);
    EXPECT_TRUE(untrusting->errorText().contains(u"is not trusted"_s)) << untrusting->errorText().toStdString();
}

// A server whose certificate was not configured for it fails the request clearly, and takes
// nothing: the same address then takes the chunk from a client that trusts it.
TEST_F(TeamServerHttpsClientsTest, AnUploadToAServerShowingAnotherCertificateFailsAndSendsNothing)
{
    const QByteArray chunk(kHttpsChunkBytes, 'x');
    const QUrl uploadUrl(newUpload(2 * kHttpsChunkBytes).value(u"uploadUrl"_s).toString());
    const UploadHttpClient::Headers range{{"Content-Range", video_testing::rangeText(0, kHttpsChunkBytes - 1, 2 * kHttpsChunkBytes)}};
    QSignalSpy answered(&backend->video(), &platform::VideoService::uploadAnswered);

    struct Case {
        const char* name;
        std::optional<ServerTrust> trust;
    };
    const Case cases[] = {{"no certificate configured", ServerTrust()},
                          {"another certificate configured", trustIn(u"another-server"_s)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.trust);
        UploadHttpClient client(*c.trust);
        const auto answer = upload_testing::putAndWait(client, uploadUrl, chunk, range, 30000);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->status);
        EXPECT_TRUE(answer->error.startsWith(u"The server 127.0.0.1:%1 is not trusted: "_s.arg(uploadUrl.port())))
            << answer->error.toStdString();
    }
    testing_support::runUntilIdle();
    EXPECT_EQ(answered.count(), 0);

    UploadHttpClient client(*trusted);
    const auto answer = upload_testing::putAndWait(client, uploadUrl, chunk, range, 30000);
    ASSERT_TRUE(answer && answer->status) << (answer ? answer->error.toStdString() : "no answer");
    EXPECT_EQ(*answer->status, 308);
    EXPECT_EQ(upload_testing::headerOf(*answer, "Range"), "bytes=0-" + QByteArray::number(kHttpsChunkBytes - 1));
}

// The transfer hands its trust to each client it makes and to its status question.
TEST_F(TeamServerHttpsClientsTest, ATransferAndItsStatusQuestionTrustTheCertificateTheyAreGiven)
{
    const qint64 size = 3 * kHttpsChunkBytes + 17;
    const QString path = dir.filePath(u"film.bin"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'f'));
    file.close();
    const QString uploadUrl = newUpload(size).value(u"uploadUrl"_s).toString();

    // What the address holds as the status question learns it; -1 when the question ran out of time.
    const auto held = [&](const ServerTrust& trust) {
        return testing_support::runTask(FilmMobileUpload::queryCommittedOffset(uploadUrl, size, {}, trust), 40000)
            .value_or(std::optional<qint64>(-1));
    };
    EXPECT_EQ(held(*trusted), std::optional<qint64>(0));
    EXPECT_EQ(held(ServerTrust()), std::nullopt);

    // The received file goes once it is processed: its size is taken as it is announced.
    std::optional<qint64> receivedBytes;
    QObject context;
    QObject::connect(&backend->video(), &platform::VideoService::uploadReceived, &context,
                     [&](const QString&, const QString& filePath) { receivedBytes = QFileInfo(filePath).size(); });
    bool done = false;
    QString failure;
    FilmMobileUpload::Callbacks callbacks;
    callbacks.onDone = [&] { done = true; };
    callbacks.onError = [&](const QString& reason) { failure = reason; };
    FilmMobileUpload upload(path, uploadUrl, 0, callbacks, {}, *trusted);
    ASSERT_TRUE(testing_support::waitUntil([&] { return done || !failure.isEmpty(); }, 60000));
    EXPECT_TRUE(done) << failure.toStdString();
    ASSERT_TRUE(testing_support::waitUntil([&] { return receivedBytes.has_value(); }, 30000));
    EXPECT_EQ(receivedBytes, size);
}

} // namespace
