/*
 * Checks the rows of plays gathered across games. orderPlaysByGames turns loose cuts into named
 * rows, grouped in the order of the games given and sorted by time within each; filterPlays and
 * browserTagChips then work on those rows. Cuts that are deleted or belong to a game not given
 * never become rows, so the later steps don't see them.
 */
#include <app/models/film/plays_browser.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using film_test::cut;

namespace {

FilmCut inGame(FilmCut c, const QString& gameId)
{
    c.gameId = gameId;
    return c;
}

Game game(const QString& id)
{
    Game g;
    g.id = id;
    return g;
}

// Writes each row as cut:game:name, so that one comparison covers order, grouping and numbering.
QStringList names(const QList<PlayRow>& rows)
{
    QStringList result;
    for (const PlayRow& row : rows) {
        result.append(row.cut.id + u':' + row.game.id + u':' + row.name());
    }
    return result;
}

} // namespace

TEST(OrderPlaysByGames, NumbersLiveCutsPerGameInTheGamesOrder)
{
    // In g2, m comes before n and is Play 1; n shows its own name where Play 2 would stand. In g1,
    // a comes before b although it is listed later, and the deleted x, earlier than both, uses up
    // no number.
    FilmCut named = inGame(cut(u"n"_s, 1, 2), u"g2"_s);
    named.name = u"Sweep"_s;
    FilmCut gone = inGame(film_test::deletedCut(u"x"_s, 0, 1), u"g1"_s);
    const QList<FilmCut> cuts{inGame(cut(u"b"_s, 20, 30), u"g1"_s), named, gone, inGame(cut(u"a"_s, 5, 10), u"g1"_s),
                              inGame(cut(u"m"_s, 0, 1), u"g2"_s), inGame(cut(u"o"_s, 0, 1), u"other"_s)};
    EXPECT_EQ(names(orderPlaysByGames(cuts, {game(u"g2"_s), game(u"g1"_s), game(u"empty"_s)})),
              (QStringList{u"m:g2:Play 1"_s, u"n:g2:Sweep"_s, u"a:g1:Play 1"_s, u"b:g1:Play 2"_s}));
}

TEST(FilterPlays, EveryGivenConditionMustHold)
{
    const QList<PlayRow> rows = orderPlaysByGames(
        {inGame(cut(u"a"_s, 0, 1, u"O"_s, {u"down_1"_s, u"down_2"_s, u"t1"_s}), u"g1"_s),
         inGame(cut(u"b"_s, 1, 2, u"D"_s, {u"down_2"_s, u"t1"_s, u"t2"_s}), u"g1"_s),
         inGame(cut(u"c"_s, 2, 3, std::nullopt, {u"down_2"_s, u"t2"_s}), u"g1"_s),
         inGame(cut(u"d"_s, 0, 1, u"O"_s, {u"t2"_s}), u"g2"_s)},
        {game(u"g1"_s), game(u"g2"_s)});
    const auto ids = [&rows](const PlaysFilter& filter) {
        QStringList result;
        for (const PlayRow& row : filterPlays(rows, filter)) {
            result.append(row.cut.id);
        }
        return result.join(u',');
    };
    EXPECT_EQ(ids({}), u"a,b,c,d"_s);
    EXPECT_EQ(ids({.downs = {2}}), u"b,c"_s); // a reads as 1st down
    EXPECT_EQ(ids({.downs = {1, 2}}), u"a,b,c"_s);
    // With no tags chosen, even "all" restricts nothing.
    EXPECT_EQ(ids({.tagMatch = TagMatch::all}), u"a,b,c,d"_s);
    // Only b carries both t1 and t2; under "any" one of them is enough, which every row has.
    EXPECT_EQ(ids({.tags = {u"t1"_s, u"t2"_s}, .tagMatch = TagMatch::all}), u"b"_s);
    EXPECT_EQ(ids({.tags = {u"t1"_s, u"t2"_s}, .tagMatch = TagMatch::any}), u"a,b,c,d"_s);
    // c has no side, so any choice of sides leaves it out.
    EXPECT_EQ(ids({.sides = {u"O"_s}}), u"a,d"_s);
    EXPECT_EQ(ids({.sides = {u"O"_s, u"D"_s}, .gameId = u"g1"_s}), u"a,b"_s);
    // Side O leaves a and d, and the game g2 leaves d, which also has t2. The empty set of downs
    // restricts nothing.
    EXPECT_EQ(ids({.tags = {u"t2"_s}, .sides = {u"O"_s}, .downs = {}, .gameId = u"g2"_s}), u"d"_s);
}

TEST(BrowserTagChips, DistinctTagsInFirstUseWithoutDownTags)
{
    const QList<PlayRow> rows = orderPlaysByGames(
        {cut(u"a"_s, 0, 1, u"O"_s, {u"down_1"_s, u"flag"_s, u"t1"_s}), cut(u"b"_s, 1, 2, u"O"_s, {u"first_down_gained"_s, u"t1"_s, u"red_zone"_s, u"down_4"_s})},
        {game(u"g1"_s)});
    // down_1 and down_4 are dropped, but first_down_gained stays because it names no down number.
    // t1 is on both cuts and appears once, where it was first met.
    EXPECT_EQ(browserTagChips(rows), (QStringList{u"flag"_s, u"t1"_s, u"first_down_gained"_s, u"red_zone"_s}));
}
