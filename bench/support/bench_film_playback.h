#pragma once

#include <app/models/film/film_video.h>

#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class FilmPlaybackService;

// Playing the run's published film (bench_published_film::film1080p) as the film players do.
namespace bench_film_playback {

// A playback service on the backend's "getFilmPlaybackToken", as a player of the team asks it.
std::shared_ptr<FilmPlaybackService> playbackService();

// Ready video documents for these ids, every one naming the film (one player and pipeline each).
QCoro::Task<QMap<QString, FilmVideo>> readyFilmVideos(QStringList ids);

// A cold open of the film: a bare player on a fresh address (its token fetched before the clock
// starts) until its first frame is on screen, in milliseconds; nothing when it showed no frame,
// with the reason in failure when one is given.
std::optional<double> coldOpenToFirstFrame(QString* failure = nullptr);

// The process's resident memory in MiB; -1 when it cannot be read.
double residentMb();

} // namespace bench_film_playback
