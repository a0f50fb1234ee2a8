/*
 * Gives upload link tests a running server with one team already stored, and short ways to talk to
 * it. Links are made either through the server's own function or by storing the document directly,
 * which also allows states such as expired. Calls, reads and queries go over HTTPS with a bearer
 * token built from the user id, so tests see the answers a client would get. The remaining helpers
 * redirect public addresses to the test server and produce real video files.
 */
#include "upload_link_fixture.h"

#include <platform/documents/document_json.h>
#include <platform/documents/timestamp.h>
#include <platform/film/team_functions.h>

#include <QDateTime>
#include <QJsonArray>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace server_testing {

namespace json = platform::document_json;

const QString UploadLinkTest::kTeam = u"team1"_s;
// The name holds HTML characters, so escaped and unescaped output of it differ.
const QString UploadLinkTest::kTeamName = u"Eagles <b>&</b>"_s;

void UploadLinkTest::SetUp()
{
    startServer(u"https://127.0.0.1"_s);
    // Without a server there is nothing to seed, so the set-up ends here.
    if (!m_server) {
        return;
    }
    // The film document starts with nothing used of 72000 seconds, which is 20 hours.
    seed({{u"teams/"_s + kTeam, {{u"name"_s, kTeamName}, {u"ownerId"_s, u"owner"_s}}},
          {u"teams/"_s + kTeam + u"/members/owner"_s, {{u"uid"_s, u"owner"_s}, {u"role"_s, u"owner"_s}}},
          {u"teams/"_s + kTeam + u"/members/coach"_s, {{u"uid"_s, u"coach"_s}, {u"role"_s, u"coach"_s}}},
          {u"filmTeams/"_s + kTeam, {{u"storageUsedSeconds"_s, 0.0}, {u"storageCapSeconds"_s, 72000.0}}}});
}

QString UploadLinkTest::createLink()
{
    const QVariantMap made = call(u"createTeamUploadLink"_s, {{u"teamId"_s, kTeam}}, u"coach"_s);
    // A refused call returns a map with "code" and no "token", so the failure prints that code and
    // the caller gets an empty string.
    EXPECT_FALSE(made.value(u"token"_s).toString().isEmpty()) << made.value(u"code"_s).toString().toStdString();
    return made.value(u"token"_s).toString();
}

QString UploadLinkTest::seedLink(LinkState state)
{
    // The counter runs on through the whole test process, so tokens do not repeat between tests.
    // The padding is a letter, which keeps "Link1xxx…" and "Link10xx…" distinct.
    static int serial = 0;
    const QString token = u"Link%1"_s.arg(++serial).leftJustified(platform::TeamFunctions::kUploadTokenLength, u'x');
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const qint64 dayMs = qint64(24) * 60 * 60 * 1000;
    // Each unusable state differs from an active link in one field only: an expired link is still
    // marked active but ended a day ago, and a revoked one still has a day to run.
    const qint64 expiresAtMs = state == LinkState::Expired ? nowMs - dayMs : nowMs + dayMs;
    seed({{u"teamUploadLinks/"_s + token,
           {{u"teamId"_s, kTeam},
            {u"teamName"_s, kTeamName},
            {u"createdBy"_s, u"coach"_s},
            {u"expiresAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(expiresAtMs))},
            {u"active"_s, state != LinkState::Revoked},
            {u"uses"_s, 0}}}});
    return token;
}

QVariantMap UploadLinkTest::call(const QString& name, const QVariantMap& data, const QString& uid)
{
    const Reply reply = m_client->post(u"/v1/functions/"_s + name, body({{u"data"_s, json::encodeMap(data)}}),
                                       uid.isEmpty() ? QList<std::pair<QByteArray, QByteArray>>() : bearer(u"token-"_s + uid));
    // Errors come back as an ordinary map, so callers tell them from a result by looking for
    // "code".
    if (reply.status != 200) {
        return {{u"code"_s, reply.json.value(u"code"_s).toString()}, {u"message"_s, reply.json.value(u"message"_s).toString()}};
    }
    return json::decodeMap(reply.json.value(u"result"_s), u"result"_s);
}

QVariantMap UploadLinkTest::read(const QString& path, const QString& uid)
{
    // Slashes are encoded as well, so "teams/team1" travels as the single path segment
    // "teams%2Fteam1".
    const Reply reply = m_client->get(u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path)),
                                      bearer(u"token-"_s + uid));
    // An absent document can also be answered with status 200, so "exists" is checked too.
    if (reply.status != 200 || !reply.json.value(u"exists"_s).toBool()) {
        return {};
    }
    return json::decodeMap(reply.json.value(u"data"_s), u"data"_s);
}

QList<QVariantMap> UploadLinkTest::pendingLinkUploads()
{
    const QJsonObject query{
        {u"collection"_s, QString(u"teams/"_s + kTeam + u"/videos"_s)},
        {u"filters"_s, QJsonArray{QJsonObject{{u"field"_s, QJsonArray{u"assetType"_s}}, {u"op"_s, u"=="_s},
                                              {u"value"_s, json::encodeValue(u"game"_s)}},
                                  QJsonObject{{u"field"_s, QJsonArray{u"pendingReview"_s}}, {u"op"_s, u"=="_s},
                                              {u"value"_s, json::encodeValue(true)}}}}};
    const Reply reply = m_client->post(u"/v1/query"_s, body(QJsonObject{{u"query"_s, QJsonValue(query)}}), bearer(u"token-coach"_s));
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    QList<QVariantMap> videos;
    for (const QJsonValue document : reply.json.value(u"documents"_s).toArray()) {
        QVariantMap data = json::decodeMap(document[u"data"_s], u"data"_s);
        // The path is not part of the document's data, so it is added under a key of its own,
        // ready to be passed to read().
        data.insert(u"__path"_s, document[u"path"_s].toString());
        videos.append(data);
    }
    return videos;
}

QUrl UploadLinkTest::atServer(const QString& address) const
{
    QUrl url(address);
    const QUrl serving = m_server->address();
    url.setScheme(serving.scheme());
    url.setHost(serving.host());
    url.setPort(serving.port());
    return url;
}

QString UploadLinkTest::makeFilm(const QString& fileName, int seconds, int kbps)
{
    const QString path = m_folder.filePath(fileName);
    const QString rate = QString::number(kbps) + u'k';
    QProcess ffmpeg;
    // Both sources are endless, so "-t" is what ends the run. Using one rate as target, minimum,
    // maximum and buffer keeps the size predictable: 10 seconds at 800 kbps is about 1 MB of
    // video, plus the sound. At 30 frames a second, "-g 30" allows at most a second between key
    // frames. FFmpeg picks the container from the extension of `fileName`.
    ffmpeg.start(u"ffmpeg"_s, {u"-v"_s, u"error"_s, u"-nostdin"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                               u"testsrc2=size=640x360:rate=30"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                               u"sine=frequency=440:sample_rate=48000"_s, u"-t"_s, QString::number(seconds),
                               u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s, u"-b:v"_s, rate,
                               u"-minrate"_s, rate, u"-maxrate"_s, rate, u"-bufsize"_s, rate, u"-g"_s, u"30"_s,
                               u"-pix_fmt"_s, u"yuv420p"_s, u"-c:a"_s, u"aac"_s, u"-shortest"_s, path});
    // The wait also returns false when FFmpeg cannot be started or runs past three minutes, and
    // the exit code is then not consulted.
    const bool made = ffmpeg.waitForFinished(180'000) && ffmpeg.exitCode() == 0;
    EXPECT_TRUE(made) << ffmpeg.readAllStandardError().toStdString();
    return made ? path : QString();
}

} // namespace server_testing
