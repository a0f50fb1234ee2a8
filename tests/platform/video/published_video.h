#pragma once

#include <tests/platform/video/video_test_support.h>

#include <QSignalSpy>
#include <QUrl>

namespace video_testing {

struct PublishedVideo {
    QString videoId;
    QString playbackId;
};

// The video's stream address with a playback token made now for the member "player"; empty (and
// a test failure) when no token came.
inline QUrl playbackAddress(VideoBackend& backend, const PublishedVideo& video)
{
    const auto token = backend.call(QStringLiteral("getFilmPlaybackToken"),
                                    {{QStringLiteral("teamId"), QStringLiteral("team1")},
                                     {QStringLiteral("videoId"), video.videoId},
                                     {QStringLiteral("type"), QStringLiteral("video")}},
                                    QStringLiteral("player"));
    EXPECT_TRUE(token.result) << token.message.toStdString();
    if (!token.result) {
        return {};
    }
    return QUrl(backend.video().streamBase() + video.playbackId + QStringLiteral(".m3u8?token=")
                + token.result->value(QStringLiteral("token")).toString());
}

// Uploads the file at `path` to the backend's video service for team "team1" (owned by "owner",
// with the member "player") and waits until it is packaged; empty identifiers (and a test
// failure) when any step failed.
inline PublishedVideo publishVideo(VideoBackend& backend, const QString& path)
{
    backend.seedTeam(QStringLiteral("team1"), QStringLiteral("owner"), {{QStringLiteral("player"), QStringLiteral("player")}});
    const QByteArray bytes = readAll(path);
    const auto made = backend.call(QStringLiteral("createFilmUploadUrl"),
                                   {{QStringLiteral("title"), QStringLiteral("Film")},
                                    {QStringLiteral("assetType"), QStringLiteral("game")},
                                    {QStringLiteral("fileName"), QStringLiteral("film.mp4")},
                                    {QStringLiteral("sizeBytes"), bytes.size()},
                                    {QStringLiteral("teamId"), QStringLiteral("team1")}},
                                   QStringLiteral("owner"));
    EXPECT_TRUE(made.result) << made.message.toStdString();
    if (!made.result) {
        return {};
    }
    QSignalSpy published(&backend.video(), &platform::VideoService::videoPublished);
    QNetworkAccessManager network;
    const auto reply = httpSend(network, "PUT", QUrl(made.result->value(QStringLiteral("uploadUrl")).toString()),
                                {{"Content-Range", rangeText(0, bytes.size() - 1, bytes.size())}}, bytes);
    EXPECT_EQ(reply.status, 201);
    EXPECT_TRUE(testing_support::waitUntil([&] { return published.count() > 0; }, 120000));
    const QString videoId = made.result->value(QStringLiteral("videoId")).toString();
    const QVariantMap video = backend.document(QStringLiteral("teams/team1/videos/") + videoId);
    EXPECT_EQ(video.value(QStringLiteral("status")).toString(), QStringLiteral("ready"));
    return PublishedVideo{videoId, video.value(QStringLiteral("muxPlaybackId")).toString()};
}

} // namespace video_testing
