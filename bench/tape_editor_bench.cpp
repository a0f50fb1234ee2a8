// The tape editor with a long teach tape: 300 plays in 30 sections of 10, a take for every play,
// in a 1280 x 800 window.
//
// - Takes event: a new list of the tape's 300 takes (every take's status flipped between
//   "uploading" and "ready", so that every chip changes) handed to the editor, to the window
//   painted again with the rebuilt list. Anchor, same run: a plain QListWidget filled with the same
//   330 rows (section titles and play names) from being made to its first paint. Goal: at most
//   twice the anchor and under 16 ms.
// - Drop: a play dragged to another section (the editor's move), its sections written to a store
//   that reports them back at once as the tape stream would, to the window painted with the rows
//   moved.
// - Local takes: the editor's look-up of the local copies of its 300 takes (every one remembered,
//   its file present).
// Medians are Google Benchmark's over the iterations; the machine's load average is reported.

#include <app/controllers/film/tape_editor_controller.h>
#include <app/screens/film/tape_editor_screen.h>
#include <app/services/local_takes.h>
#include <app/theme/app_theme.h>
#include <app/widgets/film/tape_editor_list.h>

#include <bench/support/bench_window.h>
#include <tests/support/doubles/fake_preferences_store.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSections = 30;
constexpr int kPlaysPerSection = 10;
constexpr QSize kEditorWindow(1280, 800);

FilmTape longTape()
{
    FilmTape tape;
    tape.id = u"tape1"_s;
    tape.teamId = u"team1"_s;
    tape.title = u"Install week"_s;
    tape.mode = u"recorded"_s;
    tape.hasStoredSections = true;
    for (int s = 0; s < kSections; ++s) {
        TapeSection section;
        section.id = u"s%1"_s.arg(s);
        section.title = u"Concept %1"_s.arg(s + 1);
        for (int p = 0; p < kPlaysPerSection; ++p) {
            section.playIds.append(u"c%1"_s.arg(s * kPlaysPerSection + p));
        }
        tape.cutIds += section.playIds;
        tape.sections.append(section);
    }
    return tape;
}

QList<FilmTapeTake> takesWith(const FilmTape& tape, const QString& status)
{
    QList<FilmTapeTake> takes;
    for (const QString& cutId : tape.cutIds) {
        FilmTapeTake take;
        take.id = u"t-"_s + cutId;
        take.cutId = cutId;
        take.status = status;
        take.createdAt = platform::Timestamp::fromMSecs(1000);
        takes.append(take);
    }
    return takes;
}

QCoro::Task<QList<FilmCut>> benchCuts(QStringList ids)
{
    QList<FilmCut> cuts;
    for (const QString& id : ids) {
        FilmCut cut;
        cut.id = id;
        cut.startSec = 12;
        cut.endSec = 19;
        cut.tags = {u"blitz"_s};
        cuts.append(cut);
    }
    co_return cuts;
}

QCoro::Task<bool> benchRecording()
{
    co_return true;
}

// The store: a sections write comes back at once as the tape stream would bring it.
struct EditorBench {
    EditorBench()
    {
        window = bench_window::showNavigatorWindow(kEditorWindow, Brightness::dark, navigator);
        TapeEditorScreen::Dependencies dependencies;
        TapeEditorController::Backend backend;
        EditorBench* self = this;
        backend.cutsByIds = [](QStringList ids) { return benchCuts(std::move(ids)); };
        backend.updateSections = [self](QList<TapeSection> sections) { return self->store(std::move(sections)); };
        dependencies.backend = backend;
        dependencies.isRecordingAvailable = [] { return benchRecording(); };
        dependencies.hasMicrophone = [] { return true; };
        dependencies.localTakes = &localTakes;
        screen = new TapeEditorScreen(u"team1"_s, tape.id, std::move(dependencies));
        QCoro::Task<QVariant> pushed = navigator->push(screen);
        Q_UNUSED(pushed)
        screen->controller()->tapeChanged(tape);
        screen->controller()->takesChanged(takesWith(tape, u"uploading"_s));
        bench_window::drainEvents();
        bench_window::spinUntil([this] { return screen->controller()->cuts().size() == tape.cutIds.size(); }, 10000);
        bench_window::drainEvents();
    }

    QCoro::Task<void> store(QList<TapeSection> sections)
    {
        tape = tape.copyWithSections(sections);
        screen->controller()->tapeChanged(tape);
        co_return;
    }

    void paint()
    {
        QApplication::processEvents();
        window->render(&target);
    }

    FilmTape tape = longTape();
    platform::FakePreferencesStore preferences;
    LocalTakes localTakes{preferences, [](const QString&) { return true; }};
    Navigator* navigator = nullptr;
    std::unique_ptr<QWidget> window;
    TapeEditorScreen* screen = nullptr;
    QImage target{kEditorWindow, QImage::Format_ARGB32_Premultiplied};
};

void BM_TakesEventToPaintedList(benchmark::State& state)
{
    EditorBench bench;
    const QList<FilmTapeTake> ready = takesWith(bench.tape, u"ready"_s);
    const QList<FilmTapeTake> uploading = takesWith(bench.tape, u"uploading"_s);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        QElapsedTimer timer;
        timer.start();
        bench.screen->controller()->takesChanged(flip ? ready : uploading);
        bench.paint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["rows"] = bench.screen->controller()->rows()->rowCount();
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_TakesEventToPaintedList)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

void BM_AnchorListWidgetOfTheSameRows(benchmark::State& state)
{
    EditorBench bench;
    QStringList texts;
    for (const TapeSection& section : bench.tape.sections) {
        texts.append(section.title);
        for (int i = 0; i < section.playIds.size(); ++i) {
            texts.append(u"Play %1"_s.arg(i + 1));
        }
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto* list = new QListWidget(bench.window.get());
        for (const QString& text : std::as_const(texts)) {
            list->addItem(text);
        }
        list->setGeometry(bench.window->rect());
        list->show();
        bench.paint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        delete list;
        bench_window::drainEvents();
    }
    state.counters["rows"] = texts.size();
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_AnchorListWidgetOfTheSameRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

void BM_DropWriteStreamRowsMoved(benchmark::State& state)
{
    EditorBench bench;
    bool back = false;
    for (auto _ : state) {
        // The first play of the first section to the end of the second section and back again.
        back = !back;
        const qsizetype from = back ? 1 : 2 * (kPlaysPerSection + 1);
        const qsizetype to = back ? 2 * (kPlaysPerSection + 1) + 1 : 1;
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<void> moved = bench.screen->controller()->movePlay(from, to);
        bench_window::spinUntil([&moved] { return moved.isReady(); }, 5000, 1);
        bench.paint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_DropWriteStreamRowsMoved)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

void BM_RefreshLocalOverAllTakes(benchmark::State& state)
{
    EditorBench bench;
    for (const QString& cutId : bench.tape.cutIds) {
        QCoro::Task<void> remembered = bench.localTakes.remember(u"t-"_s + cutId, u"/takes/"_s + cutId + u".mp4"_s);
        bench_window::spinUntil([&remembered] { return remembered.isReady(); }, 5000, 1);
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<void> refreshed = bench.screen->controller()->refreshLocal();
        bench_window::spinUntil([&refreshed] { return refreshed.isReady(); }, 5000, 1);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["local_paths"] = bench.screen->controller()->localPaths().size();
    state.counters["load_avg"] = bench_window::loadAverage();
}
BENCHMARK(BM_RefreshLocalOverAllTakes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

} // namespace
