/*
 * Checks the list operations on film cuts: sorting, filtering by state, tag and side, and finding
 * the cut at a time. Results are mostly compared as id lists, so both membership and order count.
 */
#include <app/models/film/cut_list.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using film_test::cut;
using film_test::idsOf;

TEST(SortCuts, ByStartThenEndThenId)
{
    const QList<FilmCut> cuts{cut(u"b"_s, 10, 20), cut(u"a"_s, 10, 20), cut(u"c"_s, 10, 15), cut(u"d"_s, 5, 30)};
    EXPECT_EQ(idsOf(sortCuts(cuts)), (QStringList{u"d"_s, u"c"_s, u"a"_s, u"b"_s}));
    EXPECT_EQ(idsOf(cuts), (QStringList{u"b"_s, u"a"_s, u"c"_s, u"d"_s})); // the argument is untouched
}

TEST(SortCuts, StaysATotalOrderWithTimesThatAreNoNumbers)
{
    // A plain < on NaN breaks the ordering that sorting needs. NaN starts therefore come first and
    // tie with each other, and the end decides: d with 0 precedes b with 1.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<FilmCut> cuts{cut(u"a"_s, 3, 4), cut(u"b"_s, nan, 1), cut(u"c"_s, 1, 2), cut(u"d"_s, nan, 0)};
    EXPECT_EQ(idsOf(sortCuts(cuts)), (QStringList{u"d"_s, u"b"_s, u"c"_s, u"a"_s}));
}

TEST(CutFilters, KeepInputOrder)
{
    // The deleted cut has a side, to show that filterCutsBySide does not drop deleted cuts by
    // itself.
    FilmCut gone = film_test::deletedCut(u"x"_s, 0, 5);
    gone.side = u"O"_s;
    const QList<FilmCut> cuts{cut(u"a"_s, 5, 9, u"O"_s, {u"t1"_s}), gone, cut(u"b"_s, 1, 2, std::nullopt, {u"t2"_s, u"t1"_s}),
                              cut(u"c"_s, 3, 4, u"D"_s)};
    EXPECT_EQ(idsOf(liveCuts(cuts)), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(idsOf(deletedCuts(cuts)), QStringList{u"x"_s});
    // One matching tag is enough, and the unknown "zz" does no harm. An empty filter, as below,
    // keeps everything.
    EXPECT_EQ(idsOf(filterCutsByTags(cuts, {u"t2"_s, u"zz"_s})), QStringList{u"b"_s});
    EXPECT_EQ(idsOf(filterCutsByTags(cuts, {})), idsOf(cuts));
    EXPECT_EQ(idsOf(filterCutsBySide(cuts, {u"O"_s})), (QStringList{u"a"_s, u"x"_s}));
    EXPECT_EQ(idsOf(filterCutsBySide(cuts, {u"D"_s, u"ST"_s})), QStringList{u"c"_s});
    EXPECT_EQ(idsOf(filterCutsBySide(cuts, {})), idsOf(cuts));
    EXPECT_EQ(tagsUsedByCuts(cuts), (QStringList{u"t1"_s, u"t2"_s}));
}

TEST(CutIndexAt, FirstCutInListOrderThatHoldsTheTime)
{
    // a and b overlap, so 7 finds a. An end is not part of its cut: 10 finds b and 15 nothing. r
    // ends before it starts and can hold no time.
    const QList<FilmCut> cuts{cut(u"a"_s, 0, 10), cut(u"b"_s, 5, 15), cut(u"c"_s, 20, 30), cut(u"r"_s, 40, 35)};
    const struct {
        double t;
        qsizetype index;
    } cases[] = {{0, 0}, {7, 0}, {10, 1}, {15, -1}, {19.99, -1}, {20, 2}, {30, -1}, {37, -1}, {-1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(cutIndexAt(cuts, c.t), c.index) << c.t;
    }
}
