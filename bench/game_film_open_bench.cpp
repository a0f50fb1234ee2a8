// Opening the game film screen on a ready film, to its first painted frame, in wall time.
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

#include <bench/support/bench_event_loop.h>
#include <bench/support/bench_media.h>
#include <bench/support/bench_published_film.h>
#include <bench/support/bench_window.h>

#include <app/controllers/film/game_film_controller.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/film_video.h>
#include <app/screens/film/game_film_screen.h>
#include <app/services/film_playback_service.h>
#include <app/widgets/film/video_surface.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/video/media_video_player.h>
#include <platform/video/video_service.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using bench_published_film::PublishedFilm;

namespace {

constexpr int kOpensPerRun = 21;
constexpr int kGiveUpMs = 60000;

// One published film for the whole run, closed while the application still exists.
PublishedFilm& film()
{
    static PublishedFilm* instance = [] {
        auto* made = new PublishedFilm(bench_media::film1080p10min());
        qAddPostRoutine([] { delete &film(); });
        return made;
    }();
    return *instance;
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

// The screen's way: a new screen handed the game's ready video, until its surface has painted a
// frame; the milliseconds, or nothing (with the reason) when no frame came.
std::optional<double> openScreen(QString* failure)
{
    QElapsedTimer timer;
    timer.start();
    GameFilmScreen::Dependencies dependencies;
    dependencies.makePlayer = [] { return std::make_unique<platform::MediaVideoPlayer>(); };
    FilmPlaybackService::Backend tokens;
    tokens.callTokenFunction = [](QVariantMap request) -> QCoro::Task<QVariantMap> {
        platform::Caller caller;
        caller.uid = u"player"_s;
        co_return co_await film().app().functionDispatcher().invoke(u"getFilmPlaybackToken"_s, request, caller,
                                                                    std::chrono::milliseconds(kGiveUpMs));
    };
    tokens.streamBase = [] { return film().app().video().streamBase(); };
    tokens.imageBase = [] { return film().app().video().imageBase(); };
    // A fresh service: no token cached from an earlier opening.
    dependencies.playback = std::make_shared<FilmPlaybackService>(std::move(tokens), nullptr);
    Game game;
    game.id = u"G1"_s;
    auto screen = std::make_unique<GameFilmScreen>(game, u"team1"_s, std::move(dependencies));
    screen->resize(1600, 1000);
    screen->show();
    FramePaintWatcher watcher(screen->surface());
    GameFilmController* controller = screen->controller();
    controller->memberLoaded(false);
    controller->cutsChanged({});
    FilmVideo video;
    video.id = film().videoId();
    video.gameId = u"G1"_s;
    video.status = FilmVideoStatus::ready;
    video.muxPlaybackId = film().playbackId();
    video.assetType = u"game"_s;
    controller->videosChanged({video});
    QElapsedTimer giveUp;
    giveUp.start();
    bench_event_loop::spinUntil([&] { return watcher.painted || giveUp.elapsed() > kGiveUpMs; }, 1);
    const qint64 elapsedNs = timer.nsecsElapsed();
    if (!watcher.painted) {
        *failure = u"no frame painted: "_s + controller->playerError();
        return std::nullopt;
    }
    screen.reset();
    QApplication::processEvents();
    return static_cast<double>(elapsedNs) / 1e6;
}

// The anchor: a bare player on a token address fetched beforehand, until its first frame.
std::optional<double> openBarePlayer(QString* failure)
{
    const QUrl address = film().playbackAddress();
    QElapsedTimer timer;
    timer.start();
    auto player = std::make_unique<platform::MediaVideoPlayer>();
    if (bench_event_loop::runTask(player->open(address)) != true) {
        *failure = u"open failed: "_s + player->errorText();
        return std::nullopt;
    }
    QElapsedTimer giveUp;
    giveUp.start();
    bench_event_loop::spinUntil([&] { return !player->currentFrame().isNull() || giveUp.elapsed() > kGiveUpMs; }, 1);
    const qint64 elapsedNs = timer.nsecsElapsed();
    if (player->currentFrame().isNull()) {
        *failure = u"the bare player showed no frame"_s;
        return std::nullopt;
    }
    player.reset();
    QApplication::processEvents();
    return static_cast<double>(elapsedNs) / 1e6;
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

} // namespace
