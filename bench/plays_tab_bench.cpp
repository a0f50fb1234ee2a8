// The plays tab over a team of 200 games, 5,000 plays and 40 tags in a 1280 x 800 window, each
// figure beside its anchor measured in the same run (medians of the iterations, with the
// machine's one-minute load average at the end of the run). The lists are handed to the tab's
// controller as its streams deliver them, so that the database's own time is not in the figures.
//
// - BM_PlaysTabFirstPaint: the lists in, the derived lists computed, the model filled and the
//   window painted (goal: at most 3x the anchor). Anchor: a QListView over a QStringListModel
//   of the 5,000 play names, made and painted (anchor_ms).
// - BM_PlaysChipToggle: a side chip toggled, the lists computed again and the window painted
//   (goal: at most 2x the anchor). Anchor: the string list model reset with the names and the
//   list view painted (anchor_ms).
// - BM_PlaysRenameSnapshot: a new cuts snapshot with one play renamed, computed and painted
//   (goal: at most 2x the same anchor).
// - BM_PlaysScroll: the list scrolled by 120 px steps through the plays, each frame painted; the
//   slowest frame (goal: none over 16 ms) and the median.

#include <app/controllers/film/plays_list_model.h>
#include <app/controllers/film/plays_tab_controller.h>
#include <app/navigation/navigator.h>
#include <app/services/film_service.h>
#include <app/theme/app_theme.h>
#include <app/widgets/film/plays_tab.h>

#include <bench/support/bench_backend.h>
#include <bench/support/bench_window.h>
#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_store.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPlaysGames = 200;
constexpr int kPlaysCuts = 5000;
constexpr int kPlaysTags = 40;
constexpr QSize kPlaysWindow(1280, 800);

struct PlaysData {
    QList<Game> games;
    QList<FilmCut> cuts;
    QList<FilmTag> tags;
    QStringList names;

    PlaysData()
    {
        for (int g = 0; g < kPlaysGames; ++g) {
            Game game;
            game.id = u"g%1"_s.arg(g, 3, 10, QChar(u'0'));
            game.teamId = u"T1"_s;
            game.opponent = u"Opponent %1"_s.arg(g);
            game.week = QString::number(g % 12 + 1);
            games.append(game);
        }
        for (int t = 0; t < kPlaysTags; ++t) {
            tags.append(FilmTag{u"tag%1"_s.arg(t), u"Tag %1"_s.arg(t)});
        }
        const QStringList sides{u"O"_s, u"D"_s, u"ST"_s};
        for (int i = 0; i < kPlaysCuts; ++i) {
            FilmCut cut;
            cut.id = u"c%1"_s.arg(i, 4, 10, QChar(u'0'));
            cut.gameId = games.at(i % kPlaysGames).id;
            cut.videoId = u"v1"_s;
            cut.startSec = (i / kPlaysGames) * 12.0;
            cut.endSec = cut.startSec + 8.0;
            cut.side = sides.at(i % 3);
            cut.tags = {u"down_%1"_s.arg(i % 4 + 1), u"tag%1"_s.arg(i % kPlaysTags), u"tag%1"_s.arg((i * 7) % kPlaysTags)};
            if (i % 5 == 0) {
                cut.name = u"Play call %1"_s.arg(i);
            }
            cuts.append(cut);
            names.append(cut.name.isEmpty() ? u"Play %1"_s.arg(i / kPlaysGames + 1) : cut.name);
        }
    }
};

// A window with the plays tab on a backend that has no plays, so that the tab's own streams
// settle before the lists are handed in.
struct PlaysBench {
    PlaysBench()
    {
        QString error;
        cloud = platform::CloudApp::create(bench_backend::options(dir.path()), &error);
        const auto made = QCoro::waitFor(cloud->auth().createUserWithEmailAndPassword(u"owner@bench.test"_s, u"secret1"_s));
        const QString uid = made.user.uid;
        platform::DocumentStore backend = cloud->privilegedFirestore();
        QCoro::waitFor(backend.doc(u"teams/T1"_s).set({{u"ownerId"_s, uid}, {u"name"_s, u"Bench"_s}}));
        QCoro::waitFor(backend.doc(u"teams/T1/members/"_s + uid).set({{u"uid"_s, uid}, {u"role"_s, u"owner"_s}}));
        film = std::make_shared<FilmService>(*cloud);
        window = bench_window::showNavigatorWindow(kPlaysWindow, Brightness::dark, navigator);
    }

    PlaysTab* makeTab()
    {
        auto* tab = new PlaysTab(u"T1"_s, film, u"flag"_s, true);
        navigator->setRootPage(tab);
        bench_window::spinUntil([tab] { return tab->controller()->view() == PlaysTabController::View::noPlays; }, 5000, 1);
        QApplication::processEvents();
        return tab;
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::CloudApp> cloud;
    std::shared_ptr<FilmService> film;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
};

double anchorFirstPaint(QWidget* window, const QStringList& names, QImage& target)
{
    QElapsedTimer timer;
    timer.start();
    auto* view = new QListView(window);
    view->setGeometry(window->rect());
    view->setModel(new QStringListModel(names, view));
    view->show();
    window->render(&target);
    const double ms = timer.nsecsElapsed() / 1e6;
    delete view;
    QApplication::processEvents();
    return ms;
}

void BM_PlaysTabFirstPaint(benchmark::State& state)
{
    PlaysBench bench;
    const PlaysData data;
    QImage target(kPlaysWindow, QImage::Format_ARGB32_Premultiplied);
    QList<double> totals;
    QList<double> anchors;
    int entries = 0;
    for (auto _ : state) {
        PlaysTab* tab = bench.makeTab();
        QElapsedTimer timer;
        timer.start();
        tab->controller()->applyTags(data.tags);
        tab->controller()->applyGames(data.games);
        tab->controller()->applyCuts(data.cuts);
        bench.window->render(&target);
        const double ms = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000.0);
        totals.append(ms);
        entries = tab->controller()->model()->rowCount();
        if (tab->controller()->view() != PlaysTabController::View::list) {
            state.SkipWithError("the list is not shown");
            break;
        }
        anchors.append(anchorFirstPaint(bench.window.get(), data.names, target));
        bench.navigator->setRootPage(new QWidget());
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double total = bench_window::median(totals);
    const double anchor = bench_window::median(anchors);
    state.counters["entries"] = entries;
    state.counters["total_ms"] = total;
    state.counters["anchor_ms"] = anchor;
    state.counters["ratio"] = anchor > 0 ? total / anchor : 0;
    state.counters["goal_ratio"] = 3;
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_PlaysTabFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(11);

// The anchor of the updates: the string list model reset with the names, then painted.
struct ResetAnchor {
    explicit ResetAnchor(const QStringList& names) : names(names)
    {
        view.setModel(&model);
        model.setStringList(names);
        view.resize(kPlaysWindow);
    }
    double run(QImage& target)
    {
        QElapsedTimer timer;
        timer.start();
        model.setStringList(names);
        view.render(&target);
        return timer.nsecsElapsed() / 1e6;
    }
    QStringList names;
    QListView view;
    QStringListModel model;
};

void runUpdateBenchmark(benchmark::State& state, const std::function<void(PlaysTabController&, int)>& update)
{
    PlaysBench bench;
    const PlaysData data;
    PlaysTab* tab = bench.makeTab();
    tab->controller()->applyTags(data.tags);
    tab->controller()->applyGames(data.games);
    tab->controller()->applyCuts(data.cuts);
    QImage target(kPlaysWindow, QImage::Format_ARGB32_Premultiplied);
    bench.window->render(&target);
    ResetAnchor anchor(data.names);
    QList<double> updates;
    QList<double> anchors;
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        update(*tab->controller(), ++round);
        bench.window->render(&target);
        const double ms = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000.0);
        updates.append(ms);
        anchors.append(anchor.run(target));
    }
    const double median = bench_window::median(updates);
    const double anchorMs = bench_window::median(anchors);
    state.counters["update_ms"] = median;
    state.counters["anchor_ms"] = anchorMs;
    state.counters["ratio"] = anchorMs > 0 ? median / anchorMs : 0;
    state.counters["goal_ratio"] = 2;
    state.counters["load_avg"] = bench_window::loadAverage();
}

void BM_PlaysChipToggle(benchmark::State& state)
{
    runUpdateBenchmark(state, [](PlaysTabController& tab, int) { tab.toggleSide(u"O"_s); });
}
BENCHMARK(BM_PlaysChipToggle)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

void BM_PlaysRenameSnapshot(benchmark::State& state)
{
    const PlaysData data;
    runUpdateBenchmark(state, [cuts = data.cuts](PlaysTabController& tab, int round) mutable {
        cuts[1].name = u"Renamed %1"_s.arg(round);
        tab.applyCuts(cuts);
    });
}
BENCHMARK(BM_PlaysRenameSnapshot)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

void BM_PlaysScroll(benchmark::State& state)
{
    PlaysBench bench;
    const PlaysData data;
    PlaysTab* tab = bench.makeTab();
    tab->controller()->applyTags(data.tags);
    tab->controller()->applyGames(data.games);
    tab->controller()->applyCuts(data.cuts);
    QImage target(kPlaysWindow, QImage::Format_ARGB32_Premultiplied);
    bench.window->render(&target);
    // The list lays its rows out in batches; let it finish.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QScrollBar* bar = tab->list()->verticalScrollBar();
    QList<double> frames;
    double slowest = 0.0;
    for (auto _ : state) {
        bar->setValue(bar->value() + 120 > bar->maximum() ? 0 : bar->value() + 120);
        QElapsedTimer timer;
        timer.start();
        tab->list()->viewport()->render(&target);
        const double ms = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(ms / 1000.0);
        frames.append(ms);
        slowest = std::max(slowest, ms);
    }
    state.counters["frame_ms"] = bench_window::median(frames);
    state.counters["slowest_frame_ms"] = slowest;
    state.counters["goal_slowest_ms"] = 16;
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_PlaysScroll)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(400);

} // namespace
