#include <app/models/film/down_chain.h>

#include <tests/app/models/film/film_test_data.h>

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using film_test::cut;
using film_test::updateFrom;

namespace {

// One play from a code: a side ("O", "D", "ST", "-" for none), then "!" for flagged, "=n" for a
// pin, "x" for deleted.
FilmCut play(const QString& id, double start, QString code)
{
    std::optional<int> pinned;
    QStringList tags;
    const bool deleted = code.endsWith(u'x');
    if (deleted) {
        code.chop(1);
    }
    if (const qsizetype eq = code.indexOf(u'='); eq >= 0) {
        pinned = code.mid(eq + 1).toInt();
        code = code.left(eq);
    }
    if (code.endsWith(u'!')) {
        tags.append(u"flag"_s);
        code.chop(1);
    }
    FilmCut c = cut(id, start, start + 0.5, code == u"-"_s ? std::nullopt : std::optional(code), tags, pinned);
    c.deleted = deleted;
    return c;
}

// A game in time order, play i starting at second i, with ids "p0", "p1", ...; every play's tags
// already in step with the chain, so that only what a change does needs writing.
QList<FilmCut> settledGame(const QStringList& codes)
{
    QList<FilmCut> cuts;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        cuts.append(play(u"p"_s + QString::number(i), double(i), codes.at(i)));
    }
    for (const CutTagsWrite& write : downChainWrites(cuts)) {
        for (FilmCut& c : cuts) {
            if (c.id == write.id) {
                c.tags = write.tags;
            }
        }
    }
    return cuts;
}

// What a chain answers must be what a derivation of the whole game answers.
void expectDerivedAfresh(const DownChain& chain, const QList<FilmCut>& cuts)
{
    const QHash<QString, DownInfo> downs = deriveDowns(cuts);
    for (qsizetype place = 0; place < cuts.size(); ++place) {
        const QString& id = cuts.at(place).id;
        const std::optional<DownInfo> fresh = downs.contains(id) ? std::optional(downs.value(id)) : std::nullopt;
        EXPECT_EQ(chain.downAt(place), fresh) << "play " << id.toStdString();
    }
    EXPECT_EQ(chain.writes(), downChainWrites(cuts));
}

} // namespace

// Each change of a settled game, handed over with its changed run, gives what deriving the whole
// game gives, and derives again no more than the places named.
TEST(DownChain, AChangedRunGivesWhatDerivingTheWholeGameGives)
{
    const QStringList longDrive{u"O"_s, u"O"_s, u"O"_s, u"O"_s, u"O"_s, u"O"_s, u"O"_s, u"O"_s,
                                u"O"_s, u"O"_s, u"O"_s, u"O"_s, u"ST"_s, u"D"_s, u"D"_s, u"D"_s};
    const struct {
        const char* what;
        QStringList codes;
        std::function<void(QList<FilmCut>&)> change;
        // The most places the change may derive again; -1: any number.
        qsizetype mostDerived;
    } cases[] = {
        {"a split in the middle: the new play has no side", longDrive,
         [](QList<FilmCut>& cuts) {
             cuts[5].endSec = 5.25;
             cuts.insert(6, play(u"n"_s, 5.25, u"-"_s));
         },
         4},
        {"a split whose new play is offense: every later down of the drive moves", longDrive,
         [](QList<FilmCut>& cuts) { cuts.insert(6, play(u"n"_s, 5.25, u"O"_s)); }, 9},
        {"the first play changes side", longDrive, [](QList<FilmCut>& cuts) { cuts[0].side = u"D"_s; }, -1},
        {"the last play is pinned to the 1st down: the play before it gained it", longDrive,
         [](QList<FilmCut>& cuts) { cuts.last().downPinned = 1; }, 3},
        {"a play at the end is gone", longDrive, [](QList<FilmCut>& cuts) { cuts.removeLast(); }, 1},
        {"a play deleted in the run: the downs after it move up to special teams", longDrive,
         [](QList<FilmCut>& cuts) { cuts[3].deleted = true; }, 10},
        {"a flag in the run: the chain after it repeats a down until the pin", 
         {u"O"_s, u"O"_s, u"O"_s, u"O=2"_s, u"O"_s, u"O"_s},
         [](QList<FilmCut>& cuts) { cuts[1].tags.append(u"flag"_s); }, 3},
        {"a play without side after the run carries the changed chain on to the plays after it",
         {u"O"_s, u"O"_s, u"-"_s, u"O"_s, u"O"_s},
         [](QList<FilmCut>& cuts) { cuts[1].downPinned = 3; }, -1},
        {"a pin to the 1st down after plays of the other side: the offense play before them gained it",
         {u"O"_s, u"D"_s, u"D"_s, u"O"_s, u"O"_s},
         [](QList<FilmCut>& cuts) { cuts[3].downPinned = 1; }, 4},
        {"special teams put in the run cut the chain there",
         {u"O"_s, u"O"_s, u"O"_s, u"O"_s, u"O"_s, u"O"_s},
         [](QList<FilmCut>& cuts) { cuts.insert(3, play(u"k"_s, 2.5, u"ST"_s)); }, -1},
        {"every play replaced", {u"O"_s, u"O"_s, u"D"_s},
         [](QList<FilmCut>& cuts) {
             cuts = {play(u"a"_s, 0, u"D"_s), play(u"b"_s, 1, u"D!"_s), play(u"c"_s, 2, u"D"_s)};
         },
         -1},
        {"all plays gone", {u"O"_s, u"D"_s}, [](QList<FilmCut>& cuts) { cuts.clear(); }, -1},
        {"the first plays of an empty game", {},
         [](QList<FilmCut>& cuts) { cuts = {play(u"a"_s, 0, u"O"_s), play(u"b"_s, 1, u"O"_s)}; }, -1},
        {"a play moved out of time order: derived whole", {u"O"_s, u"O"_s, u"O"_s, u"O"_s},
         [](QList<FilmCut>& cuts) { cuts[1].startSec = 9; }, -1},
        {"stale tags outside the run are still written", longDrive,
         [](QList<FilmCut>& cuts) {
             cuts[10].name = u"Deep shot"_s;
             cuts[0].tags = {u"down_3"_s};
         },
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<FilmCut> cuts = settledGame(c.codes);
        DownChain chain;
        chain.update({cuts, 0, 0});
        expectDerivedAfresh(chain, cuts);
        const QList<FilmCut> before = cuts;
        c.change(cuts);
        const ListUpdate<FilmCut> update = updateFrom(before, cuts);
        chain.update(update);
        expectDerivedAfresh(chain, cuts);
        if (c.mostDerived >= 0) {
            EXPECT_LE(chain.derivedCount(), c.mostDerived);
        }
    }
}

// Random changes of a random game, each handed over with its changed run or a smaller one (a run
// may always be told larger than it is), give what deriving the whole game gives.
TEST(DownChain, RandomRunsGiveWhatDerivingTheWholeGameGives)
{
    const QStringList codes{u"O"_s, u"O"_s, u"O"_s, u"D"_s, u"D"_s, u"ST"_s, u"-"_s, u"-=3"_s, u"O!"_s,
                            u"D!"_s, u"O=1"_s, u"D=1"_s, u"O=4"_s, u"Ox"_s, u"Dx"_s, u"OO"_s};
    const QList<QStringList> tagSets{{}, {u"down_1"_s}, {u"down_2"_s, u"first_down_gained"_s}, {u"red_zone"_s}};
    QRandomGenerator random(70);
    int nextId = 0;
    const auto randomPlay = [&](double start) {
        FilmCut c = play(u"r"_s + QString::number(nextId++), start, codes.at(random.bounded(int(codes.size()))));
        if (random.bounded(3) == 0) {
            c.tags += tagSets.at(random.bounded(int(tagSets.size())));
        }
        return c;
    };
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        QList<FilmCut> cuts;
        for (int i = 0; i < 40; ++i) {
            cuts.append(randomPlay(double(i)));
        }
        DownChain chain;
        chain.update({cuts, 0, 0});
        for (int step = 0; step < 30; ++step) {
            SCOPED_TRACE(step);
            const QList<FilmCut> before = cuts;
            const qsizetype from = random.bounded(int(cuts.size()) + 1);
            const qsizetype removed = random.bounded(int(std::min<qsizetype>(3, cuts.size() - from)) + 1);
            const double low = from > 0 ? cuts.at(from - 1).startSec : -1.0;
            const double high = from + removed < cuts.size() ? cuts.at(from + removed).startSec : low + 2.0;
            cuts.remove(from, removed);
            const int added = random.bounded(4);
            for (int i = 0; i < added; ++i) {
                cuts.insert(from + i, randomPlay(low + (high - low) * (i + 1) / (added + 1)));
            }
            ListUpdate<FilmCut> update = updateFrom(before, cuts);
            update.head = random.bounded(int(update.head) + 1);
            update.tail = random.bounded(int(update.tail) + 1);
            chain.update(update);
            expectDerivedAfresh(chain, cuts);
        }
    }
}

// The chain keeps its own copy of the cuts, brought up to each value in place. Random changes
// that now and then put a play out of time order, or come without their changed run, give what
// deriving the whole game gives, also in the values after them (its copy then taken whole, and
// brought up in place again after that).
TEST(DownChain, RandomRunsOutOfOrderOrWithoutARunGiveWhatDerivingTheWholeGameGives)
{
    const QStringList codes{u"O"_s, u"O"_s, u"D"_s, u"D"_s, u"ST"_s, u"-"_s, u"O!"_s, u"D=1"_s, u"Ox"_s, u"OO"_s};
    QRandomGenerator random(1217);
    int nextId = 0;
    const auto randomPlay = [&](double start) {
        return play(u"q"_s + QString::number(nextId++), start, codes.at(random.bounded(int(codes.size()))));
    };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QList<FilmCut> cuts;
        for (int i = 0; i < 30; ++i) {
            cuts.append(randomPlay(double(i)));
        }
        DownChain chain;
        chain.update({cuts, 0, 0});
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(step);
            const QList<FilmCut> before = cuts;
            const qsizetype from = random.bounded(int(cuts.size()) + 1);
            const qsizetype removed = random.bounded(int(std::min<qsizetype>(3, cuts.size() - from)) + 1);
            const double low = from > 0 ? cuts.at(from - 1).startSec : -1.0;
            const double high = from + removed < cuts.size() ? cuts.at(from + removed).startSec : low + 2.0;
            cuts.remove(from, removed);
            const int added = random.bounded(3);
            // One value in five puts a play where its time does not belong.
            const bool outOfOrder = random.bounded(5) == 0;
            for (int i = 0; i < added; ++i) {
                const double start = outOfOrder ? 100.0 - random.bounded(100) : low + (high - low) * (i + 1) / (added + 1);
                cuts.insert(from + i, randomPlay(start));
            }
            ListUpdate<FilmCut> update = updateFrom(before, cuts);
            // One value in six says nothing of its run.
            if (random.bounded(6) == 0) {
                update.head = 0;
                update.tail = 0;
            }
            chain.update(update);
            expectDerivedAfresh(chain, cuts);
        }
    }
}
