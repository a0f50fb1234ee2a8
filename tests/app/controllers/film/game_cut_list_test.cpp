// The game film's play list on its own: the filters and their chips, the selection as the cuts
// change under it, and the downs of the chain the plays are shown and filtered with.

#include <app/controllers/film/game_cut_list.h>
#include <app/controllers/film/game_cuts_model.h>

#include <tests/app/models/film/film_test_data.h>

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

FilmCut listCut(const QString& id, double start, double end, std::optional<QString> side = std::nullopt,
                QStringList tags = {}, bool deleted = false)
{
    FilmCut made = film_test::cut(id, start, end, std::move(side), std::move(tags));
    made.deleted = deleted;
    return made;
}

// Texts as GoogleTest prints them readably.
std::string text(const QString& value)
{
    return value.toStdString();
}

std::string text(const QStringList& values)
{
    return values.join(u" / "_s).toStdString();
}

std::string text(const std::optional<QString>& value)
{
    return value ? value->toStdString() : "(none)";
}

// What the rows show: "title | id", "*" marking the selected row.
QStringList rowsOf(const GameCutList& list)
{
    QStringList rows;
    const GameCutsModel& model = *list.model();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        rows.append(model.data(index, Qt::DisplayRole).toString() + u" | "_s
                    + model.data(index, GameCutsModel::IdRole).toString()
                    + (model.data(index, GameCutsModel::SelectedRole).toBool() ? u" *"_s : QString()));
    }
    return rows;
}

// The shown down tags of each live cut, "-" for none: "a:down_1 b:down_2+gained c:-".
QString downsOf(const QList<FilmCut>& cuts)
{
    QStringList out;
    for (const FilmCut& cut : cuts) {
        if (cut.deleted) {
            continue;
        }
        QStringList derived;
        for (const QString& tag : cut.tags) {
            if (tag.startsWith(u"down_"_s)) {
                derived.prepend(tag);
            } else if (tag == u"first_down_gained"_s) {
                derived.append(u"gained"_s);
            }
        }
        out.append(cut.id + u":"_s + (derived.isEmpty() ? u"-"_s : derived.join(u'+')));
    }
    return out.join(u' ');
}

// The ids in a downsOf text whose derived tags hold `tag`.
QStringList idsWithTag(const QString& downs, const QString& tag)
{
    QStringList ids;
    for (const QString& entry : downs.split(u' ')) {
        const QStringList parts = entry.split(u':');
        if (parts.at(1).split(u'+').contains(tag)) {
            ids.append(parts.at(0));
        }
    }
    return ids;
}

// Five plays of a game, one deleted: offense, defense, no side, offense, and a deleted offense play.
QList<FilmCut> fivePlays()
{
    return {listCut(u"a"_s, 0, 5, u"O"_s, {u"red_zone"_s}), listCut(u"b"_s, 5, 10, u"D"_s),
            listCut(u"c"_s, 10, 15, std::nullopt, {u"flag"_s}), listCut(u"d"_s, 15, 20, u"O"_s),
            listCut(u"x"_s, 20, 25, u"O"_s, {u"red_zone"_s}, true)};
}

} // namespace

TEST(GameCutListTest, FiltersShowTheLiveCutsPassingThemAndCountThemOnTheClearChip)
{
    const struct {
        const char* what;
        QStringList tags;
        QStringList sides;
        QStringList visible;
        QString clear;
        QString playAll;
    } cases[] = {
        {"no filter", {}, {}, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}, {}, u"Play all cuts"_s},
        {"one side", {}, {u"O"_s}, {u"a"_s, u"d"_s}, u"Clear · 2/4"_s, u"Play filtered cuts"_s},
        {"two sides", {}, {u"O"_s, u"D"_s}, {u"a"_s, u"b"_s, u"d"_s}, u"Clear · 3/4"_s, u"Play filtered cuts"_s},
        {"a side no cut has", {}, {u"ST"_s}, {}, u"Clear · 0/4"_s, u"Play filtered cuts"_s},
        {"tags pass a cut having any one", {u"red_zone"_s, u"flag"_s}, {}, {u"a"_s, u"c"_s}, u"Clear · 2/4"_s,
         u"Play filtered cuts"_s},
        {"a cut without side never passes a side", {u"red_zone"_s, u"flag"_s}, {u"O"_s}, {u"a"_s}, u"Clear · 1/4"_s,
         u"Play filtered cuts"_s},
        // Each side's first play is a 1st down (the play without side leaves the chain alone).
        {"the derived down filters", {u"down_1"_s}, {}, {u"a"_s, u"b"_s, u"d"_s}, u"Clear · 3/4"_s,
         u"Play filtered cuts"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameCutList list;
        QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        list.update({fivePlays(), 0, 0});
        EXPECT_EQ(text(list.sideChips()), "O / D");
        EXPECT_EQ(text(list.tagChips()), "red_zone / down_1 / flag");
        list.select(1);
        for (const QString& tag : c.tags) {
            list.toggleTag(tag);
        }
        for (const QString& side : c.sides) {
            list.toggleSide(side);
        }
        EXPECT_EQ(text(film_test::idsOf(list.visibleCuts())), text(c.visible));
        EXPECT_EQ(text(list.clearText()), text(c.clear));
        EXPECT_EQ(text(list.playAllToolTip()), text(c.playAll));
        // A filter change leaves nothing selected; the rows are the visible cuts, numbered afresh.
        QStringList rows;
        for (qsizetype i = 0; i < c.visible.size(); ++i) {
            const bool selected = c.tags.isEmpty() && c.sides.isEmpty() && i == 1;
            rows.append(u"Play %1 | "_s.arg(i + 1) + c.visible.at(i) + (selected ? u" *"_s : QString()));
        }
        EXPECT_EQ(text(rowsOf(list)), text(rows));
        EXPECT_EQ(list.selectedIndex(), c.tags.isEmpty() && c.sides.isEmpty() ? 1 : -1);

        // Clearing brings every live cut back, nothing selected.
        list.clearFilters();
        EXPECT_EQ(text(film_test::idsOf(list.visibleCuts())), "a / b / c / d");
        EXPECT_TRUE(list.clearText().isEmpty());
        EXPECT_FALSE(list.selectedCut().has_value());
        EXPECT_EQ(rowsOf(list).join(u'\n').count(u'*'), 0);
    }
}

// Each value is handed over twice, whole and with its changed run, to two lists: both follow the
// selected cut to its new place and drop it when it leaves the visible cuts, and show the same rows.
TEST(GameCutListTest, TheSelectionFollowsItsCutAndGoesWhenItLeavesTheVisibleCuts)
{
    const QList<FilmCut> start{listCut(u"a"_s, 0, 5, u"O"_s), listCut(u"b"_s, 5, 10, u"D"_s, {u"flag"_s}),
                               listCut(u"c"_s, 10, 15, u"O"_s, {u"flag"_s}), listCut(u"d"_s, 15, 20, u"D"_s)};
    const struct {
        const char* what;
        // Applied to the start value; the filter and the selection are set on the start value.
        std::function<void(QList<FilmCut>&)> change;
        QString selected;
        std::optional<QString> tagFilter;
        // The selected cut after the change, none when nothing is selected.
        std::optional<QString> expected;
        qsizetype expectedIndex;
    } cases[] = {
        {"a split before it moves it down",
         [](QList<FilmCut>& c) {
             c[0].endSec = 2;
             c.insert(1, listCut(u"a2"_s, 2, 5));
         },
         u"c"_s, {}, u"c"_s, 3},
        {"a cut before it deleted moves it up", [](QList<FilmCut>& c) { c[1].deleted = true; }, u"c"_s, {}, u"c"_s, 1},
        {"a cut after it deleted keeps it", [](QList<FilmCut>& c) { c[3].deleted = true; }, u"c"_s, {}, u"c"_s, 2},
        {"renamed in place it stays", [](QList<FilmCut>& c) { c[2].name = u"Trips"_s; }, u"c"_s, {}, u"c"_s, 2},
        {"moved ahead of another it follows", [](QList<FilmCut>& c) {
             c.move(3, 0);
             c[0].startSec = -5;
             c[0].endSec = 0;
         },
         u"d"_s, {}, u"d"_s, 0},
        {"deleted it goes, not to its neighbour", [](QList<FilmCut>& c) { c[2].deleted = true; }, u"c"_s, {},
         std::nullopt, -1},
        {"every cut replaced it goes", [](QList<FilmCut>& c) { c = {listCut(u"z"_s, 0, 9)}; }, u"a"_s, {},
         std::nullopt, -1},
        {"losing the filtered tag it goes", [](QList<FilmCut>& c) { c[2].tags.clear(); }, u"c"_s, u"flag"_s,
         std::nullopt, -1},
        {"a cut joining the filter before it moves it down", [](QList<FilmCut>& c) { c[0].tags = {u"flag"_s}; },
         u"c"_s, u"flag"_s, u"c"_s, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<FilmCut> after = start;
        c.change(after);
        GameCutList whole;
        GameCutList withRun;
        for (GameCutList* list : {&whole, &withRun}) {
            list->update({start, 0, 0});
            if (c.tagFilter) {
                list->toggleTag(*c.tagFilter);
            }
            list->select(list->visibleIndexOf(c.selected));
            ASSERT_EQ(text(list->selectedCut()->id), text(c.selected));
        }
        whole.update({after, 0, 0});
        withRun.update(film_test::updateFrom(start, after));
        for (const GameCutList* list : {&whole, &withRun}) {
            EXPECT_EQ(list->selectedIndex(), c.expectedIndex);
            const std::optional<FilmCut> selected = list->selectedCut();
            EXPECT_EQ(text(selected ? std::optional<QString>(selected->id) : std::nullopt), text(c.expected));
            // Exactly the selected row is marked.
            const QStringList rows = rowsOf(*list);
            for (qsizetype row = 0; row < rows.size(); ++row) {
                EXPECT_EQ(rows.at(row).endsWith(u" *"_s), row == c.expectedIndex) << rows.at(row).toStdString();
            }
        }
        EXPECT_EQ(text(rowsOf(withRun)), text(rowsOf(whole)));
    }
}

TEST(GameCutListTest, APendingCutIsSelectedOnceAValueShowsItAndOnlyWhileItIsVisible)
{
    GameCutList list;
    list.toggleSide(u"O"_s);
    list.update({{listCut(u"a"_s, 0, 5, u"O"_s)}, 0, 0});
    list.setPendingSelection(u"n"_s);
    EXPECT_FALSE(list.selectedCut().has_value());
    // Arrived but filtered out: still waiting.
    const QList<FilmCut> hidden{listCut(u"a"_s, 0, 2, u"O"_s), listCut(u"n"_s, 2, 5, u"D"_s)};
    list.update({hidden, 1, 0});
    EXPECT_FALSE(list.selectedCut().has_value());
    // Its side changed into the filter: selected, once.
    const QList<FilmCut> shown{listCut(u"a"_s, 0, 2, u"O"_s), listCut(u"n"_s, 2, 5, u"O"_s)};
    list.update(film_test::updateFrom(hidden, shown));
    ASSERT_TRUE(list.selectedCut().has_value());
    EXPECT_EQ(text(list.selectedCut()->id), "n");
    EXPECT_EQ(text(rowsOf(list)), "Play 1 | a / Play 2 | n *");
    list.select(-1);
    list.update({shown, 0, 0});
    EXPECT_FALSE(list.selectedCut().has_value());
}

// The plays are shown and filtered with the downs of the chain, written yet or not; a change of one
// play re-derives the plays after it, even when the value says only that play changed.
TEST(GameCutListTest, TheDownsChainFollowsEveryChangeAlongTheGame)
{
    const auto o = [](const QString& id, double start, QStringList tags = {}) {
        return listCut(id, start, start + 5, u"O"_s, std::move(tags));
    };
    const QList<FilmCut> drive{o(u"a"_s, 0), o(u"b"_s, 5), o(u"c"_s, 10), o(u"d"_s, 15)};
    const struct {
        const char* what;
        std::function<void(QList<FilmCut>&)> change;
        QString downs;
        // The cuts whose stored tags the chain rewrites.
        QStringList writes;
    } cases[] = {
        {"a drive counts up", [](QList<FilmCut>&) {}, u"a:down_1 b:down_2 c:down_3 d:down_4"_s,
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {"a flag repeats the down for the rest", [](QList<FilmCut>& c) { c[1].tags = {u"flag"_s}; },
         u"a:down_1 b:down_2 c:down_2 d:down_3"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {"a pinned first down marks the play before it gained",
         [](QList<FilmCut>& c) { c[2].downPinned = 1; }, u"a:down_1 b:down_2+gained c:down_1 d:down_2"_s,
         {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
        {"special teams restart the count", [](QList<FilmCut>& c) { c[1].side = u"ST"_s; },
         u"a:down_1 b:- c:down_1 d:down_2"_s, {u"a"_s, u"c"_s, u"d"_s}},
        {"a deleted play leaves the chain", [](QList<FilmCut>& c) { c[0].deleted = true; },
         u"b:down_1 c:down_2 d:down_3"_s, {u"b"_s, u"c"_s, u"d"_s}},
        {"a change of side restarts it", [](QList<FilmCut>& c) { c[2].side = u"D"_s; },
         u"a:down_1 b:down_2 c:down_1 d:down_1"_s, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QList<FilmCut> after = drive;
        c.change(after);
        GameCutList list;
        list.update({drive, 0, 0});
        list.update(film_test::updateFrom(drive, after));
        EXPECT_EQ(text(downsOf(list.cuts())), text(c.downs));
        QStringList written;
        for (const CutTagsWrite& write : list.downWrites()) {
            written.append(write.id);
        }
        EXPECT_EQ(text(written), text(c.writes));
        // The down tags filter as shown: each down chip shows exactly the plays of that down.
        for (const QString& tag : list.tagChips()) {
            if (!tag.startsWith(u"down_"_s)) {
                continue;
            }
            list.toggleTag(tag);
            EXPECT_EQ(text(film_test::idsOf(list.visibleCuts())), text(idsWithTag(c.downs, tag))) << tag.toStdString();
            list.toggleTag(tag);
        }
    }
}
