// The film room's games tab with 200 games of ready film in a 1280 x 800 window.
//
// - First paint: from the push that opens the film room to the first card of the games grid on
//   screen (the team resolved, the games read from the embedded backend, the grid laid out and
//   painted). Anchor, in turns with it: the same games read from the same store into a QListView
//   in icon mode with one cover pixmap, to its first cover on screen. Goal: at most twice the
//   anchor. The run also reports how many covers were asked for beside how many cards are on
//   screen (goal: no more).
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
#include <app/screens/film/game_card_delegate.h>
#include <app/services/film_service.h>
#include <app/services/film_upload_manager.h>
#include <app/services/firebase_service.h>
#include <app/services/io_film_upload_driver.h>
#include <app/services/upload_jobs_file.h>
#include <app/theme/app_style.h>
#include <app/theme/app_theme.h>

#include <bench/support/bench_backend.h>
#include <bench/support/bench_frames.h>
#include <bench/support/bench_window.h>
#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/query.h>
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

#include <cstdio>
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

// Pixels near `colour` (each channel within a few steps) inside `box` of `image`.
int pixelsNear(const QImage& image, const QRect& box, QColor colour)
{
    int count = 0;
    const QRect inside = box.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb px = line[x];
            count += std::abs(qRed(px) - colour.red()) + std::abs(qGreen(px) - colour.green())
                             + std::abs(qBlue(px) - colour.blue())
                         < 12
                     ? 1
                     : 0;
        }
    }
    return count;
}

// Whether the first card's box (window coordinates) shows a card: its cover or the placeholder
// painted over most of a card's cover area.
bool showsCard(const QImage& image, const QRect& box)
{
    constexpr int kCoverPixels = 300 * 150 / 2;
    return pixelsNear(image, box, QColor(40, 90, 60)) >= kCoverPixels
           || pixelsNear(image, box, QColor::fromRgba(GameCardDelegate::kPlaceholderColor)) >= kCoverPixels;
}

// The first cell of `view` in window coordinates; empty while it has none.
QRect firstCellBox(QAbstractItemView* view, QWidget* window)
{
    if (view->model() == nullptr || view->model()->rowCount() == 0) {
        return {};
    }
    const QRect cell = view->visualRect(view->model()->index(0, 0));
    return QRect(view->viewport()->mapTo(window, cell.topLeft()), cell.size()).intersected(
        QRect(view->viewport()->mapTo(window, QPoint(0, 0)), view->viewport()->size()));
}

// From the push that opens the film room (the user's click on its entry) to the first card of the
// games grid on screen: the team resolved, the services made, the games read, the grid laid out
// and painted. Anchor, in turns with it: the same 200 games read from the same store and shown as
// a QListView icon list with one cover pixmap, from the same moment to its first cover on screen.
// A picture of each frame that stopped a clock is kept (the card's box marked in red).
void BM_FilmRoomFirstPaint(benchmark::State& state)
{
    FilmRoomBench bench;
    QWidget* window = bench.window.get();
    const QImage still = benchStill().scaled(300, 169);
    bench_frames::ClickRuns runs;
    int cards = 0;
    int requests = 0;
    int iteration = 0;
    for (auto _ : state) {
        ++iteration;
        // ---- The product.
        QElapsedTimer clock;
        clock.start();
        auto* screen = new FilmRoomScreen(u"flag"_s);
        (void)bench.navigator->push(screen);
        double longest = 0;
        QRect box;
        const std::optional<double> product = bench_frames::untilShown(window, clock, longest, [&](const QImage& image) {
            FilmGamesGrid* grid = screen->grid();
            if (grid == nullptr || !grid->isVisible()) {
                return false;
            }
            box = firstCellBox(grid, window);
            return !box.isEmpty() && showsCard(image, box);
        }, 20000);
        if (!product) {
            bench_frames::keepPicture(bench_frames::shown(window), box, u"film_room_push_failed.png"_s);
            state.SkipWithError("no card in the games grid within 20 s of the push");
            return;
        }
        bench_frames::keepPicture(bench_frames::shown(window), box, u"film_room_push_%1.png"_s.arg(iteration));
        runs.productMs.append(*product);
        runs.productTurnMs.append(longest);
        state.SetIterationTime(*product / 1000.0);
        cards = FilmRoomBench::cardsOnScreen(screen->grid());
        requests = screen->controller()->coverRequestCount();
        bench.navigator->pop();
        bench_window::drainEvents();

        // ---- The anchor.
        clock.restart();
        QListView* list = nullptr;
        {
            const platform::QuerySnapshot games =
                QCoro::waitFor(bench.cloud->firestore().collection(u"teams/T1/games"_s).orderBy(u"createdAt"_s, platform::QueryDirection::Descending).get());
            auto* model = new QStandardItemModel();
            const QIcon cover(QPixmap::fromImage(still));
            for (const platform::DocumentSnapshot& game : games) {
                model->appendRow(new QStandardItem(cover, u"vs "_s + game.get(u"opponent"_s).toString()));
            }
            list = new QListView(window);
            list->setViewMode(QListView::IconMode);
            list->setResizeMode(QListView::Adjust);
            list->setUniformItemSizes(true);
            list->setIconSize(QSize(300, 169));
            list->setGridSize(QSize(314, 248));
            list->setModel(model);
            model->setParent(list);
            list->setGeometry(window->rect());
            list->show();
        }
        longest = 0;
        const std::optional<double> anchor = bench_frames::untilShown(window, clock, longest, [&](const QImage& image) {
            box = firstCellBox(list, window);
            return !box.isEmpty() && pixelsNear(image, box, QColor(40, 90, 60)) >= 300 * 150 / 2;
        });
        bench_frames::keepPicture(bench_frames::shown(window), box, u"film_room_anchor_%1.png"_s.arg(iteration));
        delete list;
        bench_window::drainEvents();
        if (!anchor) {
            state.SkipWithError("the anchor showed no cover");
            return;
        }
        runs.anchorMs.append(*anchor);
        runs.anchorTurnMs.append(longest);
    }
    runs.report(state);
    state.counters["games"] = kGames;
    state.counters["cards_on_screen"] = cards;
    state.counters["cover_requests"] = requests;
    std::fprintf(stderr, "BM_FilmRoomFirstPaint: pictures in %s\n", qPrintable(bench_frames::picturesFolder()));
}
BENCHMARK(BM_FilmRoomFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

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
