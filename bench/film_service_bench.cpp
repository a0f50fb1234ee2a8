// The film cuts service on the embedded backend, each figure beside its anchor from the same run:
//
// - A live cuts stream of a 300-cut game: the time from a coach's updateCut until a second
//   listener (a player's cutsStream on another FilmCutsService) holds the changed cut. The whole path:
//   the service, the access rules (every one of the 300 cuts judged for the player), the worker
//   thread, the listener refresh and the cut readers. Anchor: the same update and the same
//   300-document query listener through the backend's own store, which skips the rules and the
//   readers.
// - commitCutPlan of 50 cuts (one batch judged by the rules, server times, the author stamp).
//   Anchor: the same 50 documents written as one batch through the backend's own store.
// - S on the 300-cut game: the game film controller's split at the playhead (planning, the batch,
//   the cuts stream) until the new play is a row of its list, beside commitCutPlan of the same
//   one-play plan alone. Goal: at most 1.5x and at most one 60 fps frame (16.7 ms) more. The row
//   is counted in the list model; painting it is the screen's, measured by game_film_bench.
//   Measured twice: as two benchmarks one after the other (the anchor's commits back to back), and
//   paired, one split and one commit alone in turns, each after the same pause, so that a drift of
//   the machine between the two halves of the run moves both medians alike.
// - Right held 2 s on a play of the 300-cut game (60 presses 33 ms apart, each moving the play's
//   end 0.5 s): the writes issued, beside 2 s over one updateCut round trip measured alone in the
//   same run, plus one (the goal's bound); the event loop's longest stall (goal 50 ms); whether the
//   stored range is exactly the last press's.
//
// Wall time throughout (UseRealTime): the work crosses to the database's worker thread.

#include <app/controllers/film/cut_trim_writer.h>
#include <app/controllers/film/game_cuts_model.h>
#include <app/controllers/film/game_film_controller.h>
#include <app/models/film/cut_plan.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/film_downs.h>
#include <app/services/film_playback_service.h>
#include <tests/support/doubles/fake_video_player.h>
#include <app/services/film_cuts_service.h>
#include <tests/support/doubles/fake_connectivity.h>

#include <platform/auth/auth_service.h>
#include <bench/support/bench_backend.h>
#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <platform/documents/query.h>
#include <platform/documents/write_batch.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGameCuts = 300;
constexpr int kPlanCuts = 50;

void processUntil(const std::function<bool()>& done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// A team T1 with a coach and a player, and a game g1 of 300 cuts.
struct Team {
    QTemporaryDir dir;
    std::unique_ptr<platform::CloudApp> app;
    QString coach;
    QString player;

    Team()
    {
        platform::CloudApp::Options options = bench_backend::options(dir.path());
        options.startServer = false;
        QString error;
        app = platform::CloudApp::create(options, &error);
        if (!app) {
            qFatal("Cannot start the backend: %s", qPrintable(error));
        }
        player = QCoro::waitFor(app->auth().createUserWithEmailAndPassword(u"player@example.com"_s, u"secret1"_s)).user.uid;
        coach = QCoro::waitFor(app->auth().createUserWithEmailAndPassword(u"coach@example.com"_s, u"secret1"_s)).user.uid;
        const platform::DocumentStore backend = app->privilegedFirestore();
        platform::WriteBatch team = backend.batch();
        team.set(backend.doc(u"teams/T1"_s), QVariantMap{{u"ownerId"_s, u"someone"_s}});
        team.set(backend.doc(u"teams/T1/members/"_s + coach), QVariantMap{{u"role"_s, u"coach"_s}});
        team.set(backend.doc(u"teams/T1/members/"_s + player), QVariantMap{{u"role"_s, u"player"_s}});
        QCoro::waitFor(team.commit());
        // The game is stored as the screen leaves it: each play's down tags are the ones its down
        // chain derives, so that no benchmark starts by bringing 225 plays' downs in step.
        QList<FilmCut> gameCuts;
        QList<QVariantMap> fields;
        for (int i = 0; i < kGameCuts; ++i) {
            fields.append(cutFields(i));
            gameCuts.append(FilmCut::fromDoc(cutId(i), fields.last()).value());
        }
        for (const CutTagsWrite& write : downChainWrites(gameCuts)) {
            fields[write.id.mid(1).toInt()].insert(u"tags"_s, write.tags);
        }
        platform::WriteBatch cuts = backend.batch();
        for (int i = 0; i < kGameCuts; ++i) {
            cuts.set(backend.doc(u"filmCuts/"_s + cutId(i)), fields.at(i));
        }
        QCoro::waitFor(cuts.commit());
    }

    static QString cutId(int i) { return u"c%1"_s.arg(i, 3, 10, QLatin1Char('0')); }

    static QVariantMap cutFields(int i)
    {
        return {{u"teamId"_s, u"T1"_s},         {u"gameId"_s, u"g1"_s},  {u"videoId"_s, u"v1"_s},
                {u"startSec"_s, i * 8.0},       {u"endSec"_s, i * 8.0 + 6.0}, {u"name"_s, QString()},
                {u"tags"_s, QVariantList{u"down_1"_s}}, {u"side"_s, u"O"_s}, {u"createdBy"_s, u"someone"_s}};
    }

    void signIn(const QString& email)
    {
        QCoro::waitFor(app->auth().signInWithEmailAndPassword(email, u"secret1"_s));
    }
};

// --- A coach's edit reaching another listener of a 300-cut game ----------------------------------

void BM_CutsStreamUpdateToSecondListener(benchmark::State& state)
{
    Team team;
    team.signIn(u"player@example.com"_s);
    FilmCutsService viewer(*team.app);
    QObject screen;
    QString expected;
    bool seen = false;
    int cutCount = 0;
    FilmSubscription subscription = viewer.cutsStream(
        u"T1"_s, u"g1"_s, &screen,
        [&](const QList<FilmCut>& cuts) {
            cutCount = int(cuts.size());
            seen = !expected.isEmpty() && cuts.at(150).name == expected;
        },
        [](const FilmServiceException& error) { qFatal("The stream failed: %s", error.what()); });
    processUntil([&] { return cutCount == kGameCuts; });

    team.signIn(u"coach@example.com"_s);
    FilmCutsService editor(*team.app);
    int i = 0;
    for (auto _ : state) {
        expected = u"Play %1"_s.arg(++i);
        seen = false;
        FilmCutsService::CutUpdate update;
        update.name = expected;
        QCoro::waitFor(editor.updateCut(u"c150"_s, update));
        processUntil([&] { return seen; });
    }
    state.counters["cuts"] = cutCount;
}
BENCHMARK(BM_CutsStreamUpdateToSecondListener)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CutsStreamUpdateAnchor(benchmark::State& state)
{
    Team team;
    const platform::DocumentStore backend = team.app->privilegedFirestore();
    QObject screen;
    QString expected;
    bool seen = false;
    qsizetype count = 0;
    const platform::Query query = backend.collection(u"filmCuts"_s)
                                      .where(u"teamId"_s, platform::QueryOperator::Equal, u"T1"_s)
                                      .where(u"gameId"_s, platform::QueryOperator::Equal, u"g1"_s)
                                      .orderBy(u"startSec"_s);
    platform::ListenerRegistration registration = query.onSnapshot(&screen, [&](const platform::QuerySnapshot& snapshot) {
        count = snapshot.size();
        seen = !expected.isEmpty() && snapshot.at(150).get(u"name"_s).toString() == expected;
    });
    processUntil([&] { return count == kGameCuts; });
    int i = 0;
    for (auto _ : state) {
        expected = u"Play %1"_s.arg(++i);
        seen = false;
        QCoro::waitFor(backend.doc(u"filmCuts/c150"_s).update(QVariantMap{{u"name"_s, expected}}));
        processUntil([&] { return seen; });
    }
    state.counters["cuts"] = double(count);
}
BENCHMARK(BM_CutsStreamUpdateAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- commitCutPlan of 50 cuts ----------------------------------------------------------------------

CutPlan planOf(int cuts, int round)
{
    CutPlan plan;
    plan.fillsGap = true;
    for (int i = 0; i < cuts; ++i) {
        const double start = 10000.0 + round * 1000.0 + i * 4.0;
        plan.spans.append(TimeSpan{start, start + 4.0});
    }
    return plan;
}

void BM_CommitCutPlan50(benchmark::State& state)
{
    Team team;
    team.signIn(u"coach@example.com"_s);
    FilmCutsService service(*team.app);
    int round = 0;
    for (auto _ : state) {
        const QStringList ids = QCoro::waitFor(
            service.commitCutPlan(u"T1"_s, u"g1"_s, u"v1"_s, planOf(kPlanCuts, round++), {}, u"O"_s, std::nullopt));
        benchmark::DoNotOptimize(ids);
    }
}
BENCHMARK(BM_CommitCutPlan50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CommitCutPlan50Anchor(benchmark::State& state)
{
    Team team;
    const platform::DocumentStore backend = team.app->privilegedFirestore();
    int round = 0;
    for (auto _ : state) {
        platform::WriteBatch batch = backend.batch();
        const CutPlan plan = planOf(kPlanCuts, round++);
        for (const TimeSpan& span : plan.spans) {
            QVariantMap fields = Team::cutFields(0);
            fields.insert(u"startSec"_s, span.start);
            fields.insert(u"endSec"_s, span.end);
            batch.set(backend.collection(u"filmCuts"_s).doc(), fields);
        }
        QCoro::waitFor(batch.commit());
    }
}
BENCHMARK(BM_CommitCutPlan50Anchor)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- S on a 300-cut game --------------------------------------------------------------------------

// A one-play split of cut `index` in its middle, as S there plans it.
CutPlan splitOf(int index, double end)
{
    CutPlan plan;
    plan.splitCutId = u"c%1"_s.arg(index, 3, 10, QLatin1Char('0'));
    plan.previousEnd = end;
    plan.spans = {TimeSpan{index * 8.0 + 3.0, end}};
    return plan;
}

// The game film controller of a coach on the 300-cut game, its film loaded in a fake player.
struct CoachScreen {
    explicit CoachScreen(Team& team)
        : cuts(std::make_shared<FilmCutsService>(*team.app)),
          playback(std::make_shared<FilmPlaybackService>(tokens(), nullptr))
    {
        team.signIn(u"coach@example.com"_s);
        GameFilmController::Dependencies deps;
        deps.game.id = u"g1"_s;
        deps.teamId = u"T1"_s;
        deps.cuts = cuts;
        deps.playback = playback;
        deps.makePlayer = []() -> std::unique_ptr<platform::VideoPlayer> {
            auto player = std::make_unique<platform::FakeVideoPlayer>();
            player->setDuration(kGameCuts * 8.0);
            return player;
        };
        controller = std::make_unique<GameFilmController>(std::move(deps));
        controller->memberLoaded(true);
        controller->start();
        FilmVideo video;
        video.id = u"v1"_s;
        video.status = FilmVideoStatus::ready;
        video.assetType = u"game"_s;
        video.muxPlaybackId = u"pb"_s;
        controller->videosChanged({video});
        processUntil([&] { return controller->player() != nullptr && controller->cuts().size() == kGameCuts; });
    }

    static FilmPlaybackService::Backend tokens()
    {
        FilmPlaybackService::Backend backend;
        backend.callTokenFunction = [](QVariantMap) -> QCoro::Task<QVariantMap> { co_return QVariantMap{{u"token"_s, u"t"_s}}; };
        backend.streamBase = [] { return u"http://127.0.0.1:9/stream/"_s; };
        backend.imageBase = [] { return u"http://127.0.0.1:9/image/"_s; };
        return backend;
    }

    void playheadAt(double seconds)
    {
        controller->seek(seconds);
        processUntil([&] { return controller->positionSec() == seconds; });
    }

    std::shared_ptr<FilmCutsService> cuts;
    std::shared_ptr<FilmPlaybackService> playback;
    std::unique_ptr<GameFilmController> controller;
};

// The middle of the times of single iterations, in milliseconds.
double medianMs(std::vector<double> ms)
{
    if (ms.empty()) {
        return 0.0;
    }
    std::nth_element(ms.begin(), ms.begin() + std::ptrdiff_t(ms.size() / 2), ms.end());
    return ms[ms.size() / 2];
}

// Besides the mean, each split is timed alone: "median_ms" is the middle split, and "first2_ms"
// the first two splits together (the first ones pay for what the screen has not yet warmed up).
void BM_SplitKeyToNewRow(benchmark::State& state)
{
    Team team;
    CoachScreen screen(team);
    GameFilmController& controller = *screen.controller;
    int index = 0;
    std::vector<double> splitMs;
    for (auto _ : state) {
        state.PauseTiming();
        screen.playheadAt(index * 8.0 + 3.0);
        const int rows = controller.cutsModel()->rowCount();
        ++index;
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        controller.splitHere();
        processUntil([&] { return controller.cutsModel()->rowCount() == rows + 1 && !controller.isBusy(); });
        splitMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["median_ms"] = medianMs(splitMs);
    state.counters["first2_ms"] = splitMs.size() >= 2 ? splitMs[0] + splitMs[1] : 0.0;
}
BENCHMARK(BM_SplitKeyToNewRow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

void BM_SplitKeyAnchorCommitCutPlan(benchmark::State& state)
{
    Team team;
    team.signIn(u"coach@example.com"_s);
    FilmCutsService service(*team.app);
    int index = 0;
    std::vector<double> commitMs;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QStringList ids =
            QCoro::waitFor(service.commitCutPlan(u"T1"_s, u"g1"_s, u"v1"_s, splitOf(index, index * 8.0 + 6.0), {}, std::nullopt, std::nullopt));
        commitMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        ++index;
        benchmark::DoNotOptimize(ids);
    }
    state.counters["median_ms"] = medianMs(commitMs);
}
BENCHMARK(BM_SplitKeyAnchorCommitCutPlan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

// The two above, paired: each iteration times one split and one commitCutPlan of the same plan
// alone (on a second team of its own), in turns, so that both medians come from the same moments of
// the run. Each of the two comes after the same pause (the playhead moved), as a coach's S does;
// which goes first alternates.
void BM_SplitKeyBesideItsAnchor(benchmark::State& state)
{
    Team team;
    CoachScreen screen(team);
    GameFilmController& controller = *screen.controller;
    Team anchorTeam;
    anchorTeam.signIn(u"coach@example.com"_s);
    FilmCutsService anchor(*anchorTeam.app);
    int index = 0;
    std::vector<double> splitMs;
    std::vector<double> anchorMs;
    const auto split = [&] {
        screen.playheadAt(index * 8.0 + 3.0);
        const int rows = controller.cutsModel()->rowCount();
        QElapsedTimer clock;
        clock.start();
        controller.splitHere();
        processUntil([&] { return controller.cutsModel()->rowCount() == rows + 1 && !controller.isBusy(); });
        splitMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    };
    const auto commitAlone = [&] {
        screen.playheadAt(index * 8.0 + 3.0);
        QElapsedTimer clock;
        clock.start();
        const QStringList ids = QCoro::waitFor(
            anchor.commitCutPlan(u"T1"_s, u"g1"_s, u"v1"_s, splitOf(index, index * 8.0 + 3.0), {}, std::nullopt, std::nullopt));
        anchorMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(ids);
    };
    for (auto _ : state) {
        if (index % 2 == 0) {
            split();
            commitAlone();
        } else {
            commitAlone();
            split();
        }
        ++index;
    }
    const double splitMedian = medianMs(splitMs);
    const double anchorMedian = medianMs(anchorMs);
    state.counters["split_ms"] = splitMedian;
    state.counters["anchor_ms"] = anchorMedian;
    state.counters["ratio"] = anchorMedian > 0.0 ? splitMedian / anchorMedian : 0.0;
    state.counters["over_ms"] = splitMedian - anchorMedian;
}
BENCHMARK(BM_SplitKeyBesideItsAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

// --- Right held 2 s --------------------------------------------------------------------------------

constexpr int kHeldPresses = 60;
constexpr int kKeyRepeatMs = 33;
constexpr double kPressSeconds = GameFilmController::kTrimStepSec;
constexpr int kStallProbeMs = 5;
constexpr int kRoundTrips = 20;

QString cutIdOf(int index)
{
    return u"c%1"_s.arg(index, 3, 10, QLatin1Char('0'));
}

void BM_TrimKeyHeldTwoSeconds(benchmark::State& state)
{
    Team team;
    CoachScreen screen(team);
    GameFilmController& controller = *screen.controller;
    auto* writer = controller.findChild<CutTrimWriter*>();
    if (writer == nullptr) {
        state.SkipWithError("the controller has no trim writer");
        return;
    }
    // The anchor: one updateCut round trip alone, on a play the presses never touch.
    std::vector<double> roundTripMs;
    for (int i = 0; i < kRoundTrips; ++i) {
        FilmCutsService::CutUpdate update;
        update.endSec = 299 * 8.0 + 6.0 + (i % 2) * 0.5;
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(screen.cuts->updateCut(cutIdOf(299), update));
        roundTripMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(roundTripMs.begin(), roundTripMs.end());
    const double roundTrip = roundTripMs[roundTripMs.size() / 2];

    const platform::DocumentStore backend = team.app->privilegedFirestore();
    int index = 20;
    int mostWrites = 0;
    double longestStallMs = 0.0;
    bool exact = true;
    for (auto _ : state) {
        const QString cutId = cutIdOf(index);
        controller.playCut(index);
        processUntil([&] { return controller.selectedCut() && controller.selectedCut()->id == cutId; });
        const int writesBefore = writer->writesStarted();
        // Right: the key's command moves the selected play's end by GameFilmController::kTrimStepSec.
        QAction* trimEnd = controller.command(u"trimEndForward"_s);
        QElapsedTimer clock;
        clock.start();
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        qint64 lastProbeNs = 0;
        double stallMs = 0.0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            stallMs = std::max(stallMs, static_cast<double>(now - lastProbeNs) / 1e6 - kStallProbeMs);
            lastProbeNs = now;
        });
        int presses = 0;
        QTimer key;
        key.setTimerType(Qt::PreciseTimer);
        QObject::connect(&key, &QTimer::timeout, [&] {
            trimEnd->trigger();
            if (++presses == kHeldPresses) {
                key.stop();
            }
        });
        probe.start(kStallProbeMs);
        key.start(kKeyRepeatMs);

        processUntil([&] { return presses == kHeldPresses && !writer->isWriting() && !writer->pending(cutId); });
        probe.stop();
        mostWrites = std::max(mostWrites, writer->writesStarted() - writesBefore);
        longestStallMs = std::max(longestStallMs, stallMs);
        const platform::DocumentSnapshot stored = QCoro::waitFor(backend.doc(u"filmCuts/"_s + cutId).get());
        const double expectedEnd = index * 8.0 + 6.0 + kHeldPresses * kPressSeconds;
        exact = exact && std::abs(stored.get(u"endSec"_s).toDouble() - expectedEnd) < 1e-9
                && std::abs(stored.get(u"startSec"_s).toDouble() - index * 8.0) < 1e-9;
        index += 10;
    }
    state.counters["writes"] = mostWrites;
    state.counters["writes_allowed"] = std::floor(2000.0 / roundTrip) + 1.0;
    state.counters["update_round_trip_ms"] = roundTrip;
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["range_exact"] = exact ? 1.0 : 0.0;
}
BENCHMARK(BM_TrimKeyHeldTwoSeconds)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
