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
//   runs, the screen shown with the code) to its role step, beside a bare TeamService::previewCode
//   of the same code, both waited for by turning the event loop. Goal: at most 1.1 x.
// Medians are Google Benchmark's over the iterations; the machine's load average is reported.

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
#include <QListWidget>
#include <QPainter>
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

// The joiner previews the owner's code, at most nine times per backend so that the backend's limit
// on join attempts (ten in a window) never refuses one.
void signInJoiner(TeamPageBench& bench)
{
    setUp(bench.cloud->auth().signInWithEmailAndPassword(u"joiner@example.com"_s, u"secret1"_s), "joiner");
}

void BM_JoinCheckToRoleStep(benchmark::State& state)
{
    TeamPageBench bench;
    signInJoiner(bench);
    for (auto _ : state) {
        // The screen is shown with the code in its field first; the check is what the automatic
        // check after the first frame runs (the screen's "continue" command).
        auto* page = new JoinTeamScreen(u"K7M-Q2P"_s, false);
        QCoro::Task<QVariant> pushed = bench.navigator->push(page);
        Q_UNUSED(pushed)
        bench_window::drainEvents();
        QElapsedTimer timer;
        timer.start();
        page->controller()->command(u"continue"_s)->trigger();
        bench_window::spinUntil([page] { return page->step() == u"role"_s; }, 30000);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (page->step() != u"role"_s) {
            state.SkipWithError("the role step did not show");
        }
        bench.navigator->removeRoute(page);
        bench_window::drainEvents();
    }
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_JoinCheckToRoleStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

QCoro::Task<void> previewOnce(TeamService* teams, std::shared_ptr<bool> answered)
{
    const QString code = u"K7M-Q2P"_s;
    const JoinTeamResult result = co_await teams->previewCode(code);
    benchmark::DoNotOptimize(result.teamId);
    *answered = true;
}

void BM_AnchorBarePreviewCode(benchmark::State& state)
{
    TeamPageBench bench;
    signInJoiner(bench);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Waited for the way the join screen's check is: the event loop turned until it is done.
        auto answered = std::make_shared<bool>(false);
        QCoro::Task<void> preview = previewOnce(bench.teams.get(), answered);
        bench_window::spinUntil([answered] { return *answered; }, 30000);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        if (!*answered) {
            state.SkipWithError("the preview did not answer");
        }
    }
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_AnchorBarePreviewCode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

} // namespace
