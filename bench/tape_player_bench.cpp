// The tape player on real video from the loopback video service, in wall time, each figure beside
// its anchor from the same run.
//
// The film: the 10-minute 1080p film (H.264, a key frame every 2 s), uploaded once per run to the
// embedded backend and packaged for HLS by its loopback video service; tokens come from the
// backend's "getFilmPlaybackToken" as a player of the team.
//
// - BM_TapeSwitchesTakes: a teach tape of twelve plays, each with a ready take of its own video
//   (twelve video documents of the film, each its own player and pipeline), played through, each
//   take ending at its length (kTakeSec). Measured: each switch, from the moment the programme
//   moves on at the end of a take until the next take's first frame is on screen (its player
//   current, settled at its start); the next take was preloaded while the previous one played.
//   Anchor: a cold open of the same video (a bare player on a fresh address, its token fetched
//   before the clock starts) until its first frame, as many times, after the walk. Goal: the
//   switches' median at most 0.5x the cold open's, and the slowest switch faster than the fastest
//   cold open. Also reported: the most players alive and the most media pipelines not yet gone
//   (a released player's pipeline goes down on a pool thread), resident memory and threads after
//   take 1, after the take at which the pool first holds its cap of players, and after take 12
//   (bounded when take 12 stays near the level of the full pool), and the time until the next
//   take is playing (a second frame shown).
// - BM_TapeSwitchesRawPlaysOfOneVideo: a playlist of twelve raw plays of the one game video, each
//   kTakeSec long, twenty seconds apart. Measured: end of a play until the frame at the next play's
//   start is on screen (one player, moved by a seek). Reported beside the same cold open.
//
// Every benchmark reports the machine's load average.

#include <bench/support/bench_event_loop.h>
#include <bench/support/bench_film_playback.h>
#include <bench/support/bench_published_film.h>
#include <bench/support/bench_window.h>

#include <app/controllers/film/tape_player_controller.h>
#include <app/services/film_playback_service.h>
#include <platform/video/gst_playback_pipeline.h>
#include <platform/video/media_video_player.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using bench_film_playback::coldOpenToFirstFrame;
using bench_film_playback::playbackService;
using bench_film_playback::residentMb;
using bench_published_film::PublishedFilm;

namespace {

constexpr int kGiveUpMs = 60000;
constexpr int kPlays = 12;
constexpr double kTakeSec = 1.5;
constexpr double kFirstRawStart = 30.0;
constexpr double kRawSpacing = 20.0;

PublishedFilm& film()
{
    return bench_published_film::film1080p();
}

int threadCount()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:")) {
            return line.mid(8).trimmed().toInt();
        }
    }
    return -1;
}

FilmCut benchCut(int number, double start)
{
    FilmCut cut;
    cut.id = u"cut%1"_s.arg(number);
    cut.teamId = u"team1"_s;
    cut.gameId = u"G1"_s;
    cut.videoId = u"game"_s;
    cut.startSec = start;
    cut.endSec = start + kTakeSec;
    return cut;
}

// A tape of twelve plays in one untitled section (no title cards); with takes, each play's take is
// ready on a video of its own.
struct BenchTape {
    FilmTape tape;
    QList<FilmCut> cuts;
    QList<FilmTapeTake> takes;
};

BenchTape benchTape(bool withTakes)
{
    BenchTape made;
    made.tape.id = u"tape1"_s;
    made.tape.teamId = u"team1"_s;
    made.tape.title = u"Twelve plays"_s;
    made.tape.mode = withTakes ? u"recorded"_s : u"cuts"_s;
    made.tape.published = true;
    QStringList ids;
    for (int i = 0; i < kPlays; ++i) {
        const FilmCut cut = benchCut(i + 1, kFirstRawStart + kRawSpacing * i);
        made.cuts.append(cut);
        ids.append(cut.id);
        if (withTakes) {
            FilmTapeTake take;
            take.id = u"take%1"_s.arg(i + 1);
            take.teamId = u"team1"_s;
            take.cutId = cut.id;
            take.videoId = u"takevideo%1"_s.arg(i + 1);
            take.durationSec = kTakeSec;
            take.status = u"ready"_s;
            take.createdAt = platform::Timestamp::fromMSecs(1000);
            made.takes.append(take);
        }
    }
    made.tape.cutIds = ids;
    made.tape.hasStoredSections = true;
    made.tape.sections = {TapeSection{u"s1"_s, QString(), ids}};
    return made;
}

std::unique_ptr<TapePlayerController> tapePlayer(const BenchTape& bench)
{
    auto playback = playbackService();
    TapePlayerController::Backend backend;
    const QList<FilmCut> cuts = bench.cuts;
    const QList<FilmTapeTake> takes = bench.takes;
    backend.cutsByIds = [cuts](QStringList) -> QCoro::Task<QList<FilmCut>> { co_return cuts; };
    backend.takesForTape = [takes](QString) -> QCoro::Task<QList<FilmTapeTake>> { co_return takes; };
    // Every video id names the one published film.
    backend.videosByIds = [](QString, QStringList ids) { return bench_film_playback::readyFilmVideos(std::move(ids)); };
    backend.annotationsForGame = [](QString, QString) -> QCoro::Task<QList<FilmAnnotation>> { co_return {}; };
    backend.markTapeSeen = [](QString) -> QCoro::Task<void> { co_return; };
    backend.playbackToken = [playback](QString teamId, QString) {
        return playback->getPlaybackToken(std::move(teamId), std::optional<QString>(film().videoId()));
    };
    backend.playbackUrl = [playback](QString playbackId, QString token) {
        return playback->playbackUrl(playbackId, token);
    };
    TapePlayerController::Dependencies deps;
    deps.teamId = u"team1"_s;
    deps.tape = bench.tape;
    deps.backend = std::move(backend);
    deps.makePlayer = [] { return std::make_unique<platform::MediaVideoPlayer>(); };
    auto controller = std::make_unique<TapePlayerController>(std::move(deps));
    controller->start();
    return controller;
}

// The item's first frame is on screen: its player is current and settled at the item's start.
bool showsStartOf(const TapePlayerController& controller, qsizetype index, double start)
{
    const platform::VideoPlayer* player = controller.currentPlayer();
    return controller.index() == index && player != nullptr && !player->isSeeking()
           && player->position() >= start - 0.05 && player->position() <= start + 0.25
           && !player->currentFrame().isNull();
}

struct Walk {
    QList<double> switchMs;
    QList<double> playingMs;
    double rssFirstMb = 0;
    double rssFullMb = 0;
    double rssLastMb = 0;
    int threadsFirst = 0;
    int threadsFull = 0;
    int threadsLast = 0;
    // The take at which the pool first held its cap of players (0: it never did).
    int fullAtTake = 0;
    int playersPeak = 0;
    int pipelinesPeak = 0;
};

// Plays the tape through; answers nothing when an item showed no frame.
std::optional<Walk> walk(TapePlayerController& controller, bool takes)
{
    Walk walked;
    const auto startOf = [&controller, takes](qsizetype index) {
        return takes ? 0.0 : controller.items().at(index).cut->startSec;
    };
    QElapsedTimer sinceEnd;
    qsizetype seen = controller.index();
    // The moment the programme moves on, taken when it tells the view.
    const QMetaObject::Connection moves = QObject::connect(&controller, &TapePlayerController::stateChanged, &controller, [&] {
        if (controller.index() != seen) {
            seen = controller.index();
            sinceEnd.start();
        }
    });
    QElapsedTimer giveUp;
    giveUp.start();
    bench_event_loop::spinUntil(
        [&] { return (controller.isLoaded() && controller.index() >= 0) || giveUp.elapsed() > kGiveUpMs; }, 1);
    for (qsizetype i = 0; i < controller.items().size(); ++i) {
        giveUp.restart();
        bench_event_loop::spinUntil([&] { return showsStartOf(controller, i, startOf(i)) || giveUp.elapsed() > kGiveUpMs; }, 1);
        if (!showsStartOf(controller, i, startOf(i))) {
            QObject::disconnect(moves);
            return std::nullopt;
        }
        if (i > 0) {
            walked.switchMs.append(static_cast<double>(sinceEnd.nsecsElapsed()) / 1e6);
        }
        const qint64 firstFrame = controller.currentPlayer()->currentFrame().cacheKey();
        const platform::VideoPlayer* player = controller.currentPlayer();
        bench_event_loop::spinUntil(
            [&] {
                return (controller.currentPlayer() == player && player->isPlaying()
                        && player->currentFrame().cacheKey() != firstFrame)
                       || controller.index() != i || giveUp.elapsed() > kGiveUpMs;
            },
            1);
        if (i > 0 && controller.index() == i) {
            walked.playingMs.append(static_cast<double>(sinceEnd.nsecsElapsed()) / 1e6);
        }
        walked.playersPeak = std::max(walked.playersPeak, controller.pool().liveCount());
        walked.pipelinesPeak = std::max(walked.pipelinesPeak, platform::GstPlaybackPipeline::pipelinesAlive());
        if (walked.fullAtTake == 0 && controller.pool().liveCount() >= VideoPlayerPool::kDefaultCap) {
            walked.fullAtTake = static_cast<int>(i) + 1;
            walked.rssFullMb = residentMb();
            walked.threadsFull = threadCount();
        }
        if (i == 0) {
            walked.rssFirstMb = residentMb();
            walked.threadsFirst = threadCount();
        }
        if (i + 1 == controller.items().size()) {
            walked.rssLastMb = residentMb();
            walked.threadsLast = threadCount();
        }
    }
    QObject::disconnect(moves);
    walked.playersPeak = std::max(walked.playersPeak, controller.pool().peakCount());
    return walked;
}

void runWalk(benchmark::State& state, bool takes)
{
    if (!film().isReady()) {
        state.SkipWithError("the film could not be published");
        return;
    }
    if (!coldOpenToFirstFrame()) {
        state.SkipWithError("the warm-up showed no frame");
        return;
    }
    for (auto _ : state) {
        auto controller = tapePlayer(benchTape(takes));
        const std::optional<Walk> walked = walk(*controller, takes);
        controller->dispose();
        controller.reset();
        QApplication::processEvents();
        if (!walked) {
            state.SkipWithError("a play showed no frame");
            return;
        }
        QList<double> coldMs;
        for (qsizetype i = 0; i < walked->switchMs.size(); ++i) {
            const std::optional<double> cold = coldOpenToFirstFrame();
            if (!cold) {
                state.SkipWithError("a cold open showed no frame");
                return;
            }
            coldMs.append(*cold);
        }
        const double switched = bench_window::median(walked->switchMs);
        const double cold = bench_window::median(coldMs);
        state.counters["switch_median_ms"] = switched;
        state.counters["switch_max_ms"] = *std::max_element(walked->switchMs.begin(), walked->switchMs.end());
        state.counters["playing_median_ms"] = bench_window::median(walked->playingMs);
        state.counters["cold_open_median_ms"] = cold;
        state.counters["cold_open_min_ms"] = *std::min_element(coldMs.begin(), coldMs.end());
        state.counters["ratio"] = cold > 0.0 ? switched / cold : 0.0;
        state.counters["players_peak"] = walked->playersPeak;
        state.counters["pipelines_peak"] = walked->pipelinesPeak;
        state.counters["rss_take1_mb"] = walked->rssFirstMb;
        state.counters["pool_full_at_take"] = walked->fullAtTake;
        state.counters["rss_pool_full_mb"] = walked->rssFullMb;
        state.counters["rss_take12_mb"] = walked->rssLastMb;
        state.counters["rss_growth_after_full_mb"] = walked->fullAtTake > 0 ? walked->rssLastMb - walked->rssFullMb : 0.0;
        state.counters["threads_take1"] = walked->threadsFirst;
        state.counters["threads_pool_full"] = walked->threadsFull;
        state.counters["threads_take12"] = walked->threadsLast;
        state.counters["load_average"] = bench_window::loadAverage();
    }
}

void BM_TapeSwitchesTakes(benchmark::State& state)
{
    runWalk(state, true);
}
BENCHMARK(BM_TapeSwitchesTakes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_TapeSwitchesRawPlaysOfOneVideo(benchmark::State& state)
{
    runWalk(state, false);
}
BENCHMARK(BM_TapeSwitchesRawPlaysOfOneVideo)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
