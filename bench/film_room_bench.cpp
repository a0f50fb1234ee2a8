// The film room's games tab with 200 games of ready film in a 1280 x 800 window.
//
// - First paint: from the moment the team is resolved to the first painted grid (the games read
//   from the embedded backend, the grid laid out, the cards on screen painted and their covers
//   asked for). Anchor, same run: a QListView in icon mode over the same 200 titles with one
//   pixmap, from being shown to its first paint. Goal: at most twice the anchor. The run also
//   reports how many covers were asked for beside how many cards are on screen (goal: no more).
// - Scroll: once every cover is cached, the grid scrolled from top to bottom in steps of 24
//   pixels, every step painted (goal: no frame over 16 ms; the slowest frame and how many went
//   over are reported).
// The machine's load average is reported with each figure.

#include <app/controllers/film/film_games_model.h>
#include <app/controllers/film/film_room_controller.h>
#include <app/navigation/navigator.h>
#include <app/providers/auth_provider.h>
#include <app/providers/cached_image_loader.h>
#include <app/providers/film_trim_host.h>
#include <app/providers/provider_registry.h>
#include <app/screens/film/film_games_grid.h>
#include <app/screens/film/film_room_screen.h>
#include <app/services/film_service.h>
#include <app/services/film_upload_manager.h>
#include <app/services/firebase_service.h>
#include <app/services/io_film_upload_driver.h>
#include <app/services/upload_jobs_file.h>
#include <app/theme/app_style.h>
#include <app/theme/app_theme.h>

#include <bench/support/bench_backend.h>
#include <bench/support/bench_window.h>
#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/timestamp.h>
#include <platform/documents/write_batch.h>
#include <platform/functions/function_dispatcher.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGames = 200;
constexpr QSize kFilmRoomWindow(1280, 800);
constexpr int kFilmScrollStepPx = 24;
constexpr double kFilmFrameBudgetMs = 16.0;

QImage benchStill()
{
    QImage image(480, 270, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 60));
    return image;
}

QCoro::Task<std::optional<QImage>> benchFetch(QUrl)
{
    co_return benchStill();
}

QCoro::Task<QVariantMap> benchToken(QVariantMap, platform::Caller)
{
    co_return QVariantMap{{u"token"_s, u"tok"_s}};
}

// The window with the providers the film room reads, signed in as the owner of team T1 with 200
// flag games, each with a ready film.
struct FilmRoomBench {
    FilmRoomBench()
    {
        if (qobject_cast<AppStyle*>(QApplication::style()) == nullptr) {
            QApplication::setStyle(new AppStyle());
        }
        platform::CloudApp::Options options = bench_backend::options(dir.path());
        options.startServer = false;
        QString error;
        cloud = platform::CloudApp::create(options, &error);
        cloud->functionDispatcher().registerFunction(u"getFilmPlaybackToken"_s, benchToken);
        const auto credential =
            QCoro::waitFor(cloud->auth().createUserWithEmailAndPassword(u"owner@example.com"_s, u"secret1"_s));
        const QString uid = credential.user.uid;
        platform::DocumentStore store = cloud->privilegedFirestore();
        platform::WriteBatch batch = store.batch();
        batch.set(store.doc(u"teams/T1"_s), {{u"ownerId"_s, uid}, {u"name"_s, u"Hawks"_s}});
        batch.set(store.doc(u"users/"_s + uid), {{u"filmTeamId"_s, u"T1"_s}});
        for (int i = 0; i < kGames; ++i) {
            const QString id = u"g%1"_s.arg(i, 3, 10, QLatin1Char('0'));
            const QVariant created = QVariant::fromValue(platform::Timestamp::fromMSecs(1000 + i));
            batch.set(store.doc(u"teams/T1/games/"_s + id), {{u"teamId"_s, u"T1"_s},
                                                            {u"mode"_s, u"flag"_s},
                                                            {u"opponent"_s, u"Opponent %1"_s.arg(i)},
                                                            {u"week"_s, QString::number(i % 12 + 1)},
                                                            {u"season"_s, u"2025"_s},
                                                            {u"createdAt"_s, created}});
            batch.set(store.doc(u"teams/T1/videos/v"_s + id), {{u"teamId"_s, u"T1"_s},
                                                              {u"gameId"_s, id},
                                                              {u"gameIds"_s, QVariantList{id}},
                                                              {u"status"_s, u"ready"_s},
                                                              {u"assetType"_s, u"game"_s},
                                                              {u"muxPlaybackId"_s, QString(u"pb"_s + id)},
                                                              {u"createdAt"_s, created}});
        }
        QCoro::waitFor(batch.commit());

        auth = std::make_unique<AuthProvider>(std::make_unique<FirebaseService>(*cloud));
        films = std::make_unique<FilmService>(*cloud);
        IoFilmUploadDriver::Options driverOptions;
        driverOptions.jobsFilePath = UploadJobsFile::pathIn(dir.path());
        FilmUploadManager::Options uploadOptions;
        uploadOptions.auth = &cloud->auth();
        uploads = std::make_unique<FilmUploadManager>(std::make_unique<IoFilmUploadDriver>(driverOptions),
                                                      films->games(), uploadOptions);
        registry.provide<AuthProvider>(auth.get());
        registry.provide<FilmUploadManager>(uploads.get());
        registry.provide<CachedImageLoader>(&images);
        registry.provide<FilmTrimHost>(&host);
        window = bench_window::showNavigatorWindow(kFilmRoomWindow, Brightness::dark, navigator, &registry);
    }

    ~FilmRoomBench()
    {
        window.reset();
        bench_window::drainEvents();
    }

    // Opens the film room and answers it once its team is resolved.
    FilmRoomScreen* openResolved()
    {
        auto* screen = new FilmRoomScreen(u"flag"_s);
        (void)navigator->push(screen);
        bench_window::spinUntil([screen] {
            return screen->controller() != nullptr
                   && screen->controller()->teamState() != FilmRoomController::TeamState::resolving;
        }, 20000);
        return screen;
    }

    static int cardsOnScreen(FilmGamesGrid* grid)
    {
        int cards = 0;
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            cards += grid->visualRect(grid->model()->index(row, 0)).intersects(grid->viewport()->rect()) ? 1 : 0;
        }
        return cards;
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::CloudApp> cloud;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<FilmService> films;
    std::unique_ptr<FilmUploadManager> uploads;
    CachedImageLoader images{benchFetch};
    FilmTrimHost host{nullptr};
    ProviderRegistry registry;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
};

void BM_FilmRoomFirstPaint(benchmark::State& state)
{
    FilmRoomBench bench;
    QImage target(kFilmRoomWindow, QImage::Format_ARGB32_Premultiplied);
    int cards = 0;
    int requests = 0;
    for (auto _ : state) {
        FilmRoomScreen* screen = bench.openResolved();
        QElapsedTimer timer;
        timer.start();
        bench_window::spinUntil([screen] { return screen->gamesPage() == u"grid"_s; }, 20000);
        bench.window->render(&target);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        cards = FilmRoomBench::cardsOnScreen(screen->grid());
        requests = screen->controller()->coverRequestCount();
        bench.navigator->pop();
        bench_window::drainEvents();
    }
    state.counters["games"] = kGames;
    state.counters["cards_on_screen"] = cards;
    state.counters["cover_requests"] = requests;
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_FilmRoomFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_AnchorIconListFirstPaint(benchmark::State& state)
{
    FilmRoomBench bench;
    QImage target(kFilmRoomWindow, QImage::Format_ARGB32_Premultiplied);
    const QPixmap pixmap = QPixmap::fromImage(benchStill().scaled(300, 169));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto* model = new QStandardItemModel();
        for (int i = 0; i < kGames; ++i) {
            model->appendRow(new QStandardItem(QIcon(pixmap), u"vs Opponent %1"_s.arg(i)));
        }
        auto* list = new QListView(bench.window.get());
        list->setViewMode(QListView::IconMode);
        list->setResizeMode(QListView::Adjust);
        list->setUniformItemSizes(true);
        list->setIconSize(QSize(300, 169));
        list->setGridSize(QSize(314, 248));
        list->setModel(model);
        model->setParent(list);
        list->setGeometry(bench.window->rect());
        list->show();
        QApplication::processEvents();
        bench.window->render(&target);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        delete list;
        bench_window::drainEvents();
    }
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_AnchorIconListFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_FilmRoomScrollCachedCovers(benchmark::State& state)
{
    FilmRoomBench bench;
    FilmRoomScreen* screen = bench.openResolved();
    bench_window::spinUntil([screen] { return screen->gamesPage() == u"grid"_s; }, 20000);
    FilmGamesGrid* grid = screen->grid();
    QImage target(grid->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = grid->verticalScrollBar();
    // Every cover fetched and cached before the timed runs.
    for (int y = 0; y <= bar->maximum(); y += grid->cellSize().height()) {
        bar->setValue(y);
        grid->render(&target);
        QApplication::processEvents();
    }
    FilmRoomController* controller = screen->controller();
    bench_window::spinUntil([&] {
        QApplication::processEvents();
        for (int row = 0; row < controller->gamesModel()->rowCount(); ++row) {
            if (controller->cover(controller->gamesModel()->at(row).id).state
                == FilmRoomController::Cover::State::loading) {
                return false;
            }
        }
        return true;
    }, 20000);
    double slowest = 0;
    int over = 0;
    int frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bar->setValue(0);
        bench_window::drainEvents();
        state.ResumeTiming();
        QElapsedTimer timer;
        for (int y = 0; y <= bar->maximum(); y += kFilmScrollStepPx) {
            timer.start();
            bar->setValue(y);
            grid->render(&target);
            const double ms = timer.nsecsElapsed() / 1e6;
            slowest = std::max(slowest, ms);
            over += ms > kFilmFrameBudgetMs ? 1 : 0;
            ++frames;
            QApplication::processEvents();
        }
    }
    state.counters["frames"] = frames;
    state.counters["slowest_frame_ms"] = slowest;
    state.counters["frames_over_16ms"] = over;
    state.counters["cover_fetches"] = bench.images.fetchCount();
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_FilmRoomScrollCachedCovers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
