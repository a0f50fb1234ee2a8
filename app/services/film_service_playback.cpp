// FilmService: playback tokens and addresses, and the cloud functions of the upload path.

#include "film_service.h"

#include <app/services/film_upload_exception.h>

#include <platform/backend_error.h>
#include <platform/cloud_app.h>
#include <platform/functions/functions_client.h>

using namespace Qt::StringLiterals;

// Not a coroutine itself: the task returned is the one m_playback makes, and a failure in it
// reaches the caller untranslated, unlike in the cloud function calls further down. The arguments
// taken by value are moved on.
QCoro::Task<QString> FilmService::getPlaybackToken(QString teamId, std::optional<QString> videoId,
                                                   std::optional<QString> gameId, std::optional<QString> clipId,
                                                   std::optional<double> timeSec, QString type)
{
    return m_playback.getPlaybackToken(std::move(teamId), std::move(videoId), std::move(gameId), std::move(clipId),
                                       timeSec, std::move(type));
}

void FilmService::forgetPlaybackToken(const QString& token)
{
    m_playback.forgetPlaybackToken(token);
}

QString FilmService::playbackUrl(const QString& playbackId, const QString& token) const
{
    return m_playback.playbackUrl(playbackId, token);
}

QCoro::Task<QString> FilmService::frameThumbnailUrl(QString teamId, FilmVideo video, double timeSec)
{
    return m_playback.frameThumbnailUrl(std::move(teamId), std::move(video), timeSec);
}

QCoro::Task<std::optional<QString>> FilmService::thumbnailUrl(QString teamId, FilmVideo video)
{
    return m_playback.thumbnailUrl(std::move(teamId), std::move(video));
}

QCoro::Task<std::optional<QString>> FilmService::clipThumbnailUrl(CloudClip clip)
{
    return m_playback.clipThumbnailUrl(std::move(clip));
}

// Only the call sits in the try block, so a BackendError comes out as a FilmUploadException, while
// anything FilmUploadTarget::fromMap throws on the answer passes through as it is. That is why the
// answer is declared before the block.
QCoro::Task<FilmUploadTarget> FilmService::createFilmUploadUrl(FilmUploadRequest request)
{
    platform::CloudApp* app = m_app;
    QVariantMap answer;
    try {
        answer = co_await app->functions().call(u"createFilmUploadUrl"_s, request.toMap());
    } catch (const platform::BackendError& error) {
        throw FilmUploadException::fromBackendError(error);
    }
    co_return FilmUploadTarget::fromMap(answer);
}

// Calls the cloud function with its own time limit, kReconcileTimeout, and returns its answer as
// an unparsed map. A BackendError is translated as in createFilmUploadUrl.
QCoro::Task<QVariantMap> FilmService::reconcileMuxAssets(QString teamId, bool dryRun, QStringList assetIds)
{
    QVariantMap request{{u"teamId"_s, teamId}, {u"dryRun"_s, dryRun}};
    // The key is left out altogether for an empty list, so the function never receives an empty
    // assetIds. The string list is converted to a list of variants before it goes into the
    // request.
    if (!assetIds.isEmpty()) {
        request.insert(u"assetIds"_s, QVariant(assetIds).toList());
    }
    platform::CloudApp* app = m_app;
    try {
        QVariantMap answer = co_await app->functions().call(u"reconcileMuxAssets"_s, request, kReconcileTimeout);
        co_return answer;
    } catch (const platform::BackendError& error) {
        throw FilmUploadException::fromBackendError(error);
    }
}
