// The team page and the join check in a 1280 x 800 window, on an embedded backend whose loopback
// server serves the member photos.
//
// - First paint with avatars: from the moment the page is pushed with its resolved team to the
//   first painted page that shows every one of 60 members with a photo (the members read from the
//   backend, 60 photos of 256 x 256 fetched over the loopback server and decoded, the roster
//   painted). Anchor, same run: a QListWidget of the same 60 names with one decoded pixmap each
//   (60 PNGs decoded from memory), from being made to its first paint. Goal: at most twice the
//   anchor. Reopening the page then loads no photo again: the photo fetches of the reopenings are
//   reported (goal: 0) beside the photos shown from the cache.
// - Join check: from the join screen's check of a valid code (the command its automatic check
//   runs, the screen shown with the code) to its role step painted, beside a bare
//   TeamService::previewCode of the same code, both waited for by turning the event loop and timed
//   in alternation, in the same moments. Goal: at most 1.1 x (the "ratio" counter, of medians;
//   "pair_ratio_median" is the median of the ratios within each pair). Its floor: the switch to
//   a role step already laid out and its paint alone, beside the bare preview ("best_ratio").
// Medians are Google Benchmark's over the iterations (the join check reports its own); the
// machine's load average is reported.

#include <app/controllers/film/join_team_controller.h>
#include <app/controllers/film/team_controller.h>
#include <app/controllers/film/team_members_model.h>
#include <app/navigation/navigator.h>
#include <app/providers/auth_provider.h>
#include <app/providers/cached_image_loader.h>
#include <app/providers/provider_registry.h>
#include <app/screens/film/join_team_screen.h>
#include <app/screens/film/team_screen.h>
#include <app/services/firebase_service.h>
#include <app/services/team_service.h>
#include <app/theme/app_style.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>

#include <bench/support/bench_backend.h>
#include <bench/support/bench_event_loop.h>
#include <bench/support/bench_window.h>
#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/timestamp.h>
#include <platform/documents/write_batch.h>
#include <platform/storage/file_storage.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>



#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTeamMembers = 60;
constexpr QSize kTeamWindow(1280, 800);

QByteArray memberPhoto(int index)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index * 37) % 360, 160, 200));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    painter.drawEllipse(64, 64, 128, 128);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Waits for a set-up step on the event loop; a step that fails stops the benchmark with its
// message. (QCoro::waitFor never returns from a task that throws, so set-up does not use it.)
template <typename T>
T setUp(QCoro::Task<T> task, const char* what)
{
    std::optional<T> result = bench_event_loop::runTask(std::move(task));
    if (!result) {
        std::fprintf(stderr, "team page set-up failed: %s\n", what);
        std::exit(1);
    }
    return std::move(*result);
}

void setUp(QCoro::Task<void> task, const char* what)
{
    auto done = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    setUp(done(std::move(task)), what);
}

// Team T1 ("Hawks") of 60 members with photos in the backend's file storage, signed in as its
// owner, in a window with the providers the film screens read. Each member is an account that
// stored its own photo, as the storage rules let only the member write team_profiles/<uid>/.
struct TeamPageBench {
    TeamPageBench()
    {
        if (qobject_cast<AppStyle*>(QApplication::style()) == nullptr) {
            QApplication::setStyle(new AppStyle());
        }
        platform::CloudApp::Options options = bench_backend::options(dir.path());
        QString error;
        cloud = platform::CloudApp::create(options, &error);
        const auto joiner =
            setUp(cloud->auth().createUserWithEmailAndPassword(u"joiner@example.com"_s, u"secret1"_s), "joiner");
        joinerUid = joiner.user.uid;
        QStringList memberUids;
        QList<QUrl> photoAddresses;
        for (int i = 0; i < kTeamMembers; ++i) {
            const QString email = i == 0 ? u"owner@example.com"_s : u"member%1@example.com"_s.arg(i);
            const auto member = setUp(cloud->auth().createUserWithEmailAndPassword(email, u"secret1"_s), "member");
            const QString path = u"team_profiles/"_s + member.user.uid + u"/avatar.png"_s;
            photos.append(memberPhoto(i));
            setUp(cloud->storage().put(path, photos.last(), u"image/png"_s), "photo");
            photoAddresses.append(setUp(cloud->storage().downloadUrl(path), "photo address"));
            memberUids.append(member.user.uid);
            names.append(i == 0 ? u"Olivia Owner"_s : u"Player %1"_s.arg(i));
        }
        setUp(cloud->auth().signInWithEmailAndPassword(u"owner@example.com"_s, u"secret1"_s), "owner");
        const QString uid = memberUids.first();
        platform::DocumentStore store = cloud->privilegedFirestore();
        platform::WriteBatch batch = store.batch();
        batch.set(store.doc(u"teams/T1"_s), {{u"ownerId"_s, uid}, {u"name"_s, u"Hawks"_s}});
        batch.set(store.doc(u"users/"_s + uid), {{u"filmTeamId"_s, u"T1"_s}});
        batch.set(store.doc(u"teamCodes/K7MQ2P"_s), {{u"teamId"_s, u"T1"_s},
                                                     {u"active"_s, true},
                                                     {u"uses"_s, 0},
                                                     {u"createdBy"_s, uid},
                                                     {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1))}});
        for (int i = 0; i < kTeamMembers; ++i) {
            const QString memberUid = memberUids.at(i);
            batch.set(store.doc(u"teams/T1/members/"_s + memberUid),
                      {{u"uid"_s, memberUid},
                       {u"role"_s, i == 0 ? u"owner"_s : (i % 3 == 0 ? u"coach"_s : u"player"_s)},
                       {u"displayName"_s, names.at(i)},
                       {u"photoUrl"_s, photoAddresses.at(i).toString()},
                       {u"joinedAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000 + i))}});
        }
        setUp(batch.commit(), "team");

        auth = std::make_unique<AuthProvider>(std::make_unique<FirebaseService>(*cloud));
        teams = std::make_unique<TeamService>(*cloud);
        team = setUp(teams->resolveActiveTeam(), "resolve");
        images = std::make_unique<CachedImageLoader>();
        registry.provide<AuthProvider>(auth.get());
        registry.provide<CachedImageLoader>(images.get());
        window = bench_window::showNavigatorWindow(kTeamWindow, Brightness::dark, navigator, &registry);
    }

    ~TeamPageBench()
    {
        window.reset();
        bench_window::drainEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::CloudApp> cloud;
    QString joinerUid;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<TeamService> teams;
    ResolvedTeam team;
    std::unique_ptr<CachedImageLoader> images;
    ProviderRegistry registry;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    QList<QByteArray> photos;
    QStringList names;
};

// Pushes the team page and waits until every member shows a photo; answers the page.
TeamScreen* openTeamPage(TeamPageBench& bench)
{
    auto* page = new TeamScreen(bench.team);
    QCoro::Task<QVariant> pushed = bench.navigator->push(page);
    Q_UNUSED(pushed)
    bench_window::spinUntil([page] {
        return page->controller() != nullptr && page->controller()->members()->photoCount() == kTeamMembers;
    }, 30000);
    if (page->controller() == nullptr || page->controller()->members()->photoCount() != kTeamMembers) {
        std::fprintf(stderr, "team page: %s, %d members, %d photos\n", qPrintable(page->bodyPage()),
                     page->controller() ? page->controller()->members()->rowCount() : -1,
                     page->controller() ? page->controller()->members()->photoCount() : -1);
    }
    return page;
}

void BM_TeamPageFirstPaintWithAvatars(benchmark::State& state)
{
    TeamPageBench bench;
    QImage target(kTeamWindow, QImage::Format_ARGB32_Premultiplied);
    int shown = 0;
    for (auto _ : state) {
        // A cold cache every time: every photo is fetched and decoded.
        bench.images = std::make_unique<CachedImageLoader>();
        bench.registry.provide<CachedImageLoader>(bench.images.get());
        QElapsedTimer timer;
        timer.start();
        TeamScreen* page = openTeamPage(bench);
        bench.window->render(&target);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        shown = page->controller()->members()->photoCount();
        bench.navigator->removeRoute(page);
        bench_window::drainEvents();
    }
    state.counters["members"] = kTeamMembers;
    state.counters["photos_shown"] = shown;
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_TeamPageFirstPaintWithAvatars)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_TeamPageReopenFromCache(benchmark::State& state)
{
    TeamPageBench bench;
    QImage target(kTeamWindow, QImage::Format_ARGB32_Premultiplied);
    TeamScreen* first = openTeamPage(bench);
    bench.navigator->removeRoute(first);
    bench_window::drainEvents();
    const int fetchesBefore = bench.images->fetchCount();
    int pageFetches = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        TeamScreen* page = openTeamPage(bench);
        bench.window->render(&target);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        pageFetches += page->controller()->photoFetches();
        bench.navigator->removeRoute(page);
        bench_window::drainEvents();
    }
    state.counters["photo_fetches_on_reopen"] = bench.images->fetchCount() - fetchesBefore;
    state.counters["page_photo_loads"] = pageFetches;
    state.counters["cache_hits"] = double(state.iterations()) * kTeamMembers - pageFetches;
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_TeamPageReopenFromCache)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_AnchorListWidgetWithDecodedPixmaps(benchmark::State& state)
{
    TeamPageBench bench;
    QImage target(kTeamWindow, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto* list = new QListWidget(bench.window.get());
        list->setIconSize(QSize(40, 40));
        for (int i = 0; i < kTeamMembers; ++i) {
            const QImage photo = QImage::fromData(bench.photos.at(i), "PNG");
            list->addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(photo)), bench.names.at(i)));
        }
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
BENCHMARK(BM_AnchorListWidgetWithDecodedPixmaps)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

// The joiner previews the owner's code. Before every measured check the joiner's count of join
// attempts is cleared (not timed), so that the backend's limit on join attempts (ten in a window)
// never refuses one and every check does the same work: the window's first attempt.
void signInJoiner(TeamPageBench& bench)
{
    setUp(bench.cloud->auth().signInWithEmailAndPassword(u"joiner@example.com"_s, u"secret1"_s), "joiner");
}

void forgetJoinAttempts(TeamPageBench& bench)
{
    setUp(bench.cloud->privilegedFirestore().doc(u"teamJoinAttempts/"_s + bench.joinerUid).remove(), "attempts");
    bench_window::drainEvents();
}

QCoro::Task<void> previewOnce(TeamService* teams, std::shared_ptr<bool> answered)
{
    const QString code = u"K7M-Q2P"_s;
    const JoinTeamResult result = co_await teams->previewCode(code);
    benchmark::DoNotOptimize(result.teamId);
    *answered = true;
}

// A bare TeamService::previewCode of the code, waited for the way the join screen's check is: the
// event loop turned until it is done. Answers its wall time in ms, or a negative value when it did
// not answer.
double timeBarePreview(TeamService* teams)
{
    QElapsedTimer timer;
    timer.start();
    auto answered = std::make_shared<bool>(false);
    QCoro::Task<void> preview = previewOnce(teams, answered);
    bench_window::spinUntil([answered] { return *answered; }, 30000);
    const double ms = timer.nsecsElapsed() / 1e6;
    return *answered ? ms : -1.0;
}

// Notes the paints of a widget.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted = true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The join screen with the owner's code in its field, pushed and shown.
JoinTeamScreen* pushJoinScreen(TeamPageBench& bench)
{
    auto* page = new JoinTeamScreen(u"K7M-Q2P"_s, false);
    QCoro::Task<QVariant> pushed = bench.navigator->push(page);
    Q_UNUSED(pushed)
    bench_window::drainEvents();
    return page;
}

// From the join screen's check of the code (the command its automatic check runs; the screen is
// shown with the code in its field first) until its role step has been painted: the last control
// of the role step had a paint while that step shows. Answers the wall time in ms, or a negative
// value when the role step did not show.
double timeCheckToRoleStep(JoinTeamScreen* page)
{
    PaintWatch lastControl(page->differentCodeButton());
    QElapsedTimer timer;
    timer.start();
    page->controller()->command(u"continue"_s)->trigger();
    bench_window::spinUntil([page, &lastControl] { return page->step() == u"role"_s && lastControl.painted; },
                            30000);
    const double ms = timer.nsecsElapsed() / 1e6;
    return page->step() == u"role"_s && lastControl.painted ? ms : -1.0;
}

// Both sides in the same moments: every iteration times the screen's check and a bare preview
// right before or after it (the order alternating), so that a busy disk, which makes the backend's
// transactions many times slower, hits both alike. The iteration time is the screen's; the
// counters give the median of each side and their ratio (goal: at most 1.1).
void BM_JoinCheckToRoleStep(benchmark::State& state)
{
    TeamPageBench bench;
    signInJoiner(bench);
    QList<double> screenMs;
    QList<double> bareMs;
    QList<double> pairRatios;
    for (auto _ : state) {
        JoinTeamScreen* page = pushJoinScreen(bench);
        const bool screenFirst = screenMs.size() % 2 == 0;
        double screen = 0;
        double bare = 0;
        for (int side = 0; side < 2; ++side) {
            forgetJoinAttempts(bench);
            if ((side == 0) == screenFirst) {
                screen = timeCheckToRoleStep(page);
            } else {
                bare = timeBarePreview(bench.teams.get());
            }
        }
        if (screen < 0 || bare < 0) {
            state.SkipWithError(screen < 0 ? "the role step did not show" : "the preview did not answer");
            break;
        }
        state.SetIterationTime(screen / 1e3);
        screenMs.append(screen);
        bareMs.append(bare);
        pairRatios.append(screen / bare);
        bench.navigator->removeRoute(page);
        bench_window::drainEvents();
    }
    const double screenMedian = bench_window::median(screenMs);
    const double bareMedian = bench_window::median(bareMs);
    state.counters["screen_median_ms"] = screenMedian;
    state.counters["bare_median_ms"] = bareMedian;
    state.counters["ratio"] = bareMedian > 0 ? screenMedian / bareMedian : 0.0;
    // The ratio within each pair, whose two sides met the same disk.
    state.counters["pair_ratio_median"] = bench_window::median(pairRatios);
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_JoinCheckToRoleStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(41);

// The floor under the join check's ratio: only the switch to a role step that is already laid out
// with its answer's title (the screen checked the code once, then went back with "Use a different
// code"), until its last control has been painted; beside a bare preview in the same moments. No
// screen can show the answer sooner than the bare preview plus this, so "best_ratio" (bare + floor
// over bare, of medians) is the lowest ratio the check could reach.
void BM_JoinRoleStepShowFloor(benchmark::State& state)
{
    TeamPageBench bench;
    signInJoiner(bench);
    QList<double> floorMs;
    QList<double> bareMs;
    for (auto _ : state) {
        forgetJoinAttempts(bench);
        const double bare = timeBarePreview(bench.teams.get());
        JoinTeamScreen* page = pushJoinScreen(bench);
        forgetJoinAttempts(bench);
        if (timeCheckToRoleStep(page) < 0) {
            state.SkipWithError("the role step did not show");
            break;
        }
        page->controller()->command(u"useDifferentCode"_s)->trigger();
        bench_window::drainEvents();
        auto* steps = page->findChild<QStackedWidget*>();
        QWidget* roleStep = page->previewTitle()->parentWidget();
        PaintWatch lastControl(page->differentCodeButton());
        QElapsedTimer timer;
        timer.start();
        steps->setCurrentWidget(roleStep);
        bench_window::spinUntil([&lastControl] { return lastControl.painted; }, 30000);
        const double floor = timer.nsecsElapsed() / 1e6;
        if (!lastControl.painted || bare < 0) {
            state.SkipWithError(bare < 0 ? "the preview did not answer" : "the role step was not painted");
            break;
        }
        state.SetIterationTime(floor / 1e3);
        floorMs.append(floor);
        bareMs.append(bare);
        bench.navigator->removeRoute(page);
        bench_window::drainEvents();
    }
    const double floorMedian = bench_window::median(floorMs);
    const double bareMedian = bench_window::median(bareMs);
    state.counters["floor_median_ms"] = floorMedian;
    state.counters["bare_median_ms"] = bareMedian;
    state.counters["best_ratio"] = bareMedian > 0 ? (bareMedian + floorMedian) / bareMedian : 0.0;
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_JoinRoleStepShowFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(41);

// The bare preview alone, for reference (the ratio is judged on the interleaved run above).
void BM_AnchorBarePreviewCode(benchmark::State& state)
{
    TeamPageBench bench;
    signInJoiner(bench);
    QList<double> bareMs;
    for (auto _ : state) {
        forgetJoinAttempts(bench);
        const double bare = timeBarePreview(bench.teams.get());
        if (bare < 0) {
            state.SkipWithError("the preview did not answer");
            break;
        }
        state.SetIterationTime(bare / 1e3);
        bareMs.append(bare);
    }
    state.counters["median_ms"] = bench_window::median(bareMs);
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_AnchorBarePreviewCode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(41);

} // namespace
