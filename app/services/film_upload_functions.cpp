/*
 * Sends the upload path's requests to the cloud app and waits for the answers. The two function
 * calls turn a BackendError into a FilmUploadException, while deleteVideo removes the document
 * directly and lets its errors through unchanged.
 */
#include "film_upload_functions.h"

#include <app/services/film_upload_exception.h>

#include <platform/backend_error.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/functions/functions_client.h>

using namespace Qt::StringLiterals;

FilmUploadFunctions::FilmUploadFunctions(platform::CloudApp& app) : m_app(&app) {}

QCoro::Task<FilmUploadTarget> FilmUploadFunctions::createFilmUploadUrl(FilmUploadRequest request)
{
    QVariantMap answer;
    try {
        answer = co_await m_app->functions().call(u"createFilmUploadUrl"_s, request.toMap());
    } catch (const platform::BackendError& error) {
        throw FilmUploadException::fromBackendError(error);
    }
    // Parsing stands outside the try, so an answer with a missing or mistyped field reaches the
    // caller as fromMap's std::runtime_error.
    co_return FilmUploadTarget::fromMap(answer);
}

QCoro::Task<void> FilmUploadFunctions::deleteVideo(QString teamId, QString videoId)
{
    co_await m_app->firestore().doc(u"teams/"_s + teamId + u"/videos/"_s + videoId).remove();
}

QCoro::Task<QVariantMap> FilmUploadFunctions::reconcileMuxAssets(QString teamId, bool dryRun, QStringList assetIds)
{
    QVariantMap request{{u"teamId"_s, teamId}, {u"dryRun"_s, dryRun}};
    // An empty list leaves the key out of the request instead of sending an empty array.
    if (!assetIds.isEmpty()) {
        request.insert(u"assetIds"_s, QVariant(assetIds).toList());
    }
    try {
        QVariantMap answer = co_await m_app->functions().call(u"reconcileMuxAssets"_s, request, kReconcileTimeout);
        co_return answer;
    } catch (const platform::BackendError& error) {
        throw FilmUploadException::fromBackendError(error);
    }
}
