// The playbook store with 2,000 plays of 20 players and 10 routes each (about 17 MB of JSON):
// loading the whole list, saving after a change to one play, and the JSON form's encode and
// decode speed. The anchors, measured in the same run, are a plain QJsonDocument parse and write
// of the same text, and for the save that same write stored directly in SQLite (one transaction,
// full sync, as the store writes). Every figure is wall time: the store's SQLite work runs on its
// worker while the caller waits, and its figures include the text's conversion to and from UTF-8.
//
// Book sizes of 200, 2,000 and 20,000 plays (argument "plays"), on the SQLite store, which keeps
// the play list element by element:
// - BM_StoreSaveOnePlaySized: saving one changed play, beside BM_AnchorInsertOnePlay (one INSERT
//   OR REPLACE of that play's JSON into a plain SQLite table holding the book, full sync); its
//   counter gui_cpu_ms is the calling (GUI) thread's processor time per save.
// - BM_StoreFirstSaveAfterLoad: the first save of a session, right after the load.
// - BM_StoreOpenPlaybook: opening the store and loading the book, wall and process processor time,
//   with the bytes read (/proc/self/io rchar) per byte of the stored book (read_per_stored_byte),
//   beside BM_AnchorParseBook, a QJsonDocument parse of the same text on one thread; and
//   BM_StoreLoadBesideParse, the two interleaved in each iteration, in process processor time.
// The load is broken down by BM_StoreReadPlaybookText (the SQLite read alone), BM_JsonListSlices
// (finding the elements) and BM_JsonDecodePlaybookInParts (parsing and reading them in parts,
// in order or over the store's helper threads). BM_StoreReadSmallSetting reads one small setting
// from a file that also holds a playbook of 200, 2,000 or 20,000 plays, beside the same read with no
// playbook stored (the anchor).

#include <app/models/json_codec.h>
#include <bench/support/bench_book.h>
#include <app/models/json_list_slices.h>
#include <app/models/play.h>
#include <app/providers/play_provider.h>

#include <platform/clock.h>
#include <platform/parallel_parts.h>
#include <platform/preferences/preferences_store.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <platform/preferences/sqlite_preferences_store.h>
#include <platform/sqlite/sqlite_database.h>
#include <platform/uuid_source.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <vector>

#include <time.h>
#include <unistd.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPlays = 2000;
using bench_book::bookElementsOf;
using bench_book::makePlay;

// The stored text of a playbook of `count` plays.
QByteArray playbookTextOf(int count)
{
    platform::SequentialUuidSource uuids;
    const LocalDateTime now = LocalDateTime::now(platform::Clock::system());
    QList<Play> plays;
    for (int i = 0; i < count; ++i) {
        plays.append(makePlay(i, uuids, now));
    }
    return encodeJsonList(plays);
}

QByteArray playbookText()
{
    static const QByteArray text = playbookTextOf(kPlays);
    return text;
}

QList<Play> playbook()
{
    return decodeJsonList<Play>(playbookText(), platform::Clock::system()).value();
}

void BM_JsonDecodePlaybook(benchmark::State& state)
{
    const QByteArray text = playbookText();
    for (auto _ : state) {
        auto plays = decodeJsonList<Play>(text, platform::Clock::system());
        benchmark::DoNotOptimize(plays);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_JsonDecodePlaybook)->UseRealTime()->Unit(benchmark::kMillisecond);

// The parts of the store's load on its worker: finding the elements, then parsing and reading
// them in parts over the store's helper threads.
void BM_JsonListSlices(benchmark::State& state)
{
    const QByteArray text = playbookText();
    for (auto _ : state) {
        auto elements = JsonListSlices::split(text);
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_JsonListSlices)->UseRealTime()->Unit(benchmark::kMillisecond);

// Argument 0 runs the parts one after another on the calling thread; 1 as the store does.
void BM_JsonDecodePlaybookInParts(benchmark::State& state)
{
    const QByteArray text = playbookText();
    platform::ParallelParts helpers(u"bench-helper"_s, platform::ParallelParts::helpersForThisMachine());
    const bool parallel = state.range(0) != 0;
    const auto runParts = [&helpers, parallel](qsizetype count, const std::function<void(qsizetype)>& part) {
        if (parallel) {
            helpers.run(count, part);
        } else {
            platform::runPartsInOrder(count, part);
        }
    };
    for (auto _ : state) {
        auto plays = decodeJsonListInParts<Play>(text, platform::Clock::system(), runParts);
        benchmark::DoNotOptimize(plays);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_JsonDecodePlaybookInParts)->ArgName("parallel")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_AnchorQJsonDocumentParse(benchmark::State& state)
{
    const QByteArray text = playbookText();
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_AnchorQJsonDocumentParse)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_JsonEncodePlaybook(benchmark::State& state)
{
    const QList<Play> plays = playbook();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray text = encodeJsonList(plays);
        bytes += text.size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_JsonEncodePlaybook)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_AnchorQJsonDocumentWrite(benchmark::State& state)
{
    const QJsonDocument document = QJsonDocument::fromJson(playbookText());
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray text = document.toJson(QJsonDocument::Compact);
        bytes += text.size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_AnchorQJsonDocumentWrite)->UseRealTime()->Unit(benchmark::kMillisecond);

// The anchor of the save: the same write, its text stored directly in SQLite on this thread as the
// store stores it (write-ahead log, full sync, one transaction).
void BM_AnchorQJsonDocumentWriteAndStore(benchmark::State& state)
{
    const QJsonDocument document = QJsonDocument::fromJson(playbookText());
    QTemporaryDir dir;
    QString error;
    auto db = platform::SqliteDatabase::open(dir.filePath(u"anchor.sqlite"_s), &error);
    if (!db) {
        qFatal("Cannot open the anchor database: %s", qPrintable(error));
    }
    db->exec(u"PRAGMA synchronous=FULL; CREATE TABLE preferences (key TEXT NOT NULL, kind TEXT NOT NULL, value);"
             "CREATE UNIQUE INDEX preferences_by_key ON preferences (key);"_s);
    auto upsert = db->prepare(u"INSERT INTO preferences (key, kind, value) VALUES (?1, 'text', ?2)"
                              " ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value"_s);
    for (auto _ : state) {
        const QByteArray text = document.toJson(QJsonDocument::Compact);
        platform::SqliteTransaction transaction(*db);
        upsert->reset();
        upsert->bind(1, u"plays"_s).bind(2, QString::fromUtf8(text));
        upsert->run();
        transaction.commit();
    }
    state.SetBytesProcessed(state.iterations() * playbookText().size());
}
BENCHMARK(BM_AnchorQJsonDocumentWriteAndStore)->UseRealTime()->Unit(benchmark::kMillisecond);

// The preferences store under the playbook: argument 0 is the in-memory fake (the store's own
// work alone), 1 the SQLite store on a temporary file (what the application runs on).
struct BenchStore {
    explicit BenchStore(const benchmark::State& state)
    {
        if (state.range(0) == 0) {
            store = std::make_unique<platform::FakePreferencesStore>();
        } else {
            store = std::make_unique<platform::SqlitePreferencesStore>(dir.filePath(u"preferences.sqlite"_s));
        }
        QCoro::waitFor(store->setString(u"plays"_s, QString::fromUtf8(playbookText())));
    }

    // The fake store keeps every written value; only the stored one matters here.
    void forgetWrites()
    {
        if (auto* fake = dynamic_cast<platform::FakePreferencesStore*>(store.get())) {
            fake->clearWrites();
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::PreferencesStore> store;
};

// The store's load of the stored list: read, decode, replace.
void BM_StoreLoadPlaybook(benchmark::State& state)
{
    BenchStore preferences(state);
    PlayProvider provider(*preferences.store);
    for (auto _ : state) {
        QCoro::waitFor(provider.loadPlays(AppMode::flag));
    }
    state.SetBytesProcessed(state.iterations() * playbookText().size());
    state.counters["plays"] = static_cast<double>(provider.library(AppMode::flag).items().size());
}
BENCHMARK(BM_StoreLoadPlaybook)->ArgName("sqlite")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The SQLite store's read of the stored list alone, handed to a reader that only looks at it: the
// part of the load that is not decoding.
void BM_StoreReadPlaybookText(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::SqlitePreferencesStore preferences(dir.filePath(u"preferences.sqlite"_s));
    QCoro::waitFor(preferences.setString(u"plays"_s, QString::fromUtf8(playbookText())));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const auto read = QCoro::waitFor(preferences.readText(u"plays"_s, [&bytes](QByteArrayView utf8, const platform::PartRunner&) {
            bytes += utf8.size();
            return true;
        }));
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_StoreReadPlaybookText)->UseRealTime()->Unit(benchmark::kMillisecond);

// Saving one changed play of the loaded playbook: the whole list is written again.
void BM_StoreSaveOnePlay(benchmark::State& state)
{
    BenchStore preferences(state);
    PlayProvider provider(*preferences.store);
    QCoro::waitFor(provider.loadPlays(AppMode::flag));
    provider.editor().loadPlay(provider.library(AppMode::flag).items().at(kPlays / 2));
    // The first save after a load encodes every play once; later saves encode only the changed one.
    QCoro::waitFor(provider.saveCurrentPlay());
    int round = 0;
    for (auto _ : state) {
        provider.setPlayName(u"Renamed %1"_s.arg(++round));
        QCoro::waitFor(provider.saveCurrentPlay());
        preferences.forgetWrites();
    }
    state.SetBytesProcessed(state.iterations() * playbookText().size());
}
BENCHMARK(BM_StoreSaveOnePlay)->ArgName("sqlite")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same save with every play encoded again, as a store without remembered text would.
void BM_StoreSaveOnePlayEncodingAll(benchmark::State& state)
{
    const QList<Play> plays = playbook();
    platform::FakePreferencesStore preferences;
    for (auto _ : state) {
        QCoro::waitFor(preferences.setString(u"plays"_s, QString::fromUtf8(encodeJsonList(plays))));
        preferences.clearWrites();
    }
    state.SetBytesProcessed(state.iterations() * playbookText().size());
}
BENCHMARK(BM_StoreSaveOnePlayEncodingAll)->UseRealTime()->Unit(benchmark::kMillisecond);

// A preferences file as the application leaves it: a few small settings beside the flag playbook
// of `plays` plays (none for 0), written once per size and kept until the program ends, so that
// every run of a benchmark opens the same file.
QString preferencesFileWithBook(int plays)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> files;
    std::unique_ptr<QTemporaryDir>& dir = files[plays];
    const bool made = dir != nullptr;
    if (!made) {
        dir = std::make_unique<QTemporaryDir>();
    }
    const QString path = dir->filePath(u"preferences.sqlite"_s);
    if (made) {
        return path;
    }
    platform::SqlitePreferencesStore store(path);
    QList<platform::PreferenceChange> changes{
        {.key = u"theme_mode"_s, .value = platform::PreferenceValue(u"dark"_s)},
        {.key = u"show_los"_s, .value = platform::PreferenceValue(true)},
        {.key = u"tutorial_completed"_s, .value = platform::PreferenceValue(true)},
        {.key = u"cloudSyncEnabled"_s, .value = platform::PreferenceValue(false)},
        {.key = u"tagOrder"_s, .value = platform::PreferenceValue(u"[\"Red zone\"]"_s)},
    };
    if (plays > 0) {
        changes.append({.key = u"plays"_s, .value = platform::PreferenceValue(QString::fromUtf8(playbookTextOf(plays)))});
    }
    QCoro::waitFor(store.writeBatch(std::move(changes)));
    return path;
}

// Reading one small setting ("show_los", a bool) from a store whose file also holds a playbook of
// the given size; 0 plays is the anchor. With "absent" 1 the key read is not stored at all.
void BM_StoreReadSmallSetting(benchmark::State& state)
{
    const int plays = static_cast<int>(state.range(0));
    const QString key = state.range(1) != 0 ? u"show_grid"_s : u"show_los"_s;
    platform::SqlitePreferencesStore store(preferencesFileWithBook(plays));
    // The first read waits for the store's opening.
    benchmark::DoNotOptimize(QCoro::waitFor(store.value(key)));
    for (auto _ : state) {
        auto value = QCoro::waitFor(store.value(key));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_StoreReadSmallSetting)
    ->ArgNames({"plays", "absent"})
    ->ArgsProduct({{0, 200, 2000, 20000}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// The calling thread's processor time, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The bytes this process has read through system calls so far (/proc/self/io rchar): from the
// disk or from the page cache alike.
qint64 bytesReadSoFar()
{
    QFile io(u"/proc/self/io"_s);
    if (!io.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar: ")) {
            return line.mid(7).trimmed().toLongLong();
        }
    }
    return 0;
}

// A preferences file holding a flag book of `plays` plays as the store keeps it (element by
// element), made once per size and kept until the program ends.
QString preferencesFileWithElements(int plays)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> files;
    std::unique_ptr<QTemporaryDir>& dir = files[plays];
    if (dir) {
        return dir->filePath(u"preferences.sqlite"_s);
    }
    dir = std::make_unique<QTemporaryDir>();
    const QString path = dir->filePath(u"preferences.sqlite"_s);
    platform::SqlitePreferencesStore store(path);
    QList<platform::PreferenceChange> changes;
    changes.append(platform::PreferenceChange::ofList(u"plays"_s, bookElementsOf(plays)));
    changes.append({.key = u"theme_mode"_s, .value = platform::PreferenceValue(u"dark"_s)});
    QCoro::waitFor(store.writeBatch(std::move(changes)));
    return path;
}

// Saving one changed play of a loaded book of the given size, again and again.
void BM_StoreSaveOnePlaySized(benchmark::State& state)
{
    const int plays = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"preferences.sqlite"_s);
    QFile::copy(preferencesFileWithElements(plays), path);
    platform::SqlitePreferencesStore store(path);
    PlayProvider provider(store);
    QCoro::waitFor(provider.loadPlays(AppMode::flag));
    provider.editor().loadPlay(provider.library(AppMode::flag).items().at(plays / 2));
    QCoro::waitFor(provider.saveCurrentPlay());
    int round = 0;
    double guiMs = 0;
    for (auto _ : state) {
        provider.setPlayName(u"Renamed %1"_s.arg(++round));
        const double before = threadCpuMs();
        QCoro::waitFor(provider.saveCurrentPlay());
        guiMs += threadCpuMs() - before;
    }
    state.counters["gui_cpu_ms"] = benchmark::Counter(guiMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StoreSaveOnePlaySized)->ArgName("plays")->Arg(200)->Arg(2000)->Arg(20000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The anchor of the save: one INSERT OR REPLACE of the changed play's JSON into a plain table of the
// book's plays (one row each), in a transaction with full sync, on this thread.
void BM_AnchorInsertOnePlay(benchmark::State& state)
{
    const int plays = static_cast<int>(state.range(0));
    const platform::JsonListElements& book = bookElementsOf(plays);
    QTemporaryDir dir;
    QString error;
    auto db = platform::SqliteDatabase::open(dir.filePath(u"anchor.sqlite"_s), &error);
    if (!db) {
        qFatal("Cannot open the anchor database: %s", qPrintable(error));
    }
    db->exec(u"PRAGMA synchronous=FULL; CREATE TABLE plays (id INTEGER PRIMARY KEY, json TEXT NOT NULL);"_s);
    auto insert = db->prepare(u"INSERT OR REPLACE INTO plays (id, json) VALUES (?1, ?2)"_s);
    {
        platform::SqliteTransaction transaction(*db);
        for (int i = 0; i < plays; ++i) {
            insert->reset();
            insert->bind(1, i).bind(2, QString::fromUtf8(book.at(i)));
            insert->run();
        }
        transaction.commit();
    }
    const QString changed = QString::fromUtf8(book.at(plays / 2));
    for (auto _ : state) {
        platform::SqliteTransaction transaction(*db);
        insert->reset();
        insert->bind(1, plays / 2).bind(2, changed);
        insert->run();
        transaction.commit();
    }
}
BENCHMARK(BM_AnchorInsertOnePlay)->ArgName("plays")->Arg(200)->Arg(2000)->Arg(20000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The first save of a session: the store opened and the book loaded (not timed), then one save.
void BM_StoreFirstSaveAfterLoad(benchmark::State& state)
{
    const int plays = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(u"preferences.sqlite"_s);
    QFile::copy(preferencesFileWithElements(plays), path);
    double guiMs = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<platform::SqlitePreferencesStore>(path);
        auto provider = std::make_unique<PlayProvider>(*store);
        QCoro::waitFor(provider->loadPlays(AppMode::flag));
        provider->editor().loadPlay(provider->library(AppMode::flag).items().at(plays / 2));
        provider->setPlayName(u"First %1"_s.arg(++round));
        state.ResumeTiming();
        const double before = threadCpuMs();
        QCoro::waitFor(provider->saveCurrentPlay());
        guiMs += threadCpuMs() - before;
        state.PauseTiming();
        provider.reset();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["gui_cpu_ms"] = benchmark::Counter(guiMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StoreFirstSaveAfterLoad)->ArgName("plays")->Arg(200)->Arg(2000)->Arg(20000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Opening the store on a file holding the book and loading the book, as the start of a session does.
void BM_StoreOpenPlaybook(benchmark::State& state)
{
    const int plays = static_cast<int>(state.range(0));
    const QString path = preferencesFileWithElements(plays);
    const double storedBytes = static_cast<double>(platform::jsonListText(bookElementsOf(plays)).size());
    qint64 read = 0;
    for (auto _ : state) {
        const qint64 before = bytesReadSoFar();
        platform::SqlitePreferencesStore store(path);
        PlayProvider provider(store);
        QCoro::waitFor(provider.loadPlays(AppMode::flag));
        read += bytesReadSoFar() - before;
        if (provider.library(AppMode::flag).items().size() != plays) {
            state.SkipWithError("the book did not load");
        }
    }
    state.counters["read_per_stored_byte"] =
        benchmark::Counter(static_cast<double>(read) / storedBytes, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<qint64>(state.iterations() * storedBytes));
}
BENCHMARK(BM_StoreOpenPlaybook)
    ->ArgName("plays")->Arg(200)->Arg(2000)->Arg(20000)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The anchor of the load: one QJsonDocument parse of the book's text on this thread.
void BM_AnchorParseBook(benchmark::State& state)
{
    const QByteArray text = platform::jsonListText(bookElementsOf(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_AnchorParseBook)
    ->ArgName("plays")->Arg(200)->Arg(2000)->Arg(20000)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The load beside its anchor, interleaved: each iteration parses the book's text with
// QJsonDocument, then opens the store on the file holding it and loads the book, and takes the
// process's processor time of each (every thread: the store's worker and helpers count, as the
// parse's one thread does). The figure is the load's; the counters give both medians and their
// ratio. Goal: the load within 1.5 times the parse at 2,000 plays.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double medianMs(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

void BM_StoreLoadBesideParse(benchmark::State& state)
{
    const int plays = static_cast<int>(state.range(0));
    const QString path = preferencesFileWithElements(plays);
    const QByteArray text = platform::jsonListText(bookElementsOf(plays));
    std::vector<double> loadMs;
    std::vector<double> parseMs;
    for (auto _ : state) {
        double before = processCpuMs();
        {
            QJsonDocument document = QJsonDocument::fromJson(text);
            benchmark::DoNotOptimize(document);
        }
        parseMs.push_back(processCpuMs() - before);
        before = processCpuMs();
        {
            platform::SqlitePreferencesStore store(path);
            PlayProvider provider(store);
            QCoro::waitFor(provider.loadPlays(AppMode::flag));
            if (provider.library(AppMode::flag).items().size() != plays) {
                state.SkipWithError("the book did not load");
            }
        }
        loadMs.push_back(processCpuMs() - before);
        state.SetIterationTime(loadMs.back() / 1000.0);
    }
    if (!loadMs.empty()) {
        state.counters["load_cpu_median_ms"] = medianMs(loadMs);
        state.counters["parse_cpu_median_ms"] = medianMs(parseMs);
        state.counters["median_ratio"] = medianMs(loadMs) / medianMs(parseMs);
    }
}
BENCHMARK(BM_StoreLoadBesideParse)
    ->ArgName("plays")->Arg(200)->Arg(2000)->Arg(20000)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace
