// The backend's clip maker over the documents alone (no media are made), in the embedded backend
// with its store on disk:
//
// - Derivation: 200 games of one team with 5,000 cuts (25 each) on ready film and no clips yet,
//   every game made once (a pass reads the game, its cuts, the team's videos and tags and its
//   clips, then commits its 25 new clips in one batch). Anchor, same run: committing 5,000 clip
//   documents of the same size through the same store, in the same 200 batches of 25. Goal: the
//   derivation at most twice the anchor. Each iteration works on a team of its own.
// - Edit to listener: a trimmed cut until a listener of its clip sees the new span, with the
//   maker's real 3 s quiet time (goal: within 3.5 s, 3 s of it the coalescing).
// Wall time; the machine's load average is reported with each figure. Run with
// --benchmark_repetitions for medians.

#include <bench/support/bench_backend.h>
#include <bench/support/bench_window.h>
#include <platform/cloud_app.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_snapshot.h>
#include <platform/documents/listener_registration.h>
#include <platform/documents/query.h>
#include <platform/documents/query_snapshot.h>
#include <platform/documents/timestamp.h>
#include <platform/documents/write_batch.h>
#include <platform/film/clip_maker.h>
#include <platform/film/clip_media.h>
#include <tests/support/doubles/manual_one_shot_timers.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>

#include <qcoro/qcorofuture.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDerivationGames = 200;
constexpr int kCutsPerGame = 25;
constexpr int kSeedBatchWrites = 400;

// Takes every encode and never finishes it: the figure is the documents' work alone.
class HeldClipMedia final : public platform::ClipMedia {
public:
    QCoro::Task<Made> makeClipMedia(platform::ClipMediaJob) override
    {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        m_held.append(promise);
        co_await promise->future();
        co_return Made{};
    }
    void removeClipMedia(const QString&, const QString&) override {}

private:
    QList<std::shared_ptr<QPromise<void>>> m_held;
};

QString gameId(int game)
{
    return u"g%1"_s.arg(game, 3, 10, QLatin1Char('0'));
}

// Writes many documents in batches of at most kSeedBatchWrites.
class SeedWriter {
public:
    explicit SeedWriter(platform::DocumentStore documents) : m_documents(std::move(documents)) { restart(); }
    ~SeedWriter() { flush(); }

    void set(const QString& path, const QVariantMap& data)
    {
        m_batch->set(m_documents.doc(path), data);
        if (++m_writes == kSeedBatchWrites) {
            flush();
        }
    }
    void flush()
    {
        if (m_writes > 0) {
            QCoro::waitFor(m_batch->commit());
        }
        restart();
    }

private:
    void restart()
    {
        m_batch = std::make_unique<platform::WriteBatch>(m_documents.batch());
        m_writes = 0;
    }

    platform::DocumentStore m_documents;
    std::unique_ptr<platform::WriteBatch> m_batch;
    int m_writes = 0;
};

// A team's games, each with a ready film of 20 minutes and its cuts of 8 s, no clips.
void seedTeam(platform::DocumentStore documents, const QString& teamId, int games)
{
    SeedWriter writer(documents);
    writer.set(u"teams/"_s + teamId, {{u"name"_s, teamId}});
    writer.set(u"teams/"_s + teamId + u"/filmTags/blitz"_s, {{u"label"_s, u"Blitz"_s}});
    for (int g = 0; g < games; ++g) {
        const QString game = gameId(g);
        writer.set(u"teams/"_s + teamId + u"/games/"_s + game,
                   {{u"teamId"_s, teamId}, {u"mode"_s, u"flag"_s}, {u"opponent"_s, u"Opponent %1"_s.arg(g)},
                    {u"season"_s, u"2025"_s}, {u"week"_s, QString::number(g % 12 + 1)}});
        writer.set(u"teams/"_s + teamId + u"/videos/v"_s + game,
                   {{u"teamId"_s, teamId}, {u"gameId"_s, game}, {u"status"_s, u"ready"_s},
                    {u"muxPlaybackId"_s, QString(u"pb-"_s + game)}, {u"durationSeconds"_s, 1200}});
        for (int c = 0; c < kCutsPerGame; ++c) {
            writer.set(u"filmCuts/"_s + teamId + u'-' + game + u"-c"_s + QString::number(c),
                       {{u"teamId"_s, teamId}, {u"gameId"_s, game}, {u"videoId"_s, QString(u"v"_s + game)},
                        {u"startSec"_s, 10.0 * c}, {u"endSec"_s, 10.0 * c + 8.0},
                        {u"side"_s, c % 3 == 0 ? u"D"_s : u"O"_s},
                        {u"tags"_s, QVariantList{u"blitz"_s, u"red_zone"_s}},
                        {u"playId"_s, u"play-%1"_s.arg(c)}});
        }
    }
}

QCoro::Task<void> makeGames(platform::ClipMaker* maker, QString teamId, int games)
{
    for (int g = 0; g < games; ++g) {
        co_await maker->makeGame(teamId, gameId(g));
    }
}

// An embedded backend whose own clip maker never runs on a mark (its quiet time never passes),
// and a maker of the benchmark's own on its store.
struct DerivationBench {
    DerivationBench()
    {
        platform::CloudApp::Options options = bench_backend::options(dir.path());
        options.startServer = false;
        options.clipTimers = heldTimers.factory();
        QString error;
        cloud = platform::CloudApp::create(options, &error);
        platform::ClipMaker::Options makerOptions;
        makerOptions.documents = cloud->privilegedFirestore();
        makerOptions.media = &media;
        makerOptions.timers = heldTimers.factory();
        maker = std::make_unique<platform::ClipMaker>(std::move(makerOptions),
                                                      std::make_shared<platform::ClipMaker::Target>());
    }

    QTemporaryDir dir;
    ManualOneShotTimers heldTimers;
    HeldClipMedia media;
    std::unique_ptr<platform::CloudApp> cloud;
    std::unique_ptr<platform::ClipMaker> maker;
};

void BM_DeriveClipsOf200GamesAnd5000Cuts(benchmark::State& state)
{
    DerivationBench bench;
    platform::DocumentStore documents = bench.cloud->privilegedFirestore();
    int run = 0;
    qsizetype clips = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString teamId = u"T%1"_s.arg(run++);
        seedTeam(documents, teamId, kDerivationGames);
        state.ResumeTiming();
        QCoro::waitFor(makeGames(bench.maker.get(), teamId, kDerivationGames));
        state.PauseTiming();
        clips = QCoro::waitFor(documents.collectionGroup(u"clips"_s).get()).size();
        state.ResumeTiming();
    }
    state.counters["clips_total"] = static_cast<double>(clips);
    state.counters["load"] = bench_window::loadAverage();
}
BENCHMARK(BM_DeriveClipsOf200GamesAnd5000Cuts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnchorCommit5000ClipDocumentsIn200Batches(benchmark::State& state)
{
    DerivationBench bench;
    platform::DocumentStore documents = bench.cloud->privilegedFirestore();
    // One game's clips as the maker writes them, to copy.
    seedTeam(documents, u"Model"_s, 1);
    QCoro::waitFor(makeGames(bench.maker.get(), u"Model"_s, 1));
    const platform::QuerySnapshot model = QCoro::waitFor(
        documents.collection(u"teams/Model/games/"_s + gameId(0) + u"/clips"_s).get());
    QList<QVariantMap> shapes;
    for (const platform::DocumentSnapshot& clip : model) {
        shapes.append(clip.data());
    }
    if (shapes.size() != kCutsPerGame) {
        state.SkipWithError("the model game has no clips");
        return;
    }
    int run = 0;
    for (auto _ : state) {
        const QString teamId = u"A%1"_s.arg(run++);
        for (int g = 0; g < kDerivationGames; ++g) {
            platform::WriteBatch batch = documents.batch();
            for (int c = 0; c < kCutsPerGame; ++c) {
                QVariantMap data = shapes.at(c);
                data.insert(u"teamId"_s, teamId);
                data.insert(u"gameId"_s, gameId(g));
                batch.set(documents.doc(u"teams/"_s + teamId + u"/games/"_s + gameId(g) + u"/clips/c"_s
                                        + QString::number(c)),
                          data);
            }
            QCoro::waitFor(batch.commit());
        }
    }
    state.counters["load"] = bench_window::loadAverage();
}
BENCHMARK(BM_AnchorCommit5000ClipDocumentsIn200Batches)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TrimmedCutReachesAListenersClip(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::CloudApp::Options options = bench_backend::options(dir.path());
    options.startServer = false;
    QString error;
    std::unique_ptr<platform::CloudApp> cloud = platform::CloudApp::create(options, &error);
    platform::DocumentStore documents = cloud->privilegedFirestore();
    seedTeam(documents, u"T1"_s, 1);
    const QString cutId = u"T1-"_s + gameId(0) + u"-c3"_s;
    const platform::DocumentReference clip =
        documents.doc(u"teams/T1/games/"_s + gameId(0) + u"/clips/"_s + cutId);
    double seenEnd = -1.0;
    QObject context;
    platform::ListenerRegistration listening = clip.onSnapshot(&context, [&seenEnd](const platform::DocumentSnapshot& snapshot) {
        if (snapshot.exists()) {
            seenEnd = snapshot.data().value(u"endSec"_s).toDouble();
        }
    });
    // The first pass (after the seed's quiet time) makes the clips.
    if (!bench_window::spinUntil([&seenEnd] { return seenEnd > 0; }, 20000)) {
        state.SkipWithError("the clip was never made");
        return;
    }
    // Every pass and encode the seed started has ended (an encode's end makes its game again at
    // once, which would pick the edit up without the quiet time).
    const auto settled = [&cloud] { return cloud->clips().isIdle(); };
    double end = 38.0;
    QList<double> seconds;
    for (auto _ : state) {
        bench_window::spinUntil(settled, 60000);
        end += 0.5;
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(documents.doc(u"filmCuts/"_s + cutId).update(QVariantMap{{u"endSec"_s, end}}));
        const double target = end;
        bench_window::spinUntil([&seenEnd, target] { return seenEnd == target; }, 20000, 1);
        seconds.append(clock.nsecsElapsed() / 1e9);
        state.SetIterationTime(seconds.last());
    }
    state.counters["median_s"] = bench_window::median(seconds);
    state.counters["goal_s"] = 3.5;
    state.counters["load"] = bench_window::loadAverage();
}
BENCHMARK(BM_TrimmedCutReachesAListenersClip)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
