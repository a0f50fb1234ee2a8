#pragma once

#include <app/services/film_upload_target.h>

#include <QString>

#include <qcoro/qcorotask.h>

// What the upload queue needs of the film room's videos (FilmGamesService implements it; tests
// give a fake): an upload address for a new video (and the documents behind it), and the deletion of a
// video document when its upload is cancelled.
class FilmUploadBackend {
public:
    virtual ~FilmUploadBackend() = default;

    // Failures of the cloud function arrive as FilmUploadException.
    virtual QCoro::Task<FilmUploadTarget> createFilmUploadUrl(FilmUploadRequest request) = 0;
    virtual QCoro::Task<void> deleteVideo(QString teamId, QString videoId) = 0;
};
