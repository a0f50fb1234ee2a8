// The game film screen on a crowded game: 300 plays over two hours, 30 of them deleted (their film
// is skipped), 200 drawings.
//
// - Tick: one player tick through the controller and the screen (the skip and drawing checks, the
//   playhead, the time text) with the strip repainted, beside the strip alone moving its playhead
//   and repainting (the kit's per-tick figure), in the same run. Goal: at most 2x; the tick makes no
//   widget (counter "widgetsMade").
// - Cuts event: a new cuts value (one play renamed) updating the list and the strip, beside a
//   QListView reset over the same 270 rows. Goal: at most 1.5x.
// Both run offscreen with the screen shown at 1600 x 1000; wall time.
//
// The play list at a season's size, at 300, 1,000 and 5,000 plays (a third of them offence), each
// beside a QListView over a QStringListModel of the same rows' names, sized as the list, in the
// same run (product and anchor in turns, medians, the load average beside them). Every clock runs
// from the user's action to the first frame on screen (the window's backing store as flushed) whose
// list area is exactly the settled picture of the state waited for, taken untimed before:
// - Open: the screen made and handed its plays and its ready film, until its list shows the first
//   rows; the anchor: the view made and handed its names. Goal: at most 2x. Beside them, the same
//   view as large as the screen's window (anchor_window_median_ms): the share of a first frame that
//   the window's size alone costs.
// - Chip toggle: a click on the "O" side chip (and the next one off again), until the list shows
//   the filtered rows (all rows); the anchor: setStringList of the filtered names (all names) with
//   its repaint. Goal: at most 2x.
// - Scroll: wheel notches over the list (60 down, then 60 up), each until the list's pixels move;
//   the longest frame and the frames over 16 ms beside the anchor's. Goal: none over 16 ms.
// - Split: the cuts event a split brings (a play near the top cut in two, the rows after it
//   renumbered) and the next one undoing it, until the list shows the new rows; beside the anchor
//   handed the names with and without the new row.

#include <app/controllers/film/game_cuts_model.h>
#include <app/controllers/film/game_film_controller.h>
#include <app/models/film/cut_list.h>
#include <app/screens/film/game_film_screen.h>
#include <app/services/film_playback_service.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/film/cut_timeline.h>
#include <app/widgets/film/video_surface.h>

#include <tests/app/support/sample_film_strip.h>
#include <tests/support/doubles/fake_video_player.h>

#include <bench/support/bench_frames.h>
#include <bench/support/bench_window.h>

#include <QApplication>
#include <QChildEvent>
#include <QListView>
#include <QScreen>
#include <QStringListModel>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kWindow(1600, 1000);

QList<FilmCut> crowdedCuts(const QString& renamed = {})
{
    QList<FilmCut> cuts = sample_film_strip::cuts(300);
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        cuts[i].videoId = u"v1"_s;
        cuts[i].side = i % 3 == 0 ? u"O"_s : u"D"_s;
        cuts[i].deleted = i % 10 == 9;
    }
    cuts[0].name = renamed;
    return cuts;
}

QList<FilmAnnotation> crowdedDrawings()
{
    QList<FilmAnnotation> drawings;
    for (int i = 0; i < 200; ++i) {
        FilmAnnotation drawing;
        drawing.id = u"a%1"_s.arg(i);
        drawing.timeSec = 13.0 + i * 36.0;
        drawings.append(drawing);
    }
    return drawings;
}

// Counts the widgets made anywhere while it is installed.
class WidgetCounter : public QObject {
public:
    int made = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
            ++made;
        }
        return QObject::eventFilter(watched, event);
    }
};

// A shown screen on a ready film of the crowded game, playing.
struct ShownGame {
    // With `cuts` (the crowded game's when none); `waitForPlayer` false hands the film over and
    // returns at once.
    explicit ShownGame(std::optional<QList<FilmCut>> cuts = std::nullopt, bool waitForPlayer = true)
    {
        GameFilmScreen::Dependencies dependencies;
        dependencies.makePlayer = [this]() -> std::unique_ptr<platform::VideoPlayer> {
            auto made = std::make_unique<platform::FakeVideoPlayer>();
            made->setDuration(durationSec);
            made->setVideoSize(QSize(1920, 1080));
            player = made.get();
            return made;
        };
        FilmPlaybackService::Backend tokens;
        tokens.callTokenFunction = [](QVariantMap) -> QCoro::Task<QVariantMap> {
            co_return QVariantMap{{u"token"_s, u"tok"_s}};
        };
        tokens.streamBase = [] { return u"http://127.0.0.1:9/"_s; };
        tokens.imageBase = [] { return u"http://127.0.0.1:9/"_s; };
        dependencies.playback = std::make_shared<FilmPlaybackService>(std::move(tokens), nullptr);
        Game game;
        game.id = u"G1"_s;
        screen = std::make_unique<GameFilmScreen>(game, u"T1"_s, std::move(dependencies));
        screen->resize(kWindow);
        screen->show();
        GameFilmController* controller = screen->controller();
        controller->memberLoaded(true);
        const QList<FilmCut> given = cuts ? *cuts : crowdedCuts();
        durationSec = std::max(sample_film_strip::kFilmSec, given.isEmpty() ? 0.0 : given.last().endSec);
        controller->cutsChanged(given);
        controller->annotationsChanged(crowdedDrawings());
        FilmVideo video;
        video.id = u"v1"_s;
        video.status = FilmVideoStatus::ready;
        video.muxPlaybackId = u"pb"_s;
        controller->videosChanged({video});
        if (!waitForPlayer) {
            return;
        }
        for (int i = 0; i < 100 && controller->player() == nullptr; ++i) {
            QApplication::processEvents();
        }
        QApplication::processEvents();
    }

    std::unique_ptr<GameFilmScreen> screen;
    platform::FakeVideoPlayer* player = nullptr;
    double durationSec = sample_film_strip::kFilmSec;
};

// Between two drawings and outside deleted film, as most ticks are.
void BM_GameFilmTick(benchmark::State& state)
{
    ShownGame shown;
    if (shown.player == nullptr || shown.screen->controller()->player() == nullptr) {
        state.SkipWithError("the film did not load");
        return;
    }
    CutTimeline* strip = shown.screen->timeline();
    // The frame's own paint is the player kit's figure (film_player_bench); here the surface is
    // hidden, so that the tick is compared with the strip alone. (The screen hands the surface its
    // player again on every state change, so taking the player away would not last.)
    shown.player->play();
    QApplication::processEvents();
    shown.screen->surface()->hide();
    WidgetCounter counter;
    shown.screen->installEventFilter(&counter);
    for (QWidget* child : shown.screen->findChildren<QWidget*>()) {
        child->installEventFilter(&counter);
    }
    double t = 100.0;
    for (auto _ : state) {
        t = t >= 110.0 ? 100.0 : t + 0.04;
        shown.player->showFrameAt(t);
        strip->repaint();
    }
    state.counters["widgetsMade"] = counter.made;
}
BENCHMARK(BM_GameFilmTick)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same tick without painting: the controller and what the screen sets.
void BM_GameFilmTickWithoutPaint(benchmark::State& state)
{
    ShownGame shown;
    if (shown.player == nullptr || shown.screen->controller()->player() == nullptr) {
        state.SkipWithError("the film did not load");
        return;
    }
    shown.screen->surface()->setPlayer(nullptr);
    shown.player->play();
    double t = 100.0;
    for (auto _ : state) {
        t = t >= 110.0 ? 100.0 : t + 0.04;
        shown.player->showFrameAt(t);
    }
}
BENCHMARK(BM_GameFilmTickWithoutPaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GameFilmTickAnchorStripPlayhead(benchmark::State& state)
{
    ShownGame shown;
    CutTimeline* strip = shown.screen->timeline();
    double t = 100.0;
    for (auto _ : state) {
        t = t >= 110.0 ? 100.0 : t + 0.04;
        strip->setPositionSec(t);
        strip->repaint();
    }
}
BENCHMARK(BM_GameFilmTickAnchorStripPlayhead)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GameFilmCutsEvent(benchmark::State& state)
{
    ShownGame shown;
    GameFilmController* controller = shown.screen->controller();
    const QList<FilmCut> a = crowdedCuts(u"Opening drive"_s);
    const QList<FilmCut> b = crowdedCuts(u"Opening drive, again"_s);
    bool flip = false;
    for (auto _ : state) {
        controller->cutsChanged(flip ? a : b);
        flip = !flip;
        QApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(shown.screen->controller()->cutsModel()->rowCount());
}
BENCHMARK(BM_GameFilmCutsEvent)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GameFilmCutsEventAnchorListViewReset(benchmark::State& state)
{
    QStringList rows;
    for (const FilmCut& cut : liveCuts(crowdedCuts())) {
        rows.append(cut.displayName(static_cast<int>(rows.size() + 1)));
    }
    QStringListModel model;
    QListView view;
    view.setModel(&model);
    view.resize(480, kWindow.height());
    view.show();
    for (auto _ : state) {
        model.setStringList(rows);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_GameFilmCutsEventAnchorListViewReset)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---- The play list at a season's size ----------------------------------------------------------

// `count` plays of the crowded game's pattern over as much film as they need: every third one
// offence, the rest defence, every tenth deleted.
QList<FilmCut> seasonCuts(int count)
{
    QList<FilmCut> cuts = sample_film_strip::cuts(count);
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        cuts[i].videoId = u"v1"_s;
        cuts[i].side = i % 3 == 0 ? u"O"_s : u"D"_s;
        cuts[i].deleted = i % 10 == 9;
    }
    return cuts;
}

// The names the rows of `cuts` show, numbered in the list.
QStringList rowNames(const QList<FilmCut>& cuts, const QString& side = {})
{
    QStringList names;
    for (const FilmCut& cut : liveCuts(cuts)) {
        if (side.isEmpty() || cut.side == side) {
            names.append(cut.displayName(static_cast<int>(names.size() + 1)));
        }
    }
    return names;
}

// The list's area in the screen's coordinates.
QRect listArea(GameFilmScreen* screen)
{
    auto* pane = screen->findChild<QWidget*>(u"game-film-list"_s);
    return pane == nullptr ? QRect() : QRect(pane->mapTo(screen, QPoint(0, 0)), pane->size());
}

// Lets a window finish what it was doing (loading, layouts, deferred deletes, the flush).
void settle()
{
    for (int i = 0; i < 20; ++i) {
        bench_window::drainEvents();
    }
}

// Only the area is grabbed, so that looking at a frame costs the product (a whole screen) what it
// costs the anchor (a view as large as the list): a grab of the whole window would charge the product
// five times the anchor's detector time on every turn of the event loop.
QImage areaShown(QWidget* window, const QRect& area)
{
    return window->screen()
        ->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// bench_frames::untilShown, looking at `area` of `window` only.
template <typename Found>
std::optional<double> untilAreaShown(QWidget* window, const QRect& area, const QElapsedTimer& clock, double& longestTurnMs,
                                     Found found, qint64 limitMs)
{
    while (clock.elapsed() < limitMs) {
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents(QEventLoop::AllEvents);
        longestTurnMs = std::max(longestTurnMs, static_cast<double>(turn.nsecsElapsed()) / 1e6);
        const QImage image = areaShown(window, area);
        const double atMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (found(image)) {
            return atMs;
        }
    }
    return std::nullopt;
}

// The anchor: a plain list view of the names, as large as the play list.
struct AnchorList {
    explicit AnchorList(QSize size)
    {
        view.setModel(&model);
        view.resize(size);
        view.show();
    }
    QStringListModel model;
    QListView view;
};

// Times one step: `act`, then the frames until `window`'s `area` shows `expected`.
template <typename Act>
void timeStep(QWidget* window, const QRect& area, const QImage& expected, Act act, QList<double>& ms,
              QList<double>& turns, benchmark::State& state)
{
    QElapsedTimer clock;
    clock.start();
    act();
    double turn = 0;
    const std::optional<double> at =
        untilAreaShown(window, area, clock, turn, [&](const QImage& image) { return image == expected; }, 600000);
    if (!at) {
        state.SkipWithError("the list never showed the expected rows");
        return;
    }
    ms.append(*at);
    turns.append(turn);
}

void BM_GameFilmPlayListOpen(benchmark::State& state)
{
    const QList<FilmCut> cuts = seasonCuts(static_cast<int>(state.range(0)));
    const QStringList names = rowNames(cuts);
    QImage product;
    QRect area;
    {
        ShownGame warm(cuts, false);
        settle();
        area = listArea(warm.screen.get());
        product = areaShown(warm.screen.get(), area);
    }
    settle();
    QImage anchor;
    {
        AnchorList warm(area.size());
        warm.model.setStringList(names);
        settle();
        anchor = areaShown(&warm.view, warm.view.rect());
    }
    settle();
    // A second anchor for what the window's size costs: the same view as large as the screen,
    // looked at in the list's area at its top left.
    const QRect windowArea(QPoint(0, 0), area.size());
    QImage windowAnchor;
    {
        AnchorList warm(kWindow);
        warm.model.setStringList(names);
        settle();
        windowAnchor = areaShown(&warm.view, windowArea);
    }
    settle();
    QList<double> windowAnchorMs;
    bench_frames::ClickRuns runs;
    int iteration = 0;
    for (auto _ : state) {
        const auto openWindowAnchor = [&] {
            std::unique_ptr<AnchorList> list;
            QElapsedTimer clock;
            clock.start();
            list = std::make_unique<AnchorList>(kWindow);
            list->model.setStringList(names);
            double turn = 0;
            const std::optional<double> at = untilAreaShown(
                &list->view, windowArea, clock, turn, [&](const QImage& image) { return image == windowAnchor; }, 600000);
            if (at) {
                windowAnchorMs.append(*at);
            }
            list.reset();
            settle();
        };
        const auto openProduct = [&] {
            std::unique_ptr<ShownGame> shown;
            QElapsedTimer clock;
            clock.start();
            shown = std::make_unique<ShownGame>(cuts, false);
            double turn = 0;
            const std::optional<double> at = untilAreaShown(
                shown->screen.get(), area, clock, turn, [&](const QImage& image) { return image == product; }, 600000);
            if (!at) {
                state.SkipWithError("the list never showed its rows");
                return;
            }
            runs.productMs.append(*at);
            runs.productTurnMs.append(turn);
            shown.reset();
            settle();
        };
        const auto openAnchor = [&] {
            std::unique_ptr<AnchorList> list;
            QElapsedTimer clock;
            clock.start();
            list = std::make_unique<AnchorList>(area.size());
            list->model.setStringList(names);
            double turn = 0;
            const std::optional<double> at = untilAreaShown(
                &list->view, list->view.rect(), clock, turn, [&](const QImage& image) { return image == anchor; }, 600000);
            if (!at) {
                state.SkipWithError("the anchor never showed its rows");
                return;
            }
            runs.anchorMs.append(*at);
            runs.anchorTurnMs.append(turn);
            list.reset();
            settle();
        };
        if (iteration++ % 2 == 0) {
            openProduct();
            openAnchor();
        } else {
            openAnchor();
            openProduct();
        }
        openWindowAnchor();
    }
    runs.report(state);
    state.counters["anchor_window_median_ms"] = bench_window::median(windowAnchorMs);
    state.counters["rows"] = static_cast<double>(names.size());
}
BENCHMARK(BM_GameFilmPlayListOpen)->Arg(300)->Arg(1000)->Arg(5000)->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GameFilmPlayListChipToggle(benchmark::State& state)
{
    const QList<FilmCut> cuts = seasonCuts(static_cast<int>(state.range(0)));
    ShownGame shown(cuts);
    GameFilmScreen* screen = shown.screen.get();
    settle();
    const QRect area = listArea(screen);
    auto* chip = screen->findChild<AppChip*>(u"side-chip-O"_s);
    if (chip == nullptr) {
        state.SkipWithError("no side chip");
        return;
    }
    const QPoint chipAt = chip->mapTo(screen, chip->rect().center());
    // The settled list with every row, then with the offence only.
    const QImage all = areaShown(screen, area);
    bench_frames::click(screen, chipAt);
    settle();
    const QImage offence = areaShown(screen, area);
    bench_frames::click(screen, chipAt);
    settle();
    if (offence == all || areaShown(screen, area) != all) {
        state.SkipWithError("the chip did not filter the list");
        return;
    }
    const QStringList names = rowNames(cuts);
    const QStringList offenceNames = rowNames(cuts, u"O"_s);
    AnchorList anchor(area.size());
    anchor.model.setStringList(names);
    settle();
    const QImage anchorAll = areaShown(&anchor.view, anchor.view.rect());
    anchor.model.setStringList(offenceNames);
    settle();
    const QImage anchorOffence = areaShown(&anchor.view, anchor.view.rect());
    bench_frames::ClickRuns runs;
    bool filtered = true;
    int iteration = 0;
    for (auto _ : state) {
        const auto product = [&] {
            timeStep(screen, area, filtered ? all : offence, [&] { bench_frames::click(screen, chipAt); }, runs.productMs,
                     runs.productTurnMs, state);
        };
        const auto plain = [&] {
            timeStep(&anchor.view, anchor.view.rect(), filtered ? anchorAll : anchorOffence,
                     [&] { anchor.model.setStringList(filtered ? names : offenceNames); }, runs.anchorMs,
                     runs.anchorTurnMs, state);
        };
        filtered = !filtered;
        if (iteration++ % 2 == 0) {
            product();
            plain();
        } else {
            plain();
            product();
        }
        settle();
    }
    runs.report(state);
    state.counters["rows"] = static_cast<double>(names.size());
}
BENCHMARK(BM_GameFilmPlayListChipToggle)->Arg(300)->Arg(1000)->Arg(5000)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// One wheel notch over `at` in `window`, delivered to the widget under it.
void wheel(QWidget* window, QPoint at, int notches)
{
    QWidget* widget = window;
    if (QWidget* child = window->childAt(at)) {
        at = child->mapFrom(window, at);
        widget = child;
    }
    const QPointF global = widget->mapToGlobal(QPointF(at));
    QWheelEvent event(QPointF(at), global, QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The frames of wheel notches over `area` of `window`: each from the notch to the first frame whose
// area differs from the one before.
struct ScrollFrames {
    QList<double> ms;
    QList<double> turns;
    int over16 = 0;
};

ScrollFrames scrollFrames(QWidget* window, const QRect& area, int notches)
{
    ScrollFrames frames;
    for (int i = 0; i < 2 * notches; ++i) {
        const QImage before = areaShown(window, area);
        QElapsedTimer clock;
        clock.start();
        wheel(window, area.center(), i < notches ? -1 : 1);
        double turn = 0;
        const std::optional<double> at =
            untilAreaShown(window, area, clock, turn, [&](const QImage& image) { return image != before; }, 2000);
        if (at) {
            frames.ms.append(*at);
            frames.turns.append(turn);
            frames.over16 += *at > 16.0 ? 1 : 0;
        }
    }
    return frames;
}

void BM_GameFilmPlayListScroll(benchmark::State& state)
{
    constexpr int kNotches = 60;
    const QList<FilmCut> cuts = seasonCuts(static_cast<int>(state.range(0)));
    ShownGame shown(cuts);
    GameFilmScreen* screen = shown.screen.get();
    settle();
    const QRect area = listArea(screen);
    AnchorList anchor(area.size());
    anchor.model.setStringList(rowNames(cuts));
    settle();
    ScrollFrames product;
    ScrollFrames plain;
    for (auto _ : state) {
        const ScrollFrames p = scrollFrames(screen, area, kNotches);
        const ScrollFrames a = scrollFrames(&anchor.view, anchor.view.rect(), kNotches);
        product.ms += p.ms;
        product.turns += p.turns;
        product.over16 += p.over16;
        plain.ms += a.ms;
        plain.turns += a.turns;
        plain.over16 += a.over16;
    }
    state.counters["frame_median_ms"] = bench_window::median(product.ms);
    state.counters["frame_max_ms"] = product.ms.isEmpty() ? 0 : *std::max_element(product.ms.cbegin(), product.ms.cend());
    state.counters["frames"] = static_cast<double>(product.ms.size());
    state.counters["frames_over_16ms"] = product.over16;
    state.counters["anchor_frame_median_ms"] = bench_window::median(plain.ms);
    state.counters["anchor_frame_max_ms"] = plain.ms.isEmpty() ? 0 : *std::max_element(plain.ms.cbegin(), plain.ms.cend());
    state.counters["anchor_frames_over_16ms"] = plain.over16;
    state.counters["load1"] = bench_window::loadAverage();
}
BENCHMARK(BM_GameFilmPlayListScroll)->Arg(300)->Arg(1000)->Arg(5000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cuts after a split of the third play in its middle (the new play "<id>b" after it).
QList<FilmCut> splitThird(QList<FilmCut> cuts)
{
    FilmCut second = cuts[2];
    const double middle = (second.startSec + second.endSec) / 2;
    cuts[2].endSec = middle;
    second.id += u"b"_s;
    second.startSec = middle;
    cuts.insert(3, second);
    return cuts;
}

void BM_GameFilmPlayListSplitRow(benchmark::State& state)
{
    const QList<FilmCut> cuts = seasonCuts(static_cast<int>(state.range(0)));
    const QList<FilmCut> split = splitThird(cuts);
    ShownGame shown(cuts);
    GameFilmScreen* screen = shown.screen.get();
    GameFilmController* controller = screen->controller();
    settle();
    const QRect area = listArea(screen);
    const QImage before = areaShown(screen, area);
    controller->cutsChanged(split);
    settle();
    const QImage after = areaShown(screen, area);
    controller->cutsChanged(cuts);
    settle();
    AnchorList anchor(area.size());
    const QStringList names = rowNames(cuts);
    const QStringList splitNames = rowNames(split);
    anchor.model.setStringList(splitNames);
    settle();
    const QImage anchorAfter = areaShown(&anchor.view, anchor.view.rect());
    anchor.model.setStringList(names);
    settle();
    const QImage anchorBefore = areaShown(&anchor.view, anchor.view.rect());
    bench_frames::ClickRuns runs;
    bool isSplit = false;
    for (auto _ : state) {
        timeStep(screen, area, isSplit ? before : after, [&] { controller->cutsChanged(isSplit ? cuts : split); },
                 runs.productMs, runs.productTurnMs, state);
        timeStep(&anchor.view, anchor.view.rect(), isSplit ? anchorBefore : anchorAfter,
                 [&] { anchor.model.setStringList(isSplit ? names : splitNames); }, runs.anchorMs, runs.anchorTurnMs, state);
        isSplit = !isSplit;
        settle();
    }
    runs.report(state);
}
BENCHMARK(BM_GameFilmPlayListSplitRow)->Arg(300)->Arg(1000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
