/*
 * Exercises TeamService against the backend that the fixture runs: joining by code, the active
 * team, members, codes, upload links and profiles. A typical test signs in as one user, calls the
 * service and reads the stored documents back, so that both the answer and the write are checked.
 * Calls act for whoever signed in last, which makes the order of the sign-ins part of each
 * scenario. Where a backend answer has to be chosen exactly, a scripted function takes the place
 * of the real one and records what it was sent. Errors are compared as text, with a code and a
 * message parted by a bar.
 */
#include "film_team_fixture.h"

#include <app/models/film/join_team_exception.h>
#include <app/services/film_games_service.h>
#include <app/services/team_service.h>
#include <tests/support/doubles/fake_clock.h>

#include <platform/backend_error.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/storage/file_storage.h>

#include <QBuffer>
#include <QImage>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

// A refusal that came through a service: the code, a bar, then the error's text, which repeats the
// code. The same refusal straight from a Firestore document has "other" before the bar, as the
// member tests expect.
const QString kTeamDenied = u"permission-denied|permission-denied: Missing or insufficient permissions."_s;

// A cloud function that the test answers itself, keeping every request.
struct ScriptedTeamFunction {
    QList<QVariantMap> requests;
    // While this is set, calls throw it instead of answering. Resetting it brings `answer` back
    // into use.
    std::optional<platform::BackendError> failure;
    QVariantMap answer;
};

// Both parameters are taken by value so that they live in the coroutine's frame and do not depend
// on the caller's variables.
QCoro::Task<QVariantMap> answerScripted(std::shared_ptr<ScriptedTeamFunction> script, QVariantMap data)
{
    // Recorded before the failure is thrown, so that a failed call counts as well; the closing-app
    // test relies on this.
    script->requests.append(data);
    if (script->failure) {
        throw *script->failure;
    }
    // A copy: the script answers every call the same.
    QVariantMap answer = script->answer;
    co_return answer;
}

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name from which it could be told.
    image.save(&buffer, "PNG");
    return bytes;
}

// Wraps the time as a platform::Timestamp inside the variant, the type in which the upload link
// test reads `expiresAt` back from the store.
QVariant atMs(qint64 ms)
{
    return QVariant::fromValue(platform::Timestamp::fromMSecs(ms));
}

} // namespace

class TeamServiceTest : public FilmTeamFixture {
protected:
    // Replaces the backend's function `name` by a script.
    std::shared_ptr<ScriptedTeamFunction> script(const QString& name, QVariantMap answer = {})
    {
        // Shared by the test and the registered function, so a test can change the failure or the
        // answer between two calls and see the requests as they come in.
        auto scripted = std::make_shared<ScriptedTeamFunction>();
        scripted->answer = std::move(answer);
        // The script stays registered for the rest of the test. A test that also needs the
        // backend's own function has to call it before this, as the last test does with
        // ensureFilmTeam.
        app().functionDispatcher().registerFunction(name, [scripted](QVariantMap data, platform::Caller) {
            return answerScripted(scripted, std::move(data));
        });
        return scripted;
    }

    // Declared before `m_teams`, which keeps its address: members are made in this order and
    // destroyed in the reverse one.
    platform::FakeClock m_clock;
    TeamService m_teams{app(), &m_clock};
    FilmGamesService m_games{app()};
};

// ---- Joining ----

TEST_F(TeamServiceTest, JoinSendsTheNormalisedCodeAnAllowedRoleAndDryRunOnlyForAPreview)
{
    const auto join = script(u"joinTeamWithCode"_s, {{u"teamId"_s, u"T1"_s}, {u"teamName"_s, u"Hawks"_s}});
    // A preview sends what a plain join sends, the default role "coach" included, with the
    // `dryRun` flag added.
    const QVariantMap dryRun{{u"code"_s, u"ABCDEF"_s}, {u"role"_s, u"coach"_s}, {u"dryRun"_s, true}};
    const struct {
        const char* name;
        // A plain function pointer, so the call starts when the loop reaches its row, after the
        // requests were cleared, and not while the table is built.
        QCoro::Task<JoinTeamResult> (*call)(TeamService&);
        QVariantMap sent;
    } cases[] = {
        {"plain join", [](TeamService& teams) { return teams.joinWithCode(u"abc-def"_s); },
         {{u"code"_s, u"ABCDEF"_s}, {u"role"_s, u"coach"_s}}},
        {"as a player", [](TeamService& teams) { return teams.joinWithCode(u" abc def "_s, u"player"_s); },
         {{u"code"_s, u"ABCDEF"_s}, {u"role"_s, u"player"_s}}},
        {"asking for owner", [](TeamService& teams) { return teams.joinWithCode(u"ABCDEF"_s, u"owner"_s); },
         {{u"code"_s, u"ABCDEF"_s}, {u"role"_s, u"coach"_s}}},
        {"preview", [](TeamService& teams) { return teams.previewCode(u"abc-def"_s); }, dryRun},
        {"dry run as a player",
         [](TeamService& teams) { return teams.joinWithCode(u"abcdef"_s, u"player"_s, TeamService::JoinMode::DryRun); },
         {{u"code"_s, u"ABCDEF"_s}, {u"role"_s, u"player"_s}, {u"dryRun"_s, true}}},
    };
    // The sent map is compared as a whole, so an extra `dryRun` of false in a plain join would
    // fail too. Asking for "owner" must go out as "coach", and " abc def " as "ABCDEF".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        join->requests.clear();
        const JoinTeamResult result = run(c.call(m_teams));
        EXPECT_EQ(result.teamId, u"T1"_s);
        EXPECT_EQ(result.teamName, u"Hawks"_s);
        // The script's answer has no `alreadyMember`, which must read as false.
        EXPECT_FALSE(result.alreadyMember);
        ASSERT_EQ(join->requests.size(), 1);
        EXPECT_EQ(join->requests.first(), c.sent);
    }
}

TEST_F(TeamServiceTest, MalformedCodesFailWithoutCallingAnything)
{
    // The script would answer with a team, so an unchecked code would show up both as a success
    // and as a recorded request.
    const auto join = script(u"joinTeamWithCode"_s, {{u"teamId"_s, u"T1"_s}});
    // The first four have a character outside the alphabet, the next two the wrong length, and
    // "--" normalises to nothing.
    for (const QString& code : {u"ABCDE0"_s, u"ABCDEO"_s, u"ABCDE1"_s, u"ABCDEI"_s, u"ABCDEFG"_s, u"ABC"_s, u"--"_s}) {
        EXPECT_EQ(failure(m_teams.joinWithCode(code)), u"other|JoinTeamException(invalid-code)"_s) << code.toStdString();
        EXPECT_EQ(failure(m_teams.previewCode(code)), u"other|JoinTeamException(invalid-code)"_s) << code.toStdString();
    }
    EXPECT_TRUE(join->requests.isEmpty());
}

TEST_F(TeamServiceTest, JoinFailuresBecomeTheirReasonAndOddAnswersAreReadSafely)
{
    const auto join = script(u"joinTeamWithCode"_s);
    // The first three rows expect the backend's message back as the reason. A message that is not
    // a join reason, or an empty one, becomes "unknown", even where the code is a well-known one
    // such as "permission-denied".
    const struct {
        QString code;
        QString message;
        QString reason;
    } failures[] = {
        {u"not-found"_s, u"invalid-code"_s, u"invalid-code"_s},
        {u"resource-exhausted"_s, u"code-exhausted"_s, u"code-exhausted"_s},
        {u"failed-precondition"_s, u"own-team"_s, u"own-team"_s},
        {u"permission-denied"_s, u"permission-denied"_s, u"unknown"_s},
        {u"internal"_s, QString(), u"unknown"_s},
    };
    for (const auto& f : failures) {
        join->failure = platform::BackendError(f.code, f.message);
        EXPECT_EQ(failure(m_teams.joinWithCode(u"ABCDEF"_s)), u"other|JoinTeamException("_s + f.reason + u')')
            << f.message.toStdString();
    }
    join->failure.reset();
    // The flag is the text "true", not a boolean, and must not count as membership; the missing
    // team name reads as an empty string.
    join->answer = {{u"teamId"_s, u"T1"_s}, {u"alreadyMember"_s, u"true"_s}};
    const JoinTeamResult textual = run(m_teams.joinWithCode(u"ABCDEF"_s));
    EXPECT_FALSE(textual.alreadyMember);
    EXPECT_EQ(textual.teamName, QString());
    join->answer = {{u"teamId"_s, u"T1"_s}, {u"alreadyMember"_s, true}};
    EXPECT_TRUE(run(m_teams.joinWithCode(u"ABCDEF"_s)).alreadyMember);
    // An answer without a team is not a join reason: it reaches the caller as it is.
    join->answer = {{u"teamName"_s, u"Hawks"_s}};
    EXPECT_EQ(failure(m_teams.joinWithCode(u"ABCDEF"_s)),
              u"invalid-response|invalid-response: joinTeamWithCode answered without \"teamId\""_s);
}

TEST_F(TeamServiceTest, JoiningOnTheBackendMakesAMembershipAndRefusesExhaustedCodesAndTheOwnTeam)
{
    // ABCDEF has 35 uses left. FULLUP has `uses` equal to `maxUses`, 35 of 35, which already
    // counts as exhausted.
    seed(u"teamCodes/ABCDEF"_s, {{u"teamId"_s, u"T1"_s}, {u"active"_s, true}, {u"uses"_s, 0}, {u"maxUses"_s, 35}});
    seed(u"teamCodes/FULLUP"_s, {{u"teamId"_s, u"T1"_s}, {u"active"_s, true}, {u"uses"_s, 35}, {u"maxUses"_s, 35}});
    signInAs("outsider");
    EXPECT_EQ(failure(m_teams.joinWithCode(u"ful-lup"_s)), u"other|JoinTeamException(code-exhausted)"_s);
    const JoinTeamResult preview = run(m_teams.previewCode(u"abc-def"_s));
    EXPECT_EQ(preview.teamName, u"Hawks"_s);
    // The preview ran the backend's own function, which gave the team's name, yet it must leave no
    // membership behind.
    EXPECT_FALSE(exists(u"teams/T1/members/"_s + uid("outsider")));

    const JoinTeamResult joined = run(m_teams.joinWithCode(u"abc-def"_s, u"player"_s));
    EXPECT_EQ(joined.teamId, u"T1"_s);
    EXPECT_FALSE(joined.alreadyMember);
    const std::optional<TeamMember> member = run(m_teams.myMember(u"T1"_s));
    ASSERT_TRUE(member.has_value());
    EXPECT_EQ(member->role, u"player"_s);
    EXPECT_EQ(member->teamId, u"T1"_s);
    EXPECT_TRUE(member->joinedAt.has_value());
    // The second join asks for the default role "coach". It reports the existing membership, and
    // the role below is still "player", so joining again cannot change a role.
    EXPECT_TRUE(run(m_teams.joinWithCode(u"abc-def"_s)).alreadyMember);
    EXPECT_EQ(run(m_teams.myMember(u"T1"_s))->role, u"player"_s);

    signInAs("owner");
    EXPECT_EQ(failure(m_teams.joinWithCode(u"abc-def"_s)), u"other|JoinTeamException(own-team)"_s);
}

// ---- Own team and the active team ----

TEST_F(TeamServiceTest, WithoutAPreferenceTheOwnTeamIsActiveAndNothingIsWritten)
{
    signInAs("coach");
    const ResolvedTeam resolved = run(m_teams.resolveActiveTeam());
    EXPECT_TRUE(resolved.isOwn);
    EXPECT_EQ(resolved.role, u"owner"_s);
    EXPECT_EQ(resolved.teamName, u"My Team"_s);
    EXPECT_EQ(resolved.teamId, resolved.ownTeamId);
    // Read from the store, to show that the team answered is a real document with the coach as its
    // owner.
    EXPECT_EQ(read(u"teams/"_s + resolved.ownTeamId).value(u"ownerId"_s).toString(), uid("coach"));
    // The own team's owner membership is not a joined team; T1 is.
    EXPECT_EQ(resolved.joinedTeamCount, 1);
    // Resolving must not store its own choice, or a default would later look like a preference
    // that the user had set.
    EXPECT_FALSE(read(u"users/"_s + uid("coach")).contains(u"activeFilmTeamId"_s));
    // Asking again by either way gives the same team, so repeated calls do not make a second one.
    EXPECT_EQ(run(m_teams.activeTeamId()), resolved.ownTeamId);
    EXPECT_EQ(run(m_teams.ensureOwnTeam()), resolved.ownTeamId);
}

TEST_F(TeamServiceTest, APreferenceCountsOnlyForAJoinedTeamThatStillExists)
{
    signInAs("coach");
    const QString own = run(m_teams.ensureOwnTeam());
    // A membership without a team document: T3 counts as joined but cannot be loaded, which the
    // last case of this test needs.
    seed(u"teams/T3/members/"_s + uid("coach"), {{u"uid"_s, uid("coach")}, {u"role"_s, u"player"_s}});

    run(m_teams.setPreferredTeamId(u"T1"_s));
    ResolvedTeam resolved = run(m_teams.resolveActiveTeam());
    EXPECT_EQ(resolved.teamId, u"T1"_s);
    EXPECT_EQ(resolved.ownTeamId, own);
    EXPECT_EQ(resolved.teamName, u"Hawks"_s);
    EXPECT_FALSE(resolved.isOwn);
    EXPECT_EQ(resolved.role, u"coach"_s);
    EXPECT_TRUE(resolved.canEdit());
    // T1 and T3. The count goes by memberships, so T3 is in it although its document does not
    // exist.
    EXPECT_EQ(resolved.joinedTeamCount, 2);

    // Not a member of T2: the own team, and the stored preference stays.
    run(m_teams.setPreferredTeamId(u"T2"_s));
    resolved = run(m_teams.resolveActiveTeam());
    EXPECT_EQ(resolved.teamId, own);
    EXPECT_TRUE(resolved.isOwn);
    EXPECT_EQ(run(m_teams.preferredTeamId()), std::optional<QString>(u"T2"_s));

    // A joined team whose document is gone: the own team, which becomes the preference.
    run(m_teams.setPreferredTeamId(u"T3"_s));
    resolved = run(m_teams.resolveActiveTeam());
    EXPECT_EQ(resolved.teamId, own);
    EXPECT_EQ(resolved.role, u"owner"_s);
    EXPECT_EQ(run(m_teams.preferredTeamId()), std::optional<QString>(own));

    // Signed out, the reads answer with nothing and storing a preference completes without an
    // error, whereas asking for the own team fails, as it has to return an ID.
    signOut();
    EXPECT_EQ(run(m_teams.preferredTeamId()), std::nullopt);
    EXPECT_TRUE(run(m_teams.myMemberships()).isEmpty());
    run(m_teams.setPreferredTeamId(u"T1"_s));
    EXPECT_EQ(failure(m_teams.ensureOwnTeam()), u"unauthenticated|unauthenticated: Sign in first."_s);
}

TEST_F(TeamServiceTest, TheClientProvisionsItsTeamOnlyWhenTheBackendCannotBeReached)
{
    const auto ensure = script(u"ensureFilmTeam"_s);
    signInAs("outsider");
    // A backend that refuses was reached, so its error is passed on and the client must not
    // provision a team; the missing `filmTeamId` shows that it did not.
    ensure->failure = platform::BackendError(u"permission-denied"_s, u"no"_s);
    EXPECT_EQ(failure(m_teams.ensureOwnTeam()), u"permission-denied|permission-denied: no"_s);
    EXPECT_FALSE(read(u"users/"_s + uid("outsider")).contains(u"filmTeamId"_s));

    // Made before the call whose message it has to catch.
    testing_support::LogCapture log;
    ensure->failure = platform::BackendError(u"unavailable"_s, u"offline"_s);
    const QString teamId = run(m_teams.ensureOwnTeam());
    EXPECT_TRUE(log.contains(u"[TeamService] ensureFilmTeam fn failed (unavailable); falling back to client provisioning"_s));
    EXPECT_EQ(read(u"teams/"_s + teamId).value(u"ownerId"_s).toString(), uid("outsider"));
    // No sport was asked for, so the fallback uses "flag".
    EXPECT_EQ(read(u"teams/"_s + teamId).value(u"sport"_s).toString(), u"flag"_s);
    // The fallback makes no membership of its own.
    EXPECT_EQ(count(u"teams/"_s + teamId + u"/members"_s), 0);

    // These codes lead to the fallback too. It finds the team made above and returns the same ID
    // instead of making another.
    for (const QString& code : {u"deadline-exceeded"_s, u"internal"_s}) {
        ensure->failure = platform::BackendError(code, u"x"_s);
        EXPECT_EQ(run(m_teams.ensureOwnTeam()), teamId) << code.toStdString();
    }
    ensure->failure.reset();
    // The ID is under the wrong key. The backend did answer, so this is an error for the caller
    // and no reason to fall back.
    ensure->answer = {{u"id"_s, teamId}};
    EXPECT_EQ(failure(m_teams.ensureOwnTeam()),
              u"invalid-response|invalid-response: ensureFilmTeam answered without \"teamId\""_s);
}

TEST_F(TeamServiceTest, UnreadableMembershipsCountAsNoneAndAreLogged)
{
    signInAs("coach");
    // Shows that the membership is readable at first, so that the empty list below comes from the
    // changed document.
    ASSERT_EQ(run(m_teams.myMemberships()).size(), 1);
    // A number where the role's text belongs makes reading the membership fail.
    seed(u"teams/T1/members/"_s + uid("coach"), {{u"uid"_s, uid("coach")}, {u"role"_s, 5}});
    testing_support::LogCapture log;
    EXPECT_TRUE(run(m_teams.myMemberships()).isEmpty());
    EXPECT_TRUE(log.contains(u"[TeamService] myMemberships failed: "_s));
}

// ---- Members and roles ----

TEST_F(TeamServiceTest, OnlyCoachAndPlayerCanBeAssignedAndNoClientRaisesItsOwnRole)
{
    // The whole document is kept, so that the refused call can be shown to have changed no field
    // at all.
    const QVariantMap before = read(u"teams/T1/members/"_s + uid("player"));
    EXPECT_EQ(failure(m_teams.setMemberRole(u"T1"_s, uid("player"), u"owner"_s)),
              u"invalid-argument|role: not assignable: owner"_s);
    EXPECT_EQ(read(u"teams/T1/members/"_s + uid("player")), before);
    // No sign-in comes before this: the user the fixture starts with may change roles, unlike the
    // player and the coach below.
    run(m_teams.setMemberRole(u"T1"_s, uid("player"), u"coach"_s));
    EXPECT_EQ(read(u"teams/T1/members/"_s + uid("player")).value(u"role"_s).toString(), u"coach"_s);
    // Back to "player", so that a wrongly accepted change to "coach" or "owner" below would show
    // in the final check.
    run(m_teams.setMemberRole(u"T1"_s, uid("player"), u"player"_s));

    signInAs("player");
    EXPECT_EQ(failure(m_teams.setMemberRole(u"T1"_s, uid("player"), u"coach"_s)), kTeamDenied);
    signInAs("coach");
    EXPECT_EQ(failure(m_teams.setMemberRole(u"T1"_s, uid("player"), u"coach"_s)), kTeamDenied);
    // Member documents are the backend's: nobody writes one for themselves or anyone else.
    signInAs("outsider");
    const QVariantMap self{{u"uid"_s, uid("outsider")}, {u"role"_s, u"coach"_s}};
    // Written to the document directly, past the service, so it is the backend's own rules that
    // refuse and not a check in TeamService.
    EXPECT_EQ(failure(app().firestore().doc(u"teams/T1/members/"_s + uid("outsider")).set(self)), u"other|permission-denied: Missing or insufficient permissions."_s);
    signInAs("player");
    const QVariantMap promoted{{u"role"_s, u"owner"_s}};
    EXPECT_EQ(failure(app().firestore().doc(u"teams/T1/members/"_s + uid("player")).update(promoted)),
              u"other|permission-denied: Missing or insufficient permissions."_s);
    EXPECT_EQ(read(u"teams/T1/members/"_s + uid("player")).value(u"role"_s).toString(), u"player"_s);
    EXPECT_FALSE(exists(u"teams/T1/members/"_s + uid("outsider")));
}

TEST_F(TeamServiceTest, ARemovedMembersTeamStreamEndsAndTheirReadsFail)
{
    // The game exists, so the refusal at the end is about access and not about a missing document.
    seed(u"teams/T1/games/g1"_s, {{u"teamId"_s, u"T1"_s}, {u"createdAt"_s, timestampAt(1000)}});
    signInAs("player");
    // The context object and the recorder are declared before the subscription and so outlive it;
    // its callbacks write into the recorder.
    QObject screen;
    StreamRecorder<std::optional<Team>> team;
    FilmSubscription subscription = m_teams.teamStream(u"T1"_s, &screen, team.onValue(), team.onError());
    // The first value has to arrive before the removal, or the error below could come from a
    // stream that had never worked.
    ASSERT_TRUE(waitUntil([&] { return team.values.size() == 1; }));
    EXPECT_EQ(team.values.first()->name, u"Hawks"_s);

    signInAs("owner");
    run(m_teams.removeMember(u"T1"_s, uid("player")));
    ASSERT_TRUE(waitUntil([&] { return !team.errors.isEmpty(); }));
    EXPECT_EQ(team.errors, QStringList{u"permission-denied"_s});
    EXPECT_FALSE(subscription.isActive());

    signInAs("player");
    // The two TeamService reads turn the refusal into an empty result, while the game read below
    // throws it. A caller cannot tell from an empty team whether it is gone or closed to them.
    EXPECT_EQ(run(m_teams.getTeam(u"T1"_s)), std::nullopt);
    EXPECT_EQ(run(m_teams.myMember(u"T1"_s)), std::nullopt);
    EXPECT_EQ(failure(m_games.getGame(u"T1"_s, u"g1"_s)), kTeamDenied);
}

TEST_F(TeamServiceTest, MembersComeOwnersFirstThenByJoiningTime)
{
    // The owner joined last, at 9000, and must still come first, so the role outweighs the time.
    seed(u"teams/T1/members/"_s + uid("owner"), {{u"role"_s, u"owner"_s}, {u"joinedAt"_s, timestampAt(9000)}});
    seed(u"teams/T1/members/"_s + uid("coach"), {{u"role"_s, u"coach"_s}, {u"joinedAt"_s, timestampAt(3000)}});
    // Without `joinedAt` the player sorts before the coach's 3000 and the 5000 of "late".
    seed(u"teams/T1/members/"_s + uid("player"), {{u"role"_s, u"player"_s}});
    seed(u"teams/T1/members/late"_s, {{u"role"_s, u"player"_s}, {u"joinedAt"_s, timestampAt(5000)}});
    QObject screen;
    StreamRecorder<QList<TeamMember>> members;
    FilmSubscription subscription = m_teams.membersStream(u"T1"_s, &screen, members.onValue(), members.onError());
    ASSERT_TRUE(waitUntil([&] { return !members.values.isEmpty(); }));
    QStringList order;
    for (const TeamMember& member : members.values.last()) {
        // The document "late" is seeded without a `uid` field, so the member's ID has to come from
        // the document's name.
        order.append(member.uid);
        EXPECT_EQ(member.teamId, u"T1"_s);
    }
    EXPECT_EQ(order, (QStringList{uid("owner"), uid("player"), uid("coach"), u"late"_s}));
}

TEST_F(TeamServiceTest, RenamingTrimsAndANameOfBlanksWritesNothing)
{
    // Trimming leaves nothing, and the call then completes without an error and keeps the old
    // name.
    run(m_teams.renameTeam(u"T1"_s, u"  \t "_s));
    EXPECT_EQ(read(u"teams/T1"_s).value(u"name"_s).toString(), u"Hawks"_s);
    run(m_teams.renameTeam(u"T1"_s, u"  Falcons "_s));
    EXPECT_EQ(read(u"teams/T1"_s).value(u"name"_s).toString(), u"Falcons"_s);
    signInAs("coach");
    EXPECT_EQ(failure(m_teams.renameTeam(u"T1"_s, u"Crows"_s)), kTeamDenied);
}

// ---- Codes and links ----

TEST_F(TeamServiceTest, ASecondCodeMakesTheFirstStopWorking)
{
    QObject screen;
    StreamRecorder<std::optional<TeamCode>> active;
    FilmSubscription subscription = m_teams.activeCodeStream(u"T1"_s, &screen, active.onValue(), active.onError());
    ASSERT_TRUE(waitUntil([&] { return !active.values.isEmpty(); }));
    // The first snapshot comes even when there is no active code, as an empty optional; a screen
    // can tell this from still loading.
    EXPECT_EQ(active.values.last(), std::nullopt);

    const QString first = run(m_teams.createCode(u"T1"_s));
    const QString second = run(m_teams.createCode(u"T1"_s));
    ASSERT_NE(first, second);
    // Waits for the second code itself and not for a number of snapshots, since the first code may
    // or may not be seen in between. The left side guards the access to an empty optional.
    ASSERT_TRUE(waitUntil([&] { return active.values.last() && active.values.last()->code == second; }));
    EXPECT_EQ(active.values.last()->maxUses, 35);

    signInAs("outsider");
    // A replaced code fails with the same reason as a malformed one.
    EXPECT_EQ(failure(m_teams.joinWithCode(first)), u"other|JoinTeamException(invalid-code)"_s);
    EXPECT_EQ(run(m_teams.joinWithCode(second)).teamId, u"T1"_s);

    signInAs("coach");
    // Compares the part before the bar and leaves the message open, whereas the refused revocation
    // below is compared in full.
    EXPECT_EQ(failure(m_teams.createCode(u"T1"_s)).section(u'|', 0, 0), u"permission-denied"_s);
    EXPECT_EQ(failure(m_teams.revokeCode(second)), kTeamDenied);
    signInAs("owner");
    run(m_teams.revokeCode(second));
    ASSERT_TRUE(waitUntil([&] { return !active.values.last().has_value(); }));
}

TEST_F(TeamServiceTest, OnlyLinksUsableWhenTheSnapshotArrivesAreListedNewestFirst)
{
    // The service reads the same fake clock, so the times around `now` are exact and do not depend
    // on how long the test runs.
    const qint64 now = m_clock.nowMs();
    // A time that is not given leaves its field out of the document instead of storing a null.
    const auto link = [&](const char* token, bool active, std::optional<qint64> createdAt, std::optional<qint64> expiresAt) {
        QVariantMap data{{u"teamId"_s, u"T1"_s}, {u"active"_s, active}};
        if (createdAt) {
            data.insert(u"createdAt"_s, atMs(*createdAt));
        }
        if (expiresAt) {
            data.insert(u"expiresAt"_s, atMs(*expiresAt));
        }
        seed(u"teamUploadLinks/"_s + QString::fromLatin1(token), data);
    };
    link("older", true, now - 2000, now + 60'000);
    link("newer", true, now - 1000, now + 60'000);
    link("undated", true, std::nullopt, now + 60'000);
    link("noExpiry", true, now, std::nullopt);
    // The edge case: a link that expires at exactly the current time is no longer usable.
    link("expiresNow", true, now, now);
    link("revoked", false, now, now + 60'000);
    QObject screen;
    StreamRecorder<QList<TeamUploadLink>> links;
    FilmSubscription subscription = m_teams.uploadLinksStream(u"T1"_s, &screen, links.onValue(), links.onError());
    ASSERT_TRUE(waitUntil([&] { return !links.values.isEmpty(); }));
    QStringList tokens;
    for (const TeamUploadLink& shown : links.values.last()) {
        tokens.append(shown.token);
    }
    // "newer" is 1000 ms old and "older" 2000 ms; "undated" is usable but goes last for want of a
    // creation time. The links without an expiry, expiring now and revoked are left out.
    EXPECT_EQ(tokens, (QStringList{u"newer"_s, u"older"_s, u"undated"_s}));
}

TEST_F(TeamServiceTest, UploadLinksResolveToTheirStatusWord)
{
    signInAs("coach");
    const QString token = run(m_teams.createUploadLink(u"T1"_s));
    EXPECT_EQ(token.size(), 32);
    signInAs("player");
    EXPECT_EQ(failure(m_teams.createUploadLink(u"T1"_s)).section(u'|', 0, 0), u"permission-denied"_s);

    signOut();
    // Nobody is signed in: someone who holds a link can resolve it without an account.
    UploadLinkResolution usable = run(m_teams.resolveUploadLink(token));
    EXPECT_EQ(usable.status, u"active"_s);
    EXPECT_EQ(usable.teamName, u"Hawks"_s);
    ASSERT_TRUE(usable.expiresAt.has_value());
    // The expiry passes through the function's answer and must still equal the stored one.
    EXPECT_EQ(read(u"teamUploadLinks/"_s + token).value(u"expiresAt"_s).value<platform::Timestamp>(), *usable.expiresAt);
    // A token of the right length that no document has.
    EXPECT_EQ(run(m_teams.resolveUploadLink(u"x"_s.repeated(32))).status, u"invalid"_s);
    // One millisecond after the epoch is long past, so a link that is still marked active must
    // answer "expired".
    seed(u"teamUploadLinks/"_s + u"e"_s.repeated(32), {{u"teamId"_s, u"T1"_s}, {u"active"_s, true}, {u"expiresAt"_s, atMs(1)}});
    EXPECT_EQ(run(m_teams.resolveUploadLink(u"e"_s.repeated(32))).status, u"expired"_s);

    signInAs("owner");
    run(m_teams.revokeUploadLink(token));
    signOut();
    EXPECT_EQ(run(m_teams.resolveUploadLink(token)).status, u"revoked"_s);

    // The answer has neither a status nor a name, and its time has a fraction. The status falls
    // back to "invalid", and 123.9 is cut to 123, not rounded to 124.
    const auto resolve = script(u"resolveTeamUploadLink"_s, {{u"expiresAtMs"_s, 1'700'000'000'123.9}});
    const UploadLinkResolution bare = run(m_teams.resolveUploadLink(u"t"_s));
    EXPECT_EQ(bare.status, u"invalid"_s);
    EXPECT_EQ(bare.teamName, QString());
    EXPECT_EQ(bare.expiresAt, std::optional<platform::Timestamp>(platform::Timestamp::fromMSecs(1'700'000'000'123)));
    // The token goes out as given, even one character long; its form is not checked before the
    // call.
    EXPECT_EQ(resolve->requests, (QList<QVariantMap>{{{u"token"_s, u"t"_s}}}));
}

// ---- Profile ----

TEST_F(TeamServiceTest, AProfileWithoutAPhotoChangesOnlyTheNameAndFailsSignedOut)
{
    signInAs("player");
    run(m_teams.updateMyProfile(u"  Pat Doe "_s, std::nullopt, u"T1"_s));
    const QVariantMap member = read(u"teams/T1/members/"_s + uid("player"));
    EXPECT_EQ(member.value(u"displayName"_s).toString(), u"Pat Doe"_s);
    EXPECT_EQ(member.value(u"role"_s).toString(), u"player"_s);
    // The update time is written along with the name, while no photo field appears when no photo
    // was given.
    EXPECT_TRUE(member.contains(u"updatedAt"_s));
    EXPECT_FALSE(member.contains(u"photoUrl"_s));

    // Bytes that are not a picture fail before anything is written: the document below equals the
    // earlier one, its `updatedAt` included.
    EXPECT_EQ(failure(m_teams.updateMyProfile(u"Pat"_s, QByteArray("no picture"), u"T1"_s)).section(u'|', 0, 0),
              u"invalid-argument"_s);
    EXPECT_EQ(read(u"teams/T1/members/"_s + uid("player")), member);
    signInAs("outsider");
    // The kind of error is left open here. What matters is that saving a profile does not create a
    // membership for someone outside the team.
    EXPECT_NE(failure(m_teams.updateMyProfile(u"Out"_s, std::nullopt, u"T1"_s)), QString());
    EXPECT_FALSE(exists(u"teams/T1/members/"_s + uid("outsider")));
    signOut();
    EXPECT_EQ(failure(m_teams.updateMyProfile(u"Pat"_s, std::nullopt, u"T1"_s)), u"failed-precondition|not signed in"_s);
}

// The photo needs the backend's download server.
TEST(TeamServiceProfilePhoto, IsStoredAsA256PixelPngAndLinkedFromTheMembership)
{
    CloudTestApp cloud([](platform::CloudApp::Options& options) { options.startServer = true; });
    const QString uid = cloud.signUp(u"pat@example.com"_s);
    // The team and the membership go in through the privileged store, because a client may not
    // write member documents itself.
    ASSERT_TRUE(testing_support::runTask(cloud.app().privilegedFirestore().doc(u"teams/T1"_s).set({{u"ownerId"_s, u"someone"_s}})));
    const QVariantMap member{{u"uid"_s, uid}, {u"role"_s, u"player"_s}};
    ASSERT_TRUE(testing_support::runTask(cloud.app().privilegedFirestore().doc(u"teams/T1/members/"_s + uid).set(member)));
    TeamService teams(cloud.app());
    // The picture is neither square nor small, 900 by 600, so the 256 by 256 result shows that it
    // was resized.
    ASSERT_TRUE(testing_support::runTask(teams.updateMyProfile(u"Pat"_s, pngOf(900, 600), u"T1"_s)));

    const QVariantMap stored =
        testing_support::runTask(cloud.app().privilegedFirestore().doc(u"teams/T1/members/"_s + uid).get())->data();
    const QString photoUrl = stored.value(u"photoUrl"_s).toString();
    EXPECT_TRUE(photoUrl.contains(u"team_profiles"_s)) << photoUrl.toStdString();
    // The path depends on the user's ID alone, not on the team. If the task gives no result,
    // `value()` throws and the test fails here.
    const platform::StorageObject object =
        testing_support::runTask(cloud.app().storage().metadata(u"team_profiles/"_s + uid + u"/avatar.png"_s)).value();
    EXPECT_EQ(object.contentType, u"image/png"_s);
    const QByteArray png =
        testing_support::runTask(cloud.app().storage().getBytes(u"team_profiles/"_s + uid + u"/avatar.png"_s)).value();
    QImage image;
    // Decoding the stored bytes as PNG checks the content itself, beyond the content type that was
    // recorded for it.
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    EXPECT_EQ(image.size(), QSize(256, 256));
    EXPECT_EQ(stored.value(u"displayName"_s).toString(), u"Pat"_s);
}

// The application closing while the own team is asked for: the backend's function answers that it
// cannot be reached once the app is gone, and the fallback, with no app left to provision with,
// fails "unavailable" instead of using the closed app.
TEST(TeamServiceClosingApp, AnOwnTeamAskedForWhileTheAppClosesFailsUnavailable)
{
    // Held by pointer, so that the test can destroy the application while the call is still under
    // way.
    auto cloud = std::make_unique<CloudTestApp>();
    auto ensure = std::make_shared<ScriptedTeamFunction>();
    ensure->failure = platform::BackendError(u"unavailable"_s, u"offline"_s);
    cloud->app().functionDispatcher().registerFunction(u"ensureFilmTeam"_s, [ensure](QVariantMap data, platform::Caller) {
        return answerScripted(ensure, std::move(data));
    });
    auto teams = std::make_unique<TeamService>(cloud->app());
    // Empty until the task has ended; then an empty string for success or the code of the error.
    // It is shared because the coroutine writes it after this statement is over.
    auto failure = std::make_shared<std::optional<QString>>();
    // The lambda captures nothing and gets what it needs as parameters, which are kept in the
    // coroutine's frame. Captures would be gone with the temporary lambda at the end of the
    // statement, while the coroutine still runs.
    auto asking = [](QCoro::Task<QString> task, std::shared_ptr<std::optional<QString>> code) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
            *code = QString();
        } catch (const FilmServiceException& error) {
            *code = error.code();
        }
    }(teams->ensureOwnTeam(), failure);

    // The service goes before the application it was made with. The pending task has to outlast
    // both and end with an error.
    teams.reset();
    cloud.reset();
    ASSERT_TRUE(waitUntil([&] { return failure->has_value(); }));
    // Lets leftover work run, so that a late second request would be in the count below.
    testing_support::runUntilIdle();
    EXPECT_EQ(*failure, std::optional(u"unavailable"_s));
    EXPECT_EQ(ensure->requests.size(), 1);
}

TEST_F(TeamServiceTest, TheOwnTeamIsMadeForTheSportAskedWithItsOwnersMembership)
{
    signInAs("outsider");
    const QString teamId = run(m_teams.ensureOwnTeam(u"tackle"_s));
    EXPECT_EQ(read(u"teams/"_s + teamId).value(u"sport"_s).toString(), u"tackle"_s);
    // The backend's function also makes the owner's membership, which the client's fallback does
    // not.
    EXPECT_EQ(read(u"teams/"_s + teamId + u"/members/"_s + uid("outsider")).value(u"role"_s).toString(), u"owner"_s);

    // Provisioned by the application when the backend cannot be reached: the same sport.
    const auto ensure = script(u"ensureFilmTeam"_s);
    // Another user, since the fallback would otherwise find the outsider's existing team and prove
    // nothing about the sport of a new one.
    signInAs("player");
    ensure->failure = platform::BackendError(u"unavailable"_s, u"offline"_s);
    const QString fallback = run(m_teams.ensureOwnTeam(u"tackle"_s));
    EXPECT_EQ(read(u"teams/"_s + fallback).value(u"sport"_s).toString(), u"tackle"_s);
}
