/*
 * Connects the app's playback service and a bare media player to the run's one published film, and
 * reads the process's memory. The service's callbacks reach the backend through film(), whose
 * first call makes the film, encoding and upload included. That is why the cold open asks for its
 * address before starting its clock.
 */
#include "bench_film_playback.h"

#include <bench/support/bench_event_loop.h>
#include <bench/support/bench_published_film.h>

#include <app/services/film_playback_service.h>
#include <platform/caller.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/video/media_video_player.h>
#include <platform/video/video_service.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <chrono>

using namespace Qt::StringLiterals;

namespace bench_film_playback {

namespace {

// Limits the token call and, separately, the wait for a first frame.
constexpr int kGiveUpMs = 60000;

bench_published_film::PublishedFilm& film()
{
    return bench_published_film::film1080p();
}

} // namespace

std::shared_ptr<FilmPlaybackService> playbackService()
{
    FilmPlaybackService::Backend tokens;
    // The callback looks the film up when it is called, so nothing is captured that could outlive
    // it.
    tokens.callTokenFunction = [](QVariantMap request) -> QCoro::Task<QVariantMap> {
        platform::Caller caller;
        caller.uid = u"player"_s;
        co_return co_await film().app().functionDispatcher().invoke(u"getFilmPlaybackToken"_s, request, caller,
                                                                    std::chrono::milliseconds(kGiveUpMs));
    };
    tokens.streamBase = [] { return film().app().video().streamBase(); };
    tokens.imageBase = [] { return film().app().video().imageBase(); };
    return std::make_shared<FilmPlaybackService>(std::move(tokens), nullptr);
}

// A repeated id overwrites its earlier entry, so the map holds one video per distinct id.
QCoro::Task<QMap<QString, FilmVideo>> readyFilmVideos(QStringList ids)
{
    QMap<QString, FilmVideo> videos;
    for (const QString& id : ids) {
        FilmVideo video;
        video.id = id;
        video.status = FilmVideoStatus::ready;
        video.muxPlaybackId = film().playbackId();
        videos.insert(id, video);
    }
    co_return videos;
}

std::optional<double> coldOpenToFirstFrame(QString* failure)
{
    const QUrl address = film().playbackAddress();
    QElapsedTimer timer;
    timer.start();
    auto player = std::make_unique<platform::MediaVideoPlayer>();
    // The result is an optional, so this catches both an open that answered false and one that
    // threw.
    if (bench_event_loop::runTask(player->open(address)) != true) {
        if (failure != nullptr) {
            *failure = u"open failed: "_s + player->errorText();
        }
        return std::nullopt;
    }
    QElapsedTimer giveUp;
    giveUp.start();
    // Looks every millisecond, which bounds how finely the first frame is timed.
    bench_event_loop::spinUntil([&] { return !player->currentFrame().isNull() || giveUp.elapsed() > kGiveUpMs; }, 1);
    const qint64 elapsedNs = timer.nsecsElapsed();
    // The wait also ends on the time limit, so the frame is checked again.
    if (player->currentFrame().isNull()) {
        if (failure != nullptr) {
            *failure = u"the bare player showed no frame"_s;
        }
        return std::nullopt;
    }
    // The time is already taken, so tearing the player down is not counted.
    player.reset();
    QApplication::processEvents();
    return static_cast<double>(elapsedNs) / 1e6;
}

double residentMb()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1.0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field counts resident pages, taken as 4096 bytes each: 25600 pages give 100 MiB.
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096.0 / (1024.0 * 1024.0) : -1.0;
}

} // namespace bench_film_playback
