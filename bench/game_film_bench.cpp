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

#include <app/controllers/film/game_film_controller.h>
#include <app/models/film/cut_list.h>
#include <app/screens/film/game_film_screen.h>
#include <app/services/film_playback_service.h>
#include <app/widgets/film/cut_timeline.h>
#include <app/widgets/film/video_surface.h>

#include <tests/app/support/sample_film_strip.h>
#include <tests/support/doubles/fake_video_player.h>

#include <QApplication>
#include <QChildEvent>
#include <QListView>
#include <QStringListModel>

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
    ShownGame()
    {
        GameFilmScreen::Dependencies dependencies;
        dependencies.makePlayer = [this]() -> std::unique_ptr<platform::VideoPlayer> {
            auto made = std::make_unique<platform::FakeVideoPlayer>();
            made->setDuration(sample_film_strip::kFilmSec);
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
        controller->cutsChanged(crowdedCuts());
        controller->annotationsChanged(crowdedDrawings());
        FilmVideo video;
        video.id = u"v1"_s;
        video.status = FilmVideoStatus::ready;
        video.muxPlaybackId = u"pb"_s;
        controller->videosChanged({video});
        for (int i = 0; i < 100 && controller->player() == nullptr; ++i) {
            QApplication::processEvents();
        }
        QApplication::processEvents();
    }

    std::unique_ptr<GameFilmScreen> screen;
    platform::FakeVideoPlayer* player = nullptr;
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
    state.counters["rows"] = static_cast<double>(shown.screen->rows().size());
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

} // namespace
