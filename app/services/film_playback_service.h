#pragma once

#include <app/models/film/cloud_clip.h>
#include <app/models/film/film_video.h>

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Clock;
class CloudApp;
} // namespace platform

// Playback tokens of the film room and the addresses built with them: the HLS stream of a video
// or clip, its still, and the frame of a video at a moment.
//
// Tokens come from the cloud function "getFilmPlaybackToken" and are cached per instance under
// "<clip id, else video id>:<type>[:<seconds>]", so that a screen asks once per key. A cached
// token is used only while it has more than kExpiryMarginMs left (the function names its expiry),
// and a token the video service refused is dropped with forgetPlaybackToken, so an address is
// never built from a token that no longer plays. Two overlapping first requests for one key both
// call the function; the answer that arrives last stays cached.
class FilmPlaybackService {
public:
    // An address is fetched some time after it is built; a token this close to its end is asked
    // for again.
    static constexpr qint64 kExpiryMarginMs = 60'000;

    struct Backend {
        // Calls "getFilmPlaybackToken" with the request map and answers its result map.
        std::function<QCoro::Task<QVariantMap>(QVariantMap request)> callTokenFunction;
        // The video service's stream and image bases ("<base><playbackId>.m3u8").
        std::function<QString()> streamBase;
        std::function<QString()> imageBase;
    };

    // On the cloud app's functions and video service, held weakly: once the app is gone (a call
    // still waiting when it closed), a token request and an address fail with the code
    // "unavailable" instead of reading the freed app.
    explicit FilmPlaybackService(platform::CloudApp& app, const platform::Clock* clock = nullptr);
    FilmPlaybackService(Backend backend, const platform::Clock* clock);

    // A token naming the clip (with its game) or the video; type "video" or "thumbnail", and
    // for a frame still the moment in seconds. The function's failures reach the caller as a
    // FilmServiceException of kind Function with its code and message; an answer without a text
    // token fails the same way with code "internal". Nothing is cached on failure.
    QCoro::Task<QString> getPlaybackToken(QString teamId, std::optional<QString> videoId = std::nullopt,
                                          std::optional<QString> gameId = std::nullopt,
                                          std::optional<QString> clipId = std::nullopt,
                                          std::optional<double> timeSec = std::nullopt,
                                          QString type = QStringLiteral("video"));
    // Forgets every cached entry holding `token` (the video service answered 403 to it).
    void forgetPlaybackToken(const QString& token);

    // "<stream base><playbackId>.m3u8?token=<token>".
    QString playbackUrl(const QString& playbackId, const QString& token) const;
    // The frame of the video at `timeSec` (to the millisecond, which travels inside the token).
    // A video without a playback id fails with FilmStateError "video not ready" (a
    // FilmServiceException of kind State).
    QCoro::Task<QString> frameThumbnailUrl(QString teamId, FilmVideo video, double timeSec);
    // The list still of the video or clip ("time=1"); nothing without a playback id or on any
    // failure.
    QCoro::Task<std::optional<QString>> thumbnailUrl(QString teamId, FilmVideo video);
    QCoro::Task<std::optional<QString>> clipThumbnailUrl(CloudClip clip);

    // The cache key of a token request.
    static QString cacheKey(const std::optional<QString>& videoId, const std::optional<QString>& clipId,
                            const QString& type, std::optional<double> timeSec);

private:
    struct CachedToken {
        QString token;
        std::optional<qint64> expiresAtMs;
    };

    // Shared with the calls in flight, which may finish after this object is gone.
    struct State {
        Backend backend;
        const platform::Clock* clock = nullptr;
        QHash<QString, CachedToken> cache;
    };

    static QCoro::Task<QString> fetchToken(std::shared_ptr<State> state, QString key, QVariantMap request);

    std::shared_ptr<State> m_state;
};
