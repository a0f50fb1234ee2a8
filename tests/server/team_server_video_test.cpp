// The video service of the team server over HTTPS: upload addresses on the public address, chunks
// that may reach any instance, playlists, segments and stills only with their tokens.

#include "server_test_support.h"

#include <platform/documents/document_json.h>
#include <platform/postgres/postgres_video_record_storage.h>
#include <platform/video/video_store.h>
#include <server/server_config.h>
#include <server/team_server.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using server_testing::bearer;
using server_testing::body;
namespace json = platform::document_json;

namespace {

// Calls and document paths in these tests name this team; SetUp seeds it with an owner, a coach
// and a player.
const QString kTeam = u"team1"_s;

// Status and body are copies and stay valid. The header fields are read from the reply itself, so
// ask for them before another request or wait lets the event loop delete it.
struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply* reply = nullptr; // for its header fields; deleted later
    QByteArray header(const QByteArray& name) const { return reply != nullptr ? reply->rawHeader(name) : QByteArray(); }
};

// One request over HTTPS that trusts only the test certificate; redirects (308 among them) are
// answers, not followed.
Answer request(QNetworkAccessManager& network, const QByteArray& verb, const QUrl& url,
               const QList<std::pair<QByteArray, QByteArray>>& headers = {}, const QByteArray& payload = {})
{
    QNetworkRequest request(url);
    // Qt 6 follows redirects by default, and 308 is a redirect status in HTTP. The upload uses it
    // to say that a chunk was taken and more are expected, so the tests must see it as it comes.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({server_testing::testCertificate(nullptr).certificate});
    request.setSslConfiguration(tls);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    // HEAD goes through head(), which tells Qt that no body follows the headers, whatever
    // Content-Length says.
    QNetworkReply* reply = verb == "HEAD" ? network.head(request) : network.sendCustomRequest(request, verb, payload);
    testing_support::waitUntil([reply] { return reply->isFinished(); }, 60'000);
    reply->deleteLater();
    // Without an HTTP answer (no connection, a failed TLS handshake) the status attribute is unset
    // and toInt() gives 0, which matches no status the tests expect.
    return Answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply};
}

// `address` sent to the server at `serving` instead (its path and query kept): the public address
// of the tests names no port.
QUrl at(const QUrl& serving, QUrl address)
{
    // Only scheme, host and port change. With a server on port 40123, the host without a port gets
    // ":40123", while the path and the token in the query reach the server as they were handed
    // out.
    address.setScheme(serving.scheme());
    address.setHost(serving.host());
    address.setPort(serving.port());
    return address;
}

// Both ends are inclusive, as in HTTP: rangeText(0, 499, 1000) gives "bytes 0-499/1000". Callers
// therefore pass size - 1 as the last byte of a whole file.
QByteArray rangeText(qint64 first, qint64 last, qint64 total)
{
    return "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(total);
}

// Fixture with one running server and two seeded teams. Its helpers go the way of a client:
// newUpload() asks for an address, request() sends the chunks, tokenWhenReady() waits for the
// processing, and the address helpers build what a player would fetch. The tests need an ffmpeg
// program on the PATH.
class TeamServerVideoTest : public server_testing::InProcessServerTest {
protected:
    void SetUp() override
    {
        startServer(u"https://127.0.0.1"_s);
        // Seeding is left out when no server came up.
        if (!m_server) {
            return;
        }
        // Coach uploads and player asks for tokens, both as members of team1. The user "other"
        // owns team2 and has no membership in team1, which makes it the outsider in the permission
        // checks.
        seed({{u"teams/"_s + kTeam, {{u"name"_s, u"Eagles"_s}, {u"ownerId"_s, u"owner"_s}}},
              {u"teams/"_s + kTeam + u"/members/owner"_s, {{u"uid"_s, u"owner"_s}, {u"role"_s, u"owner"_s}}},
              {u"teams/"_s + kTeam + u"/members/coach"_s, {{u"uid"_s, u"coach"_s}, {u"role"_s, u"coach"_s}}},
              {u"teams/"_s + kTeam + u"/members/player"_s, {{u"uid"_s, u"player"_s}, {u"role"_s, u"player"_s}}},
              {u"teams/team2"_s, {{u"name"_s, u"Owls"_s}, {u"ownerId"_s, u"other"_s}}},
              {u"teams/team2/members/other"_s, {{u"uid"_s, u"other"_s}, {u"role"_s, u"owner"_s}}}});
    }

    // A two-second clip of FFmpeg's test pattern (H.264 and AAC in MP4).
    QByteArray clip()
    {
        const QString path = m_folder.filePath(u"clip.mp4"_s);
        QProcess ffmpeg;
        // The two sources have no end of their own, so "-t 2" sets the length. At 30 frames a
        // second "-g 30" puts a key frame at least once a second, giving places to cut segments.
        // "-y" lets a repeated call overwrite the clip.
        ffmpeg.start(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-nostdin"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                   u"testsrc2=size=320x240:rate=30"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                   u"sine=frequency=440:sample_rate=48000"_s, u"-t"_s, u"2"_s, u"-c:v"_s, u"libx264"_s,
                                   u"-preset"_s, u"veryfast"_s, u"-g"_s, u"30"_s, u"-pix_fmt"_s, u"yuv420p"_s,
                                   u"-c:a"_s, u"aac"_s, u"-shortest"_s, path});
        // Also fails when ffmpeg cannot be started, since waitForFinished() then returns false.
        // The caller gets empty bytes if there is no file to read.
        EXPECT_TRUE(ffmpeg.waitForFinished(120'000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A callable function over HTTPS as `uid`: its result, or the error's code in "code".
    QVariantMap call(const QString& name, const QVariantMap& data, const QString& uid)
    {
        const server_testing::Reply reply = m_client->post(u"/v1/functions/"_s + name,
                                                           body({{u"data"_s, json::encodeMap(data)}}),
                                                           bearer(u"token-"_s + uid));
        // A refusal becomes a map holding only "code". Looking up "token" or "uploadUrl" in it
        // gives an empty string, which tokenWhenReady() relies on while the video is still being
        // processed.
        if (reply.status != 200) {
            return {{u"code"_s, reply.json.value(u"code"_s).toString()}};
        }
        return json::decodeMap(reply.json.value(u"result"_s), u"result"_s);
    }

    // Asks as the coach for a new game film. The answer's "uploadUrl" lies on the public address
    // and must go through at() before use; "videoId" names the video's document.
    QVariantMap newUpload(qint64 sizeBytes)
    {
        return call(u"createFilmUploadUrl"_s,
                    {{u"assetType"_s, u"game"_s}, {u"fileName"_s, u"game.mp4"_s}, {u"sizeBytes"_s, sizeBytes},
                     {u"teamId"_s, kTeam}, {u"title"_s, u"vs Owls"_s}},
                    u"coach"_s);
    }

    // A playback token of the video once it is ready (empty when it never is).
    QString tokenWhenReady(const QString& videoId, const QString& type)
    {
        // Asks again until an answer holds a token. A lasting refusal looks the same as a video
        // not yet ready and ends in an empty string after 60 seconds, so use this only where the
        // video should become playable; use call() to check a refusal.
        QString token;
        testing_support::waitUntil(
            [&] {
                const QVariantMap answer =
                    call(u"getFilmPlaybackToken"_s, {{u"teamId"_s, kTeam}, {u"videoId"_s, videoId}, {u"type"_s, type}},
                         u"player"_s);
                token = answer.value(u"token"_s).toString();
                return !token.isEmpty();
            },
            60'000);
        return token;
    }

    // The document at `path` as a member of the team reads it (empty when it cannot).
    QVariantMap document(const QString& path)
    {
        // toPercentEncoding() also encodes the slashes, so "teams/team1" travels as the single
        // path part "teams%2Fteam1".
        const server_testing::Reply reply =
            m_client->get(u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path)), bearer(u"token-owner"_s));
        // A failed read gives an empty map and so empty fields, which lets the waiting loops below
        // simply try again.
        return reply.status == 200 ? json::decodeMap(reply.json.value(u"data"_s), u"data"_s) : QVariantMap();
    }

    // The names one finished video goes by: videoId for its document, assetId for its record and
    // its folder on disk, playbackId for its public addresses. No port is kept, so the struct
    // stays usable after the server restarts.
    struct Published {
        QString videoId;
        QString assetId;
        QString playbackId;
        QString token;      // for the playlist and segments
        QString stillToken; // for the still
        QString segment;    // the first segment's name
    };

    // Uploads the clip in one request and waits until it plays.
    Published publish(const QByteArray& bytes)
    {
        Published out;
        const QVariantMap target = newUpload(bytes.size());
        const QUrl upload = at(m_server->address(), QUrl(target.value(u"uploadUrl"_s).toString()));
        // The whole clip is one chunk: 1000 bytes would be announced as "bytes 0-999/1000". With
        // nothing left to come the answer is 201 at once, without a 308 before it.
        EXPECT_EQ(request(m_network, "PUT", upload, {{"Content-Range", rangeText(0, bytes.size() - 1, bytes.size())}},
                          bytes)
                      .status,
                  201);
        out.videoId = target.value(u"videoId"_s).toString();
        out.token = tokenWhenReady(out.videoId, u"video"_s);
        out.stillToken = tokenWhenReady(out.videoId, u"thumbnail"_s);
        // Read only after the tokens have come, when the video is ready and its document can name
        // the asset and the playback id.
        const QVariantMap video = document(videoPath(out.videoId));
        out.assetId = video.value(u"muxAssetId"_s).toString();
        out.playbackId = video.value(u"muxPlaybackId"_s).toString();
        const Answer playlist = request(m_network, "GET", QUrl(playlistAddress(out)));
        // Playlist lines with segments are relative: one path part, a slash, the segment's name
        // and its token. From "abc/segment_0.ts?token=x" this captures "segment_0.ts".
        // MultilineOption lets ^ match at each line, since the segment lines do not come first in
        // the text.
        const QRegularExpressionMatch segment =
            QRegularExpression(u"^[^/\\s]+/(segment_\\d+\\.ts)\\?token="_s, QRegularExpression::MultilineOption)
                .match(QString::fromUtf8(playlist.body));
        // A fatal ASSERT needs a function returning void, so a missing segment is only recorded
        // here and leaves the name empty. Callers that need the name check it themselves.
        EXPECT_TRUE(segment.hasMatch()) << playlist.body.toStdString();
        out.segment = segment.captured(1);
        return out;
    }

    static QString videoPath(const QString& videoId) { return u"teams/"_s + kTeam + u"/videos/"_s + videoId; }

    // Built from the current server's address at each call, so after a restart on another port the
    // same Published gives a working address. A server must be running.
    QString playlistAddress(const Published& video) const
    {
        return m_server->address().toString() + u"/video/stream/"_s + video.playbackId + u".m3u8?token="_s + video.token;
    }
    QString segmentAddress(const Published& video) const
    {
        return m_server->address().toString() + u"/video/stream/"_s + video.playbackId + u'/' + video.segment
               + u"?token="_s + video.token;
    }
    // Takes stillToken: the token for the playlist is refused here, as the first test shows.
    QString stillAddress(const Published& video) const
    {
        return m_server->address().toString() + u"/video/image/"_s + video.playbackId + u"/thumbnail.jpg?token="_s
               + video.stillToken;
    }
    // The asset's folder on disk, for tests that look at the media or remove them behind the
    // server's back.
    QString assetFolder(const Published& video) const
    {
        return m_folder.filePath(u"media/video/assets/"_s + video.assetId);
    }

    QNetworkAccessManager m_network;
};

} // namespace

// The whole way of game film through the team server: an upload address on the public address,
// chunks over HTTPS, and playback of the processed film only with a token of its kind for its
// playback id: playlist, segment (whole, HEAD and a range) and still.
TEST_F(TeamServerVideoTest, FilmUploadedOverHttpsPlaysOnlyWithItsTokens)
{
    const QByteArray bytes = clip();
    // Without a clip the halves below would be empty and their ranges meaningless, so the test
    // stops here.
    ASSERT_FALSE(bytes.isEmpty());
    const QVariantMap target = newUpload(bytes.size());
    const QString uploadUrl = target.value(u"uploadUrl"_s).toString();
    // The address must start with the configured public address and not with the port the server
    // really listens on.
    ASSERT_TRUE(uploadUrl.startsWith(u"https://127.0.0.1/video/upload/"_s)) << uploadUrl.toStdString();
    const QUrl upload = at(m_server->address(), QUrl(uploadUrl));
    // Integer division leaves the odd byte to the second chunk: 1001 bytes are sent as 0-499 and
    // 500-1000.
    const qint64 half = bytes.size() / 2;
    const Answer first = request(m_network, "PUT", upload, {{"Content-Range", rangeText(0, half - 1, bytes.size())}},
                                 bytes.left(half));
    EXPECT_EQ(first.status, 308);
    // Range names the last byte held, not the count: after 500 bytes it reads "bytes=0-499".
    EXPECT_EQ(first.header("Range"), "bytes=0-" + QByteArray::number(half - 1));
    QUrl wrongToken = upload;
    wrongToken.setQuery(u"token=AAAA"_s);
    EXPECT_EQ(request(m_network, "PUT", wrongToken, {{"Content-Range", "bytes */*"}}).status, 404);
    EXPECT_EQ(request(m_network, "PUT", upload, {{"Content-Range", rangeText(half, bytes.size() - 1, bytes.size())}},
                      bytes.mid(half))
                  .status,
              201);

    const QString videoId = target.value(u"videoId"_s).toString();
    const QString token = tokenWhenReady(videoId, u"video"_s);
    ASSERT_FALSE(token.isEmpty());
    const QString still = tokenWhenReady(videoId, u"thumbnail"_s);
    // The outsider gets no token.
    EXPECT_EQ(call(u"getFilmPlaybackToken"_s, {{u"teamId"_s, kTeam}, {u"videoId"_s, videoId}}, u"other"_s)
                  .value(u"code"_s)
                  .toString(),
              u"permission-denied"_s);

    const QString base = m_server->address().toString();
    // The playback id is the playlist's name in the stream address; find it from the asset.
    QString error;
    // Opens the records in the same database beside the running server, which gives the playback
    // id without going through the video's document.
    const auto records = platform::PostgresVideoRecordStorage::open(m_database.connection, &error);
    ASSERT_TRUE(records) << error.toStdString();
    // Two chunks and a refused request have made one asset, so first() below is the right one.
    ASSERT_EQ(records->assets().size(), 1);
    const QString id = records->assets().first().playbackId;
    const QString stream = base + u"/video/stream/"_s + id;
    const Answer playlist = request(m_network, "GET", QUrl(stream + u".m3u8?token="_s + token));
    ASSERT_EQ(playlist.status, 200);
    const QRegularExpressionMatch segmentLine =
        QRegularExpression(u"^[^/\\s]+/(segment_\\d+\\.ts)\\?token=.+$"_s, QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(playlist.body));
    ASSERT_TRUE(segmentLine.hasMatch()) << playlist.body.toStdString();
    // Ends in "token=" with nothing after it: the cases append a token, or use it as it is to send
    // an empty one.
    const QString segment = stream + u'/' + segmentLine.captured(1) + u"?token="_s;
    const QString image = base + u"/video/image/"_s + id + u"/thumbnail.jpg?token="_s;

    struct Case {
        const char* name;
        QByteArray verb;
        QString address;
        QList<std::pair<QByteArray, QByteArray>> headers;
        int status;
    };
    // The same length but surely different: a token ending in "Zk" gets "AA", and one already
    // ending in "AA" gets "BB".
    const QString altered = token.left(token.size() - 2) + (token.endsWith(u"AA"_s) ? u"BB"_s : u"AA"_s);
    // A token counts only for its kind and its playback id: a genuine video token gets 403 for the
    // still and for the id "Other1". The range from byte 900000000 starts far beyond a segment of
    // a two-second clip, hence 416.
    const QList<Case> cases{
        {"playlist without a token", "GET", stream + u".m3u8"_s, {}, 403},
        {"playlist with an altered token", "GET", stream + u".m3u8?token="_s + altered, {}, 403},
        {"playlist with a still's token", "GET", stream + u".m3u8?token="_s + still, {}, 403},
        {"segment with its token", "GET", segment + token, {}, 200},
        {"segment, HEAD", "HEAD", segment + token, {}, 200},
        {"segment, its first bytes", "GET", segment + token, {{"Range", "bytes=0-99"}}, 206},
        {"segment, past its end", "GET", segment + token, {{"Range", "bytes=900000000-"}}, 416},
        {"segment without a token", "GET", segment, {}, 403},
        {"segment of another playback id", "GET", base + u"/video/stream/Other1/"_s + segmentLine.captured(1)
                                                      + u"?token="_s + token, {}, 403},
        {"still with its token", "GET", image + still, {}, 200},
        {"still with a video token", "GET", image + token, {}, 403},
        {"still without a token", "GET", image, {}, 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = request(m_network, c.verb, QUrl(c.address), c.headers);
        EXPECT_EQ(answer.status, c.status);
        if (c.status == 206) {
            // Both ends of "bytes=0-99" count, so 100 bytes come back.
            EXPECT_EQ(answer.body.size(), 100);
        }
    }
}

// Two instances behind one public address, on one database and one media folder: an upload
// address handed out by one takes chunks at the other, and the film is made once.
TEST_F(TeamServerVideoTest, AnUploadAddressOfOneInstanceTakesChunksAtTheOther)
{
    QString error;
    // The same database, media folder and public address as the fixture's server. Port 0 lets the
    // system pick a free one, so both can listen at the same time.
    std::optional<server::ServerConfig> config = server::ServerConfig::parse(
        body({{u"listen"_s, u"127.0.0.1:0"_s},
              {u"publicAddress"_s, u"https://127.0.0.1"_s},
              {u"certificateFile"_s, server_testing::testCertificate(nullptr).certificatePath},
              {u"keyFile"_s, server_testing::testCertificate(nullptr).keyPath},
              {u"database"_s, m_database.connection},
              {u"dataFolder"_s, m_folder.path()}}),
        &error);
    ASSERT_TRUE(config) << error.toStdString();
    server::TeamServer::Options options;
    options.config = std::move(*config);
    // The second instance has a verifier of its own, but the test sends it only upload requests,
    // which carry their token in the address.
    options.tokens = std::make_shared<server_testing::StandInTokens>();
    const std::unique_ptr<server::TeamServer> other = server::TeamServer::start(std::move(options), &error);
    ASSERT_TRUE(other) << error.toStdString();

    const QByteArray bytes = clip();
    const QVariantMap target = newUpload(bytes.size());
    // Kept as handed out; at() points the one address at either instance.
    const QUrl address(target.value(u"uploadUrl"_s).toString());
    const qint64 half = bytes.size() / 2;
    EXPECT_EQ(request(m_network, "PUT", at(m_server->address(), address),
                      {{"Content-Range", rangeText(0, half - 1, bytes.size())}}, bytes.left(half))
                  .status,
              308);
    // The second instance has received nothing yet. It can report the first half only from what
    // the two share.
    const Answer held = request(m_network, "PUT", at(other->address(), address), {{"Content-Range", "bytes */*"}});
    EXPECT_EQ(held.status, 308);
    EXPECT_EQ(held.header("Range"), "bytes=0-" + QByteArray::number(half - 1));
    EXPECT_EQ(request(m_network, "PUT", at(other->address(), address),
                      {{"Content-Range", rangeText(half, bytes.size() - 1, bytes.size())}}, bytes.mid(half))
                  .status,
              201);
    ASSERT_FALSE(tokenWhenReady(target.value(u"videoId"_s).toString(), u"video"_s).isEmpty());
    const auto records = platform::PostgresVideoRecordStorage::open(m_database.connection, &error);
    ASSERT_TRUE(records) << error.toStdString();
    // Counted after the video is ready, so processing by both instances would show as a second
    // asset.
    EXPECT_EQ(records->assets().size(), 1);
}

// Video lies in the media folder; an earlier server's, in "<dataFolder>/video", is moved there at
// start and plays on.
TEST_F(TeamServerVideoTest, VideoOfAnEarlierServerInTheDataFolderPlaysAfterTheMove)
{
    const Published video = publish(clip());
    ASSERT_FALSE(video.token.isEmpty());
    ASSERT_TRUE(QDir(assetFolder(video)).exists()) << "video is not kept in the media folder";
    // The server must be down before its folder is renamed: it would otherwise lose the media
    // while serving, and the move under test happens at start.
    m_server.reset();
    // The layout of earlier servers.
    ASSERT_TRUE(QDir().rename(m_folder.filePath(u"media/video"_s), m_folder.filePath(u"video"_s)));

    startServer(u"https://127.0.0.1"_s);
    ASSERT_TRUE(m_server);
    // The old folder must be gone, so a copy would not do.
    EXPECT_FALSE(QDir(m_folder.filePath(u"video"_s)).exists());
    // The tokens date from before the restart and must still be accepted; only the port in the
    // addresses is new.
    EXPECT_EQ(request(m_network, "GET", QUrl(playlistAddress(video))).status, 200);
    EXPECT_EQ(request(m_network, "GET", QUrl(segmentAddress(video))).status, 200);
    EXPECT_EQ(request(m_network, "GET", QUrl(stillAddress(video))).status, 200);
}

// A ready video whose media files are gone (a database restored without them, files lost while
// serving) turns errored with the reason, its addresses answer 410 with it every time, it gets no
// new token, and its seconds go back to the ledger; the team's other video plays.
TEST_F(TeamServerVideoTest, AReadyVideoWhoseMediaAreGoneIsErroredAndTheOtherPlays)
{
    const QByteArray bytes = clip();
    // Both videos come from the same bytes and so count the same seconds. That is what lets the
    // test expect exactly half of the total after one is lost.
    const Published lost = publish(bytes);
    const Published kept = publish(bytes);
    ASSERT_FALSE(lost.segment.isEmpty());
    ASSERT_FALSE(kept.segment.isEmpty());
    // The team's total with both videos counted, taken before anything is lost.
    const double counted = document(u"filmTeams/"_s + kTeam).value(u"storageUsedSeconds"_s).toDouble();
    ASSERT_GT(counted, 0);
    const QString reason = QString::fromUtf8(platform::VideoStore::kMediaLostReason);

    // Found at start.
    m_server.reset();
    // Removed while no server runs, so the loss can only be found by the next start.
    ASSERT_TRUE(QDir(assetFolder(lost)).removeRecursively());
    startServer(u"https://127.0.0.1"_s);
    ASSERT_TRUE(m_server);
    // The start does not have to be done with its check when startServer() returns, so the test
    // waits for the status. The reason and the total are read right after it and must be in place
    // by then.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return document(videoPath(lost.videoId)).value(u"status"_s).toString() == u"errored"_s; }, 60'000));
    EXPECT_EQ(document(videoPath(lost.videoId)).value(u"errorReason"_s).toString(), reason);
    // One of two equal videos goes back: a total of 4 seconds would now be 2.
    EXPECT_DOUBLE_EQ(document(u"filmTeams/"_s + kTeam).value(u"storageUsedSeconds"_s).toDouble(), counted / 2);
    EXPECT_EQ(request(m_network, "GET", QUrl(playlistAddress(kept))).status, 200);
    EXPECT_EQ(request(m_network, "GET", QUrl(segmentAddress(kept))).status, 200);
    // The second round shows that the 410 and its reason last and are not given only to the first
    // request. The old tokens are still good, so the answer is not 403.
    for (int again = 0; again < 2; ++again) {
        for (const QString& address : {playlistAddress(lost), segmentAddress(lost), stillAddress(lost)}) {
            const Answer answer = request(m_network, "GET", QUrl(address));
            EXPECT_EQ(answer.status, 410) << address.toStdString();
            EXPECT_EQ(answer.body, reason.toUtf8() + '\n');
        }
    }
    // The player is a member, so the refusal comes from the state of the video and not from
    // permission-denied as for the outsider.
    EXPECT_EQ(call(u"getFilmPlaybackToken"_s, {{u"teamId"_s, kTeam}, {u"videoId"_s, lost.videoId}}, u"player"_s)
                  .value(u"code"_s)
                  .toString(),
              u"failed-precondition"_s);

    // Found when served: a segment lost while the server runs.
    ASSERT_TRUE(QFile::remove(QDir(assetFolder(kept)).filePath(kept.segment)));
    // The request that meets the missing file already gets the 410 and the reason; the document
    // may follow a little later, hence the wait below.
    const Answer segment = request(m_network, "GET", QUrl(segmentAddress(kept)));
    EXPECT_EQ(segment.status, 410);
    EXPECT_EQ(segment.body, reason.toUtf8() + '\n');
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return document(videoPath(kept.videoId)).value(u"status"_s).toString() == u"errored"_s; }, 60'000));
    // The playlist itself was not removed, yet it is refused too: one lost segment makes the whole
    // video errored.
    EXPECT_EQ(request(m_network, "GET", QUrl(playlistAddress(kept))).status, 410);

    QString error;
    const auto records = platform::PostgresVideoRecordStorage::open(m_database.connection, &error);
    ASSERT_TRUE(records) << error.toStdString();
    // The asset records must agree with the documents. They are kept, not deleted: no longer
    // ready, with the reason, and still marked as published.
    for (const Published* video : {&lost, &kept}) {
        const std::optional<platform::VideoAssetRecord> asset = records->asset(video->assetId);
        ASSERT_TRUE(asset);
        EXPECT_FALSE(asset->isReady());
        EXPECT_EQ(asset->errorReason, reason);
        EXPECT_TRUE(asset->published);
    }
    // The second half has gone back as well. Exactly 0 also shows that the first video's seconds
    // were returned once and not again.
    EXPECT_DOUBLE_EQ(document(u"filmTeams/"_s + kTeam).value(u"storageUsedSeconds"_s).toDouble(), 0.0);
}
