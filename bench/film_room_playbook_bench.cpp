// The film room's playbook over a book of 2,000 flag plays (bench_book's plays) whose team has
// 200 flag games with 5,000 clips, each clip showing one of the plays, in a 1280 x 800 window.
//
// - Set-up to badges: from pushing the screen to the first painted grid with its clip badges: the
//   active team resolved, the server's per-game clip counts and the team's games read from the
//   embedded backend, the counts added up per play, the grid laid out and painted with a cold
//   thumbnail cache. (The clips are seeded through the store, so the backend counts them as it
//   would the clip maker's.)
// - Anchor, same run: the flag playbook screen's first paint of the same 2,000 plays (pushed,
//   laid out, painted, cold thumbnail cache). Goal: the set-up at most twice the anchor.
// Wall time; the machine's load average is reported with each figure. Run with
// --benchmark_repetitions for medians.

#include <app/controllers/film/film_room_playbook_controller.h>
#include <app/models/json_codec.h>
#include <app/navigation/navigator.h>
#include <app/providers/mode_playbook.h>
#include <app/providers/play_provider.h>
#include <app/screens/film/film_room_playbook_screen.h>
#include <app/screens/playbook_screen.h>
#include <app/services/film_service.h>
#include <app/services/stream_first_value.h>
#include <app/services/team_service.h>
#include <app/theme/app_theme.h>
#include <app/widgets/playbook/playbook_grid.h>
#include <app/widgets/playbook/playbook_play_card.h>

#include <bench/support/bench_book.h>
#include <bench/support/bench_playbook_window.h>
#include <bench/support/bench_window.h>
#include <platform/auth/auth_service.h>
#include <platform/clock.h>
#include <platform/cloud_app.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/timestamp.h>
#include <platform/documents/write_batch.h>
#include <platform/uuid_source.h>
#include <tests/support/doubles/manual_one_shot_timers.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmapCache>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPlaybookPlays = 2000;
constexpr int kClipGames = 200;
constexpr int kClips = 5000;
constexpr int kBatchWrites = 400;
constexpr QSize kPlaybookWindow(1280, 800);

QList<Play> bookPlays()
{
    platform::SequentialUuidSource uuids;
    const LocalDateTime now = LocalDateTime::now(platform::Clock::system());
    QList<Play> plays;
    for (int i = 0; i < kPlaybookPlays; ++i) {
        plays.append(bench_book::makePlay(i, uuids, now));
    }
    return plays;
}

// Team T1 of `uid`: 200 flag games and 5,000 clips spread over them and over the plays.
void seedFilm(platform::CloudApp& backend, const QString& uid, const QStringList& playIds)
{
    platform::DocumentStore documents = backend.privilegedFirestore();
    auto batch = std::make_unique<platform::WriteBatch>(documents.batch());
    int writes = 0;
    const auto write = [&](const QString& path, const QVariantMap& data) {
        batch->set(documents.doc(path), data);
        if (++writes == kBatchWrites) {
            QCoro::waitFor(batch->commit());
            batch = std::make_unique<platform::WriteBatch>(documents.batch());
            writes = 0;
        }
    };
    write(u"teams/T1"_s, {{u"ownerId"_s, uid}, {u"name"_s, u"Hawks"_s}});
    write(u"users/"_s + uid, {{u"filmTeamId"_s, u"T1"_s}});
    for (int g = 0; g < kClipGames; ++g) {
        write(u"teams/T1/games/g%1"_s.arg(g), {{u"teamId"_s, u"T1"_s},
                                               {u"mode"_s, u"flag"_s},
                                               {u"opponent"_s, u"Opponent %1"_s.arg(g)},
                                               {u"season"_s, u"2025"_s},
                                               {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1000 + g))}});
    }
    for (int c = 0; c < kClips; ++c) {
        const int game = c % kClipGames;
        write(u"teams/T1/games/g%1/clips/c%2"_s.arg(game).arg(c),
              {{u"teamId"_s, u"T1"_s},
               {u"gameId"_s, u"g%1"_s.arg(game)},
               {u"season"_s, u"2025"_s},
               {u"opponent"_s, u"Opponent %1"_s.arg(game)},
               {u"week"_s, QString::number(game % 12 + 1)},
               {u"unit"_s, c % 3 == 0 ? u"D"_s : u"O"_s},
               {u"tags"_s, QStringList{u"Red zone"_s, u"Blitz"_s}},
               {u"playNumber"_s, c / kClipGames + 1},
               {u"playId"_s, playIds.at((c * 7) % playIds.size())},
               {u"status"_s, u"ready"_s},
               {u"muxPlaybackId"_s, u"pb-c%1"_s.arg(c)},
               {u"cutId"_s, u"c%1"_s.arg(c)},
               {u"videoId"_s, u"v%1"_s.arg(game)},
               {u"startSec"_s, 10.0 * (c / kClipGames)},
               {u"endSec"_s, 10.0 * (c / kClipGames) + 8.0},
               {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(5000 + c))}});
    }
    if (writes > 0) {
        QCoro::waitFor(batch->commit());
    }
}

// The clip pass's timers, made before the backend that takes them and gone after it.
struct ClipTimers {
    ManualOneShotTimers clipTimers;
};

// The dark window with the providers both screens read, signed in as the owner of team T1. The
// clips are seeded as they are; no clip pass undoes them.
struct FilmPlaybookBench : ClipTimers, bench_playbook_window::PlaybookWindow {
    FilmPlaybookBench() : FilmPlaybookBench(bookPlays()) {}

    explicit FilmPlaybookBench(const QList<Play>& plays)
        : PlaybookWindow(kPlaybookWindow, QString::fromUtf8(encodeJsonList(plays)),
                         {.brightness = Brightness::dark,
                          .backendOptions =
                              [this](platform::CloudApp::Options& options) { options.clipTimers = clipTimers.factory(); },
                          .beforeProviders =
                              [&plays](platform::CloudApp& backend) {
                                  const auto credential = QCoro::waitFor(backend.auth().createUserWithEmailAndPassword(
                                      u"owner@example.com"_s, u"secret1"_s));
                                  QStringList playIds;
                                  for (const Play& play : plays) {
                                      playIds.append(play.id);
                                  }
                                  seedFilm(backend, credential.user.uid, playIds);
                              }})
    {
    }
};

// Handles events until `done` holds, sleeping in the event loop between them as the program does
// (a busy loop would take the processor from the backend's threads it waits for).
template <typename Predicate>
void waitBlocking(Predicate done)
{
    QTimer wake;
    wake.start(50);
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

FilmPlaybookBench& sharedBench()
{
    // One backend and book for both figures, so they are taken on the same data.
    static FilmPlaybookBench* bench = new FilmPlaybookBench();
    return *bench;
}

void BM_FilmRoomPlaybookSetUpToBadges(benchmark::State& state)
{
    FilmPlaybookBench& bench = sharedBench();
    QImage target(kPlaybookWindow, QImage::Format_ARGB32_Premultiplied);
    qsizetype badged = 0;
    QList<double> setUpMs;
    for (auto _ : state) {
        state.PauseTiming();
        QPixmapCache::clear();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        auto* screen = new FilmRoomPlaybookScreen(u"flag"_s);
        (void)bench.navigator->push(screen);
        waitBlocking([screen] {
            return screen->controller() != nullptr
                && screen->controller()->setup() != FilmRoomPlaybookController::Setup::loading;
        });
        setUpMs.append(clock.nsecsElapsed() / 1e6);
        QApplication::processEvents();
        bench.window->render(&target);
        state.PauseTiming();
        if (screen->controller()->setup() != FilmRoomPlaybookController::Setup::ready) {
            state.SkipWithError("the set-up failed");
        }
        badged = 0;
        for (PlaybookPlayCard* card : screen->grid()->visibleCards()) {
            badged += FilmRoomPlaybookScreen::badgeOn(card).isEmpty() ? 0 : 1;
        }
        bench.navigator->pop();
        bench_window::drainEvents();
        state.ResumeTiming();
    }
    state.counters["plays"] = kPlaybookPlays;
    state.counters["clips"] = kClips;
    state.counters["cards_badged"] = static_cast<double>(badged);
    // The part of it until the counts are known (before the last frame).
    state.counters["counted_ms"] = bench_window::median(setUpMs);
    state.counters["load"] = bench_window::loadAverage();
}
BENCHMARK(BM_FilmRoomPlaybookSetUpToBadges)->Unit(benchmark::kMillisecond)->UseRealTime();

// Where the set-up's time goes: each of its reads on its own, in the same order.
void BM_SetUpReadsOneByOne(benchmark::State& state)
{
    FilmPlaybookBench& bench = sharedBench();
    FilmService films(*bench.cloud);
    TeamService teams(*bench.cloud);
    QList<double> teamMs;
    QList<double> clipsMs;
    QList<double> countsMs;
    QList<double> gamesMs;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QString teamId = QCoro::waitFor(teams.activeTeamId());
        teamMs.append(clock.nsecsElapsed() / 1e6);
        clock.restart();
        const QList<CloudClip> clips = QCoro::waitFor(films.clips().filterClips(teamId));
        clipsMs.append(clock.nsecsElapsed() / 1e6);
        clock.restart();
        const QList<GameClipCounts> counts = QCoro::waitFor(films.clips().clipCountsByGame(teamId));
        countsMs.append(clock.nsecsElapsed() / 1e6);
        clock.restart();
        const QList<Game> games = QCoro::waitFor(readGamesOnce(&films.games(), teamId, u"flag"_s));
        gamesMs.append(clock.nsecsElapsed() / 1e6);
        benchmark::DoNotOptimize(clips.size() + counts.size() + games.size());
    }
    state.counters["team_ms"] = bench_window::median(teamMs);
    // Every clip of the team (what the set-up once read) beside the counts it reads now.
    state.counters["clips_ms"] = bench_window::median(clipsMs);
    state.counters["counts_ms"] = bench_window::median(countsMs);
    state.counters["games_ms"] = bench_window::median(gamesMs);
    state.counters["load"] = bench_window::loadAverage();
}
BENCHMARK(BM_SetUpReadsOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

// The set-up alone, without a window: the controller made and its counts known.
void BM_SetUpWithoutWindow(benchmark::State& state)
{
    FilmPlaybookBench& bench = sharedBench();
    FilmService films(*bench.cloud);
    TeamService teams(*bench.cloud);
    FilmRoomPlaybookController::Dependencies dependencies;
    dependencies.library = &bench.store->library(AppMode::flag);
    dependencies.clips = &films.clips();
    dependencies.games = &films.games();
    dependencies.teams = &teams;
    for (auto _ : state) {
        FilmRoomPlaybookController controller(dependencies, u"flag"_s);
        waitBlocking([&controller] { return controller.setup() != FilmRoomPlaybookController::Setup::loading; });
    }
    state.counters["load"] = bench_window::loadAverage();
}
BENCHMARK(BM_SetUpWithoutWindow)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnchorFlagPlaybookFirstPaint(benchmark::State& state)
{
    FilmPlaybookBench& bench = sharedBench();
    QImage target(kPlaybookWindow, QImage::Format_ARGB32_Premultiplied);
    qsizetype cards = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QPixmapCache::clear();
        state.ResumeTiming();
        auto* screen = new PlaybookScreen();
        (void)bench.navigator->push(screen);
        QApplication::processEvents();
        bench.window->render(&target);
        state.PauseTiming();
        cards = screen->grid()->visibleCards().size();
        bench.navigator->pop();
        bench_window::drainEvents();
        state.ResumeTiming();
    }
    state.counters["plays"] = kPlaybookPlays;
    state.counters["cards_built"] = static_cast<double>(cards);
    state.counters["load"] = bench_window::loadAverage();
}
BENCHMARK(BM_AnchorFlagPlaybookFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
