// The cloud storage tab over a team of 1,000 videos in a 1280 x 800 window, each figure beside
// its anchor measured in the same run (medians of the iterations, with the machine's one-minute
// load average at the end of the run):
//
// - BM_StorageTabFirstPaint: making the tab until its first frame with the rows painted, the
//   database's answer included (goal: at most 3x the anchor). Reported apart: the same query's
//   first answer with nothing on screen, timed just before (db_wait_ms), and what is left for
//   the tab's own work (view_ms = total - db_wait). Anchor: a
//   QListView over a string list model of the same 1,000 titles, made and painted (anchor_ms);
//   ratio = total / anchor, view_ratio = view / anchor.
// - BM_StorageRenameRepaint: another coach renames a film on screen; the time from the write to
//   the frame that shows the new name (goal: within two frames of 16.7 ms). Anchor: a
//   QStringListModel's row changed and repainted in the QListView (anchor_ms).

#include <app/controllers/film/cloud_storage_controller.h>
#include <app/controllers/film/cloud_storage_model.h>
#include <app/navigation/navigator.h>
#include <app/services/film_service.h>
#include <app/services/team_service.h>
#include <app/theme/app_theme.h>
#include <app/widgets/film/cloud_storage_list.h>
#include <app/widgets/film/cloud_storage_tab.h>

#include <bench/support/bench_backend.h>
#include <bench/support/bench_window.h>
#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/timestamp.h>
#include <platform/documents/write_batch.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPaintEvent>
#include <QStringListModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStorageVideos = 1000;
constexpr QSize kStorageWindow(1280, 800);
constexpr double kStorageFrameMs = 1000.0 / 60.0;

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

// A backend whose signed-in owner has team T1 with 1,000 videos (games, takes and loose film).
struct StorageBenchTeam {
    StorageBenchTeam()
    {
        QString error;
        cloud = platform::CloudApp::create(bench_backend::options(dir.path()), &error);
        const auto made = QCoro::waitFor(cloud->auth().createUserWithEmailAndPassword(u"owner@bench.test"_s, u"secret1"_s));
        const QString uid = made.user.uid;
        platform::DocumentStore backend = cloud->privilegedFirestore();
        QCoro::waitFor(backend.doc(u"teams/T1"_s).set({{u"ownerId"_s, uid}, {u"name"_s, u"Bench"_s}}));
        QCoro::waitFor(backend.doc(u"teams/T1/members/"_s + uid)
                           .set({{u"uid"_s, uid}, {u"role"_s, u"owner"_s}, {u"displayName"_s, u"Owner"_s}}));
        QCoro::waitFor(backend.doc(u"filmTeams/T1"_s)
                           .set({{u"storageUsedSeconds"_s, 30000.0}, {u"storageCapSeconds"_s, 72000.0}}));
        for (int start = 0; start < kStorageVideos; start += 400) {
            platform::WriteBatch batch = backend.batch();
            for (int i = start; i < std::min(kStorageVideos, start + 400); ++i) {
                const QString kind = i % 5 == 0 ? u"take"_s : u"game"_s;
                batch.set(backend.doc(u"teams/T1/videos/v%1"_s.arg(i, 4, 10, QChar(u'0'))),
                          {{u"teamId"_s, u"T1"_s},
                           {u"assetType"_s, kind},
                           {u"title"_s, u"Film %1"_s.arg(i)},
                           {u"fileName"_s, u"film_%1.mp4"_s.arg(i)},
                           {u"status"_s, i % 7 == 0 ? u"processing"_s : u"ready"_s},
                           {u"gameIds"_s, i % 3 == 0 ? QVariantList() : QVariantList{u"g%1"_s.arg(i % 40)}},
                           {u"durationSeconds"_s, 60 + i},
                           {u"sizeBytes"_s, 1'000'000LL * (i + 1)},
                           {u"uploadedBy"_s, uid},
                           {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1'700'000'000'000LL + i * 1000LL))}});
            }
            QCoro::waitFor(batch.commit());
        }
        window = bench_window::showNavigatorWindow(kStorageWindow, Brightness::dark, navigator);
        film = std::make_unique<FilmService>(*cloud);
        teams = std::make_unique<TeamService>(*cloud);
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::CloudApp> cloud;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    std::unique_ptr<FilmService> film;
    std::unique_ptr<TeamService> teams;
};

QStringList storageTitles()
{
    QStringList titles;
    for (int i = 0; i < kStorageVideos; ++i) {
        titles.append(u"Film %1"_s.arg(i));
    }
    return titles;
}

// The anchor: a list view of the same titles made and painted into `target`; answers its ms.
double anchorListViewFirstPaint(QWidget* window, QImage& target)
{
    QElapsedTimer timer;
    timer.start();
    auto* view = new QListView(window);
    view->setGeometry(window->rect());
    auto* model = new QStringListModel(storageTitles(), view);
    view->setModel(model);
    view->show();
    window->render(&target);
    const double ms = timer.nsecsElapsed() / 1e6;
    delete view;
    QApplication::processEvents();
    return ms;
}

void BM_StorageTabFirstPaint(benchmark::State& state)
{
    StorageBenchTeam team;
    QImage target(kStorageWindow, QImage::Format_ARGB32_Premultiplied);
    QList<double> totals;
    QList<double> waits;
    QList<double> anchors;
    int rows = 0;
    int painted = 0;
    for (auto _ : state) {
        // The database's own answer, timed apart: the same query with nothing on screen.
        QElapsedTimer dbTimer;
        dbTimer.start();
        bool answered = false;
        FilmSubscription bare = team.film->games().videosStream(
            u"T1"_s, team.window.get(), [&](const QList<FilmVideo>&) { answered = true; });
        bench_window::spinUntil([&] { return answered; }, 5000, 1);
        const double waitMs = dbTimer.nsecsElapsed() / 1e6;
        bare.cancel();

        QElapsedTimer timer;
        timer.start();
        auto* tab = new CloudStorageTab(*team.film, *team.teams, u"T1"_s);
        team.navigator->setRootPage(tab);
        const bool ready = bench_window::spinUntil([&] {
            return tab->controller()->listState() == CloudStorageController::ListState::ready;
        }, 5000, 1);
        team.window->render(&target);
        const double totalMs = timer.nsecsElapsed() / 1e6;
        state.SetIterationTime(totalMs / 1000.0);
        if (!ready) {
            state.SkipWithError("the videos did not arrive");
            break;
        }
        rows = tab->controller()->rows()->rowCount();
        painted = tab->rows()->paintedLineCount();
        totals.append(totalMs);
        waits.append(waitMs);
        anchors.append(anchorListViewFirstPaint(team.window.get(), target));
        team.navigator->setRootPage(new QWidget());
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double total = bench_window::median(totals);
    const double wait = bench_window::median(waits);
    const double anchor = bench_window::median(anchors);
    state.counters["videos"] = kStorageVideos;
    state.counters["lines"] = rows;
    state.counters["lines_painted"] = painted;
    state.counters["total_ms"] = total;
    state.counters["db_wait_ms"] = wait;
    state.counters["view_ms"] = total - wait;
    state.counters["anchor_ms"] = anchor;
    state.counters["ratio"] = anchor > 0 ? total / anchor : 0;
    state.counters["view_ratio"] = anchor > 0 ? (total - wait) / anchor : 0;
    state.counters["goal_ratio"] = 3;
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_StorageTabFirstPaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_StorageRenameRepaint(benchmark::State& state)
{
    StorageBenchTeam team;
    auto* tab = new CloudStorageTab(*team.film, *team.teams, u"T1"_s);
    team.navigator->setRootPage(tab);
    bench_window::spinUntil([&] { return tab->controller()->listState() == CloudStorageController::ListState::ready; }, 5000, 1);
    CloudStorageModel* model = tab->controller()->rows();
    PaintCounter rowsPainted;
    tab->rows()->installEventFilter(&rowsPainted);
    // A film on screen: the first film row.
    const QString videoId = model->at(1).film.id;

    // The anchor's view is a window of its own, so that nothing covers it.
    auto view = std::make_unique<QListView>();
    auto* listModel = new QStringListModel(storageTitles(), view.get());
    view->setModel(listModel);
    view->resize(kStorageWindow);
    view->show();
    PaintCounter anchorPainted;
    view->viewport()->installEventFilter(&anchorPainted);
    QApplication::processEvents();

    platform::DocumentStore other = team.cloud->privilegedFirestore();
    QList<double> anchors;
    QList<double> repaints;
    int round = 0;
    for (auto _ : state) {
        const QString title = u"Renamed %1"_s.arg(++round);
        const int before = rowsPainted.paints;
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<void> write = other.doc(u"teams/T1/videos/"_s + videoId).update({{u"title"_s, title}});
        const bool shown = bench_window::spinUntil([&] {
            return rowsPainted.paints > before && model->at(model->rowOf(u"film:"_s + videoId)).title == title;
        }, 5000, 1);
        const double ms = timer.nsecsElapsed() / 1e6;
        QCoro::waitFor(std::move(write));
        if (!shown) {
            state.SkipWithError("the rename was not painted");
            break;
        }
        state.SetIterationTime(ms / 1000.0);
        repaints.append(ms);

        const int anchorBefore = anchorPainted.paints;
        QElapsedTimer anchorTimer;
        anchorTimer.start();
        listModel->setData(listModel->index(0), title);
        bench_window::spinUntil([&] { return anchorPainted.paints > anchorBefore; }, 5000, 1);
        anchors.append(anchorTimer.nsecsElapsed() / 1e6);
    }
    const double repaint = bench_window::median(repaints);
    state.counters["repaint_ms"] = repaint;
    state.counters["frames"] = repaint / kStorageFrameMs;
    state.counters["goal_frames"] = 2;
    state.counters["anchor_ms"] = bench_window::median(anchors);
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_StorageRenameRepaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

} // namespace
