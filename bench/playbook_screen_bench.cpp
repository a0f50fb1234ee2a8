// The flag playbook screen over a book of 2,000 plays (5 players and 5 routes each, two tags) in a
// 1280 x 800 window: the time from opening the screen to its first painted grid with a cold
// thumbnail cache (goal: under 150 ms), and scrolling the whole grid from top to bottom in steps
// of 24 pixels, every step painted, once the thumbnails have been painted (goal: no frame over
// 16 ms; the run reports the slowest frame and how many went over).
//
// Scrolling is measured two ways: every step renders the whole grid into an image (every card
// painted again, the heaviest a frame can be), and every step is a frame of the shown window as
// the screen gets it (the scroll moves what is painted, the window's backing store repaints what
// changed: the strip that comes into view and the scroll bar), which is what a coach sees.
//
// Anchors, measured in the same run: painting the thumbnails of one screenful straight into an
// image (the least that a first paint has to do), and repainting the grid without scrolling.

#include <app/models/json_codec.h>
#include <app/models/play.h>
#include <app/navigation/navigator.h>
#include <app/providers/app_mode_provider.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/screens/playbook_screen.h>
#include <app/services/firebase_service.h>
#include <app/theme/app_style.h>
#include <app/theme/app_theme.h>
#include <app/widgets/play_thumbnail.h>
#include <app/widgets/playbook/playbook_grid.h>
#include <app/widgets/playbook/playbook_play_card.h>

#include <platform/auth/password_hasher.h>
#include <bench/support/bench_backend.h>
#include <bench/support/bench_playbook_window.h>
#include <bench/support/bench_window.h>
#include <platform/cloud_app.h>
#include <platform/clock.h>
#include <platform/uuid_source.h>
#include <tests/support/doubles/fake_connectivity.h>
#include <tests/support/doubles/fake_preferences_store.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBookPlays = 2000;
constexpr QSize kBenchWindow(1280, 800);
constexpr int kScrollStepPx = 24;
constexpr double kFrameBudgetMs = 16.0;

Play benchPlay(int index, platform::UuidSource& uuids, const LocalDateTime& now)
{
    Play play(uuids.newUuid(), now);
    play.name = u"Play %1"_s.arg(index);
    play.tags = {PlayTag{u"Tag %1"_s.arg(index % 7), TagColor::blue}, PlayTag{u"Red zone"_s, TagColor::red}};
    for (int p = 0; p < 5; ++p) {
        play.players.append(Player{.id = uuids.newUuid(),
                                   .position = {0.2 + 0.15 * p, 0.6},
                                   .color = QColor::fromRgba(0xFF1078D2),
                                   .label = u"P%1"_s.arg(p),
                                   .playerPosition = PlayerPosition::receiver});
        PlayRoute route{.id = uuids.newUuid(), .playerId = play.players.last().id, .color = QColor::fromRgba(0xFF000000)};
        for (int k = 0; k < 3; ++k) {
            route.points.append({0.2 + 0.15 * p + 0.03 * k * ((index + p) % 3 - 1), 0.55 - 0.1 * k});
        }
        play.routes.append(route);
    }
    return play;
}

QString bookText()
{
    static const QString text = [] {
        platform::SequentialUuidSource uuids;
        const LocalDateTime now = LocalDateTime::now(platform::Clock::system());
        QList<Play> plays;
        for (int i = 0; i < kBookPlays; ++i) {
            plays.append(benchPlay(i, uuids, now));
        }
        return QString::fromUtf8(encodeJsonList(plays));
    }();
    return text;
}

// A window with the providers the screen reads, the book loaded into the store.
struct BenchBook : bench_playbook_window::PlaybookWindow {
    BenchBook() : PlaybookWindow(kBenchWindow, bookText()) {}

    PlaybookScreen* open() { return pushPlaybook(); }
};

void BM_PlaybookFirstPaint(benchmark::State& state)
{
    BenchBook book;
    QImage target(kBenchWindow, QImage::Format_ARGB32_Premultiplied);
    qsizetype cards = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QPixmapCache::clear();
        state.ResumeTiming();
        PlaybookScreen* screen = book.open();
        // The push shows the screen, which reads the store and lays out the grid; then one frame.
        QApplication::processEvents();
        book.window->render(&target);
        state.PauseTiming();
        cards = screen->grid()->visibleCards().size();
        book.navigator->pop();
        bench_window::drainEvents();
        state.ResumeTiming();
    }
    state.counters["plays"] = kBookPlays;
    state.counters["cards_built"] = static_cast<double>(cards);
    state.counters["goal_ms"] = 150;
}
BENCHMARK(BM_PlaybookFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnchorPaintOneScreenOfThumbnails(benchmark::State& state)
{
    BenchBook book;
    PlaybookScreen* screen = book.open();
    bench_window::drainEvents();
    const QList<PlaybookPlayCard*> cards = screen->grid()->visibleCards();
    const QSize size = cards.isEmpty() ? QSize(200, 170) : cards.first()->thumbnailRect().size();
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        for (const PlaybookPlayCard* card : cards) {
            QPainter painter(&target);
            PlayThumbnail::paintThumbnail(painter, QRectF(QPointF(0, 0), size), card->play(), FieldMode::defaultMode, 7.0);
        }
    }
    state.counters["thumbnails"] = static_cast<double>(cards.size());
}
BENCHMARK(BM_AnchorPaintOneScreenOfThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scrolls from top to bottom, painting the grid after every step; answers the frame times. Between
// frames the event loop runs once, as it does between the frames of a real scroll.
struct FrameTimes {
    QList<double> wallMs;
    // The main thread's own CPU time per frame: what the frame costs when the machine is not
    // shared (the wall time also holds the time other processes took the core).
    QList<double> threadCpuMs;
};

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Scrolls step by step from top to bottom; `paintFrame` makes each step's frame.
FrameTimes scrollWith(PlaybookGrid* grid, const std::function<void()>& paintFrame)
{
    FrameTimes frames;
    QScrollBar* bar = grid->verticalScrollBar();
    QElapsedTimer timer;
    for (int y = 0; y <= bar->maximum(); y += kScrollStepPx) {
        timer.start();
        const double cpuStart = threadCpuMs();
        bar->setValue(y);
        paintFrame();
        frames.threadCpuMs.append(threadCpuMs() - cpuStart);
        frames.wallMs.append(timer.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    return frames;
}

FrameTimes scrollThrough(PlaybookGrid* grid, QImage& target)
{
    return scrollWith(grid, [grid, &target] { grid->render(&target); });
}

// Back to the top (a jump, not a scroll), and the cards there prepared, before a timed run.
void scrollGridToTop(PlaybookGrid* grid)
{
    grid->verticalScrollBar()->setValue(0);
    for (int turn = 0; turn < 100; ++turn) {
        QApplication::processEvents();
    }
}

void BM_PlaybookScrollWholeGrid(benchmark::State& state)
{
    BenchBook book;
    PlaybookScreen* screen = book.open();
    bench_window::drainEvents();
    PlaybookGrid* grid = screen->grid();
    QImage target(grid->size(), QImage::Format_ARGB32_Premultiplied);
    // Every thumbnail painted once before the timed runs.
    scrollThrough(grid, target);
    double slowest = 0;
    double slowestCpu = 0;
    int over = 0;
    int overCpu = 0;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scrollGridToTop(grid);
        state.ResumeTiming();
        const FrameTimes times = scrollThrough(grid, target);
        for (qsizetype i = 0; i < times.wallMs.size(); ++i) {
            slowest = std::max(slowest, times.wallMs.at(i));
            slowestCpu = std::max(slowestCpu, times.threadCpuMs.at(i));
            over += times.wallMs.at(i) > kFrameBudgetMs ? 1 : 0;
            overCpu += times.threadCpuMs.at(i) > kFrameBudgetMs ? 1 : 0;
        }
        frames += static_cast<int>(times.wallMs.size());
    }
    state.counters["frames"] = frames;
    state.counters["slowest_frame_ms"] = slowest;
    state.counters["frames_over_16ms"] = over;
    state.counters["slowest_frame_cpu_ms"] = slowestCpu;
    state.counters["frames_over_16ms_cpu"] = overCpu;
}
BENCHMARK(BM_PlaybookScrollWholeGrid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same scroll as frames of the shown window: each step, the window's pending repaint is done
// at once into its backing store (what the event loop does at the next frame).
FrameTimes scrollFramesOnScreen(QWidget* window, PlaybookGrid* grid)
{
    return scrollWith(grid, [window] { QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest); });
}

void BM_PlaybookScrollFramesOnScreen(benchmark::State& state)
{
    BenchBook book;
    PlaybookScreen* screen = book.open();
    bench_window::drainEvents();
    PlaybookGrid* grid = screen->grid();
    scrollFramesOnScreen(book.window.get(), grid);
    QList<double> wall;
    int over = 0;
    int overCpu = 0;
    double slowestCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scrollGridToTop(grid);
        state.ResumeTiming();
        const FrameTimes times = scrollFramesOnScreen(book.window.get(), grid);
        for (qsizetype i = 0; i < times.wallMs.size(); ++i) {
            wall.append(times.wallMs.at(i));
            slowestCpu = std::max(slowestCpu, times.threadCpuMs.at(i));
            over += times.wallMs.at(i) > kFrameBudgetMs ? 1 : 0;
            overCpu += times.threadCpuMs.at(i) > kFrameBudgetMs ? 1 : 0;
        }
    }
    std::sort(wall.begin(), wall.end());
    const auto percentile = [&](double p) {
        return wall.isEmpty() ? 0.0 : wall.at(std::min<qsizetype>(wall.size() - 1, static_cast<qsizetype>(p * wall.size())));
    };
    state.counters["frames"] = static_cast<double>(wall.size());
    state.counters["median_frame_ms"] = percentile(0.5);
    state.counters["p99_frame_ms"] = percentile(0.99);
    state.counters["slowest_frame_ms"] = wall.isEmpty() ? 0.0 : wall.last();
    state.counters["frames_over_16ms"] = over;
    state.counters["slowest_frame_cpu_ms"] = slowestCpu;
    state.counters["frames_over_16ms_cpu"] = overCpu;
}
BENCHMARK(BM_PlaybookScrollFramesOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AnchorRepaintGridInPlace(benchmark::State& state)
{
    BenchBook book;
    PlaybookScreen* screen = book.open();
    bench_window::drainEvents();
    PlaybookGrid* grid = screen->grid();
    QImage target(grid->size(), QImage::Format_ARGB32_Premultiplied);
    grid->render(&target);
    for (auto _ : state) {
        grid->render(&target);
    }
}
BENCHMARK(BM_AnchorRepaintGridInPlace)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
