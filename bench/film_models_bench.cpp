// The film models' hot paths, run on every snapshot of a game's cuts or a tape: deriving the downs
// of a 200-cut game (and the tag writes that keep them in step), reading the 200 cut documents,
// the playback timeline of a 60-section recorded tape, and sorting 5,000 cuts. Anchors, measured in
// the same run: a plain std::sort of the same number of start times, and one QHash of the cuts by id
// (the first step every lookup by cut takes). A frame at 60 Hz is 16,667 µs.

#include <app/models/film/cut_list.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/film_downs.h>
#include <app/models/film/film_tape.h>
#include <app/models/film/film_tape_take.h>
#include <app/models/film/tape_timeline.h>

#include <platform/documents/timestamp.h>

#include <QHash>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGameCuts = 200;
constexpr int kTapeSections = 60;
constexpr int kPlaysPerSection = 4;
constexpr int kManyCuts = 5'000;

QString cutId(int i)
{
    return u"cut"_s + QString::number(i).rightJustified(5, u'0');
}

// A game as coaches cut it: series of offense and defense plays of about 6 s, a special-teams play
// between possessions, some flags, some pinned downs, the cuts in the order of their creation.
QList<FilmCut> gameCuts(int count)
{
    std::mt19937 random(7);
    QList<FilmCut> cuts;
    cuts.reserve(count);
    double t = 3.0;
    for (int i = 0; i < count; ++i) {
        FilmCut cut;
        cut.id = cutId(i);
        cut.gameId = u"g1"_s;
        cut.videoId = u"v1"_s;
        cut.startSec = t;
        cut.endSec = t + 4.0 + double(random() % 40) / 10.0;
        t = cut.endSec + 1.0;
        const int series = i / 9;
        cut.side = i % 9 == 8 ? u"ST"_s : (series % 2 == 0 ? u"O"_s : u"D"_s);
        cut.tags = {u"formation_"_s + QString::number(i % 5)};
        if (random() % 10 == 0) {
            cut.tags.append(u"flag"_s);
        }
        if (random() % 12 == 0) {
            cut.downPinned = 1;
        }
        cut.deleted = random() % 25 == 0;
        cuts.append(cut);
    }
    std::shuffle(cuts.begin(), cuts.end(), random);
    return cuts;
}

QVariantMap cutDocument(const FilmCut& cut)
{
    QVariantList tags;
    for (const QString& tag : cut.tags) {
        tags.append(tag);
    }
    return {{u"teamId"_s, u"t1"_s},
            {u"gameId"_s, cut.gameId},
            {u"videoId"_s, cut.videoId},
            {u"startSec"_s, cut.startSec},
            {u"endSec"_s, cut.endSec},
            {u"name"_s, QString()},
            {u"tags"_s, tags},
            {u"createdBy"_s, u"u1"_s},
            {u"updatedBy"_s, u"u1"_s},
            {u"createdAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1'700'000'000'000))},
            {u"updatedAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(1'700'000'100'000))},
            {u"deleted"_s, cut.deleted},
            {u"side"_s, cut.side ? QVariant(*cut.side) : QVariant()},
            {u"downPinned"_s, cut.downPinned ? QVariant(qint64(*cut.downPinned)) : QVariant()}};
}

struct RecordedTape {
    RecordedTape()
    {
        const int plays = kTapeSections * kPlaysPerSection;
        cuts = gameCuts(plays);
        QList<TapeSection> sections;
        for (int s = 0; s < kTapeSections; ++s) {
            TapeSection section{u"s"_s + QString::number(s), s % 3 == 0 ? QString() : u"Section title"_s, {}};
            for (int p = 0; p < kPlaysPerSection; ++p) {
                section.playIds.append(cutId(s * kPlaysPerSection + p));
            }
            sections.append(section);
            FilmTapeTake intro;
            intro.id = u"intro"_s + QString::number(s);
            intro.sectionId = section.id;
            intro.status = s % 2 == 0 ? u"ready"_s : u"processing"_s;
            takes.append(intro);
        }
        tape.mode = u"recorded"_s;
        tape = tape.copyWithSections(sections);
        // Two takes per play, the newer one ready for most plays.
        for (int i = 0; i < plays; ++i) {
            for (int k = 0; k < 2; ++k) {
                FilmTapeTake take;
                take.id = u"take"_s + QString::number(i) + u'_' + QString::number(k);
                take.cutId = cutId(i);
                take.videoId = u"vt"_s + QString::number(i);
                take.status = k == 1 && i % 7 != 0 ? u"ready"_s : u"failed"_s;
                take.createdAt = platform::Timestamp::fromMSecs(1'700'000'000'000 + k * 1000);
                takes.append(take);
            }
        }
    }

    FilmTape tape;
    QList<FilmCut> cuts;
    QList<FilmTapeTake> takes;
};

void BM_DeriveDowns200(benchmark::State& state)
{
    const QList<FilmCut> cuts = gameCuts(kGameCuts);
    qsizetype entries = 0;
    for (auto _ : state) {
        const QHash<QString, DownInfo> downs = deriveDowns(cuts);
        entries = downs.size();
        benchmark::DoNotOptimize(downs);
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_DeriveDowns200)->Unit(benchmark::kMicrosecond);

void BM_DownChainWrites200(benchmark::State& state)
{
    const QList<FilmCut> cuts = gameCuts(kGameCuts);
    qsizetype writes = 0;
    for (auto _ : state) {
        const QList<CutTagsWrite> result = downChainWrites(cuts);
        writes = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["writes"] = double(writes);
}
BENCHMARK(BM_DownChainWrites200)->Unit(benchmark::kMicrosecond);

void BM_ReadCutDocuments200(benchmark::State& state)
{
    QList<QVariantMap> documents;
    for (const FilmCut& cut : gameCuts(kGameCuts)) {
        documents.append(cutDocument(cut));
    }
    for (auto _ : state) {
        QList<FilmCut> cuts;
        cuts.reserve(documents.size());
        for (qsizetype i = 0; i < documents.size(); ++i) {
            cuts.append(FilmCut::fromDoc(cutId(int(i)), documents.at(i)).value());
        }
        benchmark::DoNotOptimize(cuts);
    }
}
BENCHMARK(BM_ReadCutDocuments200)->Unit(benchmark::kMicrosecond);

// Anchor: a plain sort of 200 start times.
void BM_AnchorSortStartTimes200(benchmark::State& state)
{
    std::vector<double> starts;
    for (const FilmCut& cut : gameCuts(kGameCuts)) {
        starts.push_back(cut.startSec);
    }
    for (auto _ : state) {
        std::vector<double> sorted = starts;
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(BM_AnchorSortStartTimes200)->Unit(benchmark::kMicrosecond);

void BM_TapeTimeline60Sections(benchmark::State& state)
{
    const RecordedTape recorded;
    qsizetype rows = 0;
    for (auto _ : state) {
        const QList<TapeTimelineItem> items = tapeTimeline(recorded.tape, recorded.cuts, recorded.takes);
        rows = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["rows"] = double(rows);
    state.counters["takes"] = double(recorded.takes.size());
}
BENCHMARK(BM_TapeTimeline60Sections)->Unit(benchmark::kMicrosecond);

// Anchor: the tape's cuts in a QHash by id, alone.
void BM_AnchorHashTapeCuts(benchmark::State& state)
{
    const RecordedTape recorded;
    for (auto _ : state) {
        QHash<QString, const FilmCut*> byId;
        byId.reserve(recorded.cuts.size());
        for (const FilmCut& cut : recorded.cuts) {
            byId.insert(cut.id, &cut);
        }
        benchmark::DoNotOptimize(byId);
    }
}
BENCHMARK(BM_AnchorHashTapeCuts)->Unit(benchmark::kMicrosecond);

void BM_SortCuts5000(benchmark::State& state)
{
    const QList<FilmCut> cuts = gameCuts(kManyCuts);
    for (auto _ : state) {
        const QList<FilmCut> sorted = sortCuts(cuts);
        benchmark::DoNotOptimize(sorted);
    }
    state.SetItemsProcessed(state.iterations() * kManyCuts);
}
BENCHMARK(BM_SortCuts5000)->Unit(benchmark::kMicrosecond);

// Anchor: a plain sort of 5,000 start times.
void BM_AnchorSortStartTimes5000(benchmark::State& state)
{
    std::vector<double> starts;
    for (const FilmCut& cut : gameCuts(kManyCuts)) {
        starts.push_back(cut.startSec);
    }
    for (auto _ : state) {
        std::vector<double> sorted = starts;
        std::sort(sorted.begin(), sorted.end());
        benchmark::DoNotOptimize(sorted);
    }
    state.SetItemsProcessed(state.iterations() * kManyCuts);
}
BENCHMARK(BM_AnchorSortStartTimes5000)->Unit(benchmark::kMicrosecond);

} // namespace
