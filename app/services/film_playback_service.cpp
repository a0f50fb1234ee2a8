/*
 * Gets playback tokens from a cloud function, caches them, and builds stream and thumbnail
 * addresses from them. The address methods for thumbnails ask getPlaybackToken(), which answers
 * from the cache or hands over to fetchToken(); playbackUrl() takes a token its caller already
 * has. Cache, clock and backend sit in one shared State, which running coroutines hold, so they
 * can finish after the service is gone. Errors of the function call become FilmServiceException in
 * fetchToken().
 */
#include "film_playback_service.h"

#include <app/services/film_state_error.h>

#include <platform/backend_error.h>
#include <platform/clock.h>
#include <platform/cloud_app.h>
#include <platform/functions/functions_backend.h>
#include <platform/video/video_endpoints.h>

#include <QLocale>
#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// For the address bases, which are read outside fetchToken(), so this error is converted here.
// failUnavailable() throws the raw error and leaves the conversion to fetchToken().
FilmServiceException appGone()
{
    return FilmServiceException::fromBackend(
        platform::BackendError(u"unavailable"_s, u"The cloud backend is not running."_s));
}

QCoro::Task<QVariantMap> failUnavailable()
{
    throw platform::BackendError(u"unavailable"_s, u"The cloud backend is not running."_s);
    // Never reached, but it makes this function a coroutine: the error is kept in the task and
    // thrown where the task is awaited.
    co_return QVariantMap();
}

// The cloud app's function and video service, held weakly: an address built after a wait that
// outlasted the app fails "unavailable" instead of reading the freed app.
FilmPlaybackService::Backend backendOf(platform::CloudApp& app)
{
    const QPointer<platform::CloudApp> weak(&app);
    FilmPlaybackService::Backend backend;
    backend.callTokenFunction = [weak](QVariantMap request) {
        return weak ? weak->functions().call(u"getFilmPlaybackToken"_s, std::move(request)) : failUnavailable();
    };
    backend.streamBase = [weak] {
        if (!weak) {
            throw appGone();
        }
        return weak->videoEndpoints().streamBase();
    };
    backend.imageBase = [weak] {
        if (!weak) {
            throw appGone();
        }
        return weak->videoEndpoints().imageBase();
    };
    return backend;
}

} // namespace

FilmPlaybackService::FilmPlaybackService(platform::CloudApp& app, const platform::Clock* clock)
    : FilmPlaybackService(backendOf(app), clock)
{
}

FilmPlaybackService::FilmPlaybackService(Backend backend, const platform::Clock* clock)
    : m_state(std::make_shared<State>())
{
    m_state->backend = std::move(backend);
    // A null clock means the system clock. A clock passed in is not owned and must outlive the
    // State.
    m_state->clock = clock != nullptr ? clock : &platform::Clock::system();
}

QString FilmPlaybackService::cacheKey(const std::optional<QString>& videoId, const std::optional<QString>& clipId,
                                      const QString& type, std::optional<double> timeSec)
{
    // The clip id wins over the video id. Clip "c1" gives "c1:thumbnail"; video "v1" at 12.345 s
    // gives "v1:thumbnail:12.345". The shortest exact number form keeps different times under
    // different keys.
    QString key = (clipId ? *clipId : videoId.value_or(QString())) + u':' + type;
    if (timeSec) {
        key += u':' + QString::number(*timeSec, 'g', QLocale::FloatingPointShortest);
    }
    return key;
}

QCoro::Task<QString> FilmPlaybackService::getPlaybackToken(QString teamId, std::optional<QString> videoId,
                                                           std::optional<QString> gameId, std::optional<QString> clipId,
                                                           std::optional<double> timeSec, QString type)
{
    const QString key = cacheKey(videoId, clipId, type, timeSec);
    const auto cached = m_state->cache.constFind(key);
    if (cached != m_state->cache.cend()) {
        // A token without an expiry time stays usable until it is forgotten. Others count as
        // expired kExpiryMarginMs early, so that a token handed out still has some life left.
        if (!cached->expiresAtMs || m_state->clock->nowMs() < *cached->expiresAtMs - kExpiryMarginMs) {
            // The token is passed as a parameter because parameters are copied into the coroutine.
            // A capture would live in the temporary lambda, which is gone once this statement
            // ends.
            return [](QString token) -> QCoro::Task<QString> { co_return token; }(cached->token);
        }
        m_state->cache.erase(cached);
    }
    QVariantMap request{{u"teamId"_s, teamId}, {u"type"_s, type}};
    // Absent ids and times are left out of the request rather than sent as empty values.
    if (videoId) {
        request.insert(u"videoId"_s, *videoId);
    }
    if (gameId) {
        request.insert(u"gameId"_s, *gameId);
    }
    if (clipId) {
        request.insert(u"clipId"_s, *clipId);
    }
    if (timeSec) {
        request.insert(u"timeSec"_s, *timeSec);
    }
    return fetchToken(m_state, key, request);
}

// Works only on its arguments, held by value, so it may outlive the service. Nothing is cached on
// failure, and the next request calls the function again.
QCoro::Task<QString> FilmPlaybackService::fetchToken(std::shared_ptr<State> state, QString key, QVariantMap request)
{
    QVariantMap answer;
    try {
        answer = co_await state->backend.callTokenFunction(request);
    } catch (const platform::BackendError& error) {
        throw FilmServiceException::fromFunction(error);
    }
    const QVariant token = answer.value(u"token"_s);
    // The type is checked strictly: a number, which QVariant could turn into text, is refused as
    // well.
    if (token.typeId() != QMetaType::QString) {
        throw FilmServiceException(FilmServiceException::Kind::Function, u"internal"_s,
                                   u"getFilmPlaybackToken answered without a token"_s);
    }
    CachedToken entry{token.toString(), std::nullopt};
    const QVariant expires = answer.value(u"expiresAtMs"_s);
    // A missing, null or unconvertible expiry leaves the entry without one instead of storing 0,
    // which would count as long expired.
    if (expires.canConvert<qint64>() && expires.isValid() && !expires.isNull()) {
        entry.expiresAtMs = expires.toLongLong();
    }
    state->cache.insert(key, entry);
    co_return entry.token;
}

void FilmPlaybackService::forgetPlaybackToken(const QString& token)
{
    // Searches by token, since callers know the token and not its key. An unknown token changes
    // nothing; after a removal the next request fetches a new one.
    m_state->cache.removeIf([&token](const auto& entry) { return entry.value().token == token; });
}

QString FilmPlaybackService::playbackUrl(const QString& playbackId, const QString& token) const
{
    // streamBase() throws "unavailable" when the cloud app is gone.
    return m_state->backend.streamBase() + playbackId + u".m3u8?token="_s + token;
}

QCoro::Task<QString> FilmPlaybackService::frameThumbnailUrl(QString teamId, FilmVideo video, double timeSec)
{
    // Here a video without a playback id is an error, while thumbnailUrl() answers nothing for it.
    if (!video.muxPlaybackId) {
        throw FilmStateError(u"video not ready"_s);
    }
    // Rounded to the millisecond, 12.34567 becoming 12.346, so that nearly equal times share one
    // cache entry. The moment goes into the token request and not into the address.
    const double moment = std::round(timeSec * 1000.0) / 1000.0;
    // The service may be destroyed during the wait, so the code after it uses this copy and no
    // member.
    const std::shared_ptr<State> state = m_state;
    const QString token = co_await getPlaybackToken(teamId, video.id, std::nullopt, std::nullopt, moment, u"thumbnail"_s);
    co_return state->backend.imageBase() + *video.muxPlaybackId + u"/thumbnail.jpg?token="_s + token;
}

QCoro::Task<std::optional<QString>> FilmPlaybackService::thumbnailUrl(QString teamId, FilmVideo video)
{
    if (!video.muxPlaybackId) {
        co_return std::nullopt;
    }
    const std::shared_ptr<State> state = m_state;
    try {
        const QString token =
            co_await getPlaybackToken(teamId, video.id, std::nullopt, std::nullopt, std::nullopt, u"thumbnail"_s);
        co_return state->backend.imageBase() + *video.muxPlaybackId + u"/thumbnail.jpg?time=1&token="_s + token;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> FilmPlaybackService::clipThumbnailUrl(CloudClip clip)
{
    if (!clip.muxPlaybackId) {
        co_return std::nullopt;
    }
    const std::shared_ptr<State> state = m_state;
    try {
        // No video id is passed: the clip id alone makes the cache key, and the game id only goes
        // along in the request.
        const QString token =
            co_await getPlaybackToken(clip.teamId, std::nullopt, clip.gameId, clip.id, std::nullopt, u"thumbnail"_s);
        co_return state->backend.imageBase() + *clip.muxPlaybackId + u"/thumbnail.jpg?time=1&token="_s + token;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}
