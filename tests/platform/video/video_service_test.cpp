/*
 * Drives the video service through a whole backend on a temporary folder: calls hand out upload
 * addresses and playback tokens, HTTP requests send bytes and fetch streams and stills, and
 * documents and files on disk show the outcome. The fixture keeps the folder and a fake clock
 * apart from the backend, so a test can drop the backend, change files or time, and start it again
 * on the same data. Processing and clean-up go on in the background, so tests wait for a signal or
 * a file before they look. One test runs a second process that kills itself in mid-upload and then
 * starts on what it left.
 */
#include <platform/documents/document_engine.h>
#include <platform/documents/document_triggers.h>
#include <platform/documents/timestamp.h>
#include <platform/film/film_deletion_cleaner.h>
#include <platform/server/loopback_http_server.h>
#include <platform/video/video_asset_record.h>
#include <platform/video/video_service.h>
#include <platform/video/video_store.h>

#include <tests/platform/video/video_records_under_test.h>
#include <tests/platform/video/video_test_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;
using video_testing::FunctionOutcome;
using video_testing::HttpReply;
using video_testing::httpSend;
using video_testing::rangeText;
using video_testing::VideoBackend;

namespace {

const QString kTeam = u"team1"_s;
const QString kOwner = u"owner-uid"_s;
const QString kCoach = u"coach-uid"_s;
const QString kPlayer = u"player-uid"_s;
// Not a member of kTeam in any test. Where an outsider needs a team of their own, this user is
// seeded as the owner of team2, which shows that a role in one team gives nothing in another.
const QString kStranger = u"stranger-uid"_s;

// 86,400,000 ms. The cast makes the product and what is computed from it, such as 9 * kDayMs,
// 64-bit; as an int, a multiple of 25 days or more would overflow.
constexpr qint64 kDayMs = qint64(24) * 60 * 60 * 1000;
// The crash test hands its child process the data folder and the clock's start (milliseconds since
// the epoch) in these two variables. An unset folder tells the child that it was not started by
// that test, and it skips.
const QString kCleanUpChildData = u"GRIDWRIGHT_CLEANUP_CHILD_DATA"_s;
const QString kCleanUpChildStart = u"GRIDWRIGHT_CLEANUP_CHILD_START_MS"_s;

// A PUT to an upload address whose body stops after `sent` of its `lengthBytes`; the request
// stays open (the server waits for the rest) until the socket is written to or dropped.
std::unique_ptr<QTcpSocket> startCutOffPut(const QUrl& url, const QByteArray& range, qint64 lengthBytes,
                                           const QByteArray& sent)
{
    // A raw socket, because an HTTP client would send the body its Content-Length announces. Here
    // the header may say 2500 while only 700 bytes follow, which leaves the server waiting for
    // 1800 more. The caller has to hold on to the returned socket: destroying it closes the
    // connection and ends the half-sent request.
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(url.host(), static_cast<quint16>(url.port()));
    EXPECT_TRUE(socket->waitForConnected(10000));
    socket->write("PUT " + url.path(QUrl::FullyEncoded).toUtf8() + "?" + url.query(QUrl::FullyEncoded).toUtf8()
                  + " HTTP/1.1\r\nHost: " + url.authority().toUtf8() + "\r\nContent-Range: " + range
                  + "\r\nContent-Length: " + QByteArray::number(lengthBytes) + "\r\n\r\n" + sent);
    // Hands the buffered request to the system without waiting for an event loop. It does not show
    // that the server has read anything, so callers poll the size of the file on disk before they
    // rely on the bytes having arrived.
    socket->flush();
    return socket;
}

qint64 fileSize(const QString& path)
{
    // A missing file gives -1 and an empty one 0, so a test can ask for "gone" (equal to -1) or
    // for "nothing in it" (at most 0). The size is read afresh at each call, as polling needs.
    return QFileInfo::exists(path) ? QFileInfo(path).size() : -1;
}

class VideoServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test works
        // on a backend whose folder could not be made.
        ASSERT_TRUE(dir.isValid());
        start();
    }

    void start()
    {
        // Only the first start seeds the team. restart() leaves the seeding out, since the team
        // and its members are documents in the folder and must come back from there; a test that
        // restarts also relies on that.
        backend = std::make_unique<VideoBackend>(dir.path(), &clock);
        backend->seedTeam(kTeam, kOwner, {{kCoach, u"coach"_s}, {kPlayer, u"player"_s}});
    }
    void restart()
    {
        // The old backend has to be gone before the new one is built. Assignment alone would
        // construct the second while the first still had the folder open, and only then destroy
        // the first.
        backend.reset();
        backend = std::make_unique<VideoBackend>(dir.path(), &clock);
    }
    // Starts the backend again with a free-space floor for its media folder.
    void restartWithFloor(qint64 floorBytes)
    {
        backend.reset();
        backend = std::make_unique<VideoBackend>(dir.path(), &clock, [floorBytes](platform::CloudApp::Options& options) {
            // The hook may already be set, for example to put the service on shared records. The
            // capture takes the old hook before the assignment replaces it, and the new one runs
            // it first, then sets the floor. Without this a restart with a floor could silently
            // move the test to other records than the ones it began with.
            options.configureVideo = [previous = options.configureVideo, floorBytes](platform::VideoService::Options& video) {
                if (previous) {
                    previous(video);
                }
                video.freeSpaceFloorBytes = floorBytes;
            };
        });
    }
    QString partPath(const QVariantMap& target) const
    {
        // The file that holds an upload's received bytes, named by the upload id the call
        // returned. Tests compare its size with the count the service reports, and resize it to
        // stage a file that disagrees with the record.
        return dir.filePath(u"video/uploads/"_s + target.value(u"uploadId"_s).toString() + u".part"_s);
    }

    QVariantMap gameRequest(qint64 sizeBytes, const QString& fileName = u"game.mp4"_s) const
    {
        // Accepted as it stands for a coach or an owner. The refusal test replaces one key at a
        // time in a new copy, so a refusal can only come from that key. The size is the announced
        // one: the bytes sent later are held against it.
        return {{u"title"_s, u"vs Eagles"_s}, {u"opponent"_s, QString()},   {u"videoType"_s, u"game"_s},
                {u"assetType"_s, u"game"_s},  {u"fileName"_s, fileName},    {u"sizeBytes"_s, sizeBytes},
                {u"teamId"_s, kTeam},         {u"gameId"_s, u"game1"_s}};
    }

    // An upload address for `sizeBytes` bytes, asked for by the coach.
    QVariantMap newUpload(qint64 sizeBytes, const QString& fileName = u"game.mp4"_s)
    {
        const FunctionOutcome outcome = backend->call(u"createFilmUploadUrl"_s, gameRequest(sizeBytes, fileName), kCoach);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one. After a failure the test goes on with an empty map, so its
        // later failures follow from this first one.
        EXPECT_TRUE(outcome.result) << outcome.code.toStdString() << " " << outcome.message.toStdString();
        return outcome.result.value_or(QVariantMap());
    }

    HttpReply put(const QUrl& url, const QByteArray& range, const QByteArray& body = {})
    {
        QList<std::pair<QByteArray, QByteArray>> headers;
        if (!range.isNull()) {
            headers.append({"Content-Range", range});
        }
        return httpSend(network, "PUT", url, headers, body);
    }

    // Sends the whole file in chunks of `chunkBytes`, as the application's uploader does.
    void upload(const QUrl& url, const QByteArray& bytes, qint64 chunkBytes = 8 * 1024 * 1024)
    {
        const qint64 total = bytes.size();
        // Ranges name their last byte, hence the -1. With 1000 bytes in chunks of 400 the requests
        // are 0-399, 400-799 and 800-999; the first two are answered 308 (more to come) and the
        // third, where last + 1 equals the total, 201. No bytes means no request at all. A failed
        // ASSERT leaves only this helper, not the test that called it.
        for (qint64 first = 0; first < total; first += chunkBytes) {
            const qint64 last = std::min(total, first + chunkBytes) - 1;
            const HttpReply reply = put(url, rangeText(first, last, total), bytes.mid(first, last - first + 1));
            ASSERT_EQ(reply.status, last + 1 == total ? 201 : 308) << first;
        }
    }

    // Uploads a file and waits until its video document shows the outcome.
    QVariantMap uploadAndProcess(const QByteArray& bytes, const QString& fileName = u"game.mp4"_s)
    {
        const QVariantMap target = newUpload(bytes.size(), fileName);
        // Made before the bytes go out, since publishing can happen before the last reply has been
        // handled. A new spy at each call also means that a second upload in the same test does
        // not take the first one's signal for its own.
        QSignalSpy published(&backend->video(), &platform::VideoService::videoPublished);
        upload(QUrl(target.value(u"uploadUrl"_s).toString()), bytes);
        // The signal comes for both outcomes, a ready video and an errored one, so callers have to
        // read the status from the document themselves. It is the document that counts: after the
        // signal its final fields are there.
        EXPECT_TRUE(testing_support::waitUntil([&] { return published.count() > 0; }, 60000));
        return target;
    }

    // A ready asset of `teamId` made for the video `videoId`, in the service's folder as packaging
    // leaves it (with an empty playlist); the service reads it at its next start.
    void placeReadyAsset(const QString& assetId, const QString& playbackId, const QString& teamId,
                         const QString& videoId)
    {
        // The running service does not notice an asset placed this way: the caller has to
        // restart() afterwards. The asset's team and video id matter most here, because tokens and
        // reconciling go by what the asset says of itself, whatever a document claims.
        platform::VideoAssetRecord asset;
        asset.assetId = assetId;
        asset.playbackId = playbackId;
        asset.uploadId = u"Up"_s + assetId;
        asset.status = platform::VideoAssetRecord::Status::Ready;
        asset.durationSeconds = 4.0;
        asset.sizeBytes = 1000;
        asset.published = true;
        asset.metadata.teamId = teamId;
        asset.metadata.videoId = videoId;
        asset.metadata.assetType = u"game"_s;
        asset.metadata.announcedBytes = 1000;
        const QDir folder(dir.filePath(u"video/assets/"_s + assetId));
        // The folder must be there before the record is written, since recordAsset opens
        // asset.json in it and does not create it. The playlist is needed too: a ready asset whose
        // media files are missing is turned to errored at the next start.
        ASSERT_TRUE(QDir().mkpath(folder.path()));
        QFile playlist(folder.filePath(u"index.m3u8"_s));
        ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
        playlist.write("#EXTM3U\n#EXT-X-ENDLIST\n");
        video_testing::recordAsset(dir.path(), asset);
    }

    // Takes a document out of the backend's database behind its back, as an older copy of the
    // database put back would: no trigger sees it go, so the film it stood for stays on disk.
    void loseDocument(const QString& path)
    {
        QString error;
        // A second engine on the same database file while the backend has it open. The backend's
        // own engine takes no part in this commit, so what it would start after a deletion does
        // not run.
        const std::unique_ptr<platform::DocumentEngine> other =
            platform::DocumentEngine::open(dir.filePath(u"documents.db"_s), &error);
        ASSERT_TRUE(other) << error.toStdString();
        platform::DocumentWrite write;
        write.kind = platform::DocumentWrite::Kind::Delete;
        write.path = path;
        other->commit({write}, platform::DocumentTriggers::kBackend);
        // Asked of the running backend rather than of the second engine, to make sure that the
        // backend itself no longer finds the document before the test goes on. As in the other
        // helpers, a failure here returns to the test without ending it.
        ASSERT_FALSE(backend->exists(path));
    }

    QString videoPath(const QVariantMap& target) const
    {
        return u"teams/"_s + kTeam + u"/videos/"_s + target.value(u"videoId"_s).toString();
    }

    QString token(const QString& videoId, const QString& type, std::optional<double> timeSec = std::nullopt,
                  const QString& uid = kPlayer)
    {
        // The time is put in only when given, because its presence changes the token: with it the
        // token fixes the still's moment, without it the address names the moment. A refused call
        // is a test failure here and yields an empty string, so tests that expect a refusal make
        // the call themselves.
        QVariantMap request{{u"teamId"_s, kTeam}, {u"videoId"_s, videoId}, {u"type"_s, type}};
        if (timeSec) {
            request.insert(u"timeSec"_s, *timeSec);
        }
        const FunctionOutcome outcome = backend->call(u"getFilmPlaybackToken"_s, request, uid);
        EXPECT_TRUE(outcome.result) << outcome.code.toStdString();
        return outcome.result.value_or(QVariantMap()).value(u"token"_s).toString();
    }

    QUrl streamUrl(const QString& playbackId, const QString& suffix, const QString& tokenText) const
    {
        // The suffix selects what is asked for: ".m3u8" gives the playlist beside the playback id,
        // "/segment_00000.ts" a segment below it. The token parameter is there even when its text
        // is empty, which is how a test sends an address without a usable token.
        return QUrl(backend->video().streamBase() + playbackId + suffix + u"?token="_s + tokenText);
    }

    // Work a test started (processing, document commits) may still finish after its backend is
    // gone, reading the clock: the clock lives as long as the program.
    static platform::FakeClock& sharedClock()
    {
        // Set to the present once, at first use, and not put back between tests. A test that moves
        // it by days leaves it there for those that follow in the same run, so times have to be
        // taken relative to clock.now() and not to the real time.
        static platform::FakeClock clock{QDateTime::currentDateTime()};
        return clock;
    }

    // Members are destroyed in reverse order, so the network manager and the backend go before the
    // folder is removed. Moving this below the backend would delete the files while the service
    // still had them open.
    QTemporaryDir dir;
    platform::FakeClock& clock = sharedClock();
    std::unique_ptr<VideoBackend> backend;
    QNetworkAccessManager network;
};

TEST_F(VideoServiceTest, OnlyCoachesAndOwnersGetAnUploadAddress)
{
    // An empty code stands for success. The last caller has no user id, which is a different
    // refusal from being signed in without the right role: "unauthenticated" as against
    // "permission-denied". A player is a member of the team and is still refused.
    const struct {
        QString uid;
        QString code;
    } callers[] = {{kOwner, {}}, {kCoach, {}}, {kPlayer, u"permission-denied"_s}, {kStranger, u"permission-denied"_s},
                   {QString(), u"unauthenticated"_s}};
    for (const auto& caller : callers) {
        const FunctionOutcome outcome = backend->call(u"createFilmUploadUrl"_s, gameRequest(1000), caller.uid);
        EXPECT_EQ(outcome.code, caller.code) << caller.uid.toStdString();
    }
}

TEST_F(VideoServiceTest, AnUploadAddressComesWithItsVideoDocument)
{
    const QVariantMap target = newUpload(1234);
    EXPECT_EQ(target.value(u"teamId"_s).toString(), kTeam);
    EXPECT_FALSE(target.value(u"uploadId"_s).toString().isEmpty());
    // Only a take gets a take document, so a game upload must not name one; the key is absent
    // rather than empty.
    EXPECT_FALSE(target.value(u"takeId"_s).isValid());
    const QUrl url(target.value(u"uploadUrl"_s).toString());
    EXPECT_EQ(url.host(), u"127.0.0.1"_s);
    EXPECT_EQ(url.port(), backend->app().server().port());
    EXPECT_TRUE(url.path().startsWith(u"/video/upload/"_s));
    // The address carries its own token, and put() sends no other credentials. Whoever has the
    // address can upload, so the token in it is what the later requests stand on.
    EXPECT_TRUE(QUrlQuery(url).hasQueryItem(u"token"_s));

    const QVariantMap video = backend->document(videoPath(target));
    // The document is written together with the address, before a single byte has arrived. A team
    // therefore sees an upload that has been announced, and the clean-up later has something to
    // remove when it is never finished.
    EXPECT_EQ(video.value(u"status"_s).toString(), u"uploading"_s);
    EXPECT_EQ(video.value(u"assetType"_s).toString(), u"game"_s);
    EXPECT_EQ(video.value(u"gameId"_s).toString(), u"game1"_s);
    // The request names one game, and the document holds it twice: as the single id and as a list
    // with that one entry.
    EXPECT_EQ(video.value(u"gameIds"_s).toList(), QVariantList{u"game1"_s});
    EXPECT_EQ(video.value(u"fileName"_s).toString(), u"game.mp4"_s);
    EXPECT_EQ(video.value(u"title"_s).toString(), u"vs Eagles"_s);
    EXPECT_EQ(video.value(u"sizeBytes"_s).toLongLong(), 1234);
    EXPECT_EQ(video.value(u"uploadedBy"_s).toString(), kCoach);
    EXPECT_EQ(video.value(u"muxUploadId"_s).toString(), target.value(u"uploadId"_s).toString());
}

TEST_F(VideoServiceTest, RequestsOutsideTheRulesAreRefusedWithTheirReason)
{
    // Used equals cap, so the limit counts as reached at equality and not only once it is passed.
    // 72000 seconds are 20 hours of film. The ledger is removed again after this call so that a
    // full store cannot be what refuses the requests in the table below.
    backend->setDocument(u"filmTeams/"_s + kTeam, {{u"storageUsedSeconds"_s, 72000.0}, {u"storageCapSeconds"_s, 72000.0}});
    FunctionOutcome full = backend->call(u"createFilmUploadUrl"_s, gameRequest(1000), kCoach);
    EXPECT_EQ(full.code, u"resource-exhausted"_s);
    EXPECT_EQ(full.message, u"storage-cap-reached"_s);
    backend->removeDocument(u"filmTeams/"_s + kTeam);

    // The size must be a whole number above zero, of a numeric type: the text "12" is refused
    // though it could be read as one. The ids go into document paths, where a slash would lead to
    // another document, so "teams/other" and "../x" are refused as malformed before anything is
    // looked up.
    const struct {
        QString key;
        QVariant value;
        QString message;
    } bad[] = {{u"sizeBytes"_s, 0, u"sizeBytes-invalid"_s},
               {u"sizeBytes"_s, u"12"_s, u"sizeBytes-invalid"_s},
               {u"sizeBytes"_s, 1.5, u"sizeBytes-invalid"_s},
               {u"assetType"_s, u"clip"_s, u"assetType-invalid"_s},
               {u"teamId"_s, u"teams/other"_s, u"teamId-invalid"_s},
               {u"gameId"_s, u"../x"_s, u"gameId-invalid"_s}};
    for (const auto& c : bad) {
        // Built anew in each round; otherwise the bad value of one case would still be in the
        // request of the next, and the message could be about the wrong key.
        QVariantMap request = gameRequest(1000);
        request.insert(c.key, c.value);
        const FunctionOutcome outcome = backend->call(u"createFilmUploadUrl"_s, request, kCoach);
        EXPECT_EQ(outcome.code, u"invalid-argument"_s) << c.key.toStdString();
        EXPECT_EQ(outcome.message, c.message) << c.key.toStdString();
    }
}

TEST_F(VideoServiceTest, ATakeNeedsATapeAndCutOfTheTeamAndGetsItsTakeDocument)
{
    // Each kind has one document of this team and one of another. A tape of another team and a
    // tape that does not exist get the same answer below, so the caller does not learn that the
    // other team's tape is there.
    backend->setDocument(u"filmTapes/tape1"_s, {{u"teamId"_s, kTeam}, {u"title"_s, u"Install"_s}});
    backend->setDocument(u"filmTapes/tapeX"_s, {{u"teamId"_s, u"other"_s}});
    backend->setDocument(u"filmCuts/cut1"_s, {{u"teamId"_s, kTeam}});
    backend->setDocument(u"filmCuts/cutX"_s, {{u"teamId"_s, u"other"_s}});
    auto take = [](const QString& tapeId, const QVariant& cutId) {
        QVariantMap request{{u"tapeId"_s, tapeId},     {u"title"_s, u"Play 1"_s},   {u"opponent"_s, QString()},
                            {u"videoType"_s, u"game"_s}, {u"assetType"_s, u"take"_s}, {u"fileName"_s, u"take.mp4"_s},
                            {u"sizeBytes"_s, 5000},     {u"teamId"_s, kTeam},         {u"order"_s, 2}};
        // An invalid QVariant leaves the key out altogether, which is how a request without a cut
        // looks. Inserting it would send a key without a value, which is another request.
        if (cutId.isValid()) {
            request.insert(u"cutId"_s, cutId);
        }
        return request;
    };
    EXPECT_EQ(backend->call(u"createFilmUploadUrl"_s, take(u"tapeX"_s, u"cut1"_s), kCoach).message, u"tape-not-found"_s);
    EXPECT_EQ(backend->call(u"createFilmUploadUrl"_s, take(u"nope"_s, u"cut1"_s), kCoach).message, u"tape-not-found"_s);
    EXPECT_EQ(backend->call(u"createFilmUploadUrl"_s, take(u"tape1"_s, u"cutX"_s), kCoach).message, u"cut-not-found"_s);

    const FunctionOutcome made = backend->call(u"createFilmUploadUrl"_s, take(u"tape1"_s, u"cut1"_s), kCoach);
    ASSERT_TRUE(made.result);
    const QString takeId = made.result->value(u"takeId"_s).toString();
    ASSERT_FALSE(takeId.isEmpty());
    // One call makes two documents that point to the same film: the video document and this one,
    // which carries the video's id. Both begin as "uploading", and both have to move on, or be
    // removed, together.
    const QVariantMap takeDoc = backend->document(u"filmTapeTakes/"_s + takeId);
    EXPECT_EQ(takeDoc.value(u"tapeId"_s).toString(), u"tape1"_s);
    EXPECT_EQ(takeDoc.value(u"cutId"_s).toString(), u"cut1"_s);
    EXPECT_EQ(takeDoc.value(u"videoId"_s).toString(), made.result->value(u"videoId"_s).toString());
    EXPECT_EQ(takeDoc.value(u"order"_s).toLongLong(), 2);
    EXPECT_EQ(takeDoc.value(u"status"_s).toString(), u"uploading"_s);
    const QVariantMap video = backend->document(videoPath(*made.result));
    EXPECT_EQ(video.value(u"assetType"_s).toString(), u"take"_s);
    EXPECT_FALSE(video.value(u"gameId"_s).isValid());

    // A section intro has no cut.
    const FunctionOutcome intro = backend->call(u"createFilmUploadUrl"_s, take(u"tape1"_s, QVariant()), kCoach);
    ASSERT_TRUE(intro.result);
    EXPECT_FALSE(backend->document(u"filmTapeTakes/"_s + intro.result->value(u"takeId"_s).toString())
                     .value(u"cutId"_s)
                     .isValid());
}

TEST_F(VideoServiceTest, TheResumableProtocolAnswersEachRequestAsTheClientExpects)
{
    // The array starts with undefined content, so the loop has to fill all of it. Since 31 is odd,
    // 256 bytes in a row hold each value once: byte 1 is 31, byte 9 is 279 % 256 = 23. Slices from
    // nearby offsets therefore differ.
    QByteArray bytes(1000, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 31 % 256);
    }
    const QUrl url(newUpload(1000).value(u"uploadUrl"_s).toString());
    // The steps share one upload, so their order is part of the test. After the second step 400
    // bytes are held, and the five that follow leave that count alone. The overlapping range
    // 300-699 adds only 400-699, which makes 700, and 700-999 completes the file with 201. From
    // then on each request is answered 200, whether it asks or sends again.
    const struct {
        QByteArray range;
        qint64 from;
        qint64 length;
        int status;
        QByteArray held; // the Range answered, empty for none
    } steps[] = {
        {"bytes */1000", 0, 0, 308, {}},
        {"bytes 0-399/1000", 0, 400, 308, "bytes=0-399"},
        {"bytes 500-599/1000", 500, 100, 416, "bytes=0-399"},    // past what is held
        {"bytes 400-499/1001", 400, 100, 413, {}},               // more than announced
        {"bytes 400-499/900", 400, 100, 400, {}},                // the total changed
        {"bytes 400-499/1000", 400, 99, 400, {}},                // the body is not the range
        {"bytes 0-399/1000", 0, 400, 308, "bytes=0-399"},        // sent again: nothing changes
        {"bytes 300-699/1000", 300, 400, 308, "bytes=0-699"},    // overlaps what is held
        {"bytes */1000", 0, 0, 308, "bytes=0-699"},
        {"bytes */900", 0, 0, 400, {}},
        {"bytes 700-999/1000", 700, 300, 201, {}},
        {"bytes */1000", 0, 0, 200, {}},
        {"bytes 700-999/1000", 700, 300, 200, {}},
    };
    for (const auto& step : steps) {
        const HttpReply reply = put(url, step.range, bytes.mid(step.from, step.length));
        EXPECT_EQ(reply.status, step.status) << step.range.constData();
        // "bytes=0-399" means 400 bytes held, the last number being included. The 416 answer names
        // the range too, so a client that ran ahead learns where to go on; the 400 and 413 answers
        // carry none, and neither does a query while nothing is held.
        EXPECT_EQ(reply.header("Range"), step.held) << step.range.constData();
    }

    // Without a Content-Range, a body is the whole file; nothing is taken after the end.
    const QUrl whole(newUpload(10).value(u"uploadUrl"_s).toString());
    // Ten bytes were announced and ten are sent, so one request completes the file. The repeats
    // get 200 instead of 201, with or without a body: a client that lost the first answer can ask
    // again and still learn that the upload is done.
    EXPECT_EQ(put(whole, QByteArray(), "0123456789").status, 201);
    EXPECT_EQ(put(whole, QByteArray(), "0123456789").status, 200);
    EXPECT_EQ(put(whole, QByteArray()).status, 200);
}

TEST_F(VideoServiceTest, AnAddressWithoutItsTokenOrForAnotherUploadAnswersNotFound)
{
    const QUrl url(newUpload(10).value(u"uploadUrl"_s).toString());
    QUrl noToken = url;
    noToken.setQuery(QString());
    QUrl wrongToken = url;
    wrongToken.setQuery(u"token="_s + QString(43, u'A'));
    QUrl otherUpload = url;
    otherUpload.setPath(u"/video/upload/"_s + QString(32, u'B'));
    // The three addresses differ in what is wrong with them, yet the answer is the same 404, so it
    // does not tell whether an upload of that id exists. The right address with the wrong method
    // is another matter and gets 405.
    for (const QUrl& address : {noToken, wrongToken, otherUpload}) {
        EXPECT_EQ(put(address, "bytes 0-9/10", "0123456789").status, 404) << address.toString().toStdString();
    }
    EXPECT_EQ(httpSend(network, "GET", url).status, 405);
}

TEST_F(VideoServiceTest, HeldBytesSurviveARestartOfTheBackend)
{
    QByteArray bytes(3000, 'x');
    const QVariantMap target = newUpload(bytes.size());
    const QUrl url(target.value(u"uploadUrl"_s).toString());
    ASSERT_EQ(put(url, "bytes 0-1499/3000", bytes.left(1500)).status, 308);

    restart();
    // The very address handed out before the restart. It can only work if the server comes back on
    // the same port and the upload's token and count were kept on disk, which is what a client
    // needs that resumes without asking for a new address.
    const QUrl again = QUrl(target.value(u"uploadUrl"_s).toString());
    const HttpReply status = put(again, "bytes */3000");
    EXPECT_EQ(status.status, 308);
    EXPECT_EQ(status.header("Range"), "bytes=0-1499");
    EXPECT_EQ(put(again, "bytes 1500-2999/3000", bytes.mid(1500)).status, 201);
}

// A chunk is taken only while the media folder's volume keeps its free-space floor beyond it:
// below it the answer names "resource-exhausted" and nothing is held or written; with room again
// the same chunk is taken.
TEST_F(VideoServiceTest, AChunkThatWouldTakeTheMediaFolderBelowItsFloorIsRefusedAndNothingIsHeld)
{
    const QVariantMap target = newUpload(3000);
    const QUrl url(target.value(u"uploadUrl"_s).toString());
    const QByteArray bytes(3000, 'x');
    // The floor lies 2^40 bytes (1 TiB) above what is free now, so even a 1000-byte chunk falls
    // below it, and space that other programs free meanwhile makes no difference. The upload was
    // made before this restart, so what is refused is the chunk and not the request for an
    // address.
    restartWithFloor(QStorageInfo(dir.path()).bytesAvailable() + (qint64(1) << 40));
    const HttpReply refused = put(url, rangeText(0, 999, 3000), bytes.left(1000));
    EXPECT_EQ(refused.status, 507);
    EXPECT_TRUE(refused.body.startsWith("resource-exhausted")) << refused.body.toStdString();
    const HttpReply nothingHeld = put(url, "bytes */3000");
    EXPECT_EQ(nothingHeld.status, 308);
    // No Range header at all, since a range cannot express zero bytes: "bytes=0-0" would already
    // mean one. The file itself may be missing (-1) or empty (0); both pass.
    EXPECT_FALSE(nothingHeld.hasHeader("Range"));
    EXPECT_LE(fileSize(partPath(target)), 0);

    // With a floor of one byte the same chunk goes through. The upload has to have come out of the
    // refusal unharmed: same address, starting at byte 0.
    restartWithFloor(1);
    const HttpReply taken = put(url, rangeText(0, 999, 3000), bytes.left(1000));
    EXPECT_EQ(taken.status, 308);
    EXPECT_EQ(taken.header("Range"), "bytes=0-999");
}

// Records and files put back from backups made at different moments: an upload whose file holds
// fewer bytes than its record counts is counted down to the file at the next start, and resumes
// from there; one whose file holds more keeps its count (the bytes past it are sent again).
TEST_F(VideoServiceTest, AtStartAnUploadIsCountedDownToWhatItsFileHoldsNeverUp)
{
    struct Case {
        qint64 fileBytes;
        QByteArray held;
        qint64 resumeFrom;
    };
    const QByteArray bytes = QByteArray(3000, 'y');
    // Both cases count 2000 bytes in the record. A file cut to 1500 brings the count down to 1500,
    // and the upload goes on there. A file of 2500 keeps the count at 2000, because nobody
    // acknowledged the 500 bytes past it; the client sends 2000-2999 and writes over them.
    for (const Case& test : {Case{1500, "bytes=0-1499", 1500}, Case{2500, "bytes=0-1999", 2000}}) {
        SCOPED_TRACE(test.fileBytes);
        const QVariantMap target = newUpload(3000);
        const QUrl url(target.value(u"uploadUrl"_s).toString());
        ASSERT_EQ(put(url, rangeText(0, 999, 3000), bytes.left(1000)).status, 308);
        ASSERT_EQ(put(url, rangeText(1000, 1999, 3000), bytes.mid(1000, 1000)).status, 308);
        // The file is changed only after the backend has gone, so the difference is there for the
        // next start to find. QFile::resize both cuts and extends; the bytes it adds did not come
        // from a client.
        backend.reset();
        ASSERT_TRUE(QFile::resize(partPath(target), test.fileBytes));
        restart();
        const HttpReply held = put(url, "bytes */3000");
        EXPECT_EQ(held.status, 308);
        EXPECT_EQ(held.header("Range"), test.held);
        // Applies to the shortened file only. A client that still believes in its 2000 bytes would
        // leave a gap from 1500 to 1999, so its chunk must be refused. In the other case 2000 is
        // the right place to go on, and the same request has to succeed.
        if (test.resumeFrom < 2000) {
            EXPECT_EQ(put(url, rangeText(2000, 2999, 3000), bytes.mid(2000)).status, 416);
        }
        EXPECT_EQ(put(url, rangeText(test.resumeFrom, 2999, 3000), bytes.mid(test.resumeFrom)).status, 201);
    }
}

TEST_F(VideoServiceTest, AShortClipBecomesReadyAndPlaysOnlyWithAValidToken)
{
    const QString clip = dir.filePath(u"clip.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 2.0), std::nullopt);
    const QVariantMap target = uploadAndProcess(video_testing::readAll(clip));

    const QVariantMap video = backend->document(videoPath(target));
    EXPECT_EQ(video.value(u"status"_s).toString(), u"ready"_s);
    // The document gives the length in whole seconds, while the team's ledger keeps fractions;
    // that is why the first is compared exactly and the second within 0.05 seconds.
    EXPECT_EQ(video.value(u"durationSeconds"_s).toLongLong(), 2);
    const QString playbackId = video.value(u"muxPlaybackId"_s).toString();
    ASSERT_FALSE(playbackId.isEmpty());
    EXPECT_NEAR(backend->document(u"filmTeams/"_s + kTeam).value(u"storageUsedSeconds"_s).toDouble(), 2.0, 0.05);

    const QString videoId = target.value(u"videoId"_s).toString();
    const QString good = token(videoId, u"video"_s);
    const HttpReply playlist = httpSend(network, "GET", streamUrl(playbackId, u".m3u8"_s, good));
    ASSERT_EQ(playlist.status, 200);
    EXPECT_EQ(playlist.header("Content-Type"), "application/vnd.apple.mpegurl");
    // Every segment line is an address that carries the token.
    const QList<QByteArray> lines = playlist.body.split('\n');
    QList<QByteArray> segments;
    for (const QByteArray& line : lines) {
        // In a playlist, lines that start with '#' are tags and the others that are not empty are
        // addresses; only the latter are checked as segments.
        if (!line.isEmpty() && !line.startsWith('#')) {
            segments.append(line);
        }
    }
    ASSERT_FALSE(segments.isEmpty());
    for (const QByteArray& segment : segments) {
        EXPECT_TRUE(segment.startsWith(QByteArray(playbackId.toLatin1() + '/'))) << segment.constData();
        EXPECT_TRUE(segment.endsWith(QByteArray("?token=" + good.toLatin1()))) << segment.constData();
        // Resolving a relative address drops the query of the playlist's own address. Each line
        // therefore has to bring the token along, or a player would ask for the segments without
        // one. The line starts with the playback id because the playlist lies beside the asset's
        // folder in the address, not in it.
        const HttpReply bytes = httpSend(network, "GET", streamUrl(playbackId, u".m3u8"_s, good).resolved(QUrl(QString::fromLatin1(segment))));
        EXPECT_EQ(bytes.status, 200);
        EXPECT_EQ(bytes.header("Content-Type"), "video/mp2t");
        EXPECT_EQ(bytes.body.at(0), 0x47); // MPEG-TS sync byte
    }

    const QString thumbnail = token(videoId, u"thumbnail"_s);
    QString tampered = good;
    // Swaps one character for a different one, whichever it was, so the token keeps its length and
    // only its content is wrong.
    tampered[tampered.size() - 3] = tampered.at(tampered.size() - 3) == u'a' ? u'b' : u'a';
    // From "id/segment_00000.ts?token=..." this takes the part before '?', then what follows the
    // last '/', which leaves the bare name that streamUrl() can join with another token.
    const QString segmentName = QString::fromLatin1(segments.first().split('?').first().split('/').last());
    // The token is judged first: a wrong one gives 403 whether or not the file exists. A good
    // token opens only the playback id it was made for, so an unknown id is also 403. The last two
    // have a token that fits, and there 404 speaks of the name; the asset's record is not served.
    const struct {
        QUrl url;
        int status;
    } refusals[] = {
        {streamUrl(playbackId, u".m3u8"_s, tampered), 403},
        {streamUrl(playbackId, u".m3u8"_s, QString()), 403},
        {streamUrl(playbackId, u".m3u8"_s, thumbnail), 403}, // a still's token does not play
        {streamUrl(playbackId, u"/"_s + segmentName, tampered), 403},
        {streamUrl(QString(40, u'Z'), u".m3u8"_s, good), 403}, // another playback id
        {streamUrl(playbackId, u"/segment_99999.ts"_s, good), 404},
        {streamUrl(playbackId, u"/../asset.json"_s, good), 404},
    };
    for (const auto& refusal : refusals) {
        EXPECT_EQ(httpSend(network, "GET", refusal.url).status, refusal.status) << refusal.url.toString().toStdString();
    }

    // The token expires.
    clock.advanceMs(6LL * 60 * 60 * 1000);
    EXPECT_EQ(httpSend(network, "GET", streamUrl(playbackId, u".m3u8"_s, good)).status, 403);
    EXPECT_EQ(httpSend(network, "GET", streamUrl(playbackId, u"/"_s + segmentName, good)).status, 403);
}

TEST_F(VideoServiceTest, StillsNeedAThumbnailTokenAndShowTheirMoment)
{
    const QString clip = dir.filePath(u"clip.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 3.0, u"640x360"_s), std::nullopt);
    const QVariantMap target = uploadAndProcess(video_testing::readAll(clip));
    const QString videoId = target.value(u"videoId"_s).toString();
    const QString playbackId = backend->document(videoPath(target)).value(u"muxPlaybackId"_s).toString();
    const QString imageBase = backend->video().imageBase();

    const QString still = token(videoId, u"thumbnail"_s);
    // This token was made without a time, so the address says which moment it wants and one token
    // serves for many stills of the video. The next one is made for 2.5 seconds, and its address
    // names no time.
    const HttpReply listStill =
        httpSend(network, "GET", QUrl(imageBase + playbackId + u"/thumbnail.jpg?time=1&token="_s + still));
    ASSERT_EQ(listStill.status, 200);
    EXPECT_EQ(listStill.header("Content-Type"), "image/jpeg");
    EXPECT_EQ(QImage::fromData(listStill.body, "JPG").size(), QSize(640, 360));

    const QString frame = token(videoId, u"thumbnail"_s, 2.5);
    const HttpReply frameStill = httpSend(network, "GET", QUrl(imageBase + playbackId + u"/thumbnail.jpg?token="_s + frame));
    ASSERT_EQ(frameStill.status, 200);
    EXPECT_EQ(QImage::fromData(frameStill.body, "JPG").size(), QSize(640, 360));
    // Only the bytes can show that the two moments were honoured, since size and type are the same
    // for both. It relies on the clip's picture changing between 1 and 2.5 seconds.
    EXPECT_NE(frameStill.body, listStill.body);

    EXPECT_EQ(httpSend(network, "HEAD", QUrl(imageBase + playbackId + u"/thumbnail.jpg?token="_s + frame)).status, 200);
    // The counterpart of the stream's check that a still's token does not play: each kind of token
    // opens its own kind of address. In the request after it the token is right and the time
    // unreadable, so that refusal is 400 and not 403.
    EXPECT_EQ(httpSend(network, "GET", QUrl(imageBase + playbackId + u"/thumbnail.jpg?time=1&token="_s
                                            + token(videoId, u"video"_s)))
                  .status,
              403);
    EXPECT_EQ(httpSend(network, "GET", QUrl(imageBase + playbackId + u"/thumbnail.jpg?time=x&token="_s + still)).status,
              400);
}

TEST_F(VideoServiceTest, ATextFileUploadedAsVideoEndsErroredWithItsReason)
{
    // The name ends in .mp4, so only reading the content can show that it is no video. The upload
    // itself succeeds as usual; the failure comes with processing and is found in the document.
    const QVariantMap target = uploadAndProcess("Kick-off at seven; bring the orange cones.\n", u"notes.mp4"_s);
    const QVariantMap video = backend->document(videoPath(target));
    EXPECT_EQ(video.value(u"status"_s).toString(), u"errored"_s);
    EXPECT_EQ(video.value(u"errorReason"_s).toString(), u"The file is not a video this service can read."_s);
    EXPECT_FALSE(video.contains(u"muxPlaybackId"_s));
    // A failed video costs the team nothing: its seconds go to the ledger only when it becomes
    // ready.
    EXPECT_EQ(backend->document(u"filmTeams/"_s + kTeam).value(u"storageUsedSeconds"_s).toDouble(), 0.0);

    const FunctionOutcome outcome = backend->call(u"getFilmPlaybackToken"_s,
                                                  {{u"teamId"_s, kTeam}, {u"videoId"_s, target.value(u"videoId"_s)},
                                                   {u"type"_s, u"video"_s}},
                                                  kPlayer);
    EXPECT_EQ(outcome.code, u"failed-precondition"_s);
    EXPECT_EQ(outcome.message, u"video not ready"_s);
}

// A ready video whose media files are gone when the service starts (its playlist and segments
// lost; the embedded form's record, asset.json, kept) turns errored with the reason, once: its
// stream answers 410, it gets no token, a reconcile leaves it errored, and its seconds go back to
// the ledger once (not again when it is deleted).
TEST_F(VideoServiceTest, AReadyVideoWhoseMediaFilesAreGoneTurnsErroredAtStartAndStaysSo)
{
    const QString clip = dir.filePath(u"clip.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 1.0), std::nullopt);
    const QVariantMap target = uploadAndProcess(video_testing::readAll(clip));
    const QVariantMap video = backend->document(videoPath(target));
    ASSERT_EQ(video.value(u"status"_s).toString(), u"ready"_s);
    const QString videoId = target.value(u"videoId"_s).toString();
    const QString playbackId = video.value(u"muxPlaybackId"_s).toString();
    // Fetched while the video is still ready, since afterwards no token is given. It stays valid
    // over the restarts, so the stream's 410 below is about the lost media and not about the
    // token.
    const QString good = token(videoId, u"video"_s);
    const QString ledger = u"filmTeams/"_s + kTeam;
    const double counted = backend->document(ledger).value(u"storageUsedSeconds"_s).toDouble();
    ASSERT_GT(counted, 0);

    backend.reset();
    const QDir folder(dir.filePath(u"video/assets/"_s + video.value(u"muxAssetId"_s).toString()));
    for (const QString& name : folder.entryList(QDir::Files)) {
        // The record is kept so that the service still knows the asset and can say what became of
        // it. With shared records there is no such file, and everything in the folder goes.
        if (name != u"asset.json"_s) {
            ASSERT_TRUE(QFile::remove(folder.filePath(name)));
        }
    }
    const QString reason = QString::fromUtf8(platform::VideoStore::kMediaLostReason);
    // The first start finds the loss and changes the document, the record and the ledger; the
    // second must find that this has been done and change nothing. A service that judged the files
    // anew each time could give the seconds back twice.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the start that finds the files gone" : "the start after it");
        restart();
        ASSERT_TRUE(testing_support::waitUntil(
            [&] { return backend->document(videoPath(target)).value(u"status"_s).toString() == u"errored"_s; }, 10000));
        EXPECT_EQ(backend->document(videoPath(target)).value(u"errorReason"_s).toString(), reason);
        const HttpReply stream = httpSend(network, "GET", streamUrl(playbackId, u".m3u8"_s, good));
        // 410 and not 404: the asset is known and its media are gone for good. The body carries
        // the same reason as the document and the refused token, so whichever of them someone
        // meets first gives the same account.
        EXPECT_EQ(stream.status, 410);
        EXPECT_EQ(stream.body, reason.toUtf8() + '\n');
        const FunctionOutcome refused = backend->call(
            u"getFilmPlaybackToken"_s, {{u"teamId"_s, kTeam}, {u"videoId"_s, videoId}, {u"type"_s, u"video"_s}}, kPlayer);
        EXPECT_EQ(refused.code, u"failed-precondition"_s);
        EXPECT_EQ(refused.message, reason);
        const FunctionOutcome reconciled =
            backend->call(u"reconcileMuxAssets"_s, {{u"teamId"_s, kTeam}, {u"dryRun"_s, false}}, kOwner);
        ASSERT_TRUE(reconciled.result);
        // The asset's record still exists, and reconciling brings documents in line with records.
        // If the record still said ready, this call would write the video back as playable.
        EXPECT_EQ(reconciled.result->value(u"applied"_s).toInt(), 0);
        EXPECT_EQ(backend->document(videoPath(target)).value(u"status"_s).toString(), u"errored"_s);
        EXPECT_EQ(backend->document(ledger).value(u"storageUsedSeconds"_s).toDouble(), 0.0);
    }
    // Another ready video is counted as usual; deleting the errored one returns nothing more.
    const QVariantMap other = uploadAndProcess(video_testing::readAll(clip));
    EXPECT_EQ(backend->document(ledger).value(u"storageUsedSeconds"_s).toDouble(), counted);
    backend->removeDocument(videoPath(target));
    EXPECT_EQ(backend->document(ledger).value(u"storageUsedSeconds"_s).toDouble(), counted);
    EXPECT_EQ(backend->document(videoPath(other)).value(u"status"_s).toString(), u"ready"_s);
}

TEST_F(VideoServiceTest, ADeletedVideoGivesBackItsStorageAndItsFilesLeaveTheDisk)
{
    const QString clip = dir.filePath(u"clip.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 2.0), std::nullopt);
    const QVariantMap target = uploadAndProcess(video_testing::readAll(clip));
    const QVariantMap video = backend->document(videoPath(target));
    ASSERT_EQ(video.value(u"status"_s).toString(), u"ready"_s);
    const QString ledger = u"filmTeams/"_s + kTeam;
    // Compared exactly: this is the team's only video, so the ledger has to hold the very number
    // the document says it was charged, and the deletion can give back that same number.
    EXPECT_EQ(backend->document(ledger).value(u"storageUsedSeconds"_s).toDouble(),
              video.value(u"storageSeconds"_s).toDouble());
    const QString folder = dir.filePath(u"video/assets/"_s + video.value(u"muxAssetId"_s).toString());
    ASSERT_TRUE(QFileInfo::exists(folder));
    const QString playbackId = video.value(u"muxPlaybackId"_s).toString();
    const QString good = token(target.value(u"videoId"_s).toString(), u"video"_s);
    ASSERT_EQ(httpSend(network, "GET", streamUrl(playbackId, u".m3u8"_s, good)).status, 200);

    backend->removeDocument(videoPath(target));
    // Read at once, without waiting: the seconds are given back by the time the deletion returns.
    // Removing the files takes longer and is waited for below, so code that deletes film cannot
    // count on the space at once.
    EXPECT_EQ(backend->document(ledger).value(u"storageUsedSeconds"_s).toDouble(), 0.0);
    EXPECT_TRUE(testing_support::waitUntil([&] { return !QFileInfo::exists(folder); }, 10000));
    // Asks only that it no longer plays, and leaves open which refusal is given.
    EXPECT_NE(httpSend(network, "GET", streamUrl(playbackId, u".m3u8"_s, good)).status, 200);
    // Nothing is left for a reconcile to bring back.
    const FunctionOutcome reconciled =
        backend->call(u"reconcileMuxAssets"_s, {{u"teamId"_s, kTeam}, {u"dryRun"_s, true}}, kOwner);
    ASSERT_TRUE(reconciled.result);
    EXPECT_EQ(reconciled.result->value(u"teamAssets"_s).toInt(), 0);
}

// Film deleted while its upload is still being processed: the asset the processing finishes
// afterwards goes too, and no document comes back for it.
TEST_F(VideoServiceTest, FilmDeletedWhileItIsProcessedLeavesNoMediaBehind)
{
    const QString clip = dir.filePath(u"clip.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 2.0), std::nullopt);
    const QByteArray bytes = video_testing::readAll(clip);
    const QVariantMap target = newUpload(bytes.size());
    QString heldFile;
    // The coach deletes the film the moment its last byte arrives, before packaging starts.
    QObject::connect(&backend->video(), &platform::VideoService::uploadReceived, &backend->video(),
                     [&](const QString&, const QString& filePath) {
                         // Kept so that the test can watch the uploaded file leave the disk, the
                         // one sign that the work on it is over. No published signal can serve for
                         // that here, because none is expected.
                         heldFile = filePath;
                         backend->removeDocument(videoPath(target));
                     });
    QSignalSpy published(&backend->video(), &platform::VideoService::videoPublished);
    upload(QUrl(target.value(u"uploadUrl"_s).toString()), bytes);
    // The name is checked first: before the signal has come it is empty, and a file without a name
    // does not exist, so the second condition alone would be true at once and the test would look
    // before anything had happened.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !heldFile.isEmpty() && !QFileInfo::exists(heldFile); }, 60000));

    const QDir assets(dir.filePath(u"video/assets"_s));
    // Waited for separately, since the uploaded file and the asset's folder need not go at the
    // same moment. If a folder remains, the message lists it.
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return assets.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(); }, 10000))
        << assets.entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(u' ').toStdString();
    EXPECT_EQ(published.count(), 0);
    EXPECT_FALSE(backend->exists(videoPath(target)));
    EXPECT_EQ(backend->document(u"filmTeams/"_s + kTeam).value(u"storageUsedSeconds"_s).toDouble(), 0.0);
}

// A deletion that the video service did not see (it was not open) is caught up at its next start;
// film whose document was merely lost stays, for recovery.
TEST_F(VideoServiceTest, MediaOfFilmDeletedWhileTheServiceWasClosedGoAtItsNextStart)
{
    const QString clip = dir.filePath(u"clip.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 1.0), std::nullopt);
    const QVariantMap deleted = uploadAndProcess(video_testing::readAll(clip));
    const QVariantMap lost = uploadAndProcess(video_testing::readAll(clip));
    // Both folders are looked up now, while the documents still name their assets; once those are
    // deleted, the ids could no longer be read.
    const QString deletedFolder =
        dir.filePath(u"video/assets/"_s + backend->document(videoPath(deleted)).value(u"muxAssetId"_s).toString());
    const QString lostFolder =
        dir.filePath(u"video/assets/"_s + backend->document(videoPath(lost)).value(u"muxAssetId"_s).toString());
    ASSERT_TRUE(QFileInfo::exists(deletedFolder));
    ASSERT_TRUE(QFileInfo::exists(lostFolder));

    backend.reset();
    // What the deletion clean-up leaves when nothing removes the media: the document gone and the
    // deletion recorded.
    {
        QString error;
        const std::unique_ptr<platform::DocumentEngine> engine =
            platform::DocumentEngine::open(dir.filePath(u"documents.db"_s), &error);
        ASSERT_TRUE(engine) << error.toStdString();
        platform::DocumentWrite removal;
        removal.kind = platform::DocumentWrite::Kind::Delete;
        removal.path = videoPath(deleted);
        platform::DocumentWrite record;
        // This record is the only difference between the two films, whose documents go in the same
        // commit. The service takes its presence as "someone deleted this" and removes the media;
        // without it the document counts as lost and the media are kept.
        record.path = platform::FilmDeletionCleaner::deletedVideoPath(kTeam, deleted.value(u"videoId"_s).toString());
        record.data = {{u"videoId"_s, deleted.value(u"videoId"_s)}};
        platform::DocumentWrite loss;
        loss.kind = platform::DocumentWrite::Kind::Delete;
        loss.path = videoPath(lost);
        engine->commit({removal, record, loss}, platform::DocumentTriggers::kBackend);
    }
    backend = std::make_unique<VideoBackend>(dir.path(), &clock);

    EXPECT_TRUE(testing_support::waitUntil([&] { return !QFileInfo::exists(deletedFolder); }, 10000));
    // Looked at only after the other folder has gone, when the start's catching-up has
    // demonstrably been at work. The dry run then confirms it: one asset is left for the team, and
    // that is the one to be recreated.
    EXPECT_TRUE(QFileInfo::exists(lostFolder));
    const FunctionOutcome dry = backend->call(u"reconcileMuxAssets"_s, {{u"teamId"_s, kTeam}, {u"dryRun"_s, true}}, kOwner);
    ASSERT_TRUE(dry.result) << dry.code.toStdString();
    EXPECT_EQ(dry.result->value(u"teamAssets"_s).toInt(), 1);
    EXPECT_EQ(dry.result->value(u"recreate"_s).toList().size(), 1);
}

TEST_F(VideoServiceTest, ATakeTurnsReadyWithItsDuration)
{
    backend->setDocument(u"filmTapes/tape1"_s, {{u"teamId"_s, kTeam}});
    const QString clip = dir.filePath(u"take.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 1.0), std::nullopt);
    const QByteArray bytes = video_testing::readAll(clip);
    const FunctionOutcome made = backend->call(u"createFilmUploadUrl"_s,
                                               {{u"tapeId"_s, u"tape1"_s},
                                                {u"title"_s, u"Intro"_s},
                                                {u"assetType"_s, u"take"_s},
                                                {u"fileName"_s, u"take.mp4"_s},
                                                {u"sizeBytes"_s, bytes.size()},
                                                {u"teamId"_s, kTeam},
                                                {u"sectionId"_s, u"main"_s},
                                                {u"order"_s, 0}},
                                               kOwner);
    ASSERT_TRUE(made.result);
    QSignalSpy published(&backend->video(), &platform::VideoService::videoPublished);
    upload(QUrl(made.result->value(u"uploadUrl"_s).toString()), bytes);
    ASSERT_TRUE(testing_support::waitUntil([&] { return published.count() > 0; }, 60000));
    // The published signal covers the take's document too: status and duration are read without a
    // further wait. The duration is kept with its fraction here, unlike the whole seconds of the
    // video document.
    const QVariantMap take = backend->document(u"filmTapeTakes/"_s + made.result->value(u"takeId"_s).toString());
    EXPECT_EQ(take.value(u"status"_s).toString(), u"ready"_s);
    EXPECT_NEAR(take.value(u"durationSec"_s).toDouble(), 1.0, 0.1);
    // When it became playable, so that local copies can be let go of later.
    EXPECT_EQ(take.value(u"readyAt"_s).userType(), qMetaTypeId<platform::Timestamp>());
}

TEST_F(VideoServiceTest, PlaybackTokensAreForMembersAndNameTheVideoOrClip)
{
    // The assets are placed and read by the restart first, and the documents are written after it.
    // A document without an asset of its own team behind it gets no token, so the two have to
    // agree: PbVideo1 belongs to v1, PbClip1 to the clip.
    placeReadyAsset(u"AssetVideo1"_s, u"PbVideo1"_s, kTeam, u"v1"_s);
    placeReadyAsset(u"AssetClip1"_s, u"PbClip1"_s, kTeam, u"vc1"_s);
    restart();
    backend->setDocument(u"teams/"_s + kTeam + u"/videos/v1"_s, {{u"muxPlaybackId"_s, u"PbVideo1"_s}});
    // No playback id yet, which is what makes a video "not ready". v1 above has an id and no
    // status at all and still gets its token; v9 is not written, and that is another refusal:
    // not-found.
    backend->setDocument(u"teams/"_s + kTeam + u"/videos/v2"_s, {{u"status"_s, u"processing"_s}});
    backend->setDocument(u"teams/"_s + kTeam + u"/games/g1/clips/c1"_s, {{u"muxPlaybackId"_s, u"PbClip1"_s}});
    const struct {
        QVariantMap request;
        QString uid;
        QString code;
        QString message;
    } cases[] = {
        {{{u"teamId"_s, kTeam}, {u"videoId"_s, u"v1"_s}, {u"type"_s, u"video"_s}}, kPlayer, {}, {}},
        {{{u"teamId"_s, kTeam}, {u"videoId"_s, u"v1"_s}, {u"type"_s, u"video"_s}}, kStranger, u"permission-denied"_s, {}},
        {{{u"teamId"_s, kTeam}, {u"videoId"_s, u"v1"_s}, {u"type"_s, u"video"_s}}, QString(), u"unauthenticated"_s, {}},
        {{{u"teamId"_s, kTeam}, {u"videoId"_s, u"v2"_s}, {u"type"_s, u"video"_s}}, kCoach, u"failed-precondition"_s,
         u"video not ready"_s},
        {{{u"teamId"_s, kTeam}, {u"videoId"_s, u"v9"_s}, {u"type"_s, u"video"_s}}, kCoach, u"not-found"_s,
         u"video-not-found"_s},
        {{{u"teamId"_s, kTeam}, {u"videoId"_s, u"v1"_s}, {u"type"_s, u"gif"_s}}, kCoach, u"invalid-argument"_s,
         u"type-invalid"_s},
        {{{u"teamId"_s, kTeam}, {u"videoId"_s, u"v1"_s}, {u"type"_s, u"thumbnail"_s}, {u"timeSec"_s, -1.0}}, kCoach,
         u"invalid-argument"_s, u"timeSec-invalid"_s},
        {{{u"teamId"_s, kTeam}, {u"gameId"_s, u"g1"_s}, {u"clipId"_s, u"c1"_s}, {u"videoId"_s, u"v1"_s},
          {u"type"_s, u"thumbnail"_s}},
         kPlayer, {}, {}},
    };
    for (const auto& c : cases) {
        const FunctionOutcome outcome = backend->call(u"getFilmPlaybackToken"_s, c.request, c.uid);
        EXPECT_EQ(outcome.code, c.code) << c.request.value(u"videoId"_s).toString().toStdString();
        if (!c.message.isEmpty()) {
            EXPECT_EQ(outcome.message, c.message);
        }
        if (outcome.result) {
            EXPECT_FALSE(outcome.result->value(u"token"_s).toString().isEmpty());
            // Exactly six hours after the fake clock's present, with no tolerance, since that
            // clock moves only when a test moves it.
            EXPECT_EQ(outcome.result->value(u"expiresAtMs"_s).toLongLong(), clock.nowMs() + 6LL * 60 * 60 * 1000);
        }
    }
    // A clip's token names the clip's playback id, even when a video is named too.
    const FunctionOutcome clip = backend->call(u"getFilmPlaybackToken"_s, cases[7].request, kPlayer);
    // A token is text in parts joined by dots. The first part is base64url and holds, in clear
    // once decoded, the playback id and the kind of token, which is what this check reads.
    const QByteArray payload = clip.result->value(u"token"_s).toString().section(u'.', 0, 0).toLatin1();
    EXPECT_TRUE(QByteArray::fromBase64(payload, QByteArray::Base64UrlEncoding).startsWith("v1:PbClip1:thumbnail:"));
}

// The way around membership: read a playback id while a member (or from anyone who did), copy it
// into a video or clip document of a team of one's own (or another document of the team), and ask
// for tokens there. Each step is refused for whoever is not a member of the asset's team now.
TEST_F(VideoServiceTest, TokensAreOnlyForTheTeamsOwnAssetsAndItsMembersOfTheMoment)
{
    const QString removed = u"removed-uid"_s;
    placeReadyAsset(u"AssetVideo1"_s, u"PbVideo1"_s, kTeam, u"v1"_s);
    placeReadyAsset(u"AssetVideo2"_s, u"PbVideo2"_s, kTeam, u"v2"_s);
    // Film of another team, whose owner is the stranger. It shows both sides: its owner can play
    // it there, and a member of kTeam cannot.
    placeReadyAsset(u"AssetOwn"_s, u"PbOwn"_s, u"team2"_s, u"own"_s);
    restart();
    backend->seedTeam(u"team2"_s, kStranger);
    backend->seedTeam(u"team3"_s, removed);
    backend->setDocument(u"teams/"_s + kTeam + u"/members/"_s + removed, {{u"uid"_s, removed}, {u"role"_s, u"player"_s}});
    const QString teamVideo = u"teams/"_s + kTeam + u"/videos/v1"_s;
    backend->setDocument(teamVideo, {{u"teamId"_s, kTeam}, {u"status"_s, u"ready"_s}, {u"muxPlaybackId"_s, u"PbVideo1"_s}});
    // Documents holding another document's or another team's playback id, as old rules let an
    // editor write them.
    const QVariantMap copied{{u"status"_s, u"ready"_s}, {u"muxPlaybackId"_s, u"PbVideo1"_s}};
    // The copy is refused here even for a coach of the same team: PbVideo1 belongs to an asset
    // made for v1, and the document asking is v2. Belonging to the right team is not enough for a
    // video; the asset has to be that video's own.
    backend->setDocument(u"teams/"_s + kTeam + u"/videos/v2"_s, copied);
    backend->setDocument(u"teams/team2/videos/copy"_s, copied);
    backend->setDocument(u"teams/team2/games/g1/clips/copy"_s, copied);
    backend->setDocument(u"teams/team3/videos/copy"_s, copied);
    backend->setDocument(u"teams/team2/videos/own"_s, {{u"status"_s, u"ready"_s}, {u"muxPlaybackId"_s, u"PbOwn"_s}});
    backend->setDocument(u"teams/"_s + kTeam + u"/videos/gone"_s, {{u"status"_s, u"ready"_s}, {u"muxPlaybackId"_s, u"PbNone"_s}});
    // A clip is held to other rules, since it is cut from an existing asset. k1 names AssetVideo2
    // together with that asset's playback id, both of this team, and plays. k2 has the same
    // playback id but names AssetOwn, which is team2's, and is refused.
    backend->setDocument(u"teams/"_s + kTeam + u"/games/g1/clips/k1"_s,
                         {{u"status"_s, u"ready"_s}, {u"muxPlaybackId"_s, u"PbVideo2"_s}, {u"muxAssetId"_s, u"AssetVideo2"_s}});
    backend->setDocument(u"teams/"_s + kTeam + u"/games/g1/clips/k2"_s,
                         {{u"status"_s, u"ready"_s}, {u"muxPlaybackId"_s, u"PbVideo2"_s}, {u"muxAssetId"_s, u"AssetOwn"_s}});

    // The player still on the team gets tokens, and so would the removed one before removal.
    EXPECT_FALSE(token(u"v1"_s, u"video"_s).isEmpty());
    // Shows that the refusals below come from the removal and nothing else: the same user with the
    // same video gets a token now. Membership is looked up at each call, so it is gone with the
    // member document.
    EXPECT_FALSE(token(u"v1"_s, u"thumbnail"_s, std::nullopt, removed).isEmpty());
    backend->removeDocument(u"teams/"_s + kTeam + u"/members/"_s + removed);

    auto video = [](const QString& teamId, const QString& videoId, const QString& type) {
        return QVariantMap{{u"teamId"_s, teamId}, {u"videoId"_s, videoId}, {u"type"_s, type}};
    };
    auto clip = [](const QString& teamId, const QString& clipId) {
        return QVariantMap{{u"teamId"_s, teamId}, {u"gameId"_s, u"g1"_s}, {u"clipId"_s, clipId}, {u"type"_s, u"video"_s}};
    };
    const QString kRefused = u"permission-denied"_s;
    const struct {
        const char* name;
        QVariantMap request;
        QString uid;
        QString code;
    } cases[] = {
        {"a player plays the team's video", video(kTeam, u"v1"_s, u"video"_s), kPlayer, {}},
        {"a player plays a clip of the team's asset", clip(kTeam, u"k1"_s), kPlayer, {}},
        {"an owner plays their own team's film", video(u"team2"_s, u"own"_s, u"video"_s), kStranger, {}},
        {"a removed player cannot play the team's video", video(kTeam, u"v1"_s, u"video"_s), removed, kRefused},
        {"a removed player gets no still of it", video(kTeam, u"v1"_s, u"thumbnail"_s), removed, kRefused},
        {"an outsider cannot play the team's video", video(kTeam, u"v1"_s, u"video"_s), kStranger, kRefused},
        {"a removed player's copy in their own team", video(u"team3"_s, u"copy"_s, u"video"_s), removed, kRefused},
        {"nor its still", video(u"team3"_s, u"copy"_s, u"thumbnail"_s), removed, kRefused},
        {"an outsider's copy in their own team", video(u"team2"_s, u"copy"_s, u"video"_s), kStranger, kRefused},
        {"an outsider's copy in a clip of their own team", clip(u"team2"_s, u"copy"_s), kStranger, kRefused},
        {"a copy into another video of the same team", video(kTeam, u"v2"_s, u"video"_s), kCoach, kRefused},
        {"a clip naming an asset of another team", clip(kTeam, u"k2"_s), kPlayer, kRefused},
        {"a playback id no asset has", video(kTeam, u"gone"_s, u"video"_s), kPlayer, kRefused},
        {"a member of the team cannot play another team's film", video(u"team2"_s, u"own"_s, u"video"_s), kPlayer,
         kRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FunctionOutcome outcome = backend->call(u"getFilmPlaybackToken"_s, c.request, c.uid);
        EXPECT_EQ(outcome.code, c.code) << outcome.message.toStdString();
        // Either a result or a code, not both and not neither, so a refusal cannot carry a token
        // along.
        EXPECT_EQ(outcome.result.has_value(), c.code.isEmpty());
    }
}

TEST_F(VideoServiceTest, ReconcileWritesMissingVideoDocumentsOfTheTeamsAssetsForTheOwner)
{
    const QString clip = dir.filePath(u"clip.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 1.0), std::nullopt);
    const QVariantMap kept = uploadAndProcess(video_testing::readAll(clip));
    const QVariantMap lost = uploadAndProcess(video_testing::readAll(clip));
    const QVariantMap keptVideo = backend->document(videoPath(kept));
    const QVariantMap lostVideo = backend->document(videoPath(lost));
    loseDocument(videoPath(lost));

    // A coach may upload but not reconcile: writing the team's documents anew is for the owner,
    // even as a dry run.
    EXPECT_EQ(backend->call(u"reconcileMuxAssets"_s, {{u"teamId"_s, kTeam}, {u"dryRun"_s, true}}, kCoach).code,
              u"permission-denied"_s);

    const FunctionOutcome dry = backend->call(u"reconcileMuxAssets"_s, {{u"teamId"_s, kTeam}, {u"dryRun"_s, true}}, kOwner);
    ASSERT_TRUE(dry.result) << dry.code.toStdString();
    // The numbers have to add up: two assets scanned, one in order, one to be recreated. Nothing
    // is applied in a dry run, and the document is still missing after it.
    EXPECT_EQ(dry.result->value(u"teamAssets"_s).toInt(), 2);
    EXPECT_EQ(dry.result->value(u"scanned"_s).toInt(), 2);
    EXPECT_EQ(dry.result->value(u"ok"_s).toInt(), 1);
    EXPECT_EQ(dry.result->value(u"applied"_s).toInt(), 0);
    const QVariantList recreate = dry.result->value(u"recreate"_s).toList();
    ASSERT_EQ(recreate.size(), 1);
    const QVariantMap entry = recreate.first().toMap();
    EXPECT_EQ(entry.value(u"assetId"_s).toString(), lostVideo.value(u"muxAssetId"_s).toString());
    EXPECT_EQ(entry.value(u"type"_s).toString(), u"game"_s);
    EXPECT_EQ(entry.value(u"forced"_s).toBool(), false);
    EXPECT_EQ(entry.value(u"durationSeconds"_s).toLongLong(), 1);
    EXPECT_EQ(entry.value(u"status"_s).toString(), u"ready"_s);
    EXPECT_FALSE(backend->exists(videoPath(lost)));

    const FunctionOutcome applied =
        backend->call(u"reconcileMuxAssets"_s, {{u"teamId"_s, kTeam}, {u"dryRun"_s, false}}, kOwner);
    ASSERT_TRUE(applied.result);
    EXPECT_EQ(applied.result->value(u"applied"_s).toInt(), 1);
    const QVariantMap restored = backend->document(videoPath(lost));
    EXPECT_EQ(restored.value(u"status"_s).toString(), u"ready"_s);
    // The playback id must be the old one, because the media on disk are unchanged and are served
    // under it.
    EXPECT_EQ(restored.value(u"muxPlaybackId"_s), lostVideo.value(u"muxPlaybackId"_s));
    // With the document gone, the game can only come from what was stored with the asset at
    // upload. Data that is not kept there could not be brought back this way.
    EXPECT_EQ(restored.value(u"gameId"_s).toString(), u"game1"_s);
    EXPECT_EQ(backend->document(videoPath(kept)).value(u"muxPlaybackId"_s), keptVideo.value(u"muxPlaybackId"_s));

    const FunctionOutcome named = backend->call(
        u"reconcileMuxAssets"_s,
        {{u"teamId"_s, kTeam}, {u"dryRun"_s, true}, {u"assetIds"_s, QVariantList{u"no-such-asset"_s}}}, kOwner);
    // An id nobody knows fails the whole call and is named in the details, so a mistyped id does
    // not pass for "nothing to do".
    EXPECT_EQ(named.code, u"not-found"_s);
    EXPECT_EQ(named.message, u"mux-asset-not-found"_s);
    EXPECT_EQ(named.details.value(u"assetId"_s).toString(), u"no-such-asset"_s);
}

TEST_F(VideoServiceTest, RecoveryBringsBackRecordsWithoutAnUploaderAndSkipsAnotherTeamsAssetNamedById)
{
    placeReadyAsset(u"AssetLost"_s, u"PbLost"_s, kTeam, u"lost"_s);
    placeReadyAsset(u"AssetStale"_s, u"PbStale"_s, kTeam, u"stale"_s);
    // Another team's asset, to be treated in two ways: a run over the whole team does not mention
    // it, while naming its id lists it as skipped. In neither case is a document written for it.
    placeReadyAsset(u"AssetOther"_s, u"PbOther"_s, u"team2"_s, u"other"_s);
    restart();
    backend->seedTeam(u"team2"_s, kStranger);
    const QString stale = u"teams/"_s + kTeam + u"/videos/stale"_s;
    // A document that exists but stayed at "processing" without a playback id, although its asset
    // is ready. It counts as one to recreate, like the missing one, which is why the first case
    // expects 2.
    backend->setDocument(stale, {{u"status"_s, u"processing"_s}, {u"title"_s, u"Week 1"_s}, {u"uploadedBy"_s, kCoach}});

    const struct {
        const char* name;
        QVariantList assetIds;
        int recreated;
        int skipped;
    } cases[] = {
        {"every asset of the team", {}, 2, 0},
        {"another team's asset by id", {u"AssetOther"_s}, 0, 1},
        {"the team's own and another's by id", {u"AssetLost"_s, u"AssetOther"_s}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap request{{u"teamId"_s, kTeam}, {u"dryRun"_s, true}};
        // An empty list stands for leaving the key out, which means every asset of the team.
        if (!c.assetIds.isEmpty()) {
            request.insert(u"assetIds"_s, c.assetIds);
        }
        const FunctionOutcome dry = backend->call(u"reconcileMuxAssets"_s, request, kOwner);
        ASSERT_TRUE(dry.result) << dry.message.toStdString();
        EXPECT_EQ(dry.result->value(u"recreate"_s).toList().size(), c.recreated);
        EXPECT_EQ(dry.result->value(u"skipped"_s).toList().size(), c.skipped);
    }
    EXPECT_FALSE(backend->exists(u"teams/team2/videos/other"_s));
    EXPECT_FALSE(backend->exists(u"teams/"_s + kTeam + u"/videos/other"_s));

    // The same request as in the dry run, now for real. The count of 0 and the missing document
    // show that "skipped" holds when writing too, and does not move the other team's film into
    // this one.
    const FunctionOutcome applied = backend->call(
        u"reconcileMuxAssets"_s, {{u"teamId"_s, kTeam}, {u"dryRun"_s, false}, {u"assetIds"_s, QVariantList{u"AssetOther"_s}}},
        kOwner);
    ASSERT_TRUE(applied.result);
    EXPECT_EQ(applied.result->value(u"applied"_s).toInt(), 0);
    EXPECT_FALSE(backend->exists(u"teams/"_s + kTeam + u"/videos/other"_s));

    const FunctionOutcome all =
        backend->call(u"reconcileMuxAssets"_s, {{u"teamId"_s, kTeam}, {u"dryRun"_s, false}}, kOwner);
    ASSERT_TRUE(all.result);
    EXPECT_EQ(all.result->value(u"applied"_s).toInt(), 2);
    const QVariantMap lost = backend->document(u"teams/"_s + kTeam + u"/videos/lost"_s);
    EXPECT_EQ(lost.value(u"uploadedVia"_s).toString(), u"recovered"_s);
    // The asset has no uploader on record, and the recovered document says so with a null instead
    // of naming the owner who ran the recovery.
    EXPECT_TRUE(lost.value(u"uploadedBy"_s).isNull());
    EXPECT_EQ(lost.value(u"status"_s).toString(), u"ready"_s);
    // A record that was there keeps what people wrote into it.
    const QVariantMap kept = backend->document(stale);
    EXPECT_EQ(kept.value(u"status"_s).toString(), u"ready"_s);
    EXPECT_EQ(kept.value(u"title"_s).toString(), u"Week 1"_s);
    EXPECT_EQ(kept.value(u"uploadedBy"_s).toString(), kCoach);
}

// Work the service still has queued for its store when it goes ends: a call waiting on it fails
// "unavailable" (or has its answer, when the store got to it first), and none waits for ever.
TEST_F(VideoServiceTest, CallsWaitingOnTheStoreEndWhenTheServiceGoes)
{
    struct Ends {
        int answered = 0;
        int unavailable = 0;
    };
    auto ends = std::make_shared<Ends>();
    // A coroutine copies its parameters into its own frame, but captures stay in the lambda
    // object. So it captures nothing and takes the call and the counter by value; both then live
    // as long as the coroutine, even past the end of the test.
    const auto wait = [](QCoro::Task<QStringList> call, std::shared_ptr<Ends> into) -> QCoro::Task<void> {
        try {
            co_await std::move(call);
            ++into->answered;
        } catch (const platform::BackendError& error) {
            EXPECT_EQ(error.code(), u"unavailable"_s);
            ++into->unavailable;
        }
    };
    constexpr int kCalls = 50;
    std::vector<QCoro::Task<void>> waiting;
    for (int i = 0; i < kCalls; ++i) {
        // Each call is under way as soon as it is made, up to its first wait. Fifty of them give a
        // good chance that some are still queued when the backend goes.
        waiting.push_back(wait(backend->video().cleanUpUploads(), ends));
    }
    backend.reset();
    // How many get an answer depends on timing, so only the sum is fixed: all 50 have to end one
    // way or the other. A call left waiting would keep the sum below 50 and run into the time
    // limit.
    ASSERT_TRUE(testing_support::waitUntil([ends] { return ends->answered + ends->unavailable == kCalls; }, 30000))
        << ends->answered << " answered, " << ends->unavailable << " unavailable";
}

} // namespace

namespace {

// The backend in a process of its own: an upload session takes its last byte at the start, a
// second one two days later, each is left with a body cut off mid-request (one written in place,
// one set aside), and the process kills itself, hard, with both bodies still coming.
TEST(VideoUploadCleanUpCrashChild, DISABLED_UploadsUntilKilled)
{
    const QString data = qEnvironmentVariable(kCleanUpChildData.toUtf8().constData());
    // The DISABLED_ prefix keeps this out of normal runs, and this check covers a run that
    // includes disabled tests: without its folder it would have nothing to work on and would kill
    // the test program.
    if (data.isEmpty()) {
        GTEST_SKIP() << "started only by the clean-up's crash test";
    }
    // Starts at the time the parent passed on, so that both processes measure a session's idle
    // time on the same scale, although each has a clock of its own.
    static platform::FakeClock clock{
        QDateTime::fromMSecsSinceEpoch(qEnvironmentVariable(kCleanUpChildStart.toUtf8().constData()).toLongLong())};
    VideoBackend backend(data, &clock);
    backend.seedTeam(kTeam, kOwner, {{kCoach, u"coach"_s}});
    QNetworkAccessManager network;
    const QByteArray bytes(3000, 'x');
    auto newSession = [&] {
        const FunctionOutcome made = backend.call(
            u"createFilmUploadUrl"_s,
            {{u"assetType"_s, u"game"_s}, {u"fileName"_s, u"game.mp4"_s}, {u"sizeBytes"_s, bytes.size()}, {u"teamId"_s, kTeam}},
            kCoach);
        const QVariantMap target = made.result.value_or(QVariantMap());
        const QUrl url(target.value(u"uploadUrl"_s).toString());
        // A complete request, answered 308, so 500 bytes are acknowledged and the session's last
        // byte carries the clock's present time. That time is what the clean-up counts from, and
        // the two sessions get it two days apart.
        EXPECT_EQ(httpSend(network, "PUT", url, {{"Content-Range", "bytes 0-499/3000"}}, bytes.left(500)).status, 308);
        return target;
    };
    const QVariantMap idle = newSession();
    clock.advanceMs(2 * kDayMs);
    const QVariantMap inUse = newSession();

    const QString uploads = QDir(data).filePath(u"video/uploads/"_s);
    // Starts at 500, right where the held bytes end, so the body goes straight into the .part
    // file, which grows to 500 + 700 = 1200 bytes though only 500 are acknowledged. The sockets
    // stay in scope until the kill; dropping them would let the server see the requests end.
    const auto inPlace = startCutOffPut(QUrl(idle.value(u"uploadUrl"_s).toString()), "bytes 500-2999/3000", 2500,
                                        bytes.left(700));
    // Starts at 200, below the 500 held, so the body overlaps what is there (2999 - 200 + 1 = 2800
    // bytes announced). It is collected in an .overlap file instead, and the held bytes stay as
    // they were until the request is complete.
    const auto setAside = startCutOffPut(QUrl(inUse.value(u"uploadUrl"_s).toString()), "bytes 200-2999/3000", 2800,
                                         bytes.left(700));
    const QString idlePart = uploads + idle.value(u"uploadId"_s).toString() + u".part"_s;
    const QString overlap = uploads + inUse.value(u"uploadId"_s).toString() + u".overlap"_s;
    // Waits until the cut-off bodies are really on disk; killed earlier, the process would leave
    // nothing for the clean-up to deal with.
    if (!testing_support::waitUntil([&] { return fileSize(idlePart) >= 1200 && fileSize(overlap) >= 700; }, 30000)) {
        FAIL() << "the cut-off bodies never reached the disk";
    }
    QFile sessions(QDir(data).filePath(u"sessions.json"_s));
    ASSERT_TRUE(sessions.open(QIODevice::WriteOnly));
    sessions.write(QJsonDocument(QJsonObject{{u"idle"_s, QJsonObject::fromVariantMap(idle)},
                                             {u"inUse"_s, QJsonObject::fromVariantMap(inUse)}})
                       .toJson());
    // SIGKILL runs no destructor, so what was still in this file's buffer would be lost; closing
    // it writes it out first. The parent knows the two sessions only from here.
    sessions.close();
    ::kill(::getpid(), SIGKILL);
}

} // namespace

// kill -9 in the middle of two uploads, then the next start seven days and an hour after the
// first session's last byte: its clean-up removes that session with its video document and what
// the cut-off bodies left, and the session in use (its last byte two days later) goes on where
// it was. A day later, while the backend runs, the daily clean-up finds the second one idle too,
// but leaves it alone as long as a chunk of it is being received.
TEST_F(VideoServiceTest, TheCleanUpRemovesSessionsIdleForSevenDaysAndNeverOneInUse)
{
    if (video_testing::videoOnPostgres()) {
        GTEST_SKIP() << "what cut-off bodies leave beside the embedded files (shared records set every chunk aside)";
    }
    // The child works on the same folder, so this process has to let go of it first.
    backend.reset();
    const QDateTime start = clock.now();
    ASSERT_TRUE(video_testing::runChildUntilKilled(
        u"VideoUploadCleanUpCrashChild.DISABLED_UploadsUntilKilled"_s,
        {{kCleanUpChildData, dir.path()}, {kCleanUpChildStart, QString::number(start.toMSecsSinceEpoch())}}, 120000));
    const QJsonObject sessions = video_testing::readJsonObject(dir.filePath(u"sessions.json"_s));
    const QVariantMap idle = sessions.value(u"idle"_s).toObject().toVariantMap();
    const QVariantMap inUse = sessions.value(u"inUse"_s).toObject().toVariantMap();
    const QString uploads = dir.filePath(u"video/uploads/"_s);
    const QString idleId = idle.value(u"uploadId"_s).toString();
    const QString inUseId = inUse.value(u"uploadId"_s).toString();
    // These three make sure that the crash left what the test is about: a session record, an
    // overlap file and unacknowledged bytes past 500. Without them the checks below could pass on
    // an empty folder.
    ASSERT_TRUE(QFile::exists(uploads + idleId + u".json"_s));
    ASSERT_GT(fileSize(uploads + inUseId + u".overlap"_s), 0);
    ASSERT_GT(fileSize(uploads + idleId + u".part"_s), 500);

    // Seven days and an hour after the first session's last byte, but only five days and an hour
    // after the second's, so exactly one of them is due.
    clock.setNow(start.addMSecs(7 * kDayMs + 60 * 60 * 1000));
    restart();
    // The clean-up runs on the store's thread while this one looks.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !QFile::exists(uploads + idleId + u".json"_s); }, 30000));
    // Waited for on its own: the session's record goes first, and its media file may still be
    // there for a moment.
    EXPECT_TRUE(testing_support::waitUntil([&] { return fileSize(uploads + idleId + u".part"_s) == -1; }, 30000));
    EXPECT_FALSE(backend->exists(videoPath(idle)));
    EXPECT_EQ(put(QUrl(idle.value(u"uploadUrl"_s).toString()), "bytes */3000").status, 404);
    // The session in use: whole, without what its cut-off body left, and it resumes where it was.
    const QUrl inUseUrl(inUse.value(u"uploadUrl"_s).toString());
    EXPECT_EQ(fileSize(uploads + inUseId + u".overlap"_s), -1);
    // The acknowledged 500 bytes and nothing else. The overlapping body was never completed, so
    // none of its 700 bytes may count, and the client goes on from 500.
    EXPECT_EQ(fileSize(uploads + inUseId + u".part"_s), 500);
    EXPECT_EQ(backend->document(videoPath(inUse)).value(u"status"_s).toString(), u"uploading"_s);
    const HttpReply held = put(inUseUrl, "bytes */3000");
    EXPECT_EQ(held.status, 308);
    EXPECT_EQ(held.header("Range"), "bytes=0-499");

    // A day later it is idle too, but a chunk of it is on its way: the daily clean-up leaves it.
    clock.setNow(start.addMSecs(9 * kDayMs + 60 * 60 * 1000));
    const QByteArray bytes(3000, 'x');
    const auto coming = startCutOffPut(inUseUrl, "bytes 500-2999/3000", 2500, bytes.mid(500, 300));
    // Waits for 500 + 300 = 800 bytes on disk, so that the clean-up certainly runs while the chunk
    // is being received and not before it has begun.
    ASSERT_TRUE(testing_support::waitUntil([&] { return fileSize(uploads + inUseId + u".part"_s) >= 800; }, 30000));
    // Compared with an empty list: the call has to succeed and name no removed session.
    EXPECT_EQ(testing_support::runTask(backend->video().cleanUpUploads()), QStringList());
    EXPECT_TRUE(QFile::exists(uploads + inUseId + u".json"_s));
    // The remaining 2200 bytes complete the 2500 announced, and the same request that was open
    // during the clean-up is answered 201. Had its file been taken away underneath, this is where
    // it would show.
    coming->write(bytes.mid(800));
    ASSERT_TRUE(testing_support::waitUntil([&] { return coming->bytesAvailable() > 0; }, 30000));
    EXPECT_TRUE(coming->readAll().startsWith("HTTP/1.1 201")) << "the upload in use went on to its end";
}

// The daily clean-up while the backend runs, by the injected clock: a session is removed once
// seven days have passed since its last byte, not a moment before, with its documents (a take's
// too) when they still show the upload; a video document that moved on stays.
TEST_F(VideoServiceTest, TheDailyCleanUpRemovesASessionSevenDaysAfterItsLastByte)
{
    backend->setDocument(u"filmTapes/tape1"_s, {{u"teamId"_s, kTeam}});
    // This session never receives a byte, so its seven days run from the moment it was made. The
    // clock stands still up to the first advance, which makes both sessions due at the same
    // instant.
    const FunctionOutcome take = backend->call(u"createFilmUploadUrl"_s,
                                               {{u"assetType"_s, u"take"_s}, {u"fileName"_s, u"take.mp4"_s},
                                                {u"sizeBytes"_s, 3000}, {u"teamId"_s, kTeam}, {u"tapeId"_s, u"tape1"_s}},
                                               kCoach);
    ASSERT_TRUE(take.result);
    const QVariantMap renamed = newUpload(3000);
    ASSERT_EQ(put(QUrl(renamed.value(u"uploadUrl"_s).toString()), "bytes 0-99/3000", QByteArray(100, 'x')).status, 308);
    // Stands for a document that has moved on from "uploading". The session behind it is removed
    // all the same; only the document is spared, because it no longer describes that upload.
    backend->setDocument(videoPath(renamed), {{u"teamId"_s, kTeam}, {u"status"_s, u"errored"_s}});

    // 604,799,999 ms: one short of seven days, and nothing is removed. The next millisecond makes
    // it exactly seven days, which already counts as due.
    clock.advanceMs(7 * kDayMs - 1);
    EXPECT_EQ(testing_support::runTask(backend->video().cleanUpUploads()), QStringList());
    clock.advanceMs(1);
    QStringList removed = testing_support::runTask(backend->video().cleanUpUploads()).value_or(QStringList());
    // Sorted on both sides, since the ids are arbitrary and the order of removal is not part of
    // what is promised.
    removed.sort();
    QStringList expected{take.result->value(u"uploadId"_s).toString(), renamed.value(u"uploadId"_s).toString()};
    expected.sort();
    EXPECT_EQ(removed, expected);
    EXPECT_FALSE(backend->exists(videoPath(*take.result)));
    EXPECT_FALSE(backend->exists(u"filmTapeTakes/"_s + take.result->value(u"takeId"_s).toString()));
    EXPECT_TRUE(backend->exists(videoPath(renamed)));
    // Hidden files are counted too; a leftover under a dotted name would otherwise go unseen.
    EXPECT_TRUE(QDir(dir.filePath(u"video/uploads"_s)).isEmpty(QDir::Files | QDir::Hidden));
}

// Every file of a packaged asset (playlist, segments, still, record) is the owner's alone.
TEST_F(VideoServiceTest, EveryFileOfAnAssetIsTheOwnersAlone)
{
    const QString clip = dir.filePath(u"clip.mp4"_s);
    ASSERT_EQ(video_testing::makeClip(clip, 1.0), std::nullopt);
    uploadAndProcess(video_testing::readAll(clip));
    QStringList files;
    // Goes through the subfolders, as each asset has its own, and includes hidden files, so that
    // no file escapes the check because of its name.
    QDirIterator it(dir.filePath(u"video/assets"_s), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        // What remains must be exactly read and write for the owner: a bit for group or others
        // fails, and so does an execute bit or a missing write bit.
        files.append(file.fileName());
        // The "User" flags repeat the owner's for the user running the test.
        const QFileDevice::Permissions others =
            file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
        EXPECT_EQ(others, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            << file.filePath().toStdString();
    }
    // Guards the loop above, which would pass without checking anything if the folder were empty.
    // The playlist and the first segment stand for a finished packaging.
    EXPECT_TRUE(files.contains(u"index.m3u8"_s)) << files.join(u' ').toStdString();
    EXPECT_TRUE(files.contains(u"segment_00000.ts"_s)) << files.join(u' ').toStdString();
}
