#pragma once

#include <app/services/film_upload_backend.h>

#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace platform {
class CloudApp;
}

// The cloud functions of the upload path on the default cloud app: "createFilmUploadUrl" and
// "reconcileMuxAssets", whose cloud-function failures become FilmUploadException (other failures
// pass through), and the deletion of a video document.
class FilmUploadFunctions final : public FilmUploadBackend {
public:
    static constexpr std::chrono::milliseconds kReconcileTimeout{300'000};

    explicit FilmUploadFunctions(platform::CloudApp& app);

    QCoro::Task<FilmUploadTarget> createFilmUploadUrl(FilmUploadRequest request) override;
    QCoro::Task<void> deleteVideo(QString teamId, QString videoId) override;
    // The server's report, unchanged ("teamAssets", "scanned", "ok", "recreate", "skipped",
    // "applied").
    QCoro::Task<QVariantMap> reconcileMuxAssets(QString teamId, bool dryRun, QStringList assetIds = {});

private:
    platform::CloudApp* m_app;
};
