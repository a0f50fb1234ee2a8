/*
 * Checks how a game's watch summary is read, with its viewers held in a map keyed by user id. The
 * stored viewer maps carry no id of their own, so each viewer's id comes from its key. A fault in
 * one viewer fails the whole read, and the error key leads down to the nested value.
 */
#include <app/models/film/game_watch_summary.h>

#include <tests/app/models/film/film_test_data.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using film_test::integer;

TEST(GameWatchSummary, ReadsViewersByUid)
{
    const QVariantMap viewers{{u"u1"_s, QVariantMap{{u"secondsWatched"_s, 90.5}, {u"sessions"_s, integer(2)},
                                                    {u"lastWatchedAt"_s, film_test::stored(film_test::at(100))},
                                                    {u"cutsSeenIds"_s, QVariantList{u"c1"_s, u"c2"_s}}}},
                              {u"u2"_s, QVariantMap{}}};
    const GameWatchSummary summary =
        GameWatchSummary::fromDoc(u"g1"_s, {{u"viewers"_s, viewers}, {u"totalSeconds"_s, integer(91)}}).value();
    EXPECT_EQ(summary.gameId, u"g1"_s);
    // The total is the stored value, not a sum over the viewers, whose seconds here come to 90.5.
    EXPECT_EQ(summary.totalSeconds, 91.0);
    ASSERT_EQ(summary.viewers.size(), 2);
    const ViewerWatchStats& first = summary.viewers.value(u"u1"_s);
    EXPECT_EQ(first.uid, u"u1"_s);
    EXPECT_EQ(first.secondsWatched, 90.5);
    EXPECT_EQ(first.sessions, 2);
    EXPECT_EQ(first.lastWatchedAt, film_test::at(100));
    EXPECT_EQ(first.cutsSeenIds, (QStringList{u"c1"_s, u"c2"_s}));
    // A viewer with an empty map is still kept, with its id filled in and zero sessions.
    EXPECT_EQ(summary.viewers.value(u"u2"_s).uid, u"u2"_s);
    EXPECT_EQ(summary.viewers.value(u"u2"_s).sessions, 0);
}

TEST(GameWatchSummary, GameIdFallsBackToTheDocumentId)
{
    // Without a stored gameId the document id stands in; a stored one wins over it, as the next
    // line shows.
    EXPECT_EQ(GameWatchSummary::fromDoc(u"tape7"_s, {}).value().gameId, u"tape7"_s);
    EXPECT_EQ(GameWatchSummary::fromDoc(u"x"_s, {{u"gameId"_s, u"g2"_s}}).value().gameId, u"g2"_s);
}

TEST(GameWatchSummary, AViewerThatIsNoMapFailsTheRead)
{
    const DocumentReadResult<GameWatchSummary> read =
        GameWatchSummary::fromDoc(u"g1"_s, {{u"viewers"_s, QVariantMap{{u"u1"_s, integer(30)}}}});
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message(), uR"(document "g1": "viewers.u1" holds an integer, not a map)"_s);
    const DocumentReadResult<GameWatchSummary> nested = GameWatchSummary::fromDoc(
        u"g1"_s, {{u"viewers"_s, QVariantMap{{u"u1"_s, QVariantMap{{u"cutsSeenIds"_s, QVariantList{integer(1)}}}}}}});
    ASSERT_FALSE(nested.ok());
    // The path joins map keys with dots and adds the zero-based list index.
    EXPECT_EQ(nested.error().key, u"viewers.u1.cutsSeenIds[0]"_s);
}
