/*
 * Exercises FilmService as a whole: its cuts, games, drawings, tapes, clips, playback and watch
 * services run on one test app under different team roles. A test seeds documents, signs in as a
 * role, runs operations and then compares stored documents, returned values or the text that
 * failure() makes of an exception. Streams report through callbacks instead, so the tests wait for
 * their recorders to fill. The sign-in changes in the middle of a test while the service object
 * stays the same.
 */
#include "film_team_fixture.h"

#include <app/services/film_service.h>

#include <platform/documents/timestamp.h>
#include <platform/functions/function_dispatcher.h>

#include <QObject>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

// Failures are compared as code, bar, message. Where a backend function refused, the message
// repeats the code, as in "permission-denied|permission-denied: ...".
const QString kNotSignedIn = u"failed-precondition|not signed in"_s;

} // namespace

class FilmServiceTest : public FilmTeamFixture {
protected:
    // Built once per test, after the fixture's base part, so app() can already be called, and
    // before the test body signs anyone in. It is destroyed before that base part.
    FilmService m_films{app()};
};

// ---- Rules every film service keeps ----

TEST_F(FilmServiceTest, APlayerCannotEditACutButACoachCanAndAnOutsiderReadsNothing)
{
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 1.0, 5.0));
    seed(u"teams/T1/games/g1"_s, {{u"teamId"_s, u"T1"_s}, {u"opponent"_s, u"Bears"_s}, {u"createdAt"_s, timestampAt(1000)}});

    signInAs("player");
    FilmCutsService::CutUpdate rename;
    rename.name = u"Sweep"_s;
    EXPECT_EQ(failure(m_films.cuts().updateCut(u"c1"_s, rename)), kDenied);
    // Comparing the whole document shows that the refused edit left neither the new name nor an
    // author stamp behind.
    EXPECT_EQ(read(u"filmCuts/c1"_s), cutData(u"g1"_s, 1.0, 5.0));
    // The player may still read the cut, so the refusal above concerns writing only.
    EXPECT_EQ(run(m_films.cuts().cutsForGame(u"T1"_s, u"g1"_s)).size(), 1);

    signInAs("coach");
    run(m_films.cuts().updateCut(u"c1"_s, rename));
    EXPECT_EQ(read(u"filmCuts/c1"_s).value(u"name"_s).toString(), u"Sweep"_s);
    // The update named nothing but the name; the service adds the author by itself.
    EXPECT_EQ(read(u"filmCuts/c1"_s).value(u"updatedBy"_s).toString(), uid("coach"));

    signInAs("outsider");
    EXPECT_EQ(failure(m_films.cuts().cutsForGame(u"T1"_s, u"g1"_s)), kDenied);
    EXPECT_EQ(failure(m_films.games().getGame(u"T1"_s, u"g1"_s)), kDenied);
    EXPECT_EQ(failure(m_films.drawings().annotationsForGame(u"T1"_s, u"g1"_s)), kDenied);
    QObject screen;
    StreamRecorder<QList<Game>> games;
    // Declared after the screen and the recorder, so the subscription ends before the objects its
    // callbacks use.
    FilmSubscription subscription =
        m_films.games().gamesStream(u"T1"_s, std::nullopt, &screen, games.onValue(), games.onError());
    // A refused stream throws nothing. It calls onError later, with the bare code and no message.
    ASSERT_TRUE(waitUntil([&] { return !games.errors.isEmpty(); }));
    EXPECT_TRUE(games.values.isEmpty());
    EXPECT_EQ(games.errors, QStringList{u"permission-denied"_s});
}

TEST_F(FilmServiceTest, AuthorStampedOperationsFailSignedOutBeforeTouchingAnything)
{
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 1.0, 5.0));
    signOut();
    // The plan would do real work: it names the seeded cut, which ends at 5.0, and adds a span
    // from 3.0 to 5.0. A sign-in check made too late would show in the documents read at the end.
    CutPlan plan;
    plan.splitCutId = u"c1"_s;
    plan.previousEnd = 5.0;
    plan.spans = {TimeSpan{3.0, 5.0}};
    // The calls run while this table is being built, all of them signed out. The loop only
    // compares their results.
    const struct {
        const char* name;
        QString outcome;
    } cases[] = {
        {"updateCut", failure(m_films.cuts().updateCut(u"c1"_s, {}))},
        {"commitCutPlan",
         failure(m_films.cuts().commitCutPlan(u"T1"_s, u"g1"_s, u"v1"_s, plan, {}, std::nullopt, std::nullopt))},
        {"revertCutPlan", failure(m_films.cuts().revertCutPlan({u"c1"_s}, plan))},
        {"createAnnotation",
         failure(m_films.drawings().createAnnotation(u"T1"_s, u"g1"_s, u"v1"_s, std::nullopt, 1.0, {}))},
        {"updateAnnotation", failure(m_films.drawings().updateAnnotation(u"a1"_s, {}))},
        {"createTape", failure(m_films.tapes().createTape(u"T1"_s, u"Install"_s))},
        {"ensureFilmTeam", failure(m_films.games().ensureFilmTeam())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ensureFilmTeam words its refusal differently under the same code.
        EXPECT_EQ(c.outcome, QString::fromLatin1(c.name) == u"ensureFilmTeam"_s
                                 ? u"failed-precondition|ensureFilmTeam requires a signed-in user"_s
                                 : kNotSignedIn);
    }
    // These two do not fail when signed out: one reports 0 changes, the other gives its reason in
    // skipped.
    EXPECT_EQ(run(m_films.cuts().syncDownTags(u"T1"_s, u"g1"_s)), 0);
    EXPECT_EQ(run(m_films.cuts().migrateLegacyTags(u"T1"_s)).skipped, std::optional<QString>(u"not signed in"_s));
    // Checked after all the calls, so this and the counts below cover each of them: the cut is
    // unchanged, and no second cut, tape or drawing was added.
    EXPECT_EQ(read(u"filmCuts/c1"_s), cutData(u"g1"_s, 1.0, 5.0));
    EXPECT_EQ(count(u"filmCuts"_s), 1);
    EXPECT_EQ(count(u"filmTapes"_s), 0);
    EXPECT_EQ(count(u"filmAnnotations"_s), 0);
}

// ---- Building the services ----

// The services a FilmService builds work on its app: one store, and whoever is signed in on the
// app when an operation runs, not when the services were built.
TEST_F(FilmServiceTest, ItsServicesWorkOnTheAppsStoreAsWhoeverIsSignedInNow)
{
    seed(u"teams/T1/games/g1/clips/k1"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"playNumber"_s, 1}});
    seed(u"filmTeams/T1"_s, {{u"storageUsedSeconds"_s, 3600.0}, {u"storageCapSeconds"_s, 7200.0}});
    // Both authors go through the same service object. A user id remembered from the first round
    // would show up as a wrong createdBy in the second.
    for (const char* author : {"coach", "owner"}) {
        SCOPED_TRACE(author);
        signInAs(author);
        const QString game = run(m_films.games().createGame(u"T1"_s, u"flag"_s, u"Bears"_s, u"2026"_s, u"3"_s));
        CutPlan plan;
        plan.spans = {TimeSpan{0.0, 4.0}};
        // The ids are passed along: the new game's id goes into the cut, and the cut's id into the
        // drawing and the tape.
        const QStringList cuts =
            run(m_films.cuts().commitCutPlan(u"T1"_s, game, u"v1"_s, plan, {}, std::nullopt, std::nullopt));
        // One span and no split make one cut. This must hold before cuts.first() is used below.
        ASSERT_EQ(cuts.size(), 1);
        const QString drawing = run(m_films.drawings().createAnnotation(u"T1"_s, game, u"v1"_s, cuts.first(), 1.0, {}));
        const QString tape = run(m_films.tapes().createTape(u"T1"_s, u"Install"_s, cuts));
        const QString reel = run(m_films.clips().createPlaylist(u"T1"_s, u"Reel"_s, u"flag"_s));
        EXPECT_EQ(read(u"teams/T1/games/"_s + game).value(u"opponent"_s).toString(), u"Bears"_s);
        EXPECT_EQ(read(u"filmCuts/"_s + cuts.first()).value(u"createdBy"_s).toString(), uid(author));
        EXPECT_EQ(read(u"filmAnnotations/"_s + drawing).value(u"createdBy"_s).toString(), uid(author));
        EXPECT_EQ(read(u"filmTapes/"_s + tape).value(u"createdBy"_s).toString(), uid(author));
        EXPECT_EQ(read(u"teams/T1/playlists/"_s + reel).value(u"name"_s).toString(), u"Reel"_s);
    }

    // What the backend wrote reads back through them.
    const std::optional<CloudClip> clip = run(m_films.clips().getCloudClip(u"T1"_s, u"g1"_s, u"k1"_s));
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->playNumber, 1);
    QObject screen;
    StreamRecorder<FilmStorageLedger> ledger;
    FilmSubscription subscription =
        m_films.watch().storageLedgerStream(u"T1"_s, &screen, ledger.onValue(), ledger.onError());
    ASSERT_TRUE(waitUntil([&] { return !ledger.values.isEmpty(); }));
    EXPECT_EQ(ledger.values.last().storageUsedSeconds, 3600.0);
}

// Every failure a screen can meet through the film services is a FilmServiceException (the
// fixture's failure() answers "other|..." for anything else): state errors, the functions'
// refusals and answers the app cannot read included.
TEST_F(FilmServiceTest, EveryFailureOfItsServicesIsAFilmServiceException)
{
    seed(u"teams/T1/videos/pending"_s, {{u"teamId"_s, u"T1"_s}, {u"status"_s, u"uploading"_s}});
    // Without a playback id the service itself refuses, with the plain message "video not ready".
    // The token request for the same video is refused by the backend, so its message carries the
    // code as well.
    FilmVideo notReady;
    notReady.id = u"pending"_s;
    FilmUploadRequest upload;
    upload.assetType = u"game"_s;
    upload.fileName = u"game.mp4"_s;
    upload.sizeBytes = 1000;
    upload.teamId = u"T1"_s;
    // Answers that miss what the app needs, as a broken or newer backend might give them.
    auto answerWith = [this](const QString& function, QVariantMap answer) {
        // This replaces the function of that name for the rest of the test, so cases that expect
        // the backend's own refusal must come before those that call it.
        app().functionDispatcher().registerFunction(function, [answer](QVariantMap, platform::Caller) {
            // The inner lambda captures nothing and takes the answer as a parameter. The
            // coroutine's frame then owns its copy, whereas captures would go away with the
            // temporary lambda.
            return [](QVariantMap value) -> QCoro::Task<QVariantMap> { co_return value; }(answer);
        });
    };
    struct Case {
        const char* name;
        const char* actor; // nullptr: signed out
        // A function rather than a finished result, because the call has to run after the loop has
        // signed in that case's actor.
        std::function<QString()> failureOfCall;
        QString expected;
    };
    // The order matters: the last two cases install broken answers just before their calls, and
    // the upload and token cases above them still need the backend's own functions.
    const QList<Case> cases{
        {"a frame of a video not ready", "owner",
         [&] { return failure(m_films.playback().frameThumbnailUrl(u"T1"_s, notReady, 1.0)); },
         u"failed-precondition|video not ready"_s},
        {"a token for a video the backend holds no film for", "owner",
         [&] { return failure(m_films.playback().getPlaybackToken(u"T1"_s, u"pending"_s)); },
         u"failed-precondition|failed-precondition: video not ready"_s},
        {"a token for another team's film", "outsider",
         [&] { return failure(m_films.playback().getPlaybackToken(u"T1"_s, u"pending"_s)); },
         u"permission-denied|permission-denied: Only members of the team can watch its film."_s},
        {"an upload address signed out", nullptr,
         [&] { return failure(m_films.games().createFilmUploadUrl(upload)); },
         u"unauthenticated|unauthenticated: Sign in to upload film."_s},
        {"a reconciliation by a player", "player",
         [&] { return failure(m_films.games().reconcileMuxAssets(u"T1"_s, true, {})); },
         u"permission-denied|permission-denied: Only the team's owner can reconcile its film."_s},
        {"a token answer without a token", "owner",
         [&] {
             // The answer has an expiry but no token, so it has to fail as "internal" instead of
             // giving an empty token.
             answerWith(u"getFilmPlaybackToken"_s, {{u"expiresAtMs"_s, 1}});
             return failure(m_films.playback().getPlaybackToken(u"T1"_s, u"pending"_s));
         },
         u"internal|internal: getFilmPlaybackToken answered without a token"_s},
        {"an upload answer without its address", "coach",
         [&] {
             // Team and upload id are present, so the missing address alone causes the failure.
             answerWith(u"createFilmUploadUrl"_s, {{u"teamId"_s, u"T1"_s}, {u"uploadId"_s, u"u1"_s}});
             return failure(m_films.games().createFilmUploadUrl(upload));
         },
         u"internal|internal: createFilmUploadUrl answered without uploadUrl"_s},
    };
    for (const Case& c : cases) {
        if (c.actor != nullptr) {
            signInAs(c.actor);
        } else {
            signOut();
        }
        // The call runs here, under the sign-in set just above.
        EXPECT_EQ(c.failureOfCall(), c.expected) << c.name;
    }
}
