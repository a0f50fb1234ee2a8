// The game film's play list brought up to date after the cuts changed: only the changed run is
// built, yet the rows must be those of a list built afresh, and what the views were told must add up
// to them.

#include <app/controllers/film/game_cuts_model.h>

#include <QAbstractItemModelTester>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What a view shows of one row.
QString shownRow(const GameCutsModel& model, int row)
{
    const QModelIndex index = model.index(row);
    return model.data(index, Qt::DisplayRole).toString() + u" | "_s
           + model.data(index, GameCutsModel::SubtitleRole).toString() + u" | "_s
           + (model.data(index, GameCutsModel::SelectedRole).toBool() ? u"selected"_s : u"-"_s);
}

// The rows as a view that followed every signal of the model holds them.
class ViewMirror {
public:
    explicit ViewMirror(const GameCutsModel& model) : m_model(model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row) {
                rows.insert(row, shownRow(m_model, row));
            }
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) { rows.remove(first, last - first + 1); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                             ASSERT_EQ(first, last);
                             rows.move(first, to > first ? to - 1 : to);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                                 rows[row] = shownRow(m_model, row);
                             }
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { rows = shownRows(m_model); });
    }

    static QStringList shownRows(const GameCutsModel& model)
    {
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row) {
            shown.append(shownRow(model, row));
        }
        return shown;
    }

    QStringList rows;

private:
    const GameCutsModel& m_model;
};

FilmCut cutOf(const QString& id, double start, double end)
{
    FilmCut cut;
    cut.id = id;
    cut.startSec = start;
    cut.endSec = end;
    return cut;
}

// Builds rows the way the game film controller does: a row of an unchanged cut is the row shown
// before, renumbered; any other is made afresh. Counts the rows it builds.
struct Builder {
    const QList<FilmCut>* visible = nullptr;
    int selected = -1;
    int built = 0;

    GameCutRow operator()(qsizetype index, const GameCutRow* before)
    {
        ++built;
        const FilmCut& cut = visible->at(index);
        GameCutRow row;
        if (before != nullptr && before->cut == cut) {
            row = *before;
        } else {
            row.cut = cut;
            row.subtitle = QString::number(cut.startSec) + u" – "_s + QString::number(cut.endSec);
            row.chips = {CutRowChip{CutRowChip::Kind::tag, cut.name, cut.name, false}};
        }
        row.number = static_cast<int>(index + 1);
        row.selected = index == selected;
        return row;
    }
};

void expectSameRows(const QList<GameCutRow>& rows, const QList<GameCutRow>& fresh)
{
    ASSERT_EQ(rows.size(), fresh.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows.at(i).cut, fresh.at(i).cut);
        EXPECT_EQ(rows.at(i).number, fresh.at(i).number);
        EXPECT_EQ(rows.at(i).subtitle, fresh.at(i).subtitle);
        EXPECT_EQ(rows.at(i).chips, fresh.at(i).chips);
        EXPECT_EQ(rows.at(i).selected, fresh.at(i).selected);
    }
}

// One random change of the kinds a game's cuts go through: a split, a delete, a rename, a trim,
// a run of new cuts, a run deleted, a cut moved to another place, or nothing.
void changeCuts(QList<FilmCut>& cuts, QRandomGenerator& random, int& nextId)
{
    const auto place = [&](qsizetype size) { return size > 0 ? random.bounded(static_cast<int>(size)) : 0; };
    const auto newCut = [&] {
        const double start = random.bounded(1000);
        return cutOf(u"n%1"_s.arg(nextId++), start, start + 5);
    };
    switch (random.bounded(8)) {
    case 0: // split
        if (!cuts.isEmpty()) {
            const int at = place(cuts.size());
            FilmCut right = newCut();
            cuts[at].endSec -= 1;
            cuts.insert(at + 1, right);
        }
        break;
    case 1: // delete
        if (!cuts.isEmpty()) {
            cuts.remove(place(cuts.size()));
        }
        break;
    case 2: // rename
        if (!cuts.isEmpty()) {
            cuts[place(cuts.size())].name = u"Name %1"_s.arg(random.bounded(100));
        }
        break;
    case 3: // trim
        if (!cuts.isEmpty()) {
            cuts[place(cuts.size())].startSec += 0.5;
        }
        break;
    case 4: { // a run of new cuts
        const int at = place(cuts.size() + 1);
        const int count = 1 + random.bounded(12);
        for (int i = 0; i < count; ++i) {
            cuts.insert(at, newCut());
        }
        break;
    }
    case 5: { // a run deleted
        const int at = place(cuts.size());
        const int count = std::min<int>(1 + random.bounded(5), static_cast<int>(cuts.size()) - at);
        cuts.remove(at, count);
        break;
    }
    case 6: // moved
        if (cuts.size() > 1) {
            cuts.move(place(cuts.size()), place(cuts.size()));
        }
        break;
    default:
        break;
    }
}

} // namespace

TEST(GameCutsModelTest, RowsBroughtUpToDateAfterRandomChangesAreThoseOfAListBuiltAfresh)
{
    QRandomGenerator random(52);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QList<FilmCut> cuts;
        for (int i = 0; i < 30; ++i) {
            cuts.append(cutOf(u"c%1"_s.arg(i), i * 8.0, i * 8.0 + 6.0));
        }
        int nextId = 0;
        GameCutsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        ViewMirror view(model);
        Builder build{&cuts};
        model.updateCuts(cuts, std::ref(build), -1);
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(step);
            changeCuts(cuts, random, nextId);
            build.selected = cuts.isEmpty() || random.bounded(4) == 0 ? -1 : random.bounded(static_cast<int>(cuts.size()));
            model.updateCuts(cuts, std::ref(build), build.selected);

            GameCutsModel fresh;
            Builder freshBuild{&cuts, build.selected};
            QList<GameCutRow> rows;
            for (qsizetype i = 0; i < cuts.size(); ++i) {
                rows.append(freshBuild(i, nullptr));
            }
            fresh.setItems(rows);
            expectSameRows(model.items(), fresh.items());
            EXPECT_EQ(view.rows, ViewMirror::shownRows(fresh));
        }
    }
}

TEST(GameCutsModelTest, ASplitBuildsOnlyItsTwoRowsAndRenumbersTheRowsAfterThem)
{
    QList<FilmCut> cuts;
    for (int i = 0; i < 300; ++i) {
        cuts.append(cutOf(u"c%1"_s.arg(i), i * 8.0, i * 8.0 + 6.0));
    }
    GameCutsModel model;
    Builder build{&cuts};
    model.updateCuts(cuts, std::ref(build), -1);
    ViewMirror view(model);
    view.rows = ViewMirror::shownRows(model);

    cuts[100].endSec = 803;
    cuts.insert(101, cutOf(u"new"_s, 803, 806));
    build.built = 0;
    build.selected = 100;
    model.updateCuts(cuts, std::ref(build), 100);

    EXPECT_EQ(build.built, 2);
    EXPECT_EQ(model.at(101).title(), u"Play 102"_s);
    EXPECT_EQ(model.at(102).cut.id, u"c101"_s);
    EXPECT_EQ(model.at(102).title(), u"Play 103"_s);
    EXPECT_EQ(model.at(299).title(), u"Play 300"_s);
    EXPECT_TRUE(model.at(100).selected);
    EXPECT_EQ(view.rows, ViewMirror::shownRows(model));
}

// The same random changes, each handed over with a run no larger than the one that changed (the
// rows before and after it known unchanged, so not compared again): the rows are still those of a
// list built afresh, and the views were told what adds up to them.
TEST(GameCutsModelTest, RowsBroughtUpToDateFromAKnownRunAreThoseOfAListBuiltAfresh)
{
    QRandomGenerator random(70);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QList<FilmCut> cuts;
        for (int i = 0; i < 30; ++i) {
            cuts.append(cutOf(u"c%1"_s.arg(i), i * 8.0, i * 8.0 + 6.0));
        }
        int nextId = 0;
        GameCutsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        ViewMirror view(model);
        Builder build{&cuts};
        model.updateCuts(ListUpdate<FilmCut>{cuts, 0, 0}, std::ref(build), -1);
        for (int step = 0; step < 40; ++step) {
            SCOPED_TRACE(step);
            const QList<FilmCut> before = cuts;
            changeCuts(cuts, random, nextId);
            const qsizetype common = std::min(before.size(), cuts.size());
            qsizetype head = 0;
            while (head < common && before.at(head) == cuts.at(head)) {
                ++head;
            }
            qsizetype tail = 0;
            while (tail < common - head && before.at(before.size() - 1 - tail) == cuts.at(cuts.size() - 1 - tail)) {
                ++tail;
            }
            const ListUpdate<FilmCut> update{cuts, random.bounded(int(head) + 1), random.bounded(int(tail) + 1)};
            build.selected = cuts.isEmpty() || random.bounded(4) == 0 ? -1 : random.bounded(static_cast<int>(cuts.size()));
            build.built = 0;
            model.updateCuts(update, std::ref(build), build.selected);
            EXPECT_LE(build.built, cuts.size() - update.head - update.tail);

            GameCutsModel fresh;
            Builder freshBuild{&cuts, build.selected};
            QList<GameCutRow> rows;
            for (qsizetype i = 0; i < cuts.size(); ++i) {
                rows.append(freshBuild(i, nullptr));
            }
            fresh.setItems(rows);
            expectSameRows(model.items(), fresh.items());
            EXPECT_EQ(view.rows, ViewMirror::shownRows(fresh));
        }
    }
}
