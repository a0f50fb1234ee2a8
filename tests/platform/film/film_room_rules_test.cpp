/*
 * Checks the film room's access rules by running single reads and writes as different users
 * against a seeded test database and comparing the failure code with the expected one. The seed
 * holds three teams with their videos, clips, cuts, tapes and watch sessions. Two tables of cases,
 * mainly reads and then mainly writes, go through one helper that turns a case into a store call.
 * The fixture tests cover what a single call cannot show: commits of several documents, an open
 * listener, and access that changes as documents change. The rules must be installed before
 * seeding, because the seed's last step is itself judged by them.
 */
#include <tests/platform/documents/document_test_support.h>

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/field_value.h>
#include <platform/documents/query.h>
#include <platform/documents/query_snapshot.h>
#include <platform/documents/write_batch.h>
#include <platform/film/film_room_rules.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::DocumentStore;
using platform::FieldValue;
using platform::QueryOperator;

namespace {

// An allowed call yields no failure code, so its expected value is a default-constructed string.
// Qt compares null and empty strings as equal, so either kind matches it. A case expecting this
// value shows that the call succeeded, not that it found a document.
const QString kAllowed;
// Refusals are compared by this exact code, so a call that fails for some other reason does not
// count as a refusal.
const QString kDenied = u"permission-denied"_s;

// Team T1: "owner" owns it (by the team's ownerId, without a member document); "coach", "player",
// "player2" and "norole" (a member document without a role) are members; "removed" was a player
// until the owner removed them. Team T2 belongs to "outsider"; "coach" coaches there too. Team T3
// belongs to "removed". T2 and T3 each have a video the video service made.
void seedTeams(const TestDatabase& db)
{
    // Several values here are limits that cases below lean on. Video v1 lasts 3600 seconds and
    // "short" lasts 20, while "pending" has no length. Clip k3 spans 115.5 - 100.0 = 15.5 seconds;
    // k1 has no span and k4 only a start. Sessions s1 and s4 differ only in their film. Tape tp1
    // lacks the published field and so counts as a draft. The filmTeamId of users/player names no
    // seeded team, which lets a case show that an unchanged id is not looked up again.
    const QList<QPair<QString, QVariantMap>> documents{
        {u"teams/T1"_s, {{u"ownerId"_s, u"owner"_s}, {u"name"_s, u"Hawks"_s}}},
        {u"teams/T1/members/coach"_s, {{u"uid"_s, u"coach"_s}, {u"role"_s, u"coach"_s}}},
        {u"teams/T1/members/player"_s, {{u"uid"_s, u"player"_s}, {u"role"_s, u"player"_s}, {u"displayName"_s, u"P"_s}}},
        {u"teams/T1/members/player2"_s, {{u"uid"_s, u"player2"_s}, {u"role"_s, u"player"_s}}},
        {u"teams/T1/members/norole"_s, {{u"uid"_s, u"norole"_s}}},
        {u"teams/T2"_s, {{u"ownerId"_s, u"outsider"_s}, {u"name"_s, u"Owls"_s}}},
        {u"teams/T2/members/coach"_s, {{u"uid"_s, u"coach"_s}, {u"role"_s, u"coach"_s}}},
        {u"teams/T1/games/g1"_s, {{u"teamId"_s, u"T1"_s}, {u"opponent"_s, u"Bears"_s}}},
        {u"teams/T1/games/g1/clips/k1"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}}},
        {u"teams/T1/videos/v1"_s, {{u"teamId"_s, u"T1"_s}, {u"title"_s, u"Film"_s}, {u"durationSeconds"_s, 3600}}},
        {u"teams/T1/videos/short"_s, {{u"teamId"_s, u"T1"_s}, {u"durationSeconds"_s, 20}}},
        {u"teams/T1/videos/pending"_s, {{u"teamId"_s, u"T1"_s}, {u"status"_s, u"uploading"_s}}},
        {u"teams/T2/videos/x2"_s, {{u"teamId"_s, u"T2"_s}, {u"durationSeconds"_s, 9000}}},
        {u"teams/T1/games/g1/clips/k3"_s,
         {{u"teamId"_s, u"T1"_s},
          {u"gameId"_s, u"g1"_s},
          {u"mediaSpan"_s, QVariantMap{{u"startSec"_s, 100.0}, {u"endSec"_s, 115.5}}}}},
        {u"teams/T1/games/g1/clips/k4"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"startSec"_s, 100.0}}},
        {u"teams/T1/clipCounts/g1"_s,
         {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"clips"_s, 1}, {u"plays"_s, QVariantMap{{u"p1"_s, 1}}}}},
        {u"teams/T1/playlists/p1"_s, {{u"name"_s, u"Reel"_s}}},
        {u"teams/T1/filmTags/t1"_s, {{u"label"_s, u"Blitz"_s}}},
        {u"teams/T1/callSheets/cs1"_s, {{u"title"_s, u"Week 1"_s}}},
        {u"teams/T1/callSheetTemplates/ct1"_s, {{u"name"_s, u"Ours"_s}, {u"ownerTeamId"_s, u"T1"_s}}},
        {u"filmCuts/c1"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"startSec"_s, 1.0}}},
        {u"filmCuts/c2"_s, {{u"teamId"_s, u"T2"_s}, {u"gameId"_s, u"gx"_s}, {u"startSec"_s, 2.0}}},
        {u"filmTapes/tp1"_s, {{u"teamId"_s, u"T1"_s}, {u"title"_s, u"Install"_s}}},
        {u"filmTapes/tp2"_s, {{u"teamId"_s, u"T1"_s}, {u"title"_s, u"Week 2"_s}, {u"published"_s, true}}},
        {u"filmAnnotations/a1"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}}},
        {u"filmTapeTakes/tk1"_s, {{u"teamId"_s, u"T1"_s}, {u"tapeId"_s, u"tp1"_s}}},
        {u"filmTeams/T1"_s, {{u"storageUsedSeconds"_s, 10.0}}},
        {u"filmWatch/T1/summary/g1"_s, {{u"gameId"_s, u"g1"_s}}},
        {u"filmWatch/T1/summary/g1/cuts/c1"_s, {{u"cutId"_s, u"c1"_s}}},
        {u"filmWatch/T1/tapeSummary/tp1"_s, {{u"tapeId"_s, u"tp1"_s}}},
        {u"filmWatch/T1/sessions/s1"_s,
         {{u"teamId"_s, u"T1"_s},
          {u"uid"_s, u"player"_s},
          {u"gameId"_s, u"g1"_s},
          {u"source"_s, u"game"_s},
          {u"videoId"_s, u"v1"_s},
          {u"secondsWatched"_s, 5.0},
          {u"maxPositionSec"_s, 5.0},
          {u"startedAt"_s, QDateTime::currentDateTimeUtc().addSecs(-600)},
          {u"lastHeartbeatAt"_s, QDateTime::currentDateTimeUtc().addSecs(-595)}}},
        {u"filmWatch/T1/sessions/s4"_s,
         {{u"teamId"_s, u"T1"_s},
          {u"uid"_s, u"player"_s},
          {u"gameId"_s, u"g1"_s},
          {u"source"_s, u"game"_s},
          {u"videoId"_s, u"short"_s},
          {u"secondsWatched"_s, 5.0},
          {u"maxPositionSec"_s, 5.0},
          {u"startedAt"_s, QDateTime::currentDateTimeUtc().addSecs(-600)},
          {u"lastHeartbeatAt"_s, QDateTime::currentDateTimeUtc().addSecs(-595)}}},
        {u"teamCodes/ABCDEF"_s, {{u"teamId"_s, u"T1"_s}, {u"active"_s, true}, {u"uses"_s, 0}}},
        {u"teamUploadLinks/tok1"_s, {{u"teamId"_s, u"T1"_s}, {u"active"_s, true}}},
        {u"users/player"_s, {{u"filmTeamId"_s, u"own"_s}}},
        {u"teams/T1/members/removed"_s, {{u"uid"_s, u"removed"_s}, {u"role"_s, u"player"_s}}},
        {u"teams/T2/videos/w2"_s, {{u"teamId"_s, u"T2"_s}, {u"status"_s, u"uploading"_s}, {u"muxUploadId"_s, u"U2"_s}}},
        {u"teams/T3"_s, {{u"ownerId"_s, u"removed"_s}, {u"name"_s, u"Crows"_s}}},
        {u"teams/T3/videos/w3"_s, {{u"teamId"_s, u"T3"_s}, {u"status"_s, u"uploading"_s}, {u"muxUploadId"_s, u"U3"_s}}},
    };
    // The seed goes through admin() because it holds documents, such as clipCounts and
    // filmTapeTakes, whose writes the tables expect to be refused to owners or coaches. One batch
    // makes the whole seed succeed or fail together, so no case runs on half of it.
    platform::WriteBatch batch = db.admin().batch();
    for (const auto& [path, data] : documents) {
        batch.set(db.admin().doc(path), data);
    }
    // ASSERT_TRUE returns from the function on failure, so GoogleTest allows it only in functions
    // returning void. Keep this helper void; the members must be stored before the removal that
    // follows.
    ASSERT_TRUE(succeeds(batch.commit()));
    // The removal uses the owner's store rather than admin(), so the rules judge it, and they need
    // the team document just committed to know who the owner is. Writing the member and then
    // deleting it puts "removed" through the same step as a real removal, instead of merely
    // leaving the document out. It also means that seeding fails if the rules stop letting an
    // owner remove members.
    ASSERT_TRUE(succeeds(db.storeFor(u"owner"_s).doc(u"teams/T1/members/removed"_s).remove()));
}

// A watch session of game g1's film `videoId` in T1 as the application's recorder first writes it.
QVariantMap sessionStart(const QString& uid, double seconds, double positionSec, const QString& videoId = u"v1"_s)
{
    // Both times are server timestamps, filled in by the backend. The rules insist on that: cases
    // that swap in a client's own time, such as two hours back for startedAt or an hour ahead for
    // lastHeartbeatAt, expect a refusal. The game and source are fixed, so a clip session is built
    // by changing source, adding cutId and passing an empty videoId.
    return {{u"teamId"_s, u"T1"_s},
            {u"uid"_s, uid},
            {u"gameId"_s, u"g1"_s},
            {u"source"_s, u"game"_s},
            {u"videoId"_s, videoId},
            {u"secondsWatched"_s, seconds},
            {u"maxPositionSec"_s, positionSec},
            {u"startedAt"_s, FieldValue::serverTimestamp()},
            {u"lastHeartbeatAt"_s, FieldValue::serverTimestamp()}};
}

// A later write of a session's figures, as the recorder makes it.
QVariantMap heartbeat(double seconds, double positionSec)
{
    // Only the fields that move during a session are here, since an update leaves the others as
    // stored. The heartbeat time has to accompany the figures: a case that updates secondsWatched
    // alone expects a refusal.
    return {{u"secondsWatched"_s, seconds},
            {u"maxPositionSec"_s, positionSec},
            {u"lastHeartbeatAt"_s, FieldValue::serverTimestamp()}};
}

// Takes the map by value, so the caller's map is untouched and calls can be nested. The clip cases
// do this: the inner call sets source to "clip" and the outer one adds cutId.
QVariantMap withField(QVariantMap data, const QString& key, const QVariant& value)
{
    // Inserting replaces the value of a key that is already there. Thus a valid session with
    // secondsWatched 1.0 becomes one holding the text "9", with nothing else changed to explain
    // the refusal. An empty QVariant blanks the value but keeps the key.
    data.insert(key, value);
    return data;
}

// The kinds of access a case can ask for. The reads are kept apart because the rules are put to
// different tests by one document, a whole collection, a filtered collection, and a filtered
// search through collections of one name under any parent. Set writes the whole document, while
// Update changes only the named fields.
enum class Call { Get, Query, Where, Group, Set, Update, Delete };

// One row of a table: who calls, what they do, where, with what data, and the expected code. Rows
// are filled by position, so the order of the fields must match the rows; uid, path and expected
// are all strings, and swapping two of them would still compile.
struct Case {
    const char* name;
    // A null uid makes the call as nobody. It matters most for documents that do not exist: asking
    // for a missing cut is allowed to an outsider but refused to nobody.
    QString uid;
    Call call;
    // A document, a collection (Query, Where) or a collection identifier (Group).
    QString path;
    // The data written, or the one equality filter of Where and Group.
    QVariantMap data;
    // Either kAllowed or kDenied, compared with the code that outcome() returns.
    QString expected;
};

// Runs one case as its user and returns the failure code, which is empty on success. It does not
// check the data read or written, so what a call returns or leaves behind is tested separately by
// the fixture tests below.
QString outcome(const TestDatabase& db, const Case& c)
{
    const DocumentStore store = db.storeFor(c.uid);
    // QMap::firstKey() must not be called on an empty map, hence the check; Get, Query and Delete
    // rows pass no data. Where and Group use just this one key, the smallest in sort order, so a
    // filter row should hold exactly one entry. For Set and Update the field and value are worked
    // out too but not used.
    const QString field = c.data.isEmpty() ? QString() : c.data.firstKey();
    const QVariant value = c.data.value(field);
    // Each kind of call needs its own case. The string returned after the switch is empty, the
    // same value as kAllowed, so a kind that is not handled here would read as an allowed call.
    switch (c.call) {
    case Call::Get:
        return failureCode(store.doc(c.path).get());
    case Call::Query:
        // An unfiltered query names no team, so its outcome depends on the documents it reaches.
        // On filmCuts it reaches c1 of T1 and c2 of T2: "player" belongs only to T1 and is refused
        // the whole query, while "coach" belongs to both and is allowed.
        return failureCode(store.collection(c.path).get());
    case Call::Where:
        // The filter itself can decide the outcome. A player's query of filmAnnotations for team
        // T9 is refused although no seeded drawing has that team. A filter on another field can
        // pass as well: takes with tapeId "tp1" are readable by a player, and the one match
        // belongs to T1.
        return failureCode(store.collection(c.path).where(field, QueryOperator::Equal, value).get());
    case Call::Group:
        // The path is a bare collection name here. "clips" with teamId "T1" finds k1, k3 and k4
        // wherever the games lie, and "members" with the caller's own uid finds their memberships
        // across teams.
        return failureCode(store.collectionGroup(c.path).where(field, QueryOperator::Equal, value).get());
    case Call::Set:
        // Set without a mode replaces the whole document. That is why setting filmCuts/c1 to just
        // a name is refused, since it would drop the team, while updating the same cut with just a
        // name is allowed to a coach.
        return failureCode(store.doc(c.path).set(c.data));
    case Call::Update:
        return failureCode(store.doc(c.path).update(c.data));
    case Call::Delete:
        return failureCode(store.doc(c.path).remove());
    }
    return {};
}

// GoogleTest builds a new fixture object for each test, so every TEST_F starts from a freshly
// seeded database and may change it freely. The suite name differs from the table tests'
// FilmRoomRules because GoogleTest does not allow TEST and TEST_F to share one suite name.
class FilmRoomRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rules come before the seed so that the owner's removal at the end of seeding is
        // judged by the same rules as the tests.
        m_db.database()->setRules(platform::FilmRoomRules::make());
        seedTeams(m_db);
    }

    TestDatabase m_db;
};

} // namespace

// Checks who may read what. Membership opens most of a team's data, but call sheets, draft tapes,
// join codes and upload links need more than the player role, and a member without a role is
// treated as a coach. A viewer's session is open to the viewer and to a coach but not to a fellow
// player. The removed player gets the same calls refused that a current one is allowed, yet still
// reads the video of T3, the team they own.
TEST(FilmRoomRules, ReadsFollowMembershipAndRole)
{
    // To follow a row, take the outsider's Where on filmCuts with teamId "T2": the helper queries
    // for that team, finds c2, and expects success because the outsider owns T2. The same query
    // for "T1" must be refused outright, not answered with fewer documents. A few rows write. Only
    // the coach's Set of the template ct2 is expected to go through, so the player's Set after it
    // meets an existing document; keep this in mind when adding or moving rows.
    const Case cases[] = {
        {"a player reads the team", u"player"_s, Call::Get, u"teams/T1"_s, {}, kAllowed},
        {"the owner reads the team without a member document", u"owner"_s, Call::Get, u"teams/T1"_s, {}, kAllowed},
        {"an outsider cannot read the team", u"outsider"_s, Call::Get, u"teams/T1"_s, {}, kDenied},
        {"nobody cannot read the team", QString(), Call::Get, u"teams/T1"_s, {}, kDenied},
        {"nobody lists teams", u"owner"_s, Call::Query, u"teams"_s, {}, kDenied},
        {"a player lists games", u"player"_s, Call::Query, u"teams/T1/games"_s, {}, kAllowed},
        {"an outsider cannot list games", u"outsider"_s, Call::Query, u"teams/T1/games"_s, {}, kDenied},
        {"an outsider cannot list an empty collection of the team", u"outsider"_s, Call::Query,
         u"teams/T1/playlists"_s, {}, kDenied},
        {"a player reads a game's clips", u"player"_s, Call::Query, u"teams/T1/games/g1/clips"_s, {}, kAllowed},
        {"a player reads the clip counts", u"player"_s, Call::Query, u"teams/T1/clipCounts"_s, {}, kAllowed},
        {"an outsider cannot read the clip counts", u"outsider"_s, Call::Query, u"teams/T1/clipCounts"_s, {}, kDenied},
        {"an outsider cannot get a game's clip counts", u"outsider"_s, Call::Get, u"teams/T1/clipCounts/g1"_s, {},
         kDenied},
        {"nobody reads the backend's own state", u"owner"_s, Call::Get, u"backendState/clipCounts"_s, {}, kDenied},
        {"a player reads videos", u"player"_s, Call::Get, u"teams/T1/videos/v1"_s, {}, kAllowed},
        // Call sheets are the coaches' game plan: editors read them, players do not.
        {"a player cannot read a call sheet", u"player"_s, Call::Get, u"teams/T1/callSheets/cs1"_s, {}, kDenied},
        {"a player cannot list call sheets", u"player"_s, Call::Query, u"teams/T1/callSheets"_s, {}, kDenied},
        {"a player cannot list call-sheet templates", u"player"_s, Call::Query, u"teams/T1/callSheetTemplates"_s, {},
         kDenied},
        {"a player cannot write a call sheet", u"player"_s, Call::Update, u"teams/T1/callSheets/cs1"_s,
         {{u"title"_s, u"x"_s}}, kDenied},
        {"an outsider cannot read a call sheet", u"outsider"_s, Call::Get, u"teams/T1/callSheets/cs1"_s, {}, kDenied},
        {"nobody cannot read a call sheet", QString(), Call::Get, u"teams/T1/callSheets/cs1"_s, {}, kDenied},
        {"a coach reads a call sheet", u"coach"_s, Call::Get, u"teams/T1/callSheets/cs1"_s, {}, kAllowed},
        {"a member without a role reads call sheets as a coach", u"norole"_s, Call::Query, u"teams/T1/callSheets"_s,
         {}, kAllowed},
        {"the owner lists call sheets", u"owner"_s, Call::Query, u"teams/T1/callSheets"_s, {}, kAllowed},
        {"a coach lists call-sheet templates", u"coach"_s, Call::Query, u"teams/T1/callSheetTemplates"_s, {}, kAllowed},
        {"a coach saves a call-sheet template", u"coach"_s, Call::Set, u"teams/T1/callSheetTemplates/ct2"_s,
         {{u"name"_s, u"x"_s}}, kAllowed},
        {"a player cannot save a call-sheet template", u"player"_s, Call::Set, u"teams/T1/callSheetTemplates/ct2"_s,
         {{u"name"_s, u"x"_s}}, kDenied},
        {"a coach of another team cannot read this one's call sheets", u"outsider"_s, Call::Query,
         u"teams/T1/callSheetTemplates"_s, {}, kDenied},
        {"a player reads the team's cuts", u"player"_s, Call::Where, u"filmCuts"_s, {{u"teamId"_s, u"T1"_s}}, kAllowed},
        {"an outsider cannot read the team's cuts", u"outsider"_s, Call::Where, u"filmCuts"_s,
         {{u"teamId"_s, u"T1"_s}}, kDenied},
        {"an outsider reads their own team's cuts", u"outsider"_s, Call::Where, u"filmCuts"_s,
         {{u"teamId"_s, u"T2"_s}}, kAllowed},
        {"an outsider's query of the team fails even where nothing matches", u"outsider"_s, Call::Where,
         u"filmTapes"_s, {{u"teamId"_s, u"T1"_s}}, kDenied},
        {"a query naming a team the caller is not in fails", u"player"_s, Call::Where, u"filmAnnotations"_s,
         {{u"teamId"_s, u"T9"_s}}, kDenied},
        {"a query reaching another team's cut fails", u"player"_s, Call::Query, u"filmCuts"_s, {}, kDenied},
        {"a member of both teams reads all cuts", u"coach"_s, Call::Query, u"filmCuts"_s, {}, kAllowed},
        {"an outsider cannot get a cut", u"outsider"_s, Call::Get, u"filmCuts/c1"_s, {}, kDenied},
        {"a missing cut tells nothing", u"outsider"_s, Call::Get, u"filmCuts/none"_s, {}, kAllowed},
        {"nobody cannot ask for a missing cut", QString(), Call::Get, u"filmCuts/none"_s, {}, kDenied},
        {"a player reads published tapes", u"player"_s, Call::Get, u"filmTapes/tp2"_s, {}, kAllowed},
        {"a player cannot read a draft tape", u"player"_s, Call::Get, u"filmTapes/tp1"_s, {}, kDenied},
        {"a coach reads a draft tape", u"coach"_s, Call::Get, u"filmTapes/tp1"_s, {}, kAllowed},
        {"a member without a role reads a draft tape as a coach", u"norole"_s, Call::Get, u"filmTapes/tp1"_s, {},
         kAllowed},
        {"a player's query of all the team's tapes is refused", u"player"_s, Call::Where, u"filmTapes"_s,
         {{u"teamId"_s, u"T1"_s}}, kDenied},
        {"a player's query without a team reaching a draft is refused", u"player"_s, Call::Query, u"filmTapes"_s, {},
         kDenied},
        {"a coach queries all the team's tapes", u"coach"_s, Call::Where, u"filmTapes"_s, {{u"teamId"_s, u"T1"_s}},
         kAllowed},
        {"a player reads takes", u"player"_s, Call::Where, u"filmTapeTakes"_s, {{u"tapeId"_s, u"tp1"_s}}, kAllowed},
        {"an outsider cannot read drawings", u"outsider"_s, Call::Get, u"filmAnnotations/a1"_s, {}, kDenied},
        {"a player reads the members", u"player"_s, Call::Query, u"teams/T1/members"_s, {}, kAllowed},
        {"an outsider cannot read the members", u"outsider"_s, Call::Query, u"teams/T1/members"_s, {}, kDenied},
        {"a player finds their memberships", u"player"_s, Call::Group, u"members"_s, {{u"uid"_s, u"player"_s}},
         kAllowed},
        {"an outsider cannot find another's memberships", u"outsider"_s, Call::Group, u"members"_s,
         {{u"uid"_s, u"player"_s}}, kDenied},
        {"a player reads the team's clips across games", u"player"_s, Call::Group, u"clips"_s,
         {{u"teamId"_s, u"T1"_s}}, kAllowed},
        {"an outsider cannot read the team's clips", u"outsider"_s, Call::Group, u"clips"_s, {{u"teamId"_s, u"T1"_s}},
         kDenied},
        {"a player reads a watch summary", u"player"_s, Call::Get, u"filmWatch/T1/summary/g1"_s, {}, kAllowed},
        {"a player reads cut summaries", u"player"_s, Call::Query, u"filmWatch/T1/summary/g1/cuts"_s, {}, kAllowed},
        {"a player reads a tape summary", u"player"_s, Call::Get, u"filmWatch/T1/tapeSummary/tp1"_s, {}, kAllowed},
        {"an outsider cannot read a watch summary", u"outsider"_s, Call::Get, u"filmWatch/T1/summary/g1"_s, {},
         kDenied},
        {"a player reads the storage ledger", u"player"_s, Call::Get, u"filmTeams/T1"_s, {}, kAllowed},
        {"an outsider cannot read the storage ledger", u"outsider"_s, Call::Get, u"filmTeams/T1"_s, {}, kDenied},
        {"a viewer reads their own session", u"player"_s, Call::Get, u"filmWatch/T1/sessions/s1"_s, {}, kAllowed},
        {"a coach reads a player's session", u"coach"_s, Call::Get, u"filmWatch/T1/sessions/s1"_s, {}, kAllowed},
        {"a player cannot read another player's session", u"player2"_s, Call::Get, u"filmWatch/T1/sessions/s1"_s, {},
         kDenied},
        {"a coach reads the join code", u"coach"_s, Call::Where, u"teamCodes"_s, {{u"teamId"_s, u"T1"_s}}, kAllowed},
        {"a player cannot read the join code", u"player"_s, Call::Where, u"teamCodes"_s, {{u"teamId"_s, u"T1"_s}},
         kDenied},
        {"a coach reads the upload links", u"coach"_s, Call::Where, u"teamUploadLinks"_s, {{u"teamId"_s, u"T1"_s}},
         kAllowed},
        {"a player cannot read the upload links", u"player"_s, Call::Where, u"teamUploadLinks"_s,
         {{u"teamId"_s, u"T1"_s}}, kDenied},
        {"a removed player cannot read the team", u"removed"_s, Call::Get, u"teams/T1"_s, {}, kDenied},
        {"a removed player cannot read a video", u"removed"_s, Call::Get, u"teams/T1/videos/v1"_s, {}, kDenied},
        {"a removed player cannot list videos", u"removed"_s, Call::Query, u"teams/T1/videos"_s, {}, kDenied},
        {"a removed player cannot read a game's clips", u"removed"_s, Call::Query, u"teams/T1/games/g1/clips"_s, {},
         kDenied},
        {"a removed player cannot read the team's clips", u"removed"_s, Call::Group, u"clips"_s,
         {{u"teamId"_s, u"T1"_s}}, kDenied},
        {"a removed player cannot read the team's cuts", u"removed"_s, Call::Where, u"filmCuts"_s,
         {{u"teamId"_s, u"T1"_s}}, kDenied},
        {"a removed player cannot read tapes", u"removed"_s, Call::Get, u"filmTapes/tp1"_s, {}, kDenied},
        {"a removed player cannot read takes", u"removed"_s, Call::Where, u"filmTapeTakes"_s,
         {{u"teamId"_s, u"T1"_s}}, kDenied},
        {"a removed player cannot read drawings", u"removed"_s, Call::Get, u"filmAnnotations/a1"_s, {}, kDenied},
        {"a removed player cannot read a watch summary", u"removed"_s, Call::Get, u"filmWatch/T1/summary/g1"_s, {},
         kDenied},
        {"a removed player cannot read the storage ledger", u"removed"_s, Call::Get, u"filmTeams/T1"_s, {}, kDenied},
        {"a removed player cannot read the members", u"removed"_s, Call::Query, u"teams/T1/members"_s, {}, kDenied},
        {"a removed player cannot read the join code", u"removed"_s, Call::Where, u"teamCodes"_s,
         {{u"teamId"_s, u"T1"_s}}, kDenied},
        {"a removed player reads their own team's video", u"removed"_s, Call::Get, u"teams/T3/videos/w3"_s, {},
         kAllowed},
        {"a user reads their own user document", u"player"_s, Call::Get, u"users/player"_s, {}, kAllowed},
        {"a user cannot read another's user document", u"coach"_s, Call::Get, u"users/player"_s, {}, kDenied},
    };
    // One database serves the whole table, which saves seeding it for each row. This works because
    // the rows are reads, refused writes, or the one template save that no later expectation
    // depends on. A row whose write succeeds and affects later rows belongs in the writes table,
    // where each case has its own database.
    TestDatabase db;
    db.database()->setRules(platform::FilmRoomRules::make());
    seedTeams(db);
    for (const Case& c : cases) {
        // Adds the row's name to the message of a failure within this pass of the loop; without it
        // the message would show two codes but not which row they came from.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(db, c), c.expected);
    }
}

// Checks who may change what, and which fields. Editors may change cuts, tapes, games and titles,
// but not the fields that the video service fills in, even on a team they own and even beside an
// allowed field. Only the owner may rename the team, change roles or revoke codes, and still may
// not hand the team over or make a second owner. Members may update their own displayed name and
// photo, not their role. Clip counts, summaries and ledgers are closed to the owner or coach who
// tries them.
TEST(FilmRoomRules, WritesFollowRoleAndOwnership)
{
    // The watch figures mark the limits. On film v1 a session may open with 120 seconds but not
    // 3600, although that equals the film's length; reaching the length is no fault in itself, as
    // 20 of 20 seconds on "short" is allowed and 21 refused. Clip k3 takes 15.5 seconds but not
    // 16. For s1, seeded as started 600 seconds ago, a total of 600 is allowed. In s4, 30 seconds
    // would fit v1 but the film may not be switched. Seconds and position are each held to the
    // length.
    const Case cases[] = {
        // Cuts, tapes and drawings: editors of the document's team.
        {"a coach edits a cut", u"coach"_s, Call::Update, u"filmCuts/c1"_s, {{u"name"_s, u"Sweep"_s}}, kAllowed},
        {"the owner edits a cut", u"owner"_s, Call::Update, u"filmCuts/c1"_s, {{u"name"_s, u"Sweep"_s}}, kAllowed},
        {"a member without a role edits as a coach", u"norole"_s, Call::Update, u"filmCuts/c1"_s,
         {{u"name"_s, u"Sweep"_s}}, kAllowed},
        {"a player cannot edit a cut", u"player"_s, Call::Update, u"filmCuts/c1"_s, {{u"name"_s, u"Sweep"_s}}, kDenied},
        {"an outsider cannot edit a cut", u"outsider"_s, Call::Update, u"filmCuts/c1"_s, {{u"name"_s, u"x"_s}}, kDenied},
        {"a coach creates a cut", u"coach"_s, Call::Set, u"filmCuts/new"_s, {{u"teamId"_s, u"T1"_s}}, kAllowed},
        {"a player cannot create a cut", u"player"_s, Call::Set, u"filmCuts/new"_s, {{u"teamId"_s, u"T1"_s}}, kDenied},
        {"a cut without a team", u"coach"_s, Call::Set, u"filmCuts/new"_s, {{u"name"_s, u"x"_s}}, kDenied},
        {"nobody moves a cut to another team", u"coach"_s, Call::Update, u"filmCuts/c1"_s, {{u"teamId"_s, u"T2"_s}},
         kDenied},
        {"nobody drops a cut's team", u"coach"_s, Call::Set, u"filmCuts/c1"_s, {{u"name"_s, u"x"_s}}, kDenied},
        {"a coach deletes a cut", u"coach"_s, Call::Delete, u"filmCuts/c1"_s, {}, kAllowed},
        {"a player cannot delete a cut", u"player"_s, Call::Delete, u"filmCuts/c1"_s, {}, kDenied},
        {"a coach edits a tape", u"coach"_s, Call::Update, u"filmTapes/tp1"_s, {{u"title"_s, u"x"_s}}, kAllowed},
        {"a player cannot edit a tape", u"player"_s, Call::Update, u"filmTapes/tp1"_s, {{u"title"_s, u"x"_s}}, kDenied},
        {"a player cannot draw", u"player"_s, Call::Set, u"filmAnnotations/a2"_s, {{u"teamId"_s, u"T1"_s}}, kDenied},
        {"a coach draws", u"coach"_s, Call::Set, u"filmAnnotations/a2"_s, {{u"teamId"_s, u"T1"_s}}, kAllowed},
        {"a coach deletes a take", u"coach"_s, Call::Delete, u"filmTapeTakes/tk1"_s, {}, kAllowed},
        {"a player cannot delete a take", u"player"_s, Call::Delete, u"filmTapeTakes/tk1"_s, {}, kDenied},
        {"takes come from the backend", u"coach"_s, Call::Update, u"filmTapeTakes/tk1"_s, {{u"status"_s, u"ready"_s}},
         kDenied},
        // Collections of the team.
        {"a coach creates a game", u"coach"_s, Call::Set, u"teams/T1/games/g2"_s, {{u"teamId"_s, u"T1"_s}}, kAllowed},
        {"a game names its own team", u"coach"_s, Call::Set, u"teams/T1/games/g2"_s, {{u"teamId"_s, u"T2"_s}}, kDenied},
        {"a player cannot create a game", u"player"_s, Call::Set, u"teams/T1/games/g2"_s, {{u"teamId"_s, u"T1"_s}},
         kDenied},
        {"a coach deletes a game", u"coach"_s, Call::Delete, u"teams/T1/games/g1"_s, {}, kAllowed},
        {"nobody changes a game's team", u"coach"_s, Call::Update, u"teams/T1/games/g1"_s, {{u"teamId"_s, u"T2"_s}},
         kDenied},
        {"a coach makes a playlist", u"coach"_s, Call::Set, u"teams/T1/playlists/p2"_s, {{u"name"_s, u"R"_s}}, kAllowed},
        {"a player cannot make a playlist", u"player"_s, Call::Set, u"teams/T1/playlists/p2"_s, {{u"name"_s, u"R"_s}},
         kDenied},
        {"a player reads a reel", u"player"_s, Call::Get, u"teams/T1/playlists/p1"_s, {}, kAllowed},
        {"a player lists reels", u"player"_s, Call::Query, u"teams/T1/playlists"_s, {}, kAllowed},
        {"a coach reorders a reel", u"coach"_s, Call::Update, u"teams/T1/playlists/p1"_s, {{u"items"_s, QVariantList()}},
         kAllowed},
        {"a player cannot reorder a reel", u"player"_s, Call::Update, u"teams/T1/playlists/p1"_s,
         {{u"items"_s, QVariantList()}}, kDenied},
        {"an outsider cannot read a reel", u"outsider"_s, Call::Get, u"teams/T1/playlists/p1"_s, {}, kDenied},
        {"a player cannot delete a reel", u"player"_s, Call::Delete, u"teams/T1/playlists/p1"_s, {}, kDenied},
        {"a coach deletes a reel", u"coach"_s, Call::Delete, u"teams/T1/playlists/p1"_s, {}, kAllowed},
        {"a coach adds a tag", u"coach"_s, Call::Set, u"teams/T1/filmTags/t2"_s, {{u"label"_s, u"x"_s}}, kAllowed},
        {"a player cannot add a tag", u"player"_s, Call::Set, u"teams/T1/filmTags/t2"_s, {{u"label"_s, u"x"_s}}, kDenied},
        {"a coach records the tag migration", u"coach"_s, Call::Set, u"teams/T1/filmMeta/tagMigration"_s,
         {{u"version"_s, 1}}, kAllowed},
        {"a player cannot record the tag migration", u"player"_s, Call::Set, u"teams/T1/filmMeta/tagMigration"_s,
         {{u"version"_s, 1}}, kDenied},
        {"a coach edits a call sheet", u"coach"_s, Call::Update, u"teams/T1/callSheets/cs1"_s, {{u"title"_s, u"x"_s}},
         kAllowed},
        {"a coach renames a video", u"coach"_s, Call::Update, u"teams/T1/videos/v1"_s, {{u"title"_s, u"x"_s}}, kAllowed},
        {"a player cannot rename a video", u"player"_s, Call::Update, u"teams/T1/videos/v1"_s, {{u"title"_s, u"x"_s}},
         kDenied},
        {"videos come from the backend", u"coach"_s, Call::Set, u"teams/T1/videos/v2"_s, {{u"title"_s, u"x"_s}},
         kDenied},
        {"a coach links a video to a game", u"coach"_s, Call::Update, u"teams/T1/videos/v1"_s,
         {{u"gameIds"_s, QVariantList{u"g1"_s}}, {u"gameId"_s, u"g1"_s}, {u"pendingReview"_s, false}}, kAllowed},
        {"a coach deletes a video", u"coach"_s, Call::Delete, u"teams/T1/videos/v1"_s, {}, kAllowed},
        {"a player cannot delete a video", u"player"_s, Call::Delete, u"teams/T1/videos/v1"_s, {}, kDenied},
        // The media fields of videos, clips and takes are the video service's.
        {"a coach cannot set a video's playback id", u"coach"_s, Call::Update, u"teams/T1/videos/v1"_s,
         {{u"muxPlaybackId"_s, u"Pb"_s}}, kDenied},
        {"a coach cannot set a video's asset id", u"coach"_s, Call::Update, u"teams/T1/videos/v1"_s,
         {{u"muxAssetId"_s, u"A"_s}}, kDenied},
        {"a coach cannot set a video's upload id", u"coach"_s, Call::Update, u"teams/T1/videos/v1"_s,
         {{u"muxUploadId"_s, u"U"_s}}, kDenied},
        {"a coach cannot set a video's status", u"coach"_s, Call::Update, u"teams/T1/videos/v1"_s,
         {{u"status"_s, u"ready"_s}}, kDenied},
        {"a coach cannot set a video's duration", u"coach"_s, Call::Update, u"teams/T1/videos/v1"_s,
         {{u"durationSeconds"_s, 60}}, kDenied},
        {"a coach cannot set the seconds a video gives back", u"coach"_s, Call::Update, u"teams/T1/videos/v1"_s,
         {{u"storageSeconds"_s, 60000}}, kDenied},
        {"a coach cannot set a video's error", u"coach"_s, Call::Update, u"teams/T1/videos/v1"_s,
         {{u"errorReason"_s, u"x"_s}}, kDenied},
        {"a coach cannot set a video's size", u"coach"_s, Call::Update, u"teams/T1/videos/v1"_s,
         {{u"sizeBytes"_s, 1}}, kDenied},
        {"a media field cannot ride along a title", u"coach"_s, Call::Update, u"teams/T1/videos/v1"_s,
         {{u"title"_s, u"x"_s}, {u"muxPlaybackId"_s, u"Pb"_s}}, kDenied},
        {"a coach cannot rewrite a video whole", u"coach"_s, Call::Set, u"teams/T1/videos/v1"_s,
         {{u"teamId"_s, u"T1"_s}, {u"title"_s, u"Film"_s}, {u"muxPlaybackId"_s, u"Pb"_s}}, kDenied},
        {"an owner cannot set their own team's playback id", u"outsider"_s, Call::Update, u"teams/T2/videos/w2"_s,
         {{u"muxPlaybackId"_s, u"Pb"_s}}, kDenied},
        {"an owner cannot mark their own video ready", u"outsider"_s, Call::Update, u"teams/T2/videos/w2"_s,
         {{u"status"_s, u"ready"_s}}, kDenied},
        {"an owner renames their own team's video", u"outsider"_s, Call::Update, u"teams/T2/videos/w2"_s,
         {{u"title"_s, u"x"_s}}, kAllowed},
        {"a coach cannot set a clip's playback id", u"coach"_s, Call::Update, u"teams/T1/games/g1/clips/k1"_s,
         {{u"muxPlaybackId"_s, u"Pb"_s}}, kDenied},
        {"a coach cannot set a clip's status", u"coach"_s, Call::Update, u"teams/T1/games/g1/clips/k1"_s,
         {{u"status"_s, u"ready"_s}}, kDenied},
        // Clip counts are the backend's.
        {"the owner cannot change a clip count", u"owner"_s, Call::Update, u"teams/T1/clipCounts/g1"_s,
         {{u"plays"_s, QVariantMap{{u"p1"_s, 9}}}}, kDenied},
        {"a coach cannot make clip counts", u"coach"_s, Call::Set, u"teams/T1/clipCounts/g2"_s,
         {{u"teamId"_s, u"T1"_s}, {u"plays"_s, QVariantMap{{u"p1"_s, 9}}}}, kDenied},
        {"a coach cannot delete clip counts", u"coach"_s, Call::Delete, u"teams/T1/clipCounts/g1"_s, {}, kDenied},
        {"a coach cannot set a take's video", u"coach"_s, Call::Update, u"filmTapeTakes/tk1"_s,
         {{u"videoId"_s, u"v1"_s}}, kDenied},
        {"a coach cannot set a take's duration", u"coach"_s, Call::Update, u"filmTapeTakes/tk1"_s,
         {{u"durationSec"_s, 60}}, kDenied},
        // A removed player: nothing of the team, and their own team's media fields stay the
        // service's (the way to carry a copied playback id into a team of one's own).
        {"a removed player cannot rename a video", u"removed"_s, Call::Update, u"teams/T1/videos/v1"_s,
         {{u"title"_s, u"x"_s}}, kDenied},
        {"a removed player cannot start a session", u"removed"_s, Call::Set, u"filmWatch/T1/sessions/s3"_s,
         sessionStart(u"removed"_s, 1.0, 1.0), kDenied},
        {"a removed player cannot create a cut", u"removed"_s, Call::Set, u"filmCuts/new"_s, {{u"teamId"_s, u"T1"_s}},
         kDenied},
        {"a removed player cannot put themselves back", u"removed"_s, Call::Set, u"teams/T1/members/removed"_s,
         {{u"uid"_s, u"removed"_s}, {u"role"_s, u"player"_s}}, kDenied},
        {"a removed player cannot copy a playback id into their own team", u"removed"_s, Call::Update,
         u"teams/T3/videos/w3"_s, {{u"muxPlaybackId"_s, u"Pb"_s}, {u"status"_s, u"ready"_s}}, kDenied},
        {"a removed player cannot make a video in their own team", u"removed"_s, Call::Set, u"teams/T3/videos/w4"_s,
         {{u"teamId"_s, u"T3"_s}, {u"muxPlaybackId"_s, u"Pb"_s}}, kDenied},
        {"an outsider cannot make a video in their own team", u"outsider"_s, Call::Set, u"teams/T2/videos/w4"_s,
         {{u"teamId"_s, u"T2"_s}, {u"muxPlaybackId"_s, u"Pb"_s}}, kDenied},
        {"a coach deletes a clip", u"coach"_s, Call::Delete, u"teams/T1/games/g1/clips/k1"_s, {}, kAllowed},
        {"a player cannot delete a clip", u"player"_s, Call::Delete, u"teams/T1/games/g1/clips/k1"_s, {}, kDenied},
        {"clips come from the backend", u"coach"_s, Call::Set, u"teams/T1/games/g1/clips/k2"_s, {{u"n"_s, 1}}, kDenied},
        // Watch sessions: members, each their own.
        {"a player starts their own session", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         sessionStart(u"player"_s, 30.0, 31.0), kAllowed},
        {"a session in another's name", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         {{u"teamId"_s, u"T1"_s}, {u"uid"_s, u"coach"_s}}, kDenied},
        {"a session naming another team", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         {{u"teamId"_s, u"T2"_s}, {u"uid"_s, u"player"_s}}, kDenied},
        {"an outsider's session in the team", u"outsider"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         {{u"teamId"_s, u"T1"_s}, {u"uid"_s, u"outsider"_s}}, kDenied},
        {"a player adds to their session", u"player"_s, Call::Update, u"filmWatch/T1/sessions/s1"_s,
         heartbeat(9.0, 9.0), kAllowed},
        // Watch figures within reason, by the backend's clock.
        {"a session may open with what was watched before its first write", u"player"_s, Call::Set,
         u"filmWatch/T1/sessions/s2"_s, sessionStart(u"player"_s, 120.0, 0.0), kAllowed},
        {"a session cannot open with more", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         sessionStart(u"player"_s, 3600.0, 0.0), kDenied},
        {"a session cannot open with negative seconds", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         sessionStart(u"player"_s, -1.0, 0.0), kDenied},
        {"a session cannot open at a negative position", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         sessionStart(u"player"_s, 1.0, -1.0), kDenied},
        {"a session's seconds are a number", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         withField(sessionStart(u"player"_s, 1.0, 1.0), u"secondsWatched"_s, u"9"_s), kDenied},
        {"a session cannot start in the past", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         withField(sessionStart(u"player"_s, 3600.0, 0.0), u"startedAt"_s,
                   QDateTime::currentDateTimeUtc().addSecs(-7200)),
         kDenied},
        {"a session's heartbeat is the backend's time", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         withField(sessionStart(u"player"_s, 1.0, 1.0), u"lastHeartbeatAt"_s,
                   QDateTime::currentDateTimeUtc().addSecs(3600)),
         kDenied},
        {"a player adds the time since the session started", u"player"_s, Call::Update, u"filmWatch/T1/sessions/s1"_s,
         heartbeat(600.0, 500.0), kAllowed},
        {"a player cannot add more than the time since the session started", u"player"_s, Call::Update,
         u"filmWatch/T1/sessions/s1"_s, heartbeat(1.0e6, 500.0), kDenied},
        {"a player cannot make the seconds negative", u"player"_s, Call::Update, u"filmWatch/T1/sessions/s1"_s,
         heartbeat(-5.0, 5.0), kDenied},
        {"a player cannot move the position before the film", u"player"_s, Call::Update,
         u"filmWatch/T1/sessions/s1"_s, heartbeat(6.0, -3.0), kDenied},
        {"a player cannot move the session's start back", u"player"_s, Call::Update, u"filmWatch/T1/sessions/s1"_s,
         withField(heartbeat(6.0, 6.0), u"startedAt"_s, QDateTime::currentDateTimeUtc().addYears(-1)), kDenied},
        {"a player cannot write a heartbeat of their own", u"player"_s, Call::Update, u"filmWatch/T1/sessions/s1"_s,
         withField(heartbeat(6.0, 6.0), u"lastHeartbeatAt"_s, QDateTime::currentDateTimeUtc()), kDenied},
        {"figures without a heartbeat", u"player"_s, Call::Update, u"filmWatch/T1/sessions/s1"_s,
         {{u"secondsWatched"_s, 9.0}}, kDenied},
        {"a session's game stays", u"player"_s, Call::Update, u"filmWatch/T1/sessions/s1"_s,
         {{u"gameId"_s, u"g2"_s}}, kDenied},
        {"a coach cannot write a player's session", u"coach"_s, Call::Update, u"filmWatch/T1/sessions/s1"_s,
         heartbeat(9.0, 9.0), kDenied},
        {"sessions are not deleted", u"player"_s, Call::Delete, u"filmWatch/T1/sessions/s1"_s, {}, kDenied},
        // Watch figures within the film: a session names its film, and neither figure passes its length.
        {"a session within its film's length", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         sessionStart(u"player"_s, 20.0, 20.0, u"short"_s), kAllowed},
        {"a session cannot count more than its film's length", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         sessionStart(u"player"_s, 21.0, 5.0, u"short"_s), kDenied},
        {"a session's position lies within its film", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         sessionStart(u"player"_s, 5.0, 21.0, u"short"_s), kDenied},
        {"a session names its film", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         withField(sessionStart(u"player"_s, 1.0, 1.0), u"videoId"_s, QVariant()), kDenied},
        {"a session's film has a length", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         sessionStart(u"player"_s, 1.0, 1.0, u"pending"_s), kDenied},
        {"a session's film is the team's own", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         sessionStart(u"player"_s, 1.0, 1.0, u"x2"_s), kDenied},
        {"a session's film is named by its id alone", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         sessionStart(u"player"_s, 1.0, 1.0, u"../../T2/videos/x2"_s), kDenied},
        {"a clip session within the clip's length", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         withField(withField(sessionStart(u"player"_s, 15.5, 15.5, QString()), u"source"_s, u"clip"_s), u"cutId"_s,
                   u"k3"_s),
         kAllowed},
        {"a clip session cannot pass the clip's length", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         withField(withField(sessionStart(u"player"_s, 16.0, 1.0, QString()), u"source"_s, u"clip"_s), u"cutId"_s,
                   u"k3"_s),
         kDenied},
        {"a clip without a length takes no session", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         withField(withField(sessionStart(u"player"_s, 1.0, 1.0, QString()), u"source"_s, u"clip"_s), u"cutId"_s,
                   u"k1"_s),
         kDenied},
        {"a clip whose media is not made yet takes no session", u"player"_s, Call::Set, u"filmWatch/T1/sessions/s2"_s,
         withField(withField(sessionStart(u"player"_s, 1.0, 1.0, QString()), u"source"_s, u"clip"_s), u"cutId"_s,
                   u"k4"_s),
         kDenied},
        {"a player adds up to the film's length", u"player"_s, Call::Update, u"filmWatch/T1/sessions/s4"_s,
         heartbeat(20.0, 20.0), kAllowed},
        {"a player cannot add past the film's length", u"player"_s, Call::Update, u"filmWatch/T1/sessions/s4"_s,
         heartbeat(21.0, 10.0), kDenied},
        {"a player cannot move the position past the film", u"player"_s, Call::Update, u"filmWatch/T1/sessions/s4"_s,
         heartbeat(10.0, 25.0), kDenied},
        {"a session's film stays", u"player"_s, Call::Update, u"filmWatch/T1/sessions/s4"_s,
         withField(heartbeat(30.0, 30.0), u"videoId"_s, u"v1"_s), kDenied},
        {"summaries come from the backend", u"coach"_s, Call::Set, u"filmWatch/T1/summary/g1"_s,
         {{u"totalSeconds"_s, 1.0}}, kDenied},
        {"ledgers come from the backend", u"owner"_s, Call::Update, u"filmTeams/T1"_s,
         {{u"storageUsedSeconds"_s, 0.0}}, kDenied},
        // The team, its members, codes and links.
        {"the owner renames the team", u"owner"_s, Call::Update, u"teams/T1"_s, {{u"name"_s, u"Eagles"_s}}, kAllowed},
        {"a coach cannot rename the team", u"coach"_s, Call::Update, u"teams/T1"_s, {{u"name"_s, u"Eagles"_s}}, kDenied},
        {"nobody hands the team over", u"owner"_s, Call::Update, u"teams/T1"_s, {{u"ownerId"_s, u"coach"_s}}, kDenied},
        {"a user makes a team of their own", u"player"_s, Call::Set, u"teams/T9"_s, {{u"ownerId"_s, u"player"_s}},
         kAllowed},
        {"a user cannot make a team for another", u"player"_s, Call::Set, u"teams/T9"_s, {{u"ownerId"_s, u"coach"_s}},
         kDenied},
        {"teams are not deleted", u"owner"_s, Call::Delete, u"teams/T1"_s, {}, kDenied},
        {"a member sets their own name", u"player"_s, Call::Update, u"teams/T1/members/player"_s,
         {{u"displayName"_s, u"Pat"_s}, {u"photoUrl"_s, u"http://x/p.png"_s}}, kAllowed},
        {"a member cannot raise their own role", u"player"_s, Call::Update, u"teams/T1/members/player"_s,
         {{u"role"_s, u"coach"_s}}, kDenied},
        {"a member cannot name another", u"coach"_s, Call::Update, u"teams/T1/members/player"_s,
         {{u"displayName"_s, u"x"_s}}, kDenied},
        {"a member cannot rewrite their document whole", u"player"_s, Call::Set, u"teams/T1/members/player"_s,
         {{u"displayName"_s, u"Pat"_s}}, kDenied},
        {"members come from the backend", u"player"_s, Call::Set, u"teams/T1/members/newbie"_s,
         {{u"uid"_s, u"newbie"_s}}, kDenied},
        {"the owner makes a player a coach", u"owner"_s, Call::Update, u"teams/T1/members/player"_s,
         {{u"role"_s, u"coach"_s}}, kAllowed},
        {"the owner cannot make another owner", u"owner"_s, Call::Update, u"teams/T1/members/coach"_s,
         {{u"role"_s, u"owner"_s}}, kDenied},
        {"a coach cannot change roles", u"coach"_s, Call::Update, u"teams/T1/members/player"_s,
         {{u"role"_s, u"coach"_s}}, kDenied},
        {"the owner removes a member", u"owner"_s, Call::Delete, u"teams/T1/members/player"_s, {}, kAllowed},
        {"a coach cannot remove a member", u"coach"_s, Call::Delete, u"teams/T1/members/player"_s, {}, kDenied},
        {"the owner revokes the code", u"owner"_s, Call::Update, u"teamCodes/ABCDEF"_s, {{u"active"_s, false}},
         kAllowed},
        {"a coach cannot revoke the code", u"coach"_s, Call::Update, u"teamCodes/ABCDEF"_s, {{u"active"_s, false}},
         kDenied},
        {"the owner cannot change a code's uses", u"owner"_s, Call::Update, u"teamCodes/ABCDEF"_s, {{u"uses"_s, 35}},
         kDenied},
        {"codes come from the backend", u"owner"_s, Call::Set, u"teamCodes/ZZZZZZ"_s, {{u"teamId"_s, u"T1"_s}},
         kDenied},
        {"the owner revokes a link", u"owner"_s, Call::Update, u"teamUploadLinks/tok1"_s, {{u"active"_s, false}},
         kAllowed},
        {"a coach cannot revoke a link", u"coach"_s, Call::Update, u"teamUploadLinks/tok1"_s, {{u"active"_s, false}},
         kDenied},
        // A user's own documents.
        {"a user writes their own document", u"player"_s, Call::Update, u"users/player"_s, {{u"tagOrder"_s, 1}},
         kAllowed},
        {"a user writes below their document", u"player"_s, Call::Set, u"users/player/plays/p1"_s, {{u"n"_s, 1}},
         kAllowed},
        {"a user cannot write another's", u"coach"_s, Call::Update, u"users/player"_s, {{u"tagOrder"_s, 1}}, kDenied},
        {"a user names a team they own", u"outsider"_s, Call::Set, u"users/outsider"_s, {{u"filmTeamId"_s, u"T2"_s}},
         kAllowed},
        {"a user cannot name a team they only coach", u"coach"_s, Call::Set, u"users/coach"_s,
         {{u"filmTeamId"_s, u"T1"_s}}, kDenied},
        {"a user cannot name a team that does not exist", u"coach"_s, Call::Set, u"users/coach"_s,
         {{u"filmTeamId"_s, u"T404"_s}}, kDenied},
        {"a team id must be text", u"coach"_s, Call::Set, u"users/coach"_s, {{u"filmTeamId"_s, 7}}, kDenied},
        {"a kept team id is not checked again", u"player"_s, Call::Update, u"users/player"_s, {{u"x"_s, 1}}, kAllowed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new database because many of these writes succeed and would spoil later
        // rows. A coach deletes cut c1 just before a player tries to, and the owner makes "player"
        // a coach while other rows rely on that user being a player. It also lets many rows create
        // the same session, s2, as if for the first time.
        TestDatabase db;
        db.database()->setRules(platform::FilmRoomRules::make());
        // Seeding inside the loop also keeps the session times fresh. They are counted back from
        // the moment of seeding, so at least the full 600 seconds have passed when a case adds
        // that much, however long the earlier rows took.
        seedTeams(db);
        EXPECT_EQ(outcome(db, c), c.expected);
    }
}

// A commit is all or nothing: one refused write also cancels the allowed ones beside it. The table
// cannot show this, as its rows write one document and look only at the code.
TEST_F(FilmRoomRulesTest, ARefusedWriteChangesNothing)
{
    platform::WriteBatch batch = m_db.storeFor(u"player"_s).batch();
    // This write would be allowed alone: the player owns the session, and 8 seconds is well within
    // both the time since its start and the 3600 seconds of v1. It comes first, so applying writes
    // one by one would leave it behind.
    batch.update(m_db.storeFor(u"player"_s).doc(u"filmWatch/T1/sessions/s1"_s), heartbeat(8.0, 8.0));
    // This is the write that sinks the batch, since a player may not edit cuts.
    batch.update(m_db.storeFor(u"player"_s).doc(u"filmCuts/c1"_s), QVariantMap{{u"startSec"_s, 3.0}});
    EXPECT_EQ(failureCode(batch.commit()), kDenied);
    // Both documents must still hold their seeded values, 1.0 for the cut's start and 5.0 for the
    // seconds watched. The second check matters more, because it covers the write that was not at
    // fault.
    EXPECT_EQ(m_db.read(u"filmCuts/c1"_s).value(u"startSec"_s).toDouble(), 1.0);
    EXPECT_EQ(m_db.read(u"filmWatch/T1/sessions/s1"_s).value(u"secondsWatched"_s).toDouble(), 5.0);
}

// A user document may name only a team its user owns, and that team may be created in the same
// commit. The rule must therefore look at the state the commit would leave, not just at what is
// stored. The three batches share one database, so each one builds on what the last left behind.
TEST_F(FilmRoomRulesTest, AUserNamesATeamMadeInTheSameCommit)
{
    const DocumentStore coach = m_db.storeFor(u"coach"_s);
    platform::WriteBatch mine = coach.batch();
    mine.set(coach.doc(u"teams/T5"_s), QVariantMap{{u"ownerId"_s, u"coach"_s}, {u"name"_s, u"My Team"_s}});
    // Merge keeps the other fields of an existing user document. Here there is no users/coach yet,
    // so the write creates it. Team T5 is not stored either, and only the write above it in this
    // batch can satisfy the ownership check.
    mine.set(coach.doc(u"users/coach"_s), QVariantMap{{u"filmTeamId"_s, u"T5"_s}}, platform::SetMode::Merge);
    EXPECT_TRUE(succeeds(mine.commit()));

    // The team written after the user document counts too: the commit is judged as a whole.
    platform::WriteBatch reversed = coach.batch();
    // Now the user document comes first, naming T6 before the batch has mentioned that team. A
    // check that only saw earlier writes would refuse it.
    reversed.set(coach.doc(u"users/coach"_s), QVariantMap{{u"filmTeamId"_s, u"T6"_s}}, platform::SetMode::Merge);
    reversed.set(coach.doc(u"teams/T6"_s), QVariantMap{{u"ownerId"_s, u"coach"_s}});
    EXPECT_TRUE(succeeds(reversed.commit()));

    // A team made in the same commit for someone else does not.
    platform::WriteBatch other = coach.batch();
    // The coach may not create a team owned by "player" in any case, and naming T7 also fails
    // because the coach would not own it. Either ground is enough to refuse the batch, so this
    // part does not show which one was applied.
    other.set(coach.doc(u"teams/T7"_s), QVariantMap{{u"ownerId"_s, u"player"_s}});
    other.set(coach.doc(u"users/coach"_s), QVariantMap{{u"filmTeamId"_s, u"T7"_s}}, platform::SetMode::Merge);
    EXPECT_EQ(failureCode(other.commit()), kDenied);
    // Neither write may have landed: the team does not exist, and the user document still names T6
    // from the second batch rather than T7.
    EXPECT_FALSE(m_db.exists(u"teams/T7"_s));
    EXPECT_EQ(m_db.read(u"users/coach"_s).value(u"filmTeamId"_s).toString(), u"T6"_s);
}

// Access is judged again while a listener is open, not just when it starts. Otherwise a removed
// member would go on receiving the team's cuts for as long as the stream stayed open.
TEST_F(FilmRoomRulesTest, ARemovedMemberLosesAnOpenStreamAtOnce)
{
    // The callbacks hold references to errors and snapshots, so these are declared before the
    // registration. Locals are destroyed in reverse order, which means the registration goes first
    // and the variables it refers to outlive it.
    QObject context;
    QStringList errors;
    int snapshots = 0;
    platform::ListenerRegistration cuts =
        m_db.storeFor(u"player"_s)
            .collection(u"filmCuts"_s)
            .where(u"teamId"_s, QueryOperator::Equal, u"T1"_s)
            .onSnapshot(
                &context, [&snapshots](const platform::QuerySnapshot&) { ++snapshots; },
                [&errors](const platform::BackendError& error) { errors.append(error.code()); });
    // The first snapshot shows that the listener was accepted while the player was still a member.
    // Removing them earlier could end in the same error from a listener that was never allowed,
    // and the test would prove nothing about an open stream.
    ASSERT_TRUE(testing_support::waitUntil([&] { return snapshots == 1; }));

    // Only the membership changes; no cut is touched. The error that follows therefore comes from
    // the lost access and not from a change to the query's results.
    ASSERT_TRUE(succeeds(m_db.storeFor(u"owner"_s).doc(u"teams/T1/members/player"_s).remove()));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !errors.isEmpty(); }));
    // Comparing the whole list checks both the code and that it was reported once. The stream must
    // also have ended, so the registration is no longer active.
    EXPECT_EQ(errors, QStringList{kDenied});
    EXPECT_FALSE(cuts.isActive());
    // A plain read by the same user is refused as well, so a listener and a single read agree
    // about the removal.
    EXPECT_EQ(failureCode(m_db.storeFor(u"player"_s).doc(u"teams/T1"_s).get()), kDenied);
}

// A player must ask for published tapes explicitly. The reads table expects the query by team
// alone to be refused, since it also matches the draft tp1; the second filter keeps the query to
// documents a player may read.
TEST_F(FilmRoomRulesTest, APlayerFindsThePublishedTapesAndNeverADraft)
{
    // The seed has two tapes in T1. Only tp2 has published set to true; tp1 has no such field and
    // so does not match, which leaves one result.
    const platform::Query published = m_db.storeFor(u"player"_s)
                                          .collection(u"filmTapes"_s)
                                          .where(u"teamId"_s, QueryOperator::Equal, u"T1"_s)
                                          .where(u"published"_s, QueryOperator::Equal, true);
    const platform::QuerySnapshot found = valueOf(published.get());
    // ASSERT rather than EXPECT, because the next line reads the first result and must not run on
    // an empty list.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.at(0).id(), u"tp2"_s);
    // Publishing the draft lets the player read it; taking it back hides it again.
    ASSERT_TRUE(succeeds(m_db.admin().doc(u"filmTapes/tp1"_s).update(QVariantMap{{u"published"_s, true}})));
    EXPECT_EQ(failureCode(m_db.storeFor(u"player"_s).doc(u"filmTapes/tp1"_s).get()), kAllowed);
    ASSERT_TRUE(succeeds(m_db.admin().doc(u"filmTapes/tp1"_s).update(QVariantMap{{u"published"_s, false}})));
    // The field is now false, where the seeded draft had none. Both count as unpublished, so the
    // rule must treat a missing field and a false one alike.
    EXPECT_EQ(failureCode(m_db.storeFor(u"player"_s).doc(u"filmTapes/tp1"_s).get()), kDenied);
}
