/*
 * Checks PlaysFilter as a plain value: whether it restricts anything, how it describes itself, and
 * how copyWith derives a changed filter. The game counts for isEmpty() but is left out of
 * describe(), so a filter that is not empty can still have an empty description.
 */
#include <app/models/film/plays_filter.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(PlaysFilter, EmptyFilterAndItsDescription)
{
    const PlaysFilter empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.describe(), QString());
    EXPECT_EQ(empty.tagMatch, TagMatch::any);
    // The way tags are matched restricts nothing without tags, so it does not make the filter
    // non-empty.
    EXPECT_TRUE(empty.copyWith({.tagMatch = TagMatch::all}).isEmpty());
    EXPECT_FALSE(empty.copyWith({.gameId = u"g1"_s}).isEmpty());
    EXPECT_EQ(empty.copyWith({.gameId = u"g1"_s}).describe(), QString());
}

TEST(PlaysFilter, DescribesTagsSidesAndDowns)
{
    // Sets have no order of their own, so the text must sort: {3, 1} gives 1st before 3rd. The
    // match mode is named only from two tags on, since "any" and "all" mean the same for one.
    const struct {
        PlaysFilter filter;
        const char* text;
    } cases[] = {
        {{{u"a"_s, u"b"_s}, TagMatch::any, {u"O"_s, u"D"_s}, {3, 1}, std::nullopt}, "2 tags (any) · D/O · 1st down/3rd down"},
        {{{u"a"_s}, TagMatch::all, {}, {}, std::nullopt}, "1 tag"},
        {{{u"a"_s, u"b"_s, u"c"_s}, TagMatch::all, {}, {}, u"g"_s}, "3 tags (all)"},
        {{{}, TagMatch::all, {u"ST"_s, u"O"_s, u"D"_s}, {}, std::nullopt}, "D/O/ST"},
        {{{}, TagMatch::any, {}, {4, 2, 7}, std::nullopt}, "2nd down/4th down/7 down"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.filter.describe(), QString::fromUtf8(c.text));
    }
}

TEST(PlaysFilter, CopyWithReplacesTheGivenFieldsOnly)
{
    const PlaysFilter start{{u"a"_s}, TagMatch::all, {u"O"_s}, {2}, u"g1"_s};
    const PlaysFilter sides = start.copyWith({.sides = QSet<QString>{u"D"_s}});
    EXPECT_EQ(sides.sides, QSet<QString>{u"D"_s});
    EXPECT_EQ(sides.tags, start.tags);
    EXPECT_EQ(sides.tagMatch, TagMatch::all);
    EXPECT_EQ(sides.downs, start.downs);
    EXPECT_EQ(sides.gameId, u"g1"_s);
    EXPECT_EQ(start.copyWith({.gameId = u"g2"_s}).gameId, u"g2"_s);
    // A gameId left out means "keep", so removing the game takes clearGame, which wins over a
    // gameId given with it.
    EXPECT_EQ(start.copyWith({.gameId = u"g2"_s, .clearGame = true}).gameId, std::nullopt);
    // An empty set that is given replaces the old one, unlike a field left out.
    EXPECT_EQ(start.copyWith({.tags = QSet<QString>{}, .downs = QSet<int>{}}), (PlaysFilter{{}, TagMatch::all, {u"O"_s}, {}, u"g1"_s}));
}
