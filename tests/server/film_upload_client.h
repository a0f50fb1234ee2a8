#pragma once

#include "server_test_support.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace server_testing {

// Film for the upload tests: FFmpeg's testsrc2 under noise that changes every frame, 640x360 at
// 30 fps with a sine tone (H.264 and AAC in MP4), 12 s, some tens of MB. Made once and kept in the
// build folder ("test-media"); its path, empty (with the reason) when ffmpeg cannot make it.
QString largeTestFilm(QString* error);

// The MD5 of every decoded video frame of the media file, in order (ffmpeg -f framemd5), without
// the timestamps: equal lists are equal pictures. Nothing (with the reason) when ffmpeg fails.
std::optional<QStringList> videoFrameHashes(const QString& path, QString* error);

// A coach working the film of a team through a team server's protocol, as the app does: signs up
// (the team is the coach's own), asks for upload addresses and playback tokens, sends chunks and
// fetches what plays.
class FilmUploadClient {
public:
    // A coach signed in already, with the access token.
    FilmUploadClient(HttpsClient& client, const QString& accessToken, const QString& teamId);
    // Signs up on the server behind `client` and makes the team the coach's own; check isReady().
    static FilmUploadClient signUp(HttpsClient& client, const QString& email, const QString& teamId);

    bool isReady() const { return !m_accessToken.isEmpty(); }
    const QString& accessToken() const { return m_accessToken; }
    const QString& teamId() const { return m_teamId; }

    // A callable function's result, or {"code", "message"} of its failure.
    QVariantMap call(const QString& name, const QVariantMap& data);
    // A new game video's upload: {"videoId", "uploadId", "uploadUrl", …}.
    QVariantMap newUpload(qint64 sizeBytes);
    // Sends bytes [first, end) of `bytes` to the upload address (its host and port replaced by
    // `server`'s); the answer.
    Reply putChunk(const QUrl& server, const QUrl& uploadUrl, const QByteArray& bytes, qint64 first, qint64 end);
    // How many bytes the server at `server` holds of the upload (asked with "bytes */<total>");
    // nothing when it does not answer 308 or 200/201.
    std::optional<qint64> heldBytes(const QUrl& server, const QUrl& uploadUrl, qint64 totalBytes);
    // The video's document fields (empty when it cannot be read).
    QVariantMap video(const QString& videoId);
    // A video token once the video is ready (empty when it is not within the time).
    QString tokenWhenReady(const QString& videoId, int timeoutMs = 120'000);
    // The packaged stream as played: every segment of the playlist, in order, joined (empty when
    // a request fails).
    QByteArray fetchStream(const QString& videoId, const QString& token);

private:
    HttpsClient& m_client;
    QString m_accessToken;
    QString m_teamId;
};

} // namespace server_testing
