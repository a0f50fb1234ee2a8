// The game film screen on a ready film, in wall time: opening it to its first painted frame, and
// scrubbing its strip.
//
// The film: the 10-minute 1080p film (H.264, a key frame every 2 s), uploaded once per run to the
// embedded backend and packaged for HLS by its loopback video service.
//
// - Screen: a new game film screen, shown offscreen at 1600 x 1000, is handed the game's ready
//   video; it asks the backend for a playback token through a fresh playback service (nothing
//   cached), opens a MediaVideoPlayer on the address, and the iteration ends when the screen's
//   video surface has painted a frame of the film.
// - Anchor: a bare MediaVideoPlayer opening the same kind of token address (fetched before the
//   clock starts) until its first frame is there.
// Both in each iteration, in alternating order, after one untimed opening of each. Goal: the screen at most 1.3x the anchor (medians).
//
// Scrub: a mouse drag over the screen's strip, 60 moves 16 ms apart (each a seek request, none
// awaited), while a 5 ms timer measures how late the event loop serves it; then the last request's
// frame, beside one lone seek of the same player elsewhere in the film (as far into its group of
// pictures as the last request, so that both decode as many frames), the film paused
// (BM_GameFilmStripScrub) or playing throughout (BM_GameFilmStripScrubPlaying, the lone seek
// playing too). Goals: no stall over 50 ms, and the last request's frame within one lone seek
// (the ratio of the medians).

#include <bench/support/bench_event_loop.h>
#include <bench/support/bench_film_playback.h>
#include <bench/support/bench_media.h>
#include <bench/support/bench_published_film.h>
#include <bench/support/bench_window.h>

#include <app/controllers/film/game_film_controller.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/film_video.h>
#include <app/screens/film/game_film_screen.h>
#include <app/services/film_playback_service.h>
#include <app/widgets/film/cut_timeline.h>
#include <app/widgets/film/video_surface.h>
#include <platform/video/media_video_player.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using bench_published_film::PublishedFilm;

namespace {

constexpr int kOpensPerRun = 21;
constexpr int kGiveUpMs = 60000;

PublishedFilm& film()
{
    return bench_published_film::film1080p();
}

// Sets `painted` once the surface has painted while its player had a frame to show.
class FramePaintWatcher : public QObject {
public:
    explicit FramePaintWatcher(VideoSurface* surface) : m_surface(surface) { surface->installEventFilter(this); }

    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_surface && event->type() == QEvent::Paint && m_surface->player() != nullptr
            && !m_surface->player()->currentFrame().isNull()) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    VideoSurface* m_surface;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// A new game film screen, shown at 1600 x 1000, handed the game's ready video: it fetches a token
// through a fresh playback service (nothing cached) and opens a MediaVideoPlayer on the address.
std::unique_ptr<GameFilmScreen> makeScreen()
{
    GameFilmScreen::Dependencies dependencies;
    dependencies.makePlayer = [] { return std::make_unique<platform::MediaVideoPlayer>(); };
    dependencies.playback = bench_film_playback::playbackService();
    Game game;
    game.id = u"G1"_s;
    auto screen = std::make_unique<GameFilmScreen>(game, u"team1"_s, std::move(dependencies));
    screen->resize(1600, 1000);
    screen->show();
    return screen;
}

void handVideo(GameFilmScreen& screen)
{
    GameFilmController* controller = screen.controller();
    controller->memberLoaded(false);
    controller->cutsChanged({});
    FilmVideo video;
    video.id = film().videoId();
    video.gameId = u"G1"_s;
    video.status = FilmVideoStatus::ready;
    video.muxPlaybackId = film().playbackId();
    video.assetType = u"game"_s;
    controller->videosChanged({video});
}

// The screen's way: a new screen handed the game's ready video, until its surface has painted a
// frame; the milliseconds, or nothing (with the reason) when no frame came.
std::optional<double> openScreen(QString* failure)
{
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<GameFilmScreen> screen = makeScreen();
    FramePaintWatcher watcher(screen->surface());
    handVideo(*screen);
    QElapsedTimer giveUp;
    giveUp.start();
    bench_event_loop::spinUntil([&] { return watcher.painted || giveUp.elapsed() > kGiveUpMs; }, 1);
    const qint64 elapsedNs = timer.nsecsElapsed();
    if (!watcher.painted) {
        *failure = u"no frame painted: "_s + screen->controller()->playerError();
        return std::nullopt;
    }
    screen.reset();
    QApplication::processEvents();
    return static_cast<double>(elapsedNs) / 1e6;
}

// The anchor: a bare player on a token address fetched beforehand, until its first frame.
std::optional<double> openBarePlayer(QString* failure)
{
    return bench_film_playback::coldOpenToFirstFrame(failure);
}

// Each iteration opens the film both ways, the order alternating, so that the machine's load
// weighs on both alike; the medians and their ratio are the counters.
void BM_GameFilmOpenToFirstFrame(benchmark::State& state)
{
    if (!film().isReady()) {
        state.SkipWithError("the film could not be published");
        return;
    }
    // The first opening of each pays for loading GStreamer's elements and warming the caches.
    QString warmUpFailure;
    if (!openScreen(&warmUpFailure) || !openBarePlayer(&warmUpFailure)) {
        state.SkipWithError(qPrintable(warmUpFailure));
        return;
    }
    std::vector<double> screenMs;
    std::vector<double> anchorMs;
    bool screenFirst = true;
    for (auto _ : state) {
        QString failure;
        std::optional<double> screen;
        std::optional<double> anchor;
        if (screenFirst) {
            screen = openScreen(&failure);
            anchor = screen ? openBarePlayer(&failure) : std::nullopt;
        } else {
            anchor = openBarePlayer(&failure);
            screen = anchor ? openScreen(&failure) : std::nullopt;
        }
        screenFirst = !screenFirst;
        if (!screen || !anchor) {
            state.SkipWithError(qPrintable(failure));
            return;
        }
        screenMs.push_back(*screen);
        anchorMs.push_back(*anchor);
    }
    state.counters["screen_median_ms"] = median(screenMs);
    state.counters["anchor_median_ms"] = median(anchorMs);
    state.counters["ratio"] = median(screenMs) / median(anchorMs);
    state.counters["load_average"] = bench_window::loadAverage();
}
BENCHMARK(BM_GameFilmOpenToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(kOpensPerRun)->UseRealTime();

constexpr int kScrubMoves = 60;
constexpr int kScrubMoveIntervalMs = 16;
constexpr int kScrubStepPx = 2;
constexpr int kStallProbeIntervalMs = 5;
constexpr int kScrubsPerRun = 8;
// The film's key frames are this far apart.
constexpr double kKeyFrameSeconds = 2.0;

void sendMouse(QWidget* widget, QEvent::Type type, QPointF at)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

struct ScrubFigures {
    double longestStallMs = 0.0;
    double lastRequestToFrameMs = 0.0;
    // Where the last request sent the player (seconds).
    double lastTargetSec = 0.0;
};

// Presses on the strip at `startX`, drags kScrubMoves moves of kScrubStepPx kScrubMoveIntervalMs
// apart and lets go; ends when the player has shown the last request's frame.
std::optional<ScrubFigures> scrubStrip(GameFilmScreen& screen, double startX)
{
    CutTimeline* strip = screen.timeline();
    platform::VideoPlayer* player = screen.controller()->player();
    const double y = strip->height() / 2.0;
    ScrubFigures figures;
    QElapsedTimer clock;
    clock.start();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    qint64 lastProbeNs = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        figures.longestStallMs = std::max(figures.longestStallMs, static_cast<double>(now - lastProbeNs) / 1e6 - kStallProbeIntervalMs);
        lastProbeNs = now;
    });
    int moves = 0;
    std::optional<qint64> lastRequestNs;
    QTimer drag;
    drag.setTimerType(Qt::PreciseTimer);
    QObject::connect(&drag, &QTimer::timeout, [&] {
        ++moves;
        sendMouse(strip, QEvent::MouseMove, QPointF(startX + moves * kScrubStepPx, y));
        if (moves == kScrubMoves) {
            drag.stop();
            lastRequestNs = clock.nsecsElapsed();
            figures.lastTargetSec = player->position();
            sendMouse(strip, QEvent::MouseButtonRelease, QPointF(startX + moves * kScrubStepPx, y));
        }
    });
    lastProbeNs = clock.nsecsElapsed();
    probe.start(kStallProbeIntervalMs);
    sendMouse(strip, QEvent::MouseButtonPress, QPointF(startX, y));
    drag.start(kScrubMoveIntervalMs);
    QElapsedTimer giveUp;
    giveUp.start();
    std::optional<qint64> landedNs;
    bench_event_loop::spinUntil(
        [&] {
            if (lastRequestNs && !landedNs && !player->isSeeking()) {
                landedNs = clock.nsecsElapsed();
            }
            return landedNs.has_value() || giveUp.elapsed() > kGiveUpMs;
        },
        1);
    probe.stop();
    if (!landedNs) {
        return std::nullopt;
    }
    figures.lastRequestToFrameMs = static_cast<double>(*landedNs - *lastRequestNs) / 1e6;
    return figures;
}

// One lone seek of the screen's player, to its frame.
std::optional<double> loneSeek(GameFilmScreen& screen, double seconds)
{
    platform::VideoPlayer* player = screen.controller()->player();
    QElapsedTimer clock;
    clock.start();
    if (bench_event_loop::runTask(player->seek(seconds)) != true) {
        return std::nullopt;
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

enum class Playback { paused, playing };

void stripScrubs(benchmark::State& state, Playback playback)
{
    if (!film().isReady()) {
        state.SkipWithError("the film could not be published");
        return;
    }
    std::unique_ptr<GameFilmScreen> screen = makeScreen();
    FramePaintWatcher watcher(screen->surface());
    handVideo(*screen);
    QElapsedTimer giveUp;
    giveUp.start();
    bench_event_loop::spinUntil([&] { return watcher.painted || giveUp.elapsed() > kGiveUpMs; }, 1);
    if (!watcher.painted) {
        state.SkipWithError("the screen painted no frame");
        return;
    }
    const double width = screen->timeline()->width();
    const double duration = screen->controller()->durationSec();
    std::vector<double> settleMs;
    std::vector<double> seekMs;
    double longestStallMs = 0.0;
    int index = 0;
    platform::VideoPlayer* player = screen->controller()->player();
    for (auto _ : state) {
        if (playback == Playback::playing && !player->isPlaying()) {
            player->play();
            bench_event_loop::spinUntil([&] { return player->isPlaying() || giveUp.elapsed() > kGiveUpMs; }, 1);
        }
        // Each scrub starts at a new place on the strip; the lone seek goes elsewhere.
        const double startX = width * (0.1 + 0.1 * (index % 7));
        const std::optional<ScrubFigures> figures = scrubStrip(*screen, startX);
        // The lone seek decodes as many frames from its key frame as the scrub's last target.
        const double groupStart = std::floor(duration * (0.95 - 0.1 * (index % 7)) / kKeyFrameSeconds) * kKeyFrameSeconds;
        const std::optional<double> single =
            figures ? loneSeek(*screen, groupStart + std::fmod(figures->lastTargetSec, kKeyFrameSeconds)) : std::nullopt;
        ++index;
        if (!figures || !single) {
            state.SkipWithError("a seek did not land");
            return;
        }
        longestStallMs = std::max(longestStallMs, figures->longestStallMs);
        settleMs.push_back(figures->lastRequestToFrameMs);
        seekMs.push_back(*single);
    }
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["last_request_to_frame_ms"] = median(settleMs);
    state.counters["lone_seek_ms"] = median(seekMs);
    state.counters["x_lone_seek"] = median(seekMs) > 0 ? median(settleMs) / median(seekMs) : 0.0;
    state.counters["playing_after"] = player->isPlaying() ? 1 : 0;
    state.counters["load_average"] = bench_window::loadAverage();
}

void BM_GameFilmStripScrub(benchmark::State& state)
{
    stripScrubs(state, Playback::paused);
}
BENCHMARK(BM_GameFilmStripScrub)->Unit(benchmark::kMillisecond)->Iterations(kScrubsPerRun)->UseRealTime();

void BM_GameFilmStripScrubPlaying(benchmark::State& state)
{
    stripScrubs(state, Playback::playing);
}
BENCHMARK(BM_GameFilmStripScrubPlaying)->Unit(benchmark::kMillisecond)->Iterations(kScrubsPerRun)->UseRealTime();

} // namespace
