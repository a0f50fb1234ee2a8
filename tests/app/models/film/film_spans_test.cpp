/*
 * Checks the time-span arithmetic that finds film covered by deleted cuts but by no live cut. The
 * cases build up from what counts as an empty span, through merging, to the subtraction itself,
 * whose expected results are sorted and joined.
 */
#include <app/models/film/film_spans.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using film_test::cut;
using film_test::deletedCut;

TEST(TimeSpan, EmptyUnlessTheEndIsAfterTheStart)
{
    EXPECT_TRUE((TimeSpan{5, 5}).isEmpty());
    EXPECT_TRUE((TimeSpan{6, 5}).isEmpty());
    EXPECT_FALSE((TimeSpan{5, 5.1}).isEmpty());
}

TEST(MergeSpans, JoinsOverlappingAndTouchingSpansAndDropsEmptyOnes)
{
    const struct {
        QList<TimeSpan> spans;
        QList<TimeSpan> merged;
    } cases[] = {
        {{{0, 5}, {5, 8}, {9, 9}}, {{0, 8}}},
        {{{9, 12}, {0, 5}, {3, 4}, {4.5, 6}}, {{0, 6}, {9, 12}}},
        {{{10, 2}, {3, 3}}, {}},
        {{{0, 10}, {2, 3}}, {{0, 10}}},
        {{}, {}},
    };
    // In the second row 4.5-6 starts inside 0-5 and stretches it to 0-6, while 3-4 adds nothing.
    // 9-12 is given first but comes out last, so the input need not be sorted.
    for (const auto& c : cases) {
        EXPECT_EQ(mergeSpans(c.spans), c.merged);
    }
}

TEST(DeletedSpans, FilmOfDeletedCutsThatNoLiveCutShows)
{
    const struct {
        QList<FilmCut> cuts;
        QList<TimeSpan> spans;
    } cases[] = {
        {{deletedCut(u"d1"_s, 0, 10), deletedCut(u"d2"_s, 8, 15), cut(u"l"_s, 3, 4)}, {{0, 3}, {4, 15}}},
        {{deletedCut(u"d"_s, 10, 20), cut(u"l"_s, 12, 15)}, {{10, 12}, {15, 20}}},
        {{deletedCut(u"d"_s, 10, 20), cut(u"l"_s, 5, 25)}, {}},
        {{deletedCut(u"d"_s, 10, 20), cut(u"a"_s, 5, 12), cut(u"b"_s, 18, 30)}, {{12, 18}}},
        {{deletedCut(u"d"_s, 10, 20), deletedCut(u"e"_s, 30, 40), cut(u"a"_s, 15, 35)}, {{10, 15}, {35, 40}}},
        // A deleted cut whose end is before its start covers nothing.
        {{deletedCut(u"r"_s, 20, 10)}, {}},
        {{cut(u"l"_s, 0, 10)}, {}},
    };
    // In the first row the deleted cuts join to 0-15, and the live cut at 3-4 splits that into 0-3
    // and 4-15.
    for (const auto& c : cases) {
        EXPECT_EQ(deletedSpans(c.cuts), c.spans);
    }
}
