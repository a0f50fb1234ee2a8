/*
 * Checks how the film games service keeps teams, games and videos consistent, by seeding
 * documents, calling it as some role and reading back what is stored. A video names its games in
 * two ways, by a primary gameId and by a gameIds list, and many of the tests are about keeping the
 * two in step and finding videos through either. Deletions are tested at sizes beyond one batch
 * and under refusal, where the documents must stay as they were.
 */
#include "film_team_fixture.h"

#include <app/services/film_games_service.h>

#include <platform/documents/document_database.h>
#include <platform/documents/document_rules.h>
#include <platform/documents/timestamp.h>

#include <QObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

class FilmGamesServiceTest : public FilmTeamFixture {
protected:
    FilmGamesService m_service{app()};
};

// ---- Own team and games ----

TEST_F(FilmGamesServiceTest, EnsureFilmTeamMakesTheUsersOwnTeamOnce)
{
    signInAs("coach");
    const QString teamId = run(m_service.ensureFilmTeam(u"tackle"_s));
    ASSERT_FALSE(teamId.isEmpty());
    const QVariantMap team = read(u"teams/"_s + teamId);
    EXPECT_EQ(team.value(u"ownerId"_s).toString(), uid("coach"));
    EXPECT_EQ(team.value(u"name"_s).toString(), u"My Team"_s);
    EXPECT_EQ(team.value(u"sport"_s).toString(), u"tackle"_s);
    EXPECT_EQ(team.value(u"filmStorageHours"_s).toLongLong(), 0);
    EXPECT_TRUE(team.value(u"createdAt"_s).canConvert<platform::Timestamp>());
    // The team's id is noted on the user's document. That note is what later calls can go by, as
    // the outsider's case below shows.
    EXPECT_EQ(read(u"users/"_s + uid("coach")).value(u"filmTeamId"_s).toString(), teamId);
    // Asking for another sport does not make a second team; the existing one is returned.
    EXPECT_EQ(run(m_service.ensureFilmTeam(u"flag"_s)), teamId);
    EXPECT_EQ(count(u"teams"_s), 3);

    // A user document that already names a team: that team, nothing written.
    seed(u"users/"_s + uid("outsider"), {{u"filmTeamId"_s, u"T2"_s}});
    signInAs("outsider");
    EXPECT_EQ(run(m_service.ensureFilmTeam()), u"T2"_s);
    EXPECT_EQ(count(u"teams"_s), 3);
}

TEST_F(FilmGamesServiceTest, GamesAreTrimmedListedNewestFirstAndFilteredByMode)
{
    signInAs("coach");
    // Opponent, season and week come with stray spaces, which must not reach the stored game.
    const QString flag = run(m_service.createGame(u"T1"_s, u"flag"_s, u"  Bears "_s, u" 2026"_s, u" 3 "_s));
    const QString tackle = run(m_service.createGame(u"T1"_s, u"tackle"_s, u"Lions"_s, u"2026"_s, u"4"_s));
    const QVariantMap stored = read(u"teams/T1/games/"_s + flag);
    EXPECT_EQ(stored.value(u"opponent"_s).toString(), u"Bears"_s);
    EXPECT_EQ(stored.value(u"season"_s).toString(), u"2026"_s);
    EXPECT_EQ(stored.value(u"week"_s).toString(), u"3"_s);
    EXPECT_EQ(stored.value(u"teamId"_s).toString(), u"T1"_s);

    QObject screen;
    StreamRecorder<QList<Game>> all;
    StreamRecorder<QList<Game>> tackleOnly;
    // No mode means no filter, so this stream lists both games.
    FilmSubscription a = m_service.gamesStream(u"T1"_s, std::nullopt, &screen, all.onValue(), all.onError());
    FilmSubscription b = m_service.gamesStream(u"T1"_s, u"tackle"_s, &screen, tackleOnly.onValue(), tackleOnly.onError());
    ASSERT_TRUE(waitUntil([&] { return !all.values.isEmpty() && !tackleOnly.values.isEmpty(); }));
    ASSERT_EQ(all.values.last().size(), 2);
    // The tackle game was created last, so it comes first.
    EXPECT_EQ(all.values.last().at(0).id, tackle);
    EXPECT_EQ(all.values.last().at(1).id, flag);
    ASSERT_EQ(tackleOnly.values.last().size(), 1);
    EXPECT_EQ(tackleOnly.values.last().at(0).id, tackle);

    run(m_service.setGameCurrentSide(u"T1"_s, flag, u"D"_s));
    run(m_service.setGameStickyTags(u"T1"_s, flag, {u"red_zone"_s}));
    std::optional<Game> game = run(m_service.getGame(u"T1"_s, flag));
    ASSERT_TRUE(game.has_value());
    EXPECT_EQ(game->currentSide, std::optional<QString>(u"D"_s));
    EXPECT_EQ(game->stickyTags, QStringList{u"red_zone"_s});
    // Passing no side clears the stored one, and the game then reads as having none.
    run(m_service.setGameCurrentSide(u"T1"_s, flag, std::nullopt));
    EXPECT_FALSE(run(m_service.getGame(u"T1"_s, flag))->currentSide.has_value());
    // An unknown game is an empty answer and not an error.
    EXPECT_FALSE(run(m_service.getGame(u"T1"_s, u"none"_s)).has_value());
}

TEST_F(FilmGamesServiceTest, DeleteGameDeletesAGameWithMoreClipsThanOneBatchHolds)
{
    QList<QPair<QString, QVariantMap>> clips;
    // 600 clips are more than one commit takes; the clean-up test below fails with 501 deletions
    // in a single batch. The game therefore has to be deleted in several commits.
    for (int i = 0; i < 600; ++i) {
        clips.append({u"teams/T1/games/big/clips/k%1"_s.arg(i), {{u"teamId"_s, u"T1"_s}, {u"playNumber"_s, i}}});
    }
    seedMany(clips);
    seed(u"teams/T1/games/big"_s, {{u"teamId"_s, u"T1"_s}});
    seed(u"teams/T1/games/small"_s, {{u"teamId"_s, u"T1"_s}});
    seed(u"teams/T1/videos/v1"_s, {{u"gameId"_s, u"big"_s}});
    signInAs("coach");
    run(m_service.deleteGame(u"T1"_s, u"big"_s));
    EXPECT_FALSE(exists(u"teams/T1/games/big"_s));
    EXPECT_EQ(count(u"teams/T1/games/big/clips"_s), 0);
    // The video names the deleted game but outlives it: deleting a game takes its clips along, not
    // its film.
    EXPECT_TRUE(exists(u"teams/T1/videos/v1"_s));

    // A game without clips has nothing to delete but its own document, and that has to work too.
    run(m_service.deleteGame(u"T1"_s, u"small"_s));
    EXPECT_FALSE(exists(u"teams/T1/games/small"_s));

    seed(u"teams/T1/games/g3"_s, {{u"teamId"_s, u"T1"_s}});
    signInAs("player");
    EXPECT_EQ(failure(m_service.deleteGame(u"T1"_s, u"g3"_s)), kDenied);
    EXPECT_TRUE(exists(u"teams/T1/games/g3"_s));
}

// ---- Videos ----

TEST_F(FilmGamesServiceTest, UnlinkingMovesThePrimaryGameAndDeletesTheGamesCutsOfThatVideo)
{
    // The video's primary game is g1 and it is also listed under g2. c1 and c3 are cuts of this
    // video in g1 and g2, while c2 is in g1 but belongs to video v9.
    seed(u"teams/T1/videos/v1"_s, {{u"gameId"_s, u"g1"_s}, {u"gameIds"_s, QStringList{u"g1"_s, u"g2"_s}}});
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 1.0, 2.0));
    seed(u"filmCuts/c2"_s, cutData(u"g1"_s, 2.0, 3.0, u"v9"_s));
    seed(u"filmCuts/c3"_s, cutData(u"g2"_s, 1.0, 2.0));
    signInAs("coach");
    FilmVideo video = run(m_service.videosByIds(u"T1"_s, {u"v1"_s})).value(u"v1"_s);

    // g2 is not the primary game, so gameId stays at g1 and just the list gets shorter.
    run(m_service.unlinkVideoFromGame(u"T1"_s, u"g2"_s, video));
    EXPECT_EQ(read(u"teams/T1/videos/v1"_s).value(u"gameId"_s).toString(), u"g1"_s);
    EXPECT_EQ(read(u"teams/T1/videos/v1"_s).value(u"gameIds"_s).toStringList(), QStringList{u"g1"_s});
    EXPECT_FALSE(exists(u"filmCuts/c3"_s));

    // The local copy still lists g2 after the first unlinking, so the video is read again before
    // the next one.
    video = run(m_service.videosByIds(u"T1"_s, {u"v1"_s})).value(u"v1"_s);
    run(m_service.unlinkVideoFromGame(u"T1"_s, u"g1"_s, video));
    const QVariantMap stored = read(u"teams/T1/videos/v1"_s);
    // With the last game gone, gameId is kept as null and the list as empty; neither field is
    // removed.
    EXPECT_TRUE(stored.contains(u"gameId"_s));
    EXPECT_FALSE(stored.value(u"gameId"_s).isValid());
    EXPECT_EQ(stored.value(u"gameIds"_s).toList(), QVariantList());
    EXPECT_FALSE(exists(u"filmCuts/c1"_s));
    // c2 is a cut of the same game but of another video, so it survives.
    EXPECT_TRUE(exists(u"filmCuts/c2"_s));
}

TEST_F(FilmGamesServiceTest, AFailedCleanUpAfterUnlinkingIsLoggedAndTheUnlinkStands)
{
    seed(u"teams/T1/videos/v1"_s, {{u"gameId"_s, u"g1"_s}, {u"gameIds"_s, QStringList{u"g1"_s}}});
    // More cuts than one commit takes: the clean-up's single batch fails.
    QList<QPair<QString, QVariantMap>> cuts;
    for (int i = 0; i < 501; ++i) {
        cuts.append({u"filmCuts/c%1"_s.arg(i), cutData(u"g1"_s, i, i + 1.0)});
    }
    seedMany(cuts);
    signInAs("coach");
    const FilmVideo video = run(m_service.videosByIds(u"T1"_s, {u"v1"_s})).value(u"v1"_s);
    testing_support::LogCapture log;
    // run() has to complete normally here: the clean-up comes after the unlinking, and its failure
    // goes to the log, not to the caller.
    run(m_service.unlinkVideoFromGame(u"T1"_s, u"g1"_s, video));
    EXPECT_EQ(read(u"teams/T1/videos/v1"_s).value(u"gameIds"_s).toList(), QVariantList());
    ASSERT_EQ(log.lines().size(), 1);
    // Just the start is compared, because the text after the code is the database's own message.
    EXPECT_TRUE(log.lines().first().startsWith(
        u"[FilmService] cut clean-up after unlinking video v1 from game g1 failed (non-fatal): invalid-argument: "_s))
        << log.lines().first().toStdString();
    // The batch was refused as a whole, so not one of the 501 cuts is gone.
    EXPECT_EQ(count(u"filmCuts"_s), 501);
}

TEST_F(FilmGamesServiceTest, LinkingAndAssigningFileAVideoUnderAGame)
{
    seed(u"teams/T1/videos/v1"_s, {{u"gameId"_s, u"g1"_s}, {u"gameIds"_s, QStringList{u"g1"_s}}, {u"pendingReview"_s, true}});
    seed(u"teams/T1/videos/v2"_s, {{u"assetType"_s, u"game"_s}, {u"pendingReview"_s, true}});
    signInAs("coach");
    const FilmVideo video = run(m_service.videosByIds(u"T1"_s, {u"v1"_s})).value(u"v1"_s);
    // Linking adds g2 at the end of the list and leaves the primary game g1 alone. It also settles
    // the pending review and records who did it and when.
    run(m_service.linkVideoToGame(u"T1"_s, u"g2"_s, video));
    QVariantMap stored = read(u"teams/T1/videos/v1"_s);
    EXPECT_EQ(stored.value(u"gameId"_s).toString(), u"g1"_s);
    EXPECT_EQ(stored.value(u"gameIds"_s).toStringList(), (QStringList{u"g1"_s, u"g2"_s}));
    EXPECT_FALSE(stored.value(u"pendingReview"_s).toBool());
    EXPECT_EQ(stored.value(u"reviewedBy"_s).toString(), uid("coach"));
    EXPECT_TRUE(stored.value(u"reviewedAt"_s).canConvert<platform::Timestamp>());

    // Assigning takes just the video's id. v2 had no game, so g3 becomes both its primary game and
    // its whole list.
    run(m_service.assignVideoToGame(u"T1"_s, u"v2"_s, u"g3"_s));
    stored = read(u"teams/T1/videos/v2"_s);
    EXPECT_EQ(stored.value(u"gameId"_s).toString(), u"g3"_s);
    EXPECT_EQ(stored.value(u"gameIds"_s).toStringList(), QStringList{u"g3"_s});
    EXPECT_FALSE(stored.value(u"pendingReview"_s).toBool());

    run(m_service.renameVideo(u"T1"_s, u"v2"_s, u"  Week 3  "_s));
    EXPECT_EQ(read(u"teams/T1/videos/v2"_s).value(u"title"_s).toString(), u"Week 3"_s);
    EXPECT_EQ(failure(m_service.renameVideo(u"T1"_s, u"gone"_s, u"x"_s)).section(u'|', 0, 0), u"not-found"_s);
    // This copy was read before the linking and does not know of g2; the deletion works with it
    // all the same.
    run(m_service.deleteVideoEverywhere(u"T1"_s, video));
    EXPECT_FALSE(exists(u"teams/T1/videos/v1"_s));
}

TEST_F(FilmGamesServiceTest, TheGameFilmStreamMergesBothWaysAVideoNamesItsGame)
{
    // The videos cover the ways to match g1: old by gameId, listed by gameIds and both by either.
    // Undated has no creation time, take has the wrong asset type and other belongs to g2.
    seed(u"teams/T1/videos/old"_s, {{u"assetType"_s, u"game"_s}, {u"gameId"_s, u"g1"_s}, {u"title"_s, u"A"_s},
                                     {u"createdAt"_s, timestampAt(1000)}});
    seed(u"teams/T1/videos/both"_s, {{u"assetType"_s, u"game"_s}, {u"gameId"_s, u"g1"_s},
                                      {u"gameIds"_s, QStringList{u"g1"_s}}, {u"createdAt"_s, timestampAt(3000)}});
    seed(u"teams/T1/videos/listed"_s, {{u"assetType"_s, u"game"_s}, {u"gameIds"_s, QStringList{u"g0"_s, u"g1"_s}},
                                        {u"createdAt"_s, timestampAt(2000)}});
    seed(u"teams/T1/videos/undated"_s, {{u"assetType"_s, u"game"_s}, {u"gameId"_s, u"g1"_s}});
    seed(u"teams/T1/videos/take"_s, {{u"assetType"_s, u"take"_s}, {u"gameId"_s, u"g1"_s}, {u"createdAt"_s, timestampAt(500)}});
    seed(u"teams/T1/videos/other"_s, {{u"assetType"_s, u"game"_s}, {u"gameId"_s, u"g2"_s}, {u"createdAt"_s, timestampAt(100)}});

    QObject screen;
    StreamRecorder<QList<FilmVideo>> film;
    FilmSubscription subscription = m_service.gameFilmStream(u"T1"_s, u"g1"_s, &screen, film.onValue(), film.onError());
    ASSERT_TRUE(waitUntil([&] { return !film.values.isEmpty(); }));
    // The first value already holds both queries' videos: nothing came before both had answered.
    QStringList ids;
    for (const FilmVideo& video : film.values.first()) {
        ids.append(video.id);
    }
    // Oldest first, with the undated video before the dated ones: then 1000, 2000 and 3000. The
    // video that both queries find appears once.
    EXPECT_EQ(ids, (QStringList{u"undated"_s, u"old"_s, u"listed"_s, u"both"_s}));

    // Moving old to g2 takes it out of the result of the gameId query, and the merged list must
    // shrink from four to three.
    seed(u"teams/T1/videos/old"_s, {{u"assetType"_s, u"game"_s}, {u"gameId"_s, u"g2"_s}, {u"createdAt"_s, timestampAt(1000)}});
    ASSERT_TRUE(waitUntil([&] { return film.values.last().size() == 3; }));
    subscription.cancel();
    EXPECT_FALSE(subscription.isActive());

    signInAs("coach");
    run(m_service.firstReadyVideoForGame(u"T1"_s, u"g1"_s)); // none is ready
    EXPECT_FALSE(run(m_service.firstReadyVideoForGame(u"T1"_s, u"g1"_s)).has_value());
    // Both videos are ready now. The answer is listed, created at 2000, ahead of the one from
    // 3000, so the oldest ready video wins. It names the game through gameIds alone, so the search
    // has to cover the list as well as the primary game.
    seed(u"teams/T1/videos/listed"_s, {{u"status"_s, u"ready"_s}, {u"gameIds"_s, QStringList{u"g1"_s}},
                                        {u"createdAt"_s, timestampAt(2000)}});
    seed(u"teams/T1/videos/both"_s, {{u"status"_s, u"ready"_s}, {u"gameId"_s, u"g1"_s}, {u"createdAt"_s, timestampAt(3000)}});
    EXPECT_EQ(run(m_service.firstReadyVideoForGame(u"T1"_s, u"g1"_s))->id, u"listed"_s);
}

TEST_F(FilmGamesServiceTest, GameAssetsAndPendingUploadsAreNewestFirst)
{
    seed(u"teams/T1/videos/a"_s, {{u"assetType"_s, u"game"_s}, {u"createdAt"_s, timestampAt(1000)}});
    seed(u"teams/T1/videos/b"_s, {{u"assetType"_s, u"game"_s}, {u"createdAt"_s, timestampAt(3000)}, {u"pendingReview"_s, true}});
    // A pending upload without a creation time. It must still show up in the first two streams.
    seed(u"teams/T1/videos/c"_s, {{u"assetType"_s, u"game"_s}, {u"pendingReview"_s, true}});
    seed(u"teams/T1/videos/d"_s, {{u"assetType"_s, u"take"_s}, {u"createdAt"_s, timestampAt(5000)}});
    QObject screen;
    StreamRecorder<QList<FilmVideo>> assets;
    StreamRecorder<QList<FilmVideo>> pending;
    StreamRecorder<QList<FilmVideo>> all;
    FilmSubscription a = m_service.cloudGameAssetsStream(u"T1"_s, &screen, assets.onValue(), assets.onError());
    FilmSubscription b = m_service.pendingLinkUploadsStream(u"T1"_s, &screen, pending.onValue(), pending.onError());
    FilmSubscription c = m_service.videosStream(u"T1"_s, &screen, all.onValue(), all.onError());
    // The three streams answer independently, so the checks wait until each has delivered
    // something.
    ASSERT_TRUE(waitUntil([&] { return !assets.values.isEmpty() && !pending.values.isEmpty() && !all.values.isEmpty(); }));
    const auto ids = [](const QList<FilmVideo>& videos) {
        QStringList out;
        for (const FilmVideo& video : videos) {
            out.append(video.id);
        }
        return out;
    };
    // Newest first puts b from 3000 ahead of a from 1000, and the undated c goes last. The take d
    // is no game asset and is missing.
    EXPECT_EQ(ids(assets.values.last()), (QStringList{u"b"_s, u"a"_s, u"c"_s}));
    EXPECT_EQ(ids(pending.values.last()), (QStringList{u"b"_s, u"c"_s}));
    // Ordered by the database: videos without a creation time are not listed.
    EXPECT_EQ(ids(all.values.last()), (QStringList{u"d"_s, u"b"_s, u"a"_s}));
}

TEST_F(FilmGamesServiceTest, DeletingAVideoEverywhereIsOneWriteThatLeavesItAsItWasWhenRefused)
{
    seed(u"teams/T1/videos/v1"_s, {{u"gameId"_s, u"g1"_s}, {u"gameIds"_s, QStringList{u"g1"_s, u"g2"_s}}});
    signInAs("coach");
    const FilmVideo video = run(m_service.videosByIds(u"T1"_s, {u"v1"_s})).value(u"v1"_s);

    // Rules under which the unlinking alone would pass and the delete is refused.
    auto rules = std::make_shared<platform::DocumentRules>();
    // The rule lets reads and updates of videos through for any request and grants no delete. Two
    // separate writes would thus get halfway: the unlinking stored, the deletion refused.
    rules->allow(u"teams/{teamId}/videos/{videoId}"_s,
                 platform::DocumentRules::kRead | platform::DocumentRules::Operation::Update,
                 [](const platform::DocumentRules::Request&) { return true; });
    app().database()->setRules(rules);

    EXPECT_EQ(failure(m_service.deleteVideoEverywhere(u"T1"_s, video)).section(u'|', 0, 0), u"permission-denied"_s);
    // Both fields still hold their seeded values, so the refusal of the delete also kept the
    // unlinking from being stored.
    const QVariantMap stored = read(u"teams/T1/videos/v1"_s);
    EXPECT_EQ(stored.value(u"gameId"_s).toString(), u"g1"_s);
    EXPECT_EQ(stored.value(u"gameIds"_s).toStringList(), (QStringList{u"g1"_s, u"g2"_s}));
}
