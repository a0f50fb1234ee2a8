#include "film_team_fixture.h"

#include <app/models/film/film_downs.h>
#include <app/services/film_service.h>

#include <platform/documents/field_value.h>
#include <platform/documents/timestamp.h>

#include <QObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

const QString kDenied = u"permission-denied|permission-denied: Missing or insufficient permissions."_s;
const QString kNotSignedIn = u"failed-precondition|not signed in"_s;

QVariantMap cutData(const QString& gameId, double start, double end, const QString& videoId = u"v1"_s)
{
    return {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, gameId}, {u"videoId"_s, videoId}, {u"startSec"_s, start},
            {u"endSec"_s, end},     {u"name"_s, QString()},  {u"tags"_s, QVariantList()}};
}

} // namespace

class FilmServiceTest : public FilmTeamFixture {
protected:
    FilmService m_service{app()};
};

// ---- Access through the service ----

TEST_F(FilmServiceTest, APlayerCannotEditACutButACoachCanAndAnOutsiderReadsNothing)
{
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 1.0, 5.0));
    seed(u"teams/T1/games/g1"_s, {{u"teamId"_s, u"T1"_s}, {u"opponent"_s, u"Bears"_s}, {u"createdAt"_s, timestampAt(1000)}});

    signInAs("player");
    FilmService::CutUpdate rename;
    rename.name = u"Sweep"_s;
    EXPECT_EQ(failure(m_service.updateCut(u"c1"_s, rename)), kDenied);
    EXPECT_EQ(read(u"filmCuts/c1"_s), cutData(u"g1"_s, 1.0, 5.0));
    EXPECT_EQ(run(m_service.cutsForGame(u"T1"_s, u"g1"_s)).size(), 1);

    signInAs("coach");
    run(m_service.updateCut(u"c1"_s, rename));
    EXPECT_EQ(read(u"filmCuts/c1"_s).value(u"name"_s).toString(), u"Sweep"_s);
    EXPECT_EQ(read(u"filmCuts/c1"_s).value(u"updatedBy"_s).toString(), uid("coach"));

    signInAs("outsider");
    EXPECT_EQ(failure(m_service.cutsForGame(u"T1"_s, u"g1"_s)), kDenied);
    EXPECT_EQ(failure(m_service.getGame(u"T1"_s, u"g1"_s)), kDenied);
    EXPECT_EQ(failure(m_service.annotationsForGame(u"T1"_s, u"g1"_s)), kDenied);
    QObject screen;
    StreamRecorder<QList<Game>> games;
    FilmSubscription subscription = m_service.gamesStream(u"T1"_s, std::nullopt, &screen, games.onValue(), games.onError());
    ASSERT_TRUE(waitUntil([&] { return !games.errors.isEmpty(); }));
    EXPECT_TRUE(games.values.isEmpty());
    EXPECT_EQ(games.errors, QStringList{u"permission-denied"_s});
}

TEST_F(FilmServiceTest, ARemovedMembersOpenStreamFailsAtOnce)
{
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 1.0, 5.0));
    signInAs("player");
    QObject screen;
    StreamRecorder<QList<FilmCut>> cuts;
    FilmSubscription subscription = m_service.cutsStream(u"T1"_s, u"g1"_s, &screen, cuts.onValue(), cuts.onError());
    ASSERT_TRUE(waitUntil([&] { return cuts.values.size() == 1; }));

    ASSERT_TRUE(testing_support::runTask(backend().doc(u"teams/T1/members/"_s + uid("player")).remove()));
    ASSERT_TRUE(waitUntil([&] { return !cuts.errors.isEmpty(); }));
    EXPECT_EQ(cuts.errors, QStringList{u"permission-denied"_s});
    EXPECT_FALSE(subscription.isActive());
}

TEST_F(FilmServiceTest, AuthorStampedOperationsFailSignedOutBeforeTouchingAnything)
{
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 1.0, 5.0));
    signOut();
    CutPlan plan;
    plan.splitCutId = u"c1"_s;
    plan.previousEnd = 5.0;
    plan.spans = {TimeSpan{3.0, 5.0}};
    const struct {
        const char* name;
        QString outcome;
    } cases[] = {
        {"updateCut", failure(m_service.updateCut(u"c1"_s, {}))},
        {"commitCutPlan", failure(m_service.commitCutPlan(u"T1"_s, u"g1"_s, u"v1"_s, plan, {}, std::nullopt, std::nullopt))},
        {"revertCutPlan", failure(m_service.revertCutPlan({u"c1"_s}, plan))},
        {"createAnnotation", failure(m_service.createAnnotation(u"T1"_s, u"g1"_s, u"v1"_s, std::nullopt, 1.0, {}))},
        {"updateAnnotation", failure(m_service.updateAnnotation(u"a1"_s, {}))},
        {"createTape", failure(m_service.createTape(u"T1"_s, u"Install"_s))},
        {"ensureFilmTeam", failure(m_service.ensureFilmTeam())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.outcome, QString::fromLatin1(c.name) == u"ensureFilmTeam"_s
                                 ? u"failed-precondition|ensureFilmTeam requires a signed-in user"_s
                                 : kNotSignedIn);
    }
    EXPECT_EQ(run(m_service.syncDownTags(u"T1"_s, u"g1"_s)), 0);
    EXPECT_EQ(run(m_service.migrateLegacyTags(u"T1"_s)).skipped, std::optional<QString>(u"not signed in"_s));
    EXPECT_EQ(read(u"filmCuts/c1"_s), cutData(u"g1"_s, 1.0, 5.0));
    EXPECT_EQ(count(u"filmCuts"_s), 1);
    EXPECT_EQ(count(u"filmTapes"_s), 0);
    EXPECT_EQ(count(u"filmAnnotations"_s), 0);
}

TEST_F(FilmServiceTest, ADocumentThatDoesNotReadReachesTheStreamAsATypeErrorAndTheStreamGoesOn)
{
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 1.0, 5.0));
    QObject screen;
    StreamRecorder<QList<FilmCut>> cuts;
    FilmSubscription subscription = m_service.cutsStream(u"T1"_s, u"g1"_s, &screen, cuts.onValue(), cuts.onError());
    ASSERT_TRUE(waitUntil([&] { return cuts.values.size() == 1; }));
    seed(u"filmCuts/c2"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"startSec"_s, 2.0}, {u"name"_s, 7}});
    ASSERT_TRUE(waitUntil([&] { return cuts.errors.size() == 1; }));
    EXPECT_EQ(cuts.errors, QStringList{u"type-error"_s});
    EXPECT_EQ(failure(m_service.cutsForGame(u"T1"_s, u"g1"_s)).section(u'|', 0, 0), u"type-error"_s);
    seed(u"filmCuts/c2"_s, cutData(u"g1"_s, 2.0, 3.0));
    ASSERT_TRUE(waitUntil([&] { return cuts.values.size() == 2; }));
    EXPECT_EQ(cuts.values.last().size(), 2);
    EXPECT_TRUE(subscription.isActive());
}

// ---- Own team and games ----

TEST_F(FilmServiceTest, EnsureFilmTeamMakesTheUsersOwnTeamOnce)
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
    EXPECT_EQ(read(u"users/"_s + uid("coach")).value(u"filmTeamId"_s).toString(), teamId);
    EXPECT_EQ(run(m_service.ensureFilmTeam(u"flag"_s)), teamId);
    EXPECT_EQ(count(u"teams"_s), 3);

    // A user document that already names a team: that team, nothing written.
    seed(u"users/"_s + uid("outsider"), {{u"filmTeamId"_s, u"T2"_s}});
    signInAs("outsider");
    EXPECT_EQ(run(m_service.ensureFilmTeam()), u"T2"_s);
    EXPECT_EQ(count(u"teams"_s), 3);
}

TEST_F(FilmServiceTest, GamesAreTrimmedListedNewestFirstAndFilteredByMode)
{
    signInAs("coach");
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
    FilmSubscription a = m_service.gamesStream(u"T1"_s, std::nullopt, &screen, all.onValue(), all.onError());
    FilmSubscription b = m_service.gamesStream(u"T1"_s, u"tackle"_s, &screen, tackleOnly.onValue(), tackleOnly.onError());
    ASSERT_TRUE(waitUntil([&] { return !all.values.isEmpty() && !tackleOnly.values.isEmpty(); }));
    ASSERT_EQ(all.values.last().size(), 2);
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
    run(m_service.setGameCurrentSide(u"T1"_s, flag, std::nullopt));
    EXPECT_FALSE(run(m_service.getGame(u"T1"_s, flag))->currentSide.has_value());
    EXPECT_FALSE(run(m_service.getGame(u"T1"_s, u"none"_s)).has_value());
}

TEST_F(FilmServiceTest, DeleteGameDeletesAGameWithMoreClipsThanOneBatchHolds)
{
    QList<QPair<QString, QVariantMap>> clips;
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
    EXPECT_TRUE(exists(u"teams/T1/videos/v1"_s));

    run(m_service.deleteGame(u"T1"_s, u"small"_s));
    EXPECT_FALSE(exists(u"teams/T1/games/small"_s));

    seed(u"teams/T1/games/g3"_s, {{u"teamId"_s, u"T1"_s}});
    signInAs("player");
    EXPECT_EQ(failure(m_service.deleteGame(u"T1"_s, u"g3"_s)), kDenied);
    EXPECT_TRUE(exists(u"teams/T1/games/g3"_s));
}

// ---- Videos ----

TEST_F(FilmServiceTest, UnlinkingMovesThePrimaryGameAndDeletesTheGamesCutsOfThatVideo)
{
    seed(u"teams/T1/videos/v1"_s, {{u"gameId"_s, u"g1"_s}, {u"gameIds"_s, QStringList{u"g1"_s, u"g2"_s}}});
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 1.0, 2.0));
    seed(u"filmCuts/c2"_s, cutData(u"g1"_s, 2.0, 3.0, u"v9"_s));
    seed(u"filmCuts/c3"_s, cutData(u"g2"_s, 1.0, 2.0));
    signInAs("coach");
    FilmVideo video = run(m_service.videosByIds(u"T1"_s, {u"v1"_s})).value(u"v1"_s);

    run(m_service.unlinkVideoFromGame(u"T1"_s, u"g2"_s, video));
    EXPECT_EQ(read(u"teams/T1/videos/v1"_s).value(u"gameId"_s).toString(), u"g1"_s);
    EXPECT_EQ(read(u"teams/T1/videos/v1"_s).value(u"gameIds"_s).toStringList(), QStringList{u"g1"_s});
    EXPECT_FALSE(exists(u"filmCuts/c3"_s));

    video = run(m_service.videosByIds(u"T1"_s, {u"v1"_s})).value(u"v1"_s);
    run(m_service.unlinkVideoFromGame(u"T1"_s, u"g1"_s, video));
    const QVariantMap stored = read(u"teams/T1/videos/v1"_s);
    EXPECT_TRUE(stored.contains(u"gameId"_s));
    EXPECT_FALSE(stored.value(u"gameId"_s).isValid());
    EXPECT_EQ(stored.value(u"gameIds"_s).toList(), QVariantList());
    EXPECT_FALSE(exists(u"filmCuts/c1"_s));
    EXPECT_TRUE(exists(u"filmCuts/c2"_s));
}

TEST_F(FilmServiceTest, AFailedCleanUpAfterUnlinkingIsLoggedAndTheUnlinkStands)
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
    run(m_service.unlinkVideoFromGame(u"T1"_s, u"g1"_s, video));
    EXPECT_EQ(read(u"teams/T1/videos/v1"_s).value(u"gameIds"_s).toList(), QVariantList());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(
        u"[FilmService] cut clean-up after unlinking video v1 from game g1 failed (non-fatal): invalid-argument: "_s))
        << log.lines().first().toStdString();
    EXPECT_EQ(count(u"filmCuts"_s), 501);
}

TEST_F(FilmServiceTest, LinkingAndAssigningFileAVideoUnderAGame)
{
    seed(u"teams/T1/videos/v1"_s, {{u"gameId"_s, u"g1"_s}, {u"gameIds"_s, QStringList{u"g1"_s}}, {u"pendingReview"_s, true}});
    seed(u"teams/T1/videos/v2"_s, {{u"assetType"_s, u"game"_s}, {u"pendingReview"_s, true}});
    signInAs("coach");
    const FilmVideo video = run(m_service.videosByIds(u"T1"_s, {u"v1"_s})).value(u"v1"_s);
    run(m_service.linkVideoToGame(u"T1"_s, u"g2"_s, video));
    QVariantMap stored = read(u"teams/T1/videos/v1"_s);
    EXPECT_EQ(stored.value(u"gameId"_s).toString(), u"g1"_s);
    EXPECT_EQ(stored.value(u"gameIds"_s).toStringList(), (QStringList{u"g1"_s, u"g2"_s}));
    EXPECT_FALSE(stored.value(u"pendingReview"_s).toBool());
    EXPECT_EQ(stored.value(u"reviewedBy"_s).toString(), uid("coach"));
    EXPECT_TRUE(stored.value(u"reviewedAt"_s).canConvert<platform::Timestamp>());

    run(m_service.assignVideoToGame(u"T1"_s, u"v2"_s, u"g3"_s));
    stored = read(u"teams/T1/videos/v2"_s);
    EXPECT_EQ(stored.value(u"gameId"_s).toString(), u"g3"_s);
    EXPECT_EQ(stored.value(u"gameIds"_s).toStringList(), QStringList{u"g3"_s});
    EXPECT_FALSE(stored.value(u"pendingReview"_s).toBool());

    run(m_service.renameVideo(u"T1"_s, u"v2"_s, u"  Week 3  "_s));
    EXPECT_EQ(read(u"teams/T1/videos/v2"_s).value(u"title"_s).toString(), u"Week 3"_s);
    EXPECT_EQ(failure(m_service.renameVideo(u"T1"_s, u"gone"_s, u"x"_s)).section(u'|', 0, 0), u"not-found"_s);
    run(m_service.deleteVideoEverywhere(u"T1"_s, video));
    EXPECT_FALSE(exists(u"teams/T1/videos/v1"_s));
}

TEST_F(FilmServiceTest, TheGameFilmStreamMergesBothWaysAVideoNamesItsGame)
{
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
    EXPECT_EQ(ids, (QStringList{u"undated"_s, u"old"_s, u"listed"_s, u"both"_s}));

    seed(u"teams/T1/videos/old"_s, {{u"assetType"_s, u"game"_s}, {u"gameId"_s, u"g2"_s}, {u"createdAt"_s, timestampAt(1000)}});
    ASSERT_TRUE(waitUntil([&] { return film.values.last().size() == 3; }));
    subscription.cancel();
    EXPECT_FALSE(subscription.isActive());

    signInAs("coach");
    run(m_service.firstReadyVideoForGame(u"T1"_s, u"g1"_s)); // none is ready
    EXPECT_FALSE(run(m_service.firstReadyVideoForGame(u"T1"_s, u"g1"_s)).has_value());
    seed(u"teams/T1/videos/listed"_s, {{u"status"_s, u"ready"_s}, {u"gameIds"_s, QStringList{u"g1"_s}},
                                        {u"createdAt"_s, timestampAt(2000)}});
    seed(u"teams/T1/videos/both"_s, {{u"status"_s, u"ready"_s}, {u"gameId"_s, u"g1"_s}, {u"createdAt"_s, timestampAt(3000)}});
    EXPECT_EQ(run(m_service.firstReadyVideoForGame(u"T1"_s, u"g1"_s))->id, u"listed"_s);
}

TEST_F(FilmServiceTest, GameAssetsAndPendingUploadsAreNewestFirst)
{
    seed(u"teams/T1/videos/a"_s, {{u"assetType"_s, u"game"_s}, {u"createdAt"_s, timestampAt(1000)}});
    seed(u"teams/T1/videos/b"_s, {{u"assetType"_s, u"game"_s}, {u"createdAt"_s, timestampAt(3000)}, {u"pendingReview"_s, true}});
    seed(u"teams/T1/videos/c"_s, {{u"assetType"_s, u"game"_s}, {u"pendingReview"_s, true}});
    seed(u"teams/T1/videos/d"_s, {{u"assetType"_s, u"take"_s}, {u"createdAt"_s, timestampAt(5000)}});
    QObject screen;
    StreamRecorder<QList<FilmVideo>> assets;
    StreamRecorder<QList<FilmVideo>> pending;
    StreamRecorder<QList<FilmVideo>> all;
    FilmSubscription a = m_service.cloudGameAssetsStream(u"T1"_s, &screen, assets.onValue(), assets.onError());
    FilmSubscription b = m_service.pendingLinkUploadsStream(u"T1"_s, &screen, pending.onValue(), pending.onError());
    FilmSubscription c = m_service.videosStream(u"T1"_s, &screen, all.onValue(), all.onError());
    ASSERT_TRUE(waitUntil([&] { return !assets.values.isEmpty() && !pending.values.isEmpty() && !all.values.isEmpty(); }));
    const auto ids = [](const QList<FilmVideo>& videos) {
        QStringList out;
        for (const FilmVideo& video : videos) {
            out.append(video.id);
        }
        return out;
    };
    EXPECT_EQ(ids(assets.values.last()), (QStringList{u"b"_s, u"a"_s, u"c"_s}));
    EXPECT_EQ(ids(pending.values.last()), (QStringList{u"b"_s, u"c"_s}));
    // Ordered by the database: videos without a creation time are not listed.
    EXPECT_EQ(ids(all.values.last()), (QStringList{u"d"_s, u"b"_s, u"a"_s}));
}

// ---- Cuts ----

TEST_F(FilmServiceTest, CutsByIdsReadsInChunksAndAnswersInTheOrderAsked)
{
    QList<QPair<QString, QVariantMap>> cuts;
    QStringList ids;
    for (int i = 0; i < 31; ++i) {
        cuts.append({u"filmCuts/c%1"_s.arg(i), cutData(u"g1"_s, i, i + 1.0)});
        ids.prepend(u"c%1"_s.arg(i));
    }
    seedMany(cuts);
    ids.insert(5, u"missing"_s);
    ids.append(u"c3"_s);
    signInAs("player");
    const QList<FilmCut> found = run(m_service.cutsByIds(ids));
    ASSERT_EQ(found.size(), 32);
    EXPECT_EQ(found.first().id, u"c30"_s);
    EXPECT_EQ(found.at(5).id, u"c25"_s);
    EXPECT_EQ(found.last().id, u"c3"_s);
    EXPECT_TRUE(run(m_service.cutsByIds({})).isEmpty());
}

TEST_F(FilmServiceTest, UpdateCutWritesOnlyWhatIsGivenAndAlwaysItsAuthor)
{
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 1.0, 5.0));
    signInAs("coach");
    FilmService::CutUpdate update;
    update.side = u"O"_s;
    update.clearSide = true;
    update.downPinned = 3;
    update.name = u"  Counter "_s;
    run(m_service.updateCut(u"c1"_s, update));
    QVariantMap stored = read(u"filmCuts/c1"_s);
    EXPECT_TRUE(stored.contains(u"side"_s));
    EXPECT_FALSE(stored.value(u"side"_s).isValid());
    EXPECT_EQ(stored.value(u"downPinned"_s).toLongLong(), 3);
    EXPECT_EQ(stored.value(u"name"_s).toString(), u"Counter"_s);

    seed(u"filmCuts/c2"_s, cutData(u"g1"_s, 5.0, 6.0));
    run(m_service.updateCut(u"c2"_s, {}));
    stored = read(u"filmCuts/c2"_s);
    EXPECT_EQ(stored.value(u"updatedBy"_s).toString(), uid("coach"));
    EXPECT_TRUE(stored.value(u"updatedAt"_s).canConvert<platform::Timestamp>());
    stored.remove(u"updatedBy"_s);
    stored.remove(u"updatedAt"_s);
    EXPECT_EQ(stored, cutData(u"g1"_s, 5.0, 6.0));
}

TEST_F(FilmServiceTest, ACutPlanCommitsWholeAndRevertsWhole)
{
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 0.0, 10.0));
    signInAs("coach");
    CutPlan split;
    split.splitCutId = u"c1"_s;
    split.previousEnd = 10.0;
    split.spans = {TimeSpan{4.0, 7.0}, TimeSpan{7.0, 10.0}};
    const QStringList ids = run(m_service.commitCutPlan(u"T1"_s, u"g1"_s, u"v1"_s, split, {u"red_zone"_s}, std::nullopt, u"O"_s));
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(read(u"filmCuts/c1"_s).value(u"endSec"_s).toDouble(), 4.0);
    EXPECT_EQ(read(u"filmCuts/c1"_s).value(u"side"_s).toString(), u"O"_s);
    const QVariantMap first = read(u"filmCuts/"_s + ids.at(0));
    EXPECT_EQ(first.value(u"startSec"_s).toDouble(), 4.0);
    EXPECT_EQ(first.value(u"endSec"_s).toDouble(), 7.0);
    EXPECT_EQ(first.value(u"tags"_s).toStringList(), QStringList{u"red_zone"_s});
    EXPECT_EQ(first.value(u"createdBy"_s).toString(), uid("coach"));
    EXPECT_EQ(first.value(u"name"_s).toString(), QString());
    EXPECT_FALSE(first.value(u"side"_s).isValid());
    EXPECT_FALSE(first.contains(u"deleted"_s));

    run(m_service.revertCutPlan(ids, split));
    EXPECT_EQ(read(u"filmCuts/c1"_s).value(u"endSec"_s).toDouble(), 10.0);
    EXPECT_FALSE(exists(u"filmCuts/"_s + ids.at(0)));
    EXPECT_FALSE(exists(u"filmCuts/"_s + ids.at(1)));

    CutPlan gap;
    gap.fillsGap = true;
    gap.spans = {TimeSpan{20.0, 25.0}, TimeSpan{25.0, 30.0}};
    const QStringList filled = run(m_service.commitCutPlan(u"T1"_s, u"g1"_s, u"v1"_s, gap, {}, u"D"_s, std::nullopt));
    EXPECT_EQ(read(u"filmCuts/"_s + filled.at(0)).value(u"side"_s).toString(), u"D"_s);
    EXPECT_FALSE(read(u"filmCuts/"_s + filled.at(1)).value(u"side"_s).isValid());

    // A batch is all or nothing: a plan splitting a cut that is gone writes no new cut.
    CutPlan stale = split;
    stale.splitCutId = u"gone"_s;
    EXPECT_EQ(failure(m_service.commitCutPlan(u"T1"_s, u"g1"_s, u"v1"_s, stale, {}, std::nullopt, std::nullopt))
                  .section(u'|', 0, 0),
              u"not-found"_s);
    EXPECT_EQ(count(u"filmCuts"_s), 3);
}

TEST_F(FilmServiceTest, SyncDownTagsRewritesOutOfDateCutsInChunks)
{
    QList<QPair<QString, QVariantMap>> cuts;
    for (int i = 0; i < 401; ++i) {
        QVariantMap data = cutData(u"g1"_s, i, i + 1.0);
        data.insert(u"side"_s, u"O"_s);
        cuts.append({u"filmCuts/c%1"_s.arg(i, 3, 10, QLatin1Char('0')), data});
    }
    seedMany(cuts);
    signInAs("coach");
    EXPECT_EQ(run(m_service.syncDownTags(u"T1"_s, u"g1"_s)), 401);
    EXPECT_EQ(read(u"filmCuts/c000"_s).value(u"tags"_s).toStringList(), QStringList{u"down_1"_s});
    EXPECT_EQ(read(u"filmCuts/c005"_s).value(u"tags"_s).toStringList(), QStringList{u"down_2"_s});
    EXPECT_EQ(read(u"filmCuts/c400"_s).value(u"updatedBy"_s).toString(), uid("coach"));
    EXPECT_EQ(run(m_service.syncDownTags(u"T1"_s, u"g1"_s)), 0);
}

// ---- Tags ----

TEST_F(FilmServiceTest, SystemTagsAreWrittenAgainWithoutDuplicates)
{
    signInAs("coach");
    run(m_service.ensureSystemTags(u"T1"_s));
    run(m_service.ensureSystemTags(u"T1"_s));
    EXPECT_EQ(count(u"teams/T1/filmTags"_s), 7);
    EXPECT_EQ(read(u"teams/T1/filmTags/first_down_gained"_s),
              (QVariantMap{{u"label"_s, u"1st down gained"_s}, {u"isDefault"_s, true}, {u"system"_s, true}}));
    const QString custom = run(m_service.addCustomTag(u"T1"_s, u"  Blitz "_s));
    EXPECT_EQ(read(u"teams/T1/filmTags/"_s + custom).value(u"label"_s).toString(), u"Blitz"_s);

    QObject screen;
    StreamRecorder<QList<FilmTag>> tags;
    FilmSubscription subscription = m_service.filmTagsStream(u"T1"_s, &screen, tags.onValue(), tags.onError());
    ASSERT_TRUE(waitUntil([&] { return !tags.values.isEmpty(); }));
    EXPECT_EQ(tags.values.last().first().label, u"1st"_s);
    EXPECT_EQ(tags.values.last().last().label, u"Red Zone"_s);
}

TEST_F(FilmServiceTest, TheTagMigrationRewritesOnceAndLogsThenAnswersAlreadyMigrated)
{
    // Eleven legacy tags, so that their cuts are looked up in two chunks of ten and one.
    const QStringList labels{u"1st down"_s,  u"first down"_s, u"2nd down"_s,  u"second down"_s,
                             u"3rd down"_s,  u"third-down"_s, u"4th down"_s,  u"fourth down"_s,
                             u"Red Zone"_s,  u"red_zone"_s,   u"RED ZONE"_s};
    for (int i = 0; i < labels.size(); ++i) {
        seed(u"teams/T1/filmTags/L%1"_s.arg(i + 1, 2, 10, QLatin1Char('0')), {{u"label"_s, labels.at(i)}});
    }
    seed(u"teams/T1/filmTags/blitz"_s, {{u"label"_s, u"Blitz"_s}});
    QVariantMap both = cutData(u"g1"_s, 0.0, 1.0);
    both.insert(u"tags"_s, QStringList{u"L05"_s, u"blitz"_s, u"L11"_s});
    seed(u"filmCuts/both"_s, both);
    QVariantMap pinned = cutData(u"g1"_s, 1.0, 2.0);
    pinned.insert(u"tags"_s, QStringList{u"L03"_s});
    pinned.insert(u"downPinned"_s, 1);
    seed(u"filmCuts/pinned"_s, pinned);
    QVariantMap untouched = cutData(u"g1"_s, 2.0, 3.0);
    untouched.insert(u"tags"_s, QStringList{u"blitz"_s});
    seed(u"filmCuts/untouched"_s, untouched);

    signInAs("coach");
    testing_support::LogCapture log;
    const TagMigrationResult first = run(m_service.migrateLegacyTags(u"T1"_s));
    EXPECT_EQ(first.removed.size(), 11);
    EXPECT_EQ(first.rewritten, 2);
    EXPECT_FALSE(first.skipped.has_value());
    EXPECT_EQ(log.lines(),
              QStringList{u"[FilmService] tag migration v1 team=T1 removed=[L01, L02, L03, L04, L05, L06, L07, L08, L09, L10, L11] rewrote=2 plays"_s});
    EXPECT_EQ(read(u"filmCuts/both"_s).value(u"tags"_s).toStringList(), (QStringList{u"down_3"_s, u"blitz"_s, u"red_zone"_s}));
    EXPECT_EQ(read(u"filmCuts/both"_s).value(u"downPinned"_s).toLongLong(), 3);
    EXPECT_EQ(read(u"filmCuts/pinned"_s).value(u"tags"_s).toStringList(), QStringList{u"down_2"_s});
    EXPECT_EQ(read(u"filmCuts/pinned"_s).value(u"downPinned"_s).toLongLong(), 1);
    EXPECT_FALSE(read(u"filmCuts/untouched"_s).contains(u"updatedBy"_s));
    EXPECT_EQ(count(u"teams/T1/filmTags"_s), 1);
    const QVariantMap marker = read(u"teams/T1/filmMeta/tagMigration"_s);
    EXPECT_EQ(marker.value(u"version"_s).toLongLong(), 1);
    EXPECT_EQ(marker.value(u"by"_s).toString(), uid("coach"));
    EXPECT_EQ(marker.value(u"cutsRewritten"_s).toLongLong(), 2);
    EXPECT_EQ(marker.value(u"tagsRemoved"_s).toStringList(), first.removed);

    const TagMigrationResult second = run(m_service.migrateLegacyTags(u"T1"_s));
    EXPECT_EQ(second, (TagMigrationResult{{}, 0, u"already migrated"_s}));
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(FilmServiceTest, AMigrationWithoutLegacyTagsStillRecordsItself)
{
    signInAs("coach");
    testing_support::LogCapture log;
    EXPECT_EQ(run(m_service.migrateLegacyTags(u"T1"_s)), (TagMigrationResult{{}, 0, std::nullopt}));
    EXPECT_EQ(log.lines(), QStringList{u"[FilmService] tag migration v1 team=T1 removed=[] rewrote=0 plays"_s});
    EXPECT_EQ(read(u"teams/T1/filmMeta/tagMigration"_s).value(u"tagsRemoved"_s).toList(), QVariantList());
    signInAs("player");
    EXPECT_EQ(run(m_service.migrateLegacyTags(u"T1"_s)).skipped, std::optional<QString>(u"already migrated"_s));
}

// ---- Drawings ----

TEST_F(FilmServiceTest, DrawingsAreCreatedUpdatedListedByTimeAndDeleted)
{
    signInAs("coach");
    AnnotationStroke stroke;
    stroke.points = {0.1, 0.2, 0.3, 0.4};
    const QString late = run(m_service.createAnnotation(u"T1"_s, u"g1"_s, u"v1"_s, u"c1"_s, 9.5, {stroke}));
    const QString early = run(m_service.createAnnotation(u"T1"_s, u"g1"_s, u"v1"_s, std::nullopt, 2.0, {}));
    const QVariantMap stored = read(u"filmAnnotations/"_s + early);
    EXPECT_TRUE(stored.contains(u"cutId"_s));
    EXPECT_FALSE(stored.value(u"cutId"_s).isValid());
    EXPECT_EQ(stored.value(u"createdBy"_s).toString(), uid("coach"));
    EXPECT_EQ(read(u"filmAnnotations/"_s + late).value(u"strokes"_s).toList().first().toMap(), stroke.toMap());

    QList<FilmAnnotation> annotations = run(m_service.annotationsForGame(u"T1"_s, u"g1"_s));
    ASSERT_EQ(annotations.size(), 2);
    EXPECT_EQ(annotations.at(0).id, early);
    EXPECT_EQ(annotations.at(1).strokes.size(), 1);

    run(m_service.updateAnnotation(late, {}));
    EXPECT_TRUE(read(u"filmAnnotations/"_s + late).value(u"strokes"_s).toList().isEmpty());
    signInAs("player");
    EXPECT_EQ(failure(m_service.deleteAnnotation(late)), kDenied);
    signInAs("coach");
    run(m_service.deleteAnnotation(late));
    EXPECT_FALSE(exists(u"filmAnnotations/"_s + late));
}
