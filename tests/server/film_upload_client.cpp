/*
 * Drives film uploads and playback against a team server over HTTP requests, and uses ffmpeg to
 * make the film and to compare pictures. A client starts from a sign-up or a given access token;
 * newUpload() gets the upload address that putChunk() and heldBytes() send to, then
 * tokenWhenReady() waits for the video and gets the token fetchStream() needs. Account calls carry
 * the access token as a bearer header, while upload and stream requests rely on the query of their
 * address. Failed steps mostly show as empty or missing values, so callers check what they get
 * back.
 */
#include "film_upload_client.h"

#include <platform/documents/document_json.h>
#include <tests/support/test_support.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

using namespace Qt::StringLiterals;
namespace json = platform::document_json;

namespace server_testing {
namespace {

const QString kPassword = u"Granite-Meadow-7264"_s;

// The upload address sent to `server` instead (its path and query kept): the public address of
// the tests names no port.
QString routeOf(const QUrl& uploadUrl)
{
    // The query stays percent-encoded, so that an encoded space or '&' in a value reaches the
    // server as it was issued.
    return uploadUrl.path() + u'?' + uploadUrl.query(QUrl::FullyEncoded);
}

QByteArray rangeText(qint64 first, qint64 last, qint64 total)
{
    return "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(total);
}

bool runFfmpeg(const QStringList& arguments, QByteArray* output, QString* error)
{
    QProcess ffmpeg;
    // Keeps ffmpeg's messages out of standard output, which videoFrameHashes() parses line by
    // line.
    ffmpeg.setProcessChannelMode(QProcess::SeparateChannels);
    ffmpeg.start(u"ffmpeg"_s, QStringList{u"-v"_s, u"error"_s, u"-nostdin"_s, u"-y"_s} + arguments);
    // waitForFinished() is also false when ffmpeg could not be started or runs past 300 s. `error`
    // is written without a null check, so a caller must pass a string; largeTestFilm() passes a
    // local one because its own `error` may be null.
    if (!ffmpeg.waitForFinished(300'000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        *error = u"ffmpeg failed: "_s + QString::fromUtf8(ffmpeg.readAllStandardError());
        return false;
    }
    if (output != nullptr) {
        *output = ffmpeg.readAllStandardOutput();
    }
    return true;
}

} // namespace

QString largeTestFilm(QString* error)
{
    // Kept in the build folder between runs (each test runs in a process of its own under ctest);
    // a maker writes beside it and renames it into place, so that makers at once never clash.
    const QDir folder(QDir::cleanPath(testing_support::binDir() + u"/../test-media"_s));
    const QString path = folder.filePath(u"noisy-pattern-12s.mp4"_s);
    // A film already there is used as it is: a change to the ffmpeg arguments below shows only
    // under a new file name or after the old film is deleted.
    if (QFileInfo::exists(path)) {
        return path;
    }
    QString failure;
    // The process id keeps makers apart, and the final ".mp4" is what ffmpeg chooses the container
    // by, as no output format is named.
    const QString making = path + u'.' + QString::number(QCoreApplication::applicationPid()) + u".mp4"_s;
    // The steps run in order and stop at the first failure, so only a completely written film gets
    // the final name. On POSIX, std::rename replaces a film that another process put there
    // meanwhile, where QFile::rename would refuse.
    if (QDir().mkpath(folder.path())
        && runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc2=size=640x360:rate=30,noise=alls=24:allf=t"_s, u"-f"_s,
                      u"lavfi"_s, u"-i"_s, u"sine=frequency=440:sample_rate=48000"_s, u"-t"_s, u"12"_s, u"-c:v"_s,
                      u"libx264"_s, u"-preset"_s, u"ultrafast"_s, u"-g"_s, u"60"_s, u"-pix_fmt"_s, u"yuv420p"_s,
                      u"-c:a"_s, u"aac"_s, u"-shortest"_s, making},
                     nullptr, &failure)
        && std::rename(QFile::encodeName(making).constData(), QFile::encodeName(path).constData()) == 0) {
        return path;
    }
    QFile::remove(making);
    // `failure` is filled only by ffmpeg; it is empty when the folder could not be made or the
    // rename failed.
    if (error != nullptr) {
        *error = failure.isEmpty() ? u"cannot make "_s + path : failure;
    }
    return {};
}

std::optional<QStringList> videoFrameHashes(const QString& path, QString* error)
{
    QByteArray output;
    // Only the first video stream is mapped, so sound does not affect the result; "-" sends the
    // list to standard output.
    if (!runFfmpeg({u"-i"_s, path, u"-map"_s, u"0:v:0"_s, u"-f"_s, u"framemd5"_s, u"-"_s}, &output, error)) {
        return std::nullopt;
    }
    // "<stream>, <dts>, <pts>, <duration>, <size>, <hash>" per frame; '#' starts a comment.
    QStringList hashes;
    for (const QByteArray& line : output.split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QList<QByteArray> fields = line.split(',');
        // "0, 5, 5, 1, 345600, ab12" gives "ab12". Leaving out the time fields lets a repackaged
        // film with shifted timestamps still compare equal.
        hashes.append(QString::fromLatin1(fields.last().trimmed()));
    }
    return hashes;
}

// The client is kept by reference and must outlive this object; the token and team id are copies.
FilmUploadClient::FilmUploadClient(HttpsClient& client, const QString& accessToken, const QString& teamId)
    : m_client(client), m_accessToken(accessToken), m_teamId(teamId)
{
}

FilmUploadClient FilmUploadClient::signUp(HttpsClient& client, const QString& email, const QString& teamId)
{
    const Reply signedUp =
        client.post(u"/v1/auth/signUp"_s, body({{u"email"_s, email}, {u"password"_s, kPassword}}));
    const QString uid = signedUp.json.value(u"uid"_s).toString();
    const QString token = signedUp.json.value(u"accessToken"_s).toString();
    const Reply team = client.post(
        u"/v1/commit"_s,
        body({{u"clientId"_s, QString(u"team-"_s + teamId)},
              {u"writes"_s, QJsonArray{setWrite(u"teams/"_s + teamId, {{u"name"_s, u"Eagles"_s}, {u"ownerId"_s, uid}})}}}),
        bearer(token));
    // Both the sign-up and the team's commit must succeed; otherwise the token is left empty,
    // which is what isReady() tests.
    return FilmUploadClient(client, signedUp.status == 200 && team.status == 200 ? token : QString(), teamId);
}

QVariantMap FilmUploadClient::call(const QString& name, const QVariantMap& data)
{
    const Reply reply =
        m_client.post(u"/v1/functions/"_s + name, body({{u"data"_s, json::encodeMap(data)}}), bearer(m_accessToken));
    // A failure comes back as a map too, so callers tell it by the "code" key or by the absence of
    // the key they need.
    if (reply.status != 200) {
        return {{u"code"_s, reply.json.value(u"code"_s).toString()},
                {u"message"_s, reply.json.value(u"message"_s).toString()}};
    }
    return json::decodeMap(reply.json.value(u"result"_s), u"result"_s);
}

QVariantMap FilmUploadClient::newUpload(qint64 sizeBytes)
{
    return call(u"createFilmUploadUrl"_s, {{u"assetType"_s, u"game"_s},
                                           {u"fileName"_s, u"game.mp4"_s},
                                           {u"sizeBytes"_s, sizeBytes},
                                           {u"teamId"_s, m_teamId},
                                           {u"title"_s, u"vs Owls"_s}});
}

Reply FilmUploadClient::putChunk(const QUrl& server, const QUrl& uploadUrl, const QByteArray& bytes, qint64 first,
                                 qint64 end)
{
    HttpsClient to{server};
    // `end` is exclusive but the header's last byte is inclusive: [0, 1000) of 5000 bytes is sent
    // as "bytes 0-999/5000". `bytes` must be the whole film, as its size is the total, and `end`
    // must not pass it, or mid() would send fewer bytes than the header names.
    return to.send("PUT", routeOf(uploadUrl), bytes.mid(first, end - first),
                   {{"Content-Range", rangeText(first, end - 1, bytes.size())}});
}

std::optional<qint64> FilmUploadClient::heldBytes(const QUrl& server, const QUrl& uploadUrl, qint64 totalBytes)
{
    HttpsClient to{server};
    const Reply reply =
        to.send("PUT", routeOf(uploadUrl), {}, {{"Content-Range", "bytes */" + QByteArray::number(totalBytes)}});
    // The upload is complete, so all bytes are held.
    if (reply.status == 200 || reply.status == 201) {
        return totalBytes;
    }
    if (reply.status != 308) {
        return std::nullopt;
    }
    const QByteArray range = reply.header("Range");
    // The last held byte is inclusive: "bytes=0-999" means 1000 bytes. No Range header means that
    // nothing is held yet.
    return range.isEmpty() ? 0 : range.mid(range.indexOf('-') + 1).toLongLong() + 1;
}

QVariantMap FilmUploadClient::video(const QString& videoId)
{
    const QString path = u"teams/%1/videos/%2"_s.arg(m_teamId, videoId);
    // Percent-encoding turns the slashes into %2F, so the whole document path travels as one
    // segment of the address.
    const Reply reply =
        m_client.get(u"/v1/documents/"_s + QString::fromLatin1(QUrl::toPercentEncoding(path)), bearer(m_accessToken));
    return reply.status == 200 ? json::decodeMap(reply.json.value(u"data"_s), u"data"_s) : QVariantMap();
}

QString FilmUploadClient::tokenWhenReady(const QString& videoId, int timeoutMs)
{
    QString token;
    testing_support::waitUntil(
        [&] {
            // Any other status counts as not yet ready, and a token call that fails leaves `token`
            // empty, so both are tried again until the time is up.
            if (video(videoId).value(u"status"_s).toString() != u"ready"_s) {
                return false;
            }
            token = call(u"getFilmPlaybackToken"_s, {{u"teamId"_s, m_teamId}, {u"videoId"_s, videoId}})
                        .value(u"token"_s)
                        .toString();
            return !token.isEmpty();
        },
        timeoutMs);
    return token;
}

QByteArray FilmUploadClient::fetchStream(const QString& videoId, const QString& token)
{
    const QString playbackId = video(videoId).value(u"muxPlaybackId"_s).toString();
    const QString stream = u"/video/stream/"_s + playbackId;
    const Reply playlist = m_client.get(stream + u".m3u8?token="_s + token);
    if (playlist.status != 200) {
        return {};
    }
    // Matches whole playlist lines such as "p1/segment_003.ts?token=abc" and captures
    // "segment_003.ts"; tags and other lines are passed over.
    static const QRegularExpression kSegment(u"^[^/\\s]+/(segment_\\d+\\.ts)\\?token=\\S+$"_s,
                                             QRegularExpression::MultilineOption);
    QByteArray joined;
    for (QRegularExpressionMatchIterator it = kSegment.globalMatch(QString::fromUtf8(playlist.body)); it.hasNext();) {
        // The address is rebuilt from the playback id and the caller's token; only the segment's
        // name is taken from the playlist.
        const Reply segment = m_client.get(stream + u'/' + it.next().captured(1) + u"?token="_s + token);
        // One missing segment voids the result, so that a shortened stream is not taken for the
        // whole film.
        if (segment.status != 200) {
            return {};
        }
        // MPEG-TS segments can be joined byte after byte, in playlist order, into one playable
        // stream.
        joined += segment.body;
    }
    return joined;
}

} // namespace server_testing
