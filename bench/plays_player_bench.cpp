// The hub's film players on real video, in wall time, each beside its anchor from the same run.
//
// The film: the 10-minute 1080p film (H.264, a key frame every 2 s), uploaded once per run to the
// embedded backend and packaged for HLS by its loopback video service; tokens come from the
// backend's "getFilmPlaybackToken" as a player of the team, through a FilmPlaybackService.
//
// - BM_PlaysMoveBetweenRowsOfOneVideo: a plays player on two rows of the film (plays starting at
//   61.5 s and 301.5 s, in the middle of a group of pictures). Measured: a move to the other row,
//   from the call until the frame at the row's start is on screen. Anchor: a bare seek on the same
//   player to a place as far into its group (181.5 s, 421.5 s), until its frame is on screen.
//   Goal: the move's median at most 1.2x the seek's plus 20 ms.
// - BM_PlaysWalkSixtyVideos: sixty rows over sixty videos (sixty video documents of the one
//   film, each its own player and pipeline), walked with next; each step ends when the row's
//   start frame is on screen. Reported: the most players alive at once (goal: at most 4), the
//   resident memory before and after the walk, 2.5 s after closing (released pipelines go a
//   second after their player) and after handing unused heap back (malloc_trim), the median step.
// - BM_ClipOpenToFirstFrame: a cloud clip player opening a clip of the film (token request
//   included) until its first frame; anchor: a bare MediaVideoPlayer on an address of the same
//   film (its token fetched before the clock starts) until its first frame. Goal: at most 1.5x.
//
// Every benchmark reports the machine's load average.

#include <bench/support/bench_event_loop.h>
#include <bench/support/bench_film_playback.h>
#include <bench/support/bench_media.h>
#include <bench/support/bench_published_film.h>
#include <bench/support/bench_window.h>

#include <app/controllers/film/cloud_clip_player_controller.h>
#include <app/controllers/film/plays_player_controller.h>
#include <app/services/film_playback_service.h>
#include <platform/video/media_video_player.h>

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>

#include <malloc.h>

using namespace Qt::StringLiterals;
using bench_film_playback::coldOpenToFirstFrame;
using bench_film_playback::playbackService;
using bench_film_playback::residentMb;
using bench_published_film::PublishedFilm;

namespace {

constexpr int kGiveUpMs = 60000;
constexpr double kRowStarts[] = {61.5, 301.5};
constexpr double kAnchorTargets[] = {181.5, 421.5};
constexpr int kWalkRows = 60;

PublishedFilm& film()
{
    return bench_published_film::film1080p();
}

// Every row's video id names the one published film.
PlaysPlayerController::Backend filmBackend(std::shared_ptr<FilmPlaybackService> playback)
{
    PlaysPlayerController::Backend backend;
    backend.videosByIds = [](QString, QStringList ids) { return bench_film_playback::readyFilmVideos(std::move(ids)); };
    backend.playbackToken = [playback](QString teamId, QString) {
        return playback->getPlaybackToken(std::move(teamId), std::optional<QString>(film().videoId()));
    };
    backend.playbackUrl = [playback](QString playbackId, QString token) {
        return playback->playbackUrl(playbackId, token);
    };
    return backend;
}

PlayRow benchRow(int number, const QString& videoId, double start)
{
    PlayRow row;
    row.cut.id = u"cut%1"_s.arg(number);
    row.cut.teamId = u"team1"_s;
    row.cut.gameId = u"G1"_s;
    row.cut.videoId = videoId;
    row.cut.startSec = start;
    row.cut.endSec = 599.0;
    row.number = number;
    return row;
}

std::unique_ptr<PlaysPlayerController> playsPlayer(QList<PlayRow> rows)
{
    PlaysPlayerController::Dependencies deps;
    deps.teamId = u"team1"_s;
    deps.rows = std::move(rows);
    auto playback = playbackService();
    deps.backend = filmBackend(playback);
    deps.makePlayer = [] { return std::make_unique<platform::MediaVideoPlayer>(); };
    auto controller = std::make_unique<PlaysPlayerController>(std::move(deps));
    controller->start();
    return controller;
}

// Until the current row's player shows the frame at `seconds`; false when it gave up.
bool waitForFrameAt(PlaysPlayerController& controller, double seconds)
{
    QElapsedTimer giveUp;
    giveUp.start();
    auto landed = [&] {
        const platform::VideoPlayer* player = controller.currentPlayer();
        return player != nullptr && controller.stopPoint().has_value() && !player->isSeeking() &&
               player->position() >= seconds - 0.05 && !player->currentFrame().isNull();
    };
    bench_event_loop::spinUntil([&] { return landed() || giveUp.elapsed() > kGiveUpMs; }, 1);
    return landed();
}

void BM_PlaysMoveBetweenRowsOfOneVideo(benchmark::State& state)
{
    if (!film().isReady()) {
        state.SkipWithError("the film could not be published");
        return;
    }
    auto controller = playsPlayer({benchRow(1, film().videoId(), kRowStarts[0]),
                                   benchRow(2, film().videoId(), kRowStarts[1])});
    if (!waitForFrameAt(*controller, kRowStarts[0])) {
        state.SkipWithError("the first row showed no frame");
        return;
    }
    platform::VideoPlayer* player = controller->currentPlayer();
    QList<double> moveMs;
    QList<double> seekMs;
    int row = 1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        controller->playRow(row);
        if (!waitForFrameAt(*controller, kRowStarts[row]) || controller->currentPlayer() != player) {
            state.SkipWithError("the move showed no frame");
            return;
        }
        moveMs.append(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        if (bench_event_loop::runTask(player->seek(kAnchorTargets[row])) != true) {
            state.SkipWithError("the bare seek failed");
            return;
        }
        seekMs.append(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        row = 1 - row;
    }
    const double move = bench_window::median(moveMs);
    const double seek = bench_window::median(seekMs);
    state.counters["move_median_ms"] = move;
    state.counters["seek_median_ms"] = seek;
    state.counters["goal_ms"] = 1.2 * seek + 20.0;
    state.counters["players_made"] = controller->pool().peakCount();
    state.counters["load_average"] = bench_window::loadAverage();
    controller.reset();
    QApplication::processEvents();
}
BENCHMARK(BM_PlaysMoveBetweenRowsOfOneVideo)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_PlaysWalkSixtyVideos(benchmark::State& state)
{
    if (!film().isReady()) {
        state.SkipWithError("the film could not be published");
        return;
    }
    for (auto _ : state) {
        QList<PlayRow> rows;
        for (int i = 0; i < kWalkRows; ++i) {
            rows.append(benchRow(i + 1, u"video%1"_s.arg(i), kRowStarts[0]));
        }
        const double before = residentMb();
        auto controller = playsPlayer(rows);
        QList<double> stepMs;
        int peak = 0;
        int skipped = 0;
        // A video that fails to open is skipped, as the screen skips it; the walk goes on.
        for (int i = 0; controller->index() + 1 < kWalkRows || i == 0; ++i) {
            QElapsedTimer timer;
            timer.start();
            const int from = controller->index();
            if (i > 0) {
                controller->next();
            }
            if (!waitForFrameAt(*controller, kRowStarts[0])) {
                state.SkipWithError("a row showed no frame");
                return;
            }
            skipped += std::max(0, controller->index() - from - (i > 0 ? 1 : 0));
            stepMs.append(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            peak = std::max(peak, controller->pool().liveCount());
        }
        state.counters["rows_skipped"] = skipped;
        const double after = residentMb();
        state.counters["players_peak"] = std::max(peak, controller->pool().peakCount());
        state.counters["rss_before_mb"] = before;
        state.counters["rss_after_mb"] = after;
        state.counters["step_median_ms"] = bench_window::median(stepMs);
        state.counters["load_average"] = bench_window::loadAverage();
        controller.reset();
        // Released pipelines are taken down a second after their player goes.
        QElapsedTimer teardown;
        teardown.start();
        bench_event_loop::spinUntil([&] { return teardown.elapsed() > 2500; }, 10);
        state.counters["rss_closed_mb"] = residentMb();
        // What the allocator keeps without a use, apart from what is still held.
        malloc_trim(0);
        state.counters["rss_trimmed_mb"] = residentMb();
    }
}
BENCHMARK(BM_PlaysWalkSixtyVideos)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The clip player's way, a fresh playback service each time (the token is asked for).
std::optional<double> openClip()
{
    QElapsedTimer timer;
    timer.start();
    CloudClipPlayerController::Dependencies deps;
    CloudClip clip;
    clip.id = u"clip1"_s;
    clip.teamId = u"team1"_s;
    clip.gameId = u"G1"_s;
    clip.status = u"ready"_s;
    clip.muxPlaybackId = film().playbackId();
    deps.clips = {clip};
    auto playback = playbackService();
    deps.backend.playbackToken = [playback](QString teamId, QString, QString) {
        // The film stands in for the clip: the same kind of token, for the video.
        return playback->getPlaybackToken(std::move(teamId), std::optional<QString>(film().videoId()));
    };
    deps.backend.playbackUrl = [playback](QString playbackId, QString token) {
        return playback->playbackUrl(playbackId, token);
    };
    deps.makePlayer = [] { return std::make_unique<platform::MediaVideoPlayer>(); };
    auto controller = std::make_unique<CloudClipPlayerController>(std::move(deps));
    controller->start();
    QElapsedTimer giveUp;
    giveUp.start();
    auto shown = [&] { return controller->player() != nullptr && !controller->player()->currentFrame().isNull(); };
    bench_event_loop::spinUntil([&] { return shown() || !controller->errorText().isEmpty() || giveUp.elapsed() > kGiveUpMs; }, 1);
    const qint64 elapsedNs = timer.nsecsElapsed();
    if (!shown()) {
        return std::nullopt;
    }
    controller.reset();
    QApplication::processEvents();
    return static_cast<double>(elapsedNs) / 1e6;
}

void BM_ClipOpenToFirstFrame(benchmark::State& state)
{
    if (!film().isReady()) {
        state.SkipWithError("the film could not be published");
        return;
    }
    if (!openClip() || !coldOpenToFirstFrame()) {
        state.SkipWithError("the warm-up showed no frame");
        return;
    }
    QList<double> clipMs;
    QList<double> anchorMs;
    bool clipFirst = true;
    for (auto _ : state) {
        std::optional<double> clip;
        std::optional<double> anchor;
        if (clipFirst) {
            clip = openClip();
            anchor = coldOpenToFirstFrame();
        } else {
            anchor = coldOpenToFirstFrame();
            clip = openClip();
        }
        clipFirst = !clipFirst;
        if (!clip || !anchor) {
            state.SkipWithError("an opening showed no frame");
            return;
        }
        clipMs.append(*clip);
        anchorMs.append(*anchor);
    }
    const double clip = bench_window::median(clipMs);
    const double anchor = bench_window::median(anchorMs);
    state.counters["clip_median_ms"] = clip;
    state.counters["anchor_median_ms"] = anchor;
    state.counters["ratio"] = anchor > 0.0 ? clip / anchor : 0.0;
    state.counters["load_average"] = bench_window::loadAverage();
}
BENCHMARK(BM_ClipOpenToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

} // namespace
