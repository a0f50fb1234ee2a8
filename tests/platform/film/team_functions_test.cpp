/*
 * Runs the team functions of the backend through a real function dispatcher against a test
 * database, with a fake clock and a seeded random source, and checks both the answer and the
 * documents left behind. A fixture installs the functions and seeds one team, its members and one
 * join code. Its helpers call a function by name as a given user and turn success or a backend
 * error into one string to compare. The tests then read the documents back through admin access,
 * so a refusal can also be shown to have written nothing. Expiry and attempt limits are tested by
 * moving the clock to one millisecond before the boundary and then onto it.
 */
#include <tests/platform/documents/document_test_support.h>
#include <tests/support/doubles/fake_clock.h>

#include <platform/caller.h>
#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/query.h>
#include <platform/documents/timestamp.h>
#include <platform/documents/write_batch.h>
#include <platform/film/team_functions.h>
#include <platform/functions/function_dispatcher.h>
#include <platform/random_source.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::Caller;
using platform::TeamFunctions;

namespace {

// The first factor is a qint64, so multiples such as 7 * kDayMs (604,800,000 ms) are computed in
// 64 bits. Plain int arithmetic would overflow from 25 days on.
constexpr qint64 kDayMs = qint64(24) * 60 * 60 * 1000;

// What a function call ended with: "ok", or the error's code and message as "code|message".
struct TeamCallOutcome {
    QString result;
    // Filled only when the result is "ok"; after an error it stays an empty map.
    QVariantMap answer;
};

// The name, data and caller are taken by value because a coroutine copies such parameters into its
// own frame. References could dangle once the call suspends and the caller's temporaries are gone.
// The dispatcher is only pointed to and must outlive the task.
QCoro::Task<TeamCallOutcome> callTeamFunction(platform::FunctionDispatcher* dispatcher, QString name, QVariantMap data,
                                              Caller caller)
{
    TeamCallOutcome outcome;
    try {
        outcome.answer = co_await dispatcher->invoke(name, data, caller, std::chrono::milliseconds(10000));
        // Reached only when invoke() did not throw, so "ok" can't be recorded for a refused call.
        outcome.result = u"ok"_s;
    } catch (const platform::BackendError& error) {
        // Only BackendError becomes a result string. Any other exception leaves the coroutine and
        // reaches whoever awaits the task, so it isn't mistaken for a refusal.
        outcome.result = error.code() + u'|' + error.message();
    }
    co_return outcome;
}

} // namespace

// Team T1 is owned by "owner" (by its ownerId); "coach" and "player" are its members; "outsider"
// belongs to no team. Join code ABCDEF is T1's active code.
class TeamFunctionsTest : public ::testing::Test {
protected:
    // Googletest builds a new fixture for each test, so the functions are installed and the team
    // seeded afresh every time. The options point at fixture members, which live as long as the
    // test body runs.
    void SetUp() override
    {
        TeamFunctions::Options options;
        options.dispatcher = &m_dispatcher;
        options.documents = m_db.admin();
        options.clock = &m_clock;
        options.random = &m_random;
        TeamFunctions::install(options);
        seed(u"teams/T1"_s, {{u"ownerId"_s, u"owner"_s}, {u"name"_s, u"Hawks"_s}});
        seed(u"teams/T1/members/coach"_s, {{u"uid"_s, u"coach"_s}, {u"role"_s, u"coach"_s}});
        seed(u"teams/T1/members/player"_s, {{u"uid"_s, u"player"_s}, {u"role"_s, u"player"_s}});
        // Stored in the plain form, six capitals without a hyphen. Tests also send it as "ABC-DEF"
        // and "abc-def" and expect this same document to be found.
        seed(u"teamCodes/ABCDEF"_s, {{u"teamId"_s, u"T1"_s}, {u"active"_s, true}, {u"uses"_s, 0}, {u"maxUses"_s, 35}});
    }

    // A failed ASSERT returns from seed() alone: the test is marked as failed but its body carries
    // on. ASSERT also needs a void function, which is why this helper returns nothing.
    void seed(const QString& path, const QVariantMap& data) { ASSERT_TRUE(succeeds(m_db.admin().doc(path).set(data))); }
    QVariantMap read(const QString& path) { return valueOf(m_db.admin().doc(path).get()).data(); }
    bool exists(const QString& path) { return valueOf(m_db.admin().doc(path).get()).exists(); }
    qsizetype count(const QString& collection) { return valueOf(m_db.admin().collection(collection).get()).size(); }

    // Calls as the user `uid` (nobody when empty), whose account bears `displayName`.
    TeamCallOutcome call(const QString& name, const QVariantMap& data, const QString& uid,
                         const QString& displayName = {})
    {
        // An empty uid stands for a caller who isn't signed in, which is how the tests reach the
        // "unauthenticated" answers.
        const Caller caller =
            uid.isEmpty() ? Caller::nobody() : Caller{uid, uid + u"@example.com"_s, false, displayName};
        // Waits for the coroutine to finish and reports through `done` whether it did.
        const auto outcome = documentOutcomeOf(callTeamFunction(&m_dispatcher, name, data, caller));
        EXPECT_TRUE(outcome.done);
        // An unfinished call has no value, so a marker string takes its place. Later comparisons
        // then fail with readable text instead of reading an empty optional.
        return outcome.value.value_or(TeamCallOutcome{u"<timeout>"_s, {}});
    }
    // For calls that must succeed. The check isn't fatal: after an error the returned map is empty
    // and the expectations that follow fail on missing values.
    QVariantMap answer(const QString& name, const QVariantMap& data, const QString& uid)
    {
        const TeamCallOutcome outcome = call(name, data, uid);
        EXPECT_EQ(outcome.result, u"ok"_s) << name.toStdString();
        return outcome.answer;
    }
    // The code is inserted last, so it replaces any "code" entry in `more`. Only the result string
    // comes back; tests that need the answer's fields use answer() instead.
    QString join(const QString& code, const QString& uid, const QVariantMap& more = {})
    {
        QVariantMap data = more;
        data.insert(u"code"_s, code);
        return call(u"joinTeamWithCode"_s, data, uid).result;
    }

    // Members are destroyed in reverse order, so the dispatcher goes before the database that its
    // installed functions work on. Keep this order when adding members.
    TestDatabase m_db;
    platform::FunctionDispatcher m_dispatcher;
    // Expected times are computed from this clock's nowMs(), and tests move it with advanceMs(),
    // so they can compare exact milliseconds without waiting.
    platform::FakeClock m_clock;
    // Drives the generated codes and tokens. The tests match these by shape rather than by value,
    // so changing the seed shouldn't need new expectations.
    platform::SeededRandomSource m_random{7};
};

// Runs a table of functions against five callers, all on one database, so earlier rows affect
// later ones. The join row must stay ahead of createTeamCode, because the owner's successful call
// there retires ABCDEF.
TEST_F(TeamFunctionsTest, EachFunctionChecksItsCallerFirst)
{
    seed(u"teamUploadLinks/abcdefghijklmnopqrstuvwxyz012345"_s,
         {{u"teamId"_s, u"T1"_s},
          {u"active"_s, true},
          {u"expiresAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(m_clock.nowMs() + kDayMs))}});
    // Only a prefix: a row expecting it accepts any message after the bar.
    const QString denied = u"permission-denied|"_s;
    const QString signedOut = u"unauthenticated|Sign in first."_s;
    const QVariantMap team{{u"teamId"_s, u"T1"_s}};
    // The dry run keeps the outsider from becoming a member of T1, which would change who is
    // calling in the rows below and break the final check.
    const QVariantMap code{{u"code"_s, u"ABC-DEF"_s}, {u"role"_s, u"player"_s}, {u"dryRun"_s, true}};
    const QVariantMap link{{u"token"_s, u"abcdefghijklmnopqrstuvwxyz012345"_s}};
    const struct {
        const char* function;
        QVariantMap data;
        QString outsider, player, coach, owner, nobody;
    } cases[] = {
        {"ensureFilmTeam", {}, u"ok"_s, u"ok"_s, u"ok"_s, u"ok"_s, signedOut},
        {"joinTeamWithCode", code, u"ok"_s, u"ok"_s, u"ok"_s, u"failed-precondition|own-team"_s, signedOut},
        {"createTeamCode", team, denied, denied, denied, u"ok"_s, signedOut},
        {"createTeamUploadLink", team, denied, denied, u"ok"_s, u"ok"_s, signedOut},
        {"resolveTeamUploadLink", link, u"ok"_s, u"ok"_s, u"ok"_s, u"ok"_s, u"ok"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        const QString name = QString::fromLatin1(c.function);
        // The order must match that of `expected` on the next line, since the loop pairs the two
        // lists by index.
        const QStringList uids{u"outsider"_s, u"player"_s, u"coach"_s, u"owner"_s, QString()};
        const QStringList expected{c.outsider, c.player, c.coach, c.owner, c.nobody};
        for (qsizetype i = 0; i < uids.size(); ++i) {
            SCOPED_TRACE(uids.at(i).toStdString());
            // Where a refusal by role is expected, only the first 18 characters,
            // "permission-denied|", are compared; other results must match in full.
            const QString result = call(name, c.data, uids.at(i)).result;
            // Refusals by role name the code; their message is the service's text.
            EXPECT_EQ(expected.at(i) == denied ? result.left(denied.size()) : result, expected.at(i));
        }
    }
    // Nobody was refused after writing: the code is T1's only one, and the outsider joined nothing
    // (a dry run).
    EXPECT_EQ(count(u"teamCodes"_s), 2);
    EXPECT_FALSE(exists(u"teams/T1/members/outsider"_s));
    // Retired by the owner's createTeamCode call. The two codes counted above are this one and its
    // replacement; a refused caller who had still written one would make three.
    EXPECT_FALSE(read(u"teamCodes/ABCDEF"_s).value(u"active"_s).toBool());
}

// ---- ensureFilmTeam ----

TEST_F(TeamFunctionsTest, EnsureFilmTeamMakesTheTeamItsOwnerAndItsLedgerOnceAndAnswersItAfterwards)
{
    const QVariantMap tackle{{u"sport"_s, u"tackle"_s}};
    const QString teamId = answer(u"ensureFilmTeam"_s, tackle, u"outsider"_s).value(u"teamId"_s).toString();
    // Fatal, because an empty id would turn the paths below into "teams/" and hide the real
    // failure behind others.
    ASSERT_FALSE(teamId.isEmpty());
    const QVariantMap team = read(u"teams/"_s + teamId);
    EXPECT_EQ(team.value(u"ownerId"_s).toString(), u"outsider"_s);
    EXPECT_EQ(team.value(u"name"_s).toString(), u"My Team"_s);
    EXPECT_EQ(team.value(u"sport"_s).toString(), u"tackle"_s);
    EXPECT_EQ(team.value(u"filmStorageHours"_s).toInt(), 0);
    EXPECT_TRUE(team.value(u"createdAt"_s).canConvert<platform::Timestamp>());
    const QVariantMap member = read(u"teams/"_s + teamId + u"/members/outsider"_s);
    EXPECT_EQ(member.value(u"role"_s).toString(), u"owner"_s);
    EXPECT_EQ(member.value(u"uid"_s).toString(), u"outsider"_s);
    EXPECT_TRUE(member.value(u"joinedAt"_s).canConvert<platform::Timestamp>());
    const QVariantMap ledger = read(u"filmTeams/"_s + teamId);
    EXPECT_EQ(ledger.value(u"storageUsedSeconds"_s).toDouble(), 0.0);
    // 72,000 seconds are 20 hours.
    EXPECT_EQ(ledger.value(u"storageCapSeconds"_s).toDouble(), 72000.0);
    // This link from the user to the team is what the function goes by on later calls, as the next
    // test shows by seeding it directly.
    EXPECT_EQ(read(u"users/outsider"_s).value(u"filmTeamId"_s).toString(), teamId);

    EXPECT_EQ(answer(u"ensureFilmTeam"_s, {}, u"outsider"_s).value(u"teamId"_s).toString(), teamId);
    // The seeded T1 and the new team. T1 was seeded without a ledger, so the count of ledgers
    // below is one.
    EXPECT_EQ(count(u"teams"_s), 2);
    EXPECT_EQ(count(u"filmTeams"_s), 1);
    EXPECT_EQ(call(u"ensureFilmTeam"_s, {{u"sport"_s, u"rugby"_s}}, u"player"_s).result,
              u"invalid-argument|sport-invalid"_s);
    // The sport is refused before anything is written for the user.
    EXPECT_FALSE(exists(u"users/player"_s));
}

// Starts from a team that has an owner but neither a member document nor a ledger. The function
// must add both and leave the existing fields alone.
TEST_F(TeamFunctionsTest, EnsureFilmTeamCompletesATeamTheApplicationMadeOnItsOwn)
{
    seed(u"teams/own1"_s, {{u"ownerId"_s, u"outsider"_s}, {u"name"_s, u"Mine"_s}});
    seed(u"users/outsider"_s, {{u"filmTeamId"_s, u"own1"_s}});
    EXPECT_EQ(answer(u"ensureFilmTeam"_s, {}, u"outsider"_s).value(u"teamId"_s).toString(), u"own1"_s);
    EXPECT_EQ(read(u"teams/own1/members/outsider"_s).value(u"role"_s).toString(), u"owner"_s);
    EXPECT_EQ(read(u"filmTeams/own1"_s).value(u"storageCapSeconds"_s).toDouble(), 72000.0);
    // Completing a team doesn't put the default name "My Team" over the one it has.
    EXPECT_EQ(read(u"teams/own1"_s).value(u"name"_s).toString(), u"Mine"_s);

    // A user document naming someone else's team gets a team of the user's own.
    seed(u"users/player"_s, {{u"filmTeamId"_s, u"T1"_s}});
    const QString made = answer(u"ensureFilmTeam"_s, {}, u"player"_s).value(u"teamId"_s).toString();
    EXPECT_NE(made, u"T1"_s);
    EXPECT_EQ(read(u"teams/"_s + made).value(u"ownerId"_s).toString(), u"player"_s);
    // Naming T1 in one's own user document gives no rights there: the player isn't raised to
    // owner.
    EXPECT_EQ(read(u"teams/T1/members/player"_s).value(u"role"_s).toString(), u"player"_s);
}

// The account's name fills a missing displayName only. It is trimmed first, so "  Jordan Price "
// is stored as "Jordan Price".
TEST_F(TeamFunctionsTest, EnsureFilmTeamNamesTheOwnerAsTheAccountIsNamed)
{
    // A new team: its roster shows the owner by the account's name.
    const QString made = call(u"ensureFilmTeam"_s, {}, u"outsider"_s, u"  Jordan Price "_s).answer.value(u"teamId"_s).toString();
    ASSERT_FALSE(made.isEmpty());
    EXPECT_EQ(read(u"teams/"_s + made + u"/members/outsider"_s).value(u"displayName"_s), QVariant(u"Jordan Price"_s));

    // A team made while the account had no name (here by the application's own provisioning, then
    // completed) gets the name once the account has one.
    seed(u"teams/own1"_s, {{u"ownerId"_s, u"player"_s}, {u"name"_s, u"My Team"_s}});
    seed(u"users/player"_s, {{u"filmTeamId"_s, u"own1"_s}});
    ASSERT_EQ(call(u"ensureFilmTeam"_s, {}, u"player"_s).result, u"ok"_s);
    // Without an account name the field is left out rather than stored empty. That difference
    // matters, because an empty name counts as chosen and is kept.
    EXPECT_FALSE(read(u"teams/own1/members/player"_s).contains(u"displayName"_s));
    ASSERT_EQ(call(u"ensureFilmTeam"_s, {}, u"player"_s, u"Riley Stone"_s).result, u"ok"_s);
    QVariantMap member = read(u"teams/own1/members/player"_s);
    EXPECT_EQ(member.value(u"displayName"_s), QVariant(u"Riley Stone"_s));
    EXPECT_EQ(member.value(u"role"_s).toString(), u"owner"_s);

    // A name the owner gave the team (even none) is the owner's to keep.
    seed(u"teams/own1/members/player"_s, {{u"uid"_s, u"player"_s}, {u"role"_s, u"owner"_s}, {u"displayName"_s, u""_s}});
    ASSERT_EQ(call(u"ensureFilmTeam"_s, {}, u"player"_s, u"Riley Stone"_s).result, u"ok"_s);
    // Compared as a QVariant, since toString() would give an empty string for a missing field too.
    EXPECT_EQ(read(u"teams/own1/members/player"_s).value(u"displayName"_s), QVariant(u""_s));
}

// ---- joinTeamWithCode ----

TEST_F(TeamFunctionsTest, JoiningWritesTheMemberWithTheAskedRoleAndCountsAUse)
{
    const QVariantMap asPlayer{{u"role"_s, u"player"_s}};
    QVariantMap data = asPlayer;
    // Lower case and a hyphen on purpose: the code must still lead to ABCDEF.
    data.insert(u"code"_s, u"abc-def"_s);
    const QVariantMap joined = answer(u"joinTeamWithCode"_s, data, u"outsider"_s);
    EXPECT_EQ(joined.value(u"teamId"_s).toString(), u"T1"_s);
    EXPECT_EQ(joined.value(u"teamName"_s).toString(), u"Hawks"_s);
    // A missing field would be an invalid QVariant, which differs from false; toBool() would let
    // it pass.
    EXPECT_EQ(joined.value(u"alreadyMember"_s), QVariant(false));
    EXPECT_EQ(joined.value(u"role"_s).toString(), u"player"_s);
    const QVariantMap member = read(u"teams/T1/members/outsider"_s);
    EXPECT_EQ(member.value(u"role"_s).toString(), u"player"_s);
    EXPECT_EQ(member.value(u"uid"_s).toString(), u"outsider"_s);
    EXPECT_TRUE(member.value(u"joinedAt"_s).canConvert<platform::Timestamp>());
    EXPECT_EQ(read(u"teamCodes/ABCDEF"_s).value(u"uses"_s).toInt(), 1);

    // Joining again changes nothing and keeps the role.
    data.insert(u"role"_s, u"coach"_s);
    // Asks for coach this time, yet the answer must give the stored role, player. Otherwise a
    // member could change their own role by joining again.
    const QVariantMap again = answer(u"joinTeamWithCode"_s, data, u"outsider"_s);
    EXPECT_EQ(again.value(u"alreadyMember"_s), QVariant(true));
    EXPECT_EQ(again.value(u"role"_s).toString(), u"player"_s);
    // Compares the whole document, so a change to any field would show, not just one to the role.
    EXPECT_EQ(read(u"teams/T1/members/outsider"_s), member);
    EXPECT_EQ(read(u"teamCodes/ABCDEF"_s).value(u"uses"_s).toInt(), 1);
}

// The outsider makes ten calls here without the clock moving. Lowering kJoinAttemptsPerWindow can
// therefore turn these expected answers into "too-many-attempts".
TEST_F(TeamFunctionsTest, JoinRefusalsNameTheirReasonAndWriteNothing)
{
    seed(u"teamCodes/OLDOLD"_s, {{u"teamId"_s, u"T1"_s}, {u"active"_s, false}});
    seed(u"teamCodes/FULLUP"_s, {{u"teamId"_s, u"T1"_s}, {u"active"_s, true}, {u"uses"_s, 35}, {u"maxUses"_s, 35}});
    // An active code whose team doesn't exist; it must be answered like an unknown code.
    seed(u"teamCodes/GHOSTS"_s, {{u"teamId"_s, u"gone"_s}, {u"active"_s, true}});
    seed(u"teamCodes/MYTEAM"_s, {{u"teamId"_s, u"own1"_s}, {u"active"_s, true}});
    seed(u"teams/own1"_s, {{u"ownerId"_s, u"someone"_s}});
    // Makes own1 the outsider's team by the user document alone, as its ownerId names someone
    // else. That is enough for the "own-team" refusal.
    seed(u"users/outsider"_s, {{u"filmTeamId"_s, u"own1"_s}});
    // Malformed, unknown, retired and orphaned codes share one answer, so the caller can't tell
    // which of them it was.
    const QString invalid = u"not-found|invalid-code"_s;
    const struct {
        QString code;
        QVariantMap more;
        QString expected;
    } cases[] = {
        {u"ABCDE1"_s, {}, invalid},
        {u"ABCDEFG"_s, {}, invalid},
        {u"ZZZZZZ"_s, {}, invalid},
        {u"OLDOLD"_s, {}, invalid},
        {u"GHOSTS"_s, {}, invalid},
        {u"FULLUP"_s, {}, u"resource-exhausted|code-exhausted"_s},
        {u"MYTEAM"_s, {}, u"failed-precondition|own-team"_s},
        {u"ABCDEF"_s, {{u"role"_s, u"owner"_s}}, u"invalid-argument|role-invalid"_s},
        {u"ABCDEF"_s, {{u"dryRun"_s, u"yes"_s}}, u"invalid-argument|dryRun-invalid"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(join(c.code, u"outsider"_s, c.more), c.expected);
    }
    // Calls directly because join() takes the code as a string, and this case needs a number. A
    // wrong type is an invalid argument, not an unknown code.
    EXPECT_EQ(call(u"joinTeamWithCode"_s, {{u"code"_s, 12}}, u"outsider"_s).result, u"invalid-argument|code-invalid"_s);
    // The other way to "own-team": this user has no user document, and T1's ownerId alone decides.
    EXPECT_EQ(join(u"ABCDEF"_s, u"owner"_s), u"failed-precondition|own-team"_s);
    EXPECT_FALSE(exists(u"teams/T1/members/outsider"_s));
    EXPECT_FALSE(exists(u"teams/T1/members/owner"_s));
    EXPECT_FALSE(exists(u"teams/own1/members/outsider"_s));
    EXPECT_EQ(read(u"teamCodes/FULLUP"_s).value(u"uses"_s).toInt(), 35);
}

TEST_F(TeamFunctionsTest, ADryRunChecksTheCodeAndWritesNothing)
{
    const QVariantMap preview{{u"dryRun"_s, true}};
    EXPECT_EQ(join(u"ABCDEF"_s, u"outsider"_s, preview), u"ok"_s);
    EXPECT_FALSE(exists(u"teams/T1/members/outsider"_s));
    EXPECT_EQ(read(u"teamCodes/ABCDEF"_s).value(u"uses"_s).toInt(), 0);
    seed(u"teamCodes/ABCDEF"_s, {{u"teamId"_s, u"T1"_s}, {u"active"_s, true}, {u"uses"_s, 35}});
    // A dry run goes through the same use limit as a real join, so a preview doesn't promise what
    // the join would refuse.
    EXPECT_EQ(join(u"ABCDEF"_s, u"outsider"_s, preview), u"resource-exhausted|code-exhausted"_s);
    // A member still hears that they belong, with the role they have.
    const QVariantMap member = answer(u"joinTeamWithCode"_s, {{u"code"_s, u"ABCDEF"_s}, {u"dryRun"_s, true}}, u"coach"_s);
    // The code is used up at this point, so an "ok" here shows that membership is settled before
    // the use limit is applied.
    EXPECT_EQ(member.value(u"alreadyMember"_s), QVariant(true));
    EXPECT_EQ(member.value(u"role"_s).toString(), u"coach"_s);
}

TEST_F(TeamFunctionsTest, JoinAttemptsArePerUserAndLimitedPerWindow)
{
    // Failed attempts count towards the limit, and they all fall on the same clock time.
    for (int attempt = 0; attempt < TeamFunctions::kJoinAttemptsPerWindow; ++attempt) {
        EXPECT_EQ(join(u"ZZZZZZ"_s, u"outsider"_s), u"not-found|invalid-code"_s) << attempt;
    }
    // Over the limit, even the right code is not looked at.
    EXPECT_EQ(join(u"ABCDEF"_s, u"outsider"_s), u"resource-exhausted|too-many-attempts"_s);
    EXPECT_FALSE(exists(u"teams/T1/members/outsider"_s));
    // Another user's attempts are counted apart, so one user at the limit doesn't lock out the
    // rest.
    EXPECT_EQ(join(u"ZZZZZZ"_s, u"player"_s), u"not-found|invalid-code"_s);

    // One millisecond before the window ends the limit still holds. The refused call made here
    // doesn't start a new window, since the join one millisecond later succeeds.
    m_clock.advanceMs(TeamFunctions::kJoinWindowMs - 1);
    EXPECT_EQ(join(u"ABCDEF"_s, u"outsider"_s), u"resource-exhausted|too-many-attempts"_s);
    m_clock.advanceMs(1);
    EXPECT_EQ(join(u"ABCDEF"_s, u"outsider"_s), u"ok"_s);
    EXPECT_TRUE(exists(u"teams/T1/members/outsider"_s));
}

// ---- createTeamCode ----

TEST_F(TeamFunctionsTest, ANewCodeReplacesTheActiveOne)
{
    const QString first = answer(u"createTeamCode"_s, {{u"teamId"_s, u"T1"_s}}, u"owner"_s).value(u"code"_s).toString();
    // Six characters from an alphabet without I, O, 0 and 1, which are easily confused when read
    // aloud or typed.
    const QRegularExpression codeShape(u"^[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{6}$"_s);
    EXPECT_TRUE(codeShape.match(first).hasMatch()) << first.toStdString();
    const QVariantMap stored = read(u"teamCodes/"_s + first);
    EXPECT_EQ(stored.value(u"teamId"_s).toString(), u"T1"_s);
    EXPECT_EQ(stored.value(u"maxUses"_s).toInt(), 35);
    EXPECT_EQ(stored.value(u"uses"_s).toInt(), 0);
    EXPECT_EQ(stored.value(u"createdBy"_s).toString(), u"owner"_s);
    EXPECT_EQ(stored.value(u"active"_s), QVariant(true));
    EXPECT_FALSE(read(u"teamCodes/ABCDEF"_s).value(u"active"_s).toBool());

    const QString second = answer(u"createTeamCode"_s, {{u"teamId"_s, u"T1"_s}}, u"owner"_s).value(u"code"_s).toString();
    EXPECT_NE(second, first);
    // Holders of a replaced code are turned away at once, with the same answer as for an unknown
    // code.
    EXPECT_EQ(join(first, u"outsider"_s), u"not-found|invalid-code"_s);
    EXPECT_EQ(join(second, u"outsider"_s), u"ok"_s);
    // Two codes were created after the seeded one, so three belong to T1. Finding one active shows
    // that each creation retired its predecessor.
    const auto active = valueOf(m_db.admin()
                                    .collection(u"teamCodes"_s)
                                    .where(u"teamId"_s, platform::QueryOperator::Equal, u"T1"_s)
                                    .where(u"active"_s, platform::QueryOperator::Equal, true)
                                    .get());
    // Fatal, because first() on an empty list is undefined.
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(active.documents().first().id(), second);
    // A slash would add segments to the document path, so such an id is refused as an argument
    // before any role is considered.
    EXPECT_EQ(call(u"createTeamCode"_s, {{u"teamId"_s, u"a/b"_s}}, u"owner"_s).result, u"invalid-argument|teamId-invalid"_s);
}

// ---- Upload links ----

TEST_F(TeamFunctionsTest, AnUploadLinkLastsSevenDaysAndResolvesToItsStatusWithoutTheTeamId)
{
    const QVariantMap made = answer(u"createTeamUploadLink"_s, {{u"teamId"_s, u"T1"_s}}, u"coach"_s);
    const QString token = made.value(u"token"_s).toString();
    EXPECT_TRUE(QRegularExpression(u"^[A-Za-z0-9]{32}$"_s).match(token).hasMatch()) << token.toStdString();
    // Exactly 604,800,000 ms ahead. The clock hasn't moved since the call, so equality can be
    // asked for rather than a range.
    const qint64 expiresAtMs = m_clock.nowMs() + 7 * kDayMs;
    EXPECT_EQ(made.value(u"expiresAtMs"_s).toLongLong(), expiresAtMs);
    const QVariantMap stored = read(u"teamUploadLinks/"_s + token);
    EXPECT_EQ(stored.value(u"teamId"_s).toString(), u"T1"_s);
    EXPECT_EQ(stored.value(u"teamName"_s).toString(), u"Hawks"_s);
    EXPECT_EQ(stored.value(u"createdBy"_s).toString(), u"coach"_s);
    EXPECT_EQ(stored.value(u"active"_s), QVariant(true));
    EXPECT_EQ(stored.value(u"uses"_s).toInt(), 0);
    EXPECT_EQ(stored.value(u"expiresAt"_s).value<platform::Timestamp>(), platform::Timestamp::fromMSecs(expiresAtMs));

    // The made-up tokens here have 32 characters like real ones, so they are judged by their
    // documents and not by their shape.
    seed(u"teamUploadLinks/RevokedRevokedRevokedRevoked0000"_s,
         {{u"teamId"_s, u"T1"_s},
          {u"active"_s, false},
          {u"expiresAt"_s, QVariant::fromValue(platform::Timestamp::fromMSecs(expiresAtMs))}});
    // A link without an expiry counts as expired, not as one that lasts for ever.
    seed(u"teamUploadLinks/NoExpiryNoExpiryNoExpiryNoExpiry"_s, {{u"teamId"_s, u"T1"_s}, {u"active"_s, true}});
    // Resolves as a caller who isn't signed in, since the token alone must be enough.
    const auto resolve = [this](const QString& tokenText) {
        return answer(u"resolveTeamUploadLink"_s, {{u"token"_s, tokenText}}, QString());
    };
    // The whole map is compared, so an additional field such as the team's id would fail the test.
    const QVariantMap usable{{u"status"_s, u"active"_s}, {u"expiresAtMs"_s, expiresAtMs}, {u"teamName"_s, u"Hawks"_s}};
    EXPECT_EQ(resolve(token), usable);
    EXPECT_EQ(resolve(u"RevokedRevokedRevokedRevoked0000"_s).value(u"status"_s).toString(), u"revoked"_s);
    EXPECT_EQ(resolve(u"NoExpiryNoExpiryNoExpiryNoExpiry"_s).value(u"status"_s).toString(), u"expired"_s);
    // Carries the status alone, and malformed tokens get the same answer as unknown ones,
    // including one with slashes that looks like a path to another collection.
    const QVariantMap unknown{{u"status"_s, u"invalid"_s}};
    EXPECT_EQ(resolve(u"UnknownUnknownUnknownUnknown0000"_s), unknown);
    EXPECT_EQ(resolve(u"short"_s), unknown);
    EXPECT_EQ(resolve(u"../teamCodes/ABCDEF"_s), unknown);

    // The team's current name; a link expires at the very moment of its expiry.
    seed(u"teams/T1"_s, {{u"ownerId"_s, u"owner"_s}, {u"name"_s, u"Falcons"_s}});
    m_clock.advanceMs(7 * kDayMs - 1);
    // The link document was stored with "Hawks", so this name must come from the team document at
    // the time of the call.
    EXPECT_EQ(resolve(token).value(u"teamName"_s).toString(), u"Falcons"_s);
    EXPECT_EQ(resolve(token).value(u"status"_s).toString(), u"active"_s);
    // The clock now equals expiresAtMs: a link is active only while the time is strictly before
    // its expiry.
    m_clock.advanceMs(1);
    EXPECT_EQ(resolve(token).value(u"status"_s).toString(), u"expired"_s);
    // A token that isn't a string is an error in the call, while a badly shaped string above was
    // an ordinary "invalid" status.
    EXPECT_EQ(call(u"resolveTeamUploadLink"_s, {{u"token"_s, 5}}, QString()).result, u"invalid-argument|token-invalid"_s);
}
