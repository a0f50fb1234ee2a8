/*
 * Writes film watch sessions to a test database and checks the summaries that document triggers
 * derive from them, per game, per cut and per tape. The fixture installs the aggregator's
 * triggers, so a committed session write is enough to bring the summaries up to date, and the
 * tests read them back straight afterwards. Tests without rules write through the admin store at
 * fixed times; those that set the film room rules write as a member with server timestamps. Two
 * ideas run through the expectations: a session's latest figures replace its earlier ones, and one
 * viewer's overlapping sessions count as the time they cover together.
 */
#include <tests/platform/documents/document_test_support.h>

#include <platform/documents/collection_reference.h>
#include <platform/documents/document_reference.h>
#include <platform/documents/document_triggers.h>
#include <platform/documents/field_value.h>
#include <platform/documents/query.h>
#include <platform/documents/write_batch.h>
#include <platform/film/film_room_rules.h>
#include <platform/film/watch_summary_aggregator.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace document_testing;
using platform::Timestamp;

namespace {

// Wrapped as a Timestamp, not a plain number, because the tests read the times back with
// value<Timestamp>().
QVariant at(qint64 ms)
{
    return QVariant::fromValue(Timestamp::fromMSecs(ms));
}

// The tests fill this by position, so reordering or inserting a field silently shifts the values
// in the session lists below.
struct SessionSpec {
    QString id;
    QString uid;
    QString gameId;
    QString source;
    // A null variant stands for "no cut"; sessionData still writes the key, with a null value. A
    // clip session puts its own id here, so the source decides whether this names a cut.
    QVariant cutId;
    QVariant tapeId;
    // A variant rather than a double, so that a test can store text, a negative number or an
    // integer.
    QVariant seconds;
    qint64 startedMs = 0;
    qint64 lastMs = 0;
};

// The id is left out of the fields, since it lives in the document path. The team is fixed to T1,
// matching the paths used throughout.
QVariantMap sessionData(const SessionSpec& s)
{
    return {{u"teamId"_s, u"T1"_s},      {u"uid"_s, s.uid},
            {u"gameId"_s, s.gameId},     {u"cutId"_s, s.cutId},
            {u"tapeId"_s, s.tapeId},     {u"source"_s, s.source},
            {u"secondsWatched"_s, s.seconds}, {u"maxPositionSec"_s, 0.0},
            {u"startedAt"_s, at(s.startedMs)}, {u"lastHeartbeatAt"_s, at(s.lastMs)}};
}

class WatchSummaryAggregatorTest : public ::testing::Test {
protected:
    // The triggers must be attached before the first session is written, as the tests expect each
    // write to be reflected in the summaries at once. GoogleTest builds a new fixture for each
    // test, so no sessions carry over.
    void SetUp() override
    {
        auto triggers = std::make_shared<platform::DocumentTriggers>();
        platform::WatchSummaryAggregator::install(*triggers);
        m_db.database()->setTriggers(triggers);
    }

    // Commits the whole list as one batch, so several sessions of the same viewer and game reach
    // the aggregator from a single commit. Writing an id again replaces that session's document.
    void write(const QList<SessionSpec>& sessions)
    {
        platform::WriteBatch batch = m_db.admin().batch();
        for (const SessionSpec& s : sessions) {
            batch.set(m_db.admin().doc(u"filmWatch/T1/sessions/"_s + s.id), sessionData(s));
        }
        // A failed assertion here leaves only this helper; the calling test goes on and then fails
        // on its own expectations.
        ASSERT_TRUE(succeeds(batch.commit()));
    }

    // Gives an empty map when the uid has no entry, which is how a test sees that a viewer is gone
    // from a summary.
    QVariantMap viewer(const QString& summaryPath, const QString& uid) const
    {
        return m_db.read(summaryPath).value(u"viewers"_s).toMap().value(uid).toMap();
    }

    TestDatabase m_db;
};

} // namespace

// The figures are chosen so that each grouping has a different sum: ann has 30 + 4.5 + 2 + 1.5 =
// 38 in g1, bob 10, and bob's 7 in g2 must stay out of g1. Reckoned as in the overlap test below,
// from the start less the first seconds to the last write, ann's sessions cover -29 s to 9 s,
// which is 38 s too. Changing a figure without its times may therefore change what is expected.
TEST_F(WatchSummaryAggregatorTest, SumsSessionsPerViewerPerCutAndInTotal)
{
    const QVariant none;
    write({
        {u"s1"_s, u"ann"_s, u"g1"_s, u"game"_s, none, none, 30.0, 1000, 5000},
        {u"s2"_s, u"ann"_s, u"g1"_s, u"cut"_s, u"c2"_s, none, 4.5, 3000, 9000},
        {u"s3"_s, u"ann"_s, u"g1"_s, u"cut"_s, u"c1"_s, none, 2.0, 2000, 4000},
        {u"s4"_s, u"ann"_s, u"g1"_s, u"cut"_s, u"c2"_s, u"tape1"_s, 1.5, 8000, 8500},
        {u"s5"_s, u"bob"_s, u"g1"_s, u"clip"_s, u"k1"_s, none, 10.0, 1000, 2000},
        {u"s6"_s, u"bob"_s, u"g2"_s, u"game"_s, none, none, 7.0, 1000, 1500},
    });

    const QString game = u"filmWatch/T1/summary/g1"_s;
    EXPECT_EQ(m_db.read(game).value(u"gameId"_s).toString(), u"g1"_s);
    EXPECT_DOUBLE_EQ(m_db.read(game).value(u"totalSeconds"_s).toDouble(), 48.0);
    EXPECT_TRUE(m_db.read(game).value(u"updatedAt"_s).canConvert<Timestamp>());
    const QVariantMap ann = viewer(game, u"ann"_s);
    EXPECT_DOUBLE_EQ(ann.value(u"secondsWatched"_s).toDouble(), 38.0);
    EXPECT_EQ(ann.value(u"sessions"_s).toLongLong(), 4);
    // The latest heartbeat among ann's sessions is that of s2, which is neither the last listed
    // nor the last started.
    EXPECT_EQ(ann.value(u"lastWatchedAt"_s).value<Timestamp>(), Timestamp::fromMSecs(9000));
    // First watched: c1 (started at 2 s), then c2 (3 s).
    EXPECT_EQ(ann.value(u"cutsSeenIds"_s).toStringList(), (QStringList{u"c1"_s, u"c2"_s}));
    const QVariantMap bob = viewer(game, u"bob"_s);
    EXPECT_DOUBLE_EQ(bob.value(u"secondsWatched"_s).toDouble(), 10.0);
    EXPECT_EQ(bob.value(u"cutsSeenIds"_s).toStringList(), QStringList());
    EXPECT_DOUBLE_EQ(m_db.read(u"filmWatch/T1/summary/g2"_s).value(u"totalSeconds"_s).toDouble(), 7.0);

    // Cuts: the tape session counts for its cut; the clip is no cut.
    EXPECT_EQ(m_db.read(game + u"/cuts/c2"_s).value(u"viewers"_s).toMap(), (QVariantMap{{u"ann"_s, 6.0}}));
    // A cut's viewers map holds plain seconds per uid, unlike the game and tape summaries, where
    // each uid maps to a record. For c2 that is 4.5 + 1.5 = 6.
    EXPECT_EQ(m_db.read(game + u"/cuts/c1"_s).value(u"viewers"_s).toMap(), (QVariantMap{{u"ann"_s, 2.0}}));
    EXPECT_EQ(m_db.read(game + u"/cuts/c1"_s).value(u"cutId"_s).toString(), u"c1"_s);
    EXPECT_FALSE(m_db.exists(game + u"/cuts/k1"_s));

    const QString tape = u"filmWatch/T1/tapeSummary/tape1"_s;
    EXPECT_EQ(m_db.read(tape).value(u"tapeId"_s).toString(), u"tape1"_s);
    EXPECT_DOUBLE_EQ(m_db.read(tape).value(u"totalSeconds"_s).toDouble(), 1.5);
    EXPECT_EQ(viewer(tape, u"ann"_s).value(u"sessions"_s).toLongLong(), 1);
    // The tape's list comes from the tape's own session s4, so c1, which ann saw in the same game,
    // is absent.
    EXPECT_EQ(viewer(tape, u"ann"_s).value(u"cutsSeenIds"_s).toStringList(), QStringList{u"c2"_s});
}

// Guards against counting by increments: adding up each write of s1 would give 30 + 30 + 42.5 =
// 102.5 instead of 42.5.
TEST_F(WatchSummaryAggregatorTest, LaterWritesReplaceASessionsFiguresInsteadOfAddingThem)
{
    const QVariant none;
    write({{u"s1"_s, u"ann"_s, u"g1"_s, u"cut"_s, u"c1"_s, none, 30.0, 1000, 2000}});
    // The same figure written again (a retried write) and then a larger one.
    write({{u"s1"_s, u"ann"_s, u"g1"_s, u"cut"_s, u"c1"_s, none, 30.0, 1000, 2000}});
    // An update of this one field leaves the cut, game and viewer in place, so the new figure must
    // still reach the game summary and the cut's.
    ASSERT_TRUE(succeeds(m_db.admin().doc(u"filmWatch/T1/sessions/s1"_s).update(QVariantMap{{u"secondsWatched"_s, 42.5}})));
    write({{u"s2"_s, u"bob"_s, u"g1"_s, u"game"_s, none, none, 1.5, 1000, 2000}});

    const QString game = u"filmWatch/T1/summary/g1"_s;
    EXPECT_DOUBLE_EQ(viewer(game, u"ann"_s).value(u"secondsWatched"_s).toDouble(), 42.5);
    EXPECT_EQ(viewer(game, u"ann"_s).value(u"sessions"_s).toLongLong(), 1);
    // ann's 42.5 and bob's 1.5. The total is taken over both viewers although bob's session
    // arrived in a later commit.
    EXPECT_DOUBLE_EQ(m_db.read(game).value(u"totalSeconds"_s).toDouble(), 44.0);
    EXPECT_EQ(m_db.read(game + u"/cuts/c1"_s).value(u"viewers"_s).toMap(), (QVariantMap{{u"ann"_s, 42.5}}));
}

// Text and a negative number each add 0 seconds, while an integer is as good as a double, giving 0
// + 0 + 3. The sessions themselves still count, hence 3 of them.
TEST_F(WatchSummaryAggregatorTest, UnreadableFiguresCountAsNothing)
{
    const QVariant none;
    write({
        {u"s1"_s, u"ann"_s, u"g1"_s, u"game"_s, none, none, u"ten"_s, 1000, 2000},
        {u"s2"_s, u"ann"_s, u"g1"_s, u"game"_s, none, none, -5.0, 1000, 2000},
        {u"s3"_s, u"ann"_s, u"g1"_s, u"game"_s, none, none, qint64(3), 1000, 2000},
    });
    const QVariantMap ann = viewer(u"filmWatch/T1/summary/g1"_s, u"ann"_s);
    EXPECT_DOUBLE_EQ(ann.value(u"secondsWatched"_s).toDouble(), 3.0);
    EXPECT_EQ(ann.value(u"sessions"_s).toLongLong(), 3);
}

// Removal has two stages: while another session remains, only the removed one's share goes; once
// none remains, the summary documents go too.
TEST_F(WatchSummaryAggregatorTest, ASessionThatGoesTakesItsFiguresWithIt)
{
    const QVariant none;
    write({
        {u"s1"_s, u"ann"_s, u"g1"_s, u"cut"_s, u"c1"_s, none, 5.0, 1000, 2000},
        {u"s2"_s, u"bob"_s, u"g1"_s, u"cut"_s, u"c1"_s, none, 3.0, 1000, 2000},
    });
    ASSERT_TRUE(succeeds(m_db.admin().doc(u"filmWatch/T1/sessions/s1"_s).remove()));
    const QString game = u"filmWatch/T1/summary/g1"_s;
    // ann's entry disappears altogether instead of staying behind with 0 seconds.
    EXPECT_TRUE(viewer(game, u"ann"_s).isEmpty());
    EXPECT_DOUBLE_EQ(m_db.read(game).value(u"totalSeconds"_s).toDouble(), 3.0);
    EXPECT_EQ(m_db.read(game + u"/cuts/c1"_s).value(u"viewers"_s).toMap(), (QVariantMap{{u"bob"_s, 3.0}}));

    ASSERT_TRUE(succeeds(m_db.admin().doc(u"filmWatch/T1/sessions/s2"_s).remove()));
    EXPECT_FALSE(m_db.exists(game));
    EXPECT_FALSE(m_db.exists(game + u"/cuts/c1"_s));
}

// Runs the whole path under the rules: ann writes her session, the trigger sums it, and the
// coach's listener hears the new total.
TEST_F(WatchSummaryAggregatorTest, AViewersOwnSessionWriteUpdatesWhatTheTeamReads)
{
    // Set here and not in SetUp, so the tests above run without rules.
    m_db.database()->setRules(platform::FilmRoomRules::make());
    m_db.seed(u"teams/T1"_s, {{u"ownerId"_s, u"coach"_s}});
    m_db.seed(u"teams/T1/members/ann"_s, {{u"role"_s, u"player"_s}});
    m_db.seed(u"teams/T1/videos/v1"_s, {{u"teamId"_s, u"T1"_s}, {u"durationSeconds"_s, 3600}});

    // Declared before the registration, so that on leaving the test the registration is destroyed
    // first and the callback cannot outlive the list it appends to.
    QObject context;
    QList<double> totals;
    platform::ListenerRegistration summary =
        m_db.storeFor(u"coach"_s).doc(u"filmWatch/T1/summary/g1"_s).onSnapshot(&context, [&totals](const platform::DocumentSnapshot& s) {
            // -1 marks a summary that does not exist, which a total of 0 could not be told apart
            // from.
            totals.append(s.exists() ? s.get(u"totalSeconds"_s).toDouble() : -1.0);
        });
    // The first snapshot has to arrive before ann writes; otherwise the listener might start with
    // the total already there and the missing state would not be seen.
    ASSERT_TRUE(testing_support::waitUntil([&] { return totals.size() == 1; }));

    const QVariant none;
    const platform::DocumentReference session = m_db.storeFor(u"ann"_s).doc(u"filmWatch/T1/sessions/s1"_s);
    // As the viewer's recorder writes it: the times are the backend's.
    QVariantMap data = sessionData({u"s1"_s, u"ann"_s, u"g1"_s, u"game"_s, none, none, 12.0, 0, 0});
    data.insert(u"videoId"_s, u"v1"_s);
    // Replaces the placeholder time of 0 that sessionData put under this key.
    data.insert(u"startedAt"_s, platform::FieldValue::serverTimestamp());
    data.insert(u"lastHeartbeatAt"_s, platform::FieldValue::serverTimestamp());
    ASSERT_TRUE(succeeds(session.set(data)));
    // Summed before the writer heard back.
    EXPECT_DOUBLE_EQ(m_db.read(u"filmWatch/T1/summary/g1"_s).value(u"totalSeconds"_s).toDouble(), 12.0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return totals.size() == 2; }));
    // Exactly two snapshots: no summary at first, then the finished total, with no partial figure
    // in between.
    EXPECT_EQ(totals, (QList<double>{-1.0, 12.0}));
    // The viewer may not write the summary they caused.
    EXPECT_EQ(failureCode(m_db.storeFor(u"ann"_s).doc(u"filmWatch/T1/summary/g1"_s).set({{u"totalSeconds"_s, 1e9}})),
              u"permission-denied"_s);
}

namespace {

// One session as a recorder writes it: the first write (at `writes[0]`) makes it, starting it then,
// with the seconds watched so far; each later write updates its figures.
struct Visit {
    QString id;
    QString source;
    QVariant cutId;
    QList<std::pair<qint64, double>> writes; // (time in ms, seconds watched so far)
};

// Each case has ann as its sole viewer, so expectedSeconds holds for her entry and for the game's
// total alike.
struct OverlapCase {
    const char* name;
    QList<Visit> visits;
    double expectedSeconds;
};

// Commits the visits' writes in the order of their times, each on its own.
void writeVisits(const TestDatabase& db, const QList<Visit>& visits)
{
    // Points into the caller's visits, which must stay unchanged until the writes are done.
    struct Write {
        qint64 ms;
        const Visit* visit;
        qsizetype index;
    };
    QList<Write> writes;
    for (const Visit& visit : visits) {
        for (qsizetype i = 0; i < visit.writes.size(); ++i) {
            writes.append({visit.writes.at(i).first, &visit, i});
        }
    }
    // Stable, so writes at the same time keep their listed order. A visit's first write must come
    // before its later ones, because it creates the document that they update.
    std::stable_sort(writes.begin(), writes.end(), [](const Write& a, const Write& b) { return a.ms < b.ms; });
    for (const Write& w : writes) {
        const platform::DocumentReference doc = db.admin().doc(u"filmWatch/T1/sessions/"_s + w.visit->id);
        const double seconds = w.visit->writes.at(w.index).second;
        // The first write sets both the start and the heartbeat to its own time. Later ones move
        // only the heartbeat and the seconds, so the start stays put.
        if (w.index == 0) {
            ASSERT_TRUE(succeeds(doc.set(sessionData({w.visit->id, u"ann"_s, u"g1"_s, w.visit->source, w.visit->cutId,
                                                      QVariant(), seconds, w.ms, w.ms}))));
        } else {
            ASSERT_TRUE(succeeds(doc.update(QVariantMap{{u"secondsWatched"_s, seconds}, {u"lastHeartbeatAt"_s, at(w.ms)}})));
        }
    }
}

} // namespace

// A session is taken to cover the time from its start less the seconds its first write carried up
// to its last write. A first write at 30 s carrying 30 s thus reaches back to 0. Stretches of one
// viewer that overlap are merged, and stretches apart are added.
TEST_F(WatchSummaryAggregatorTest, SessionsOverlappingInTimeCountOnceWhileSessionsApartCountInFull)
{
    const QVariant none;
    const QString game = u"game"_s;
    QList<Visit> atOnce;
    // The starts are 1 ms apart, from 500.000 s to 500.099 s, each carrying 45 s. Together they
    // cover 455.000 s to 500.099 s, which is 45.099 s and not 4500.
    for (int i = 0; i < 100; ++i) {
        atOnce.append({u"x%1"_s.arg(i), game, none, {{500000 + i, 45.0}}});
    }
    // For the reload, 0 to 40 s and 70 to 120 s give 40 + 50 = 90. For the device joining halfway,
    // 30 to 60 s lies inside 0 to 60 s, so 60 remains of a sum of 90. For cut A, B, A, the 10 to
    // 20 s on B falls within A's 0 to 30 s, and the watched 20 + 10 fill those 30 s exactly.
    const QList<OverlapCase> cases{
        {"one session", {{u"a"_s, game, none, {{30000, 30.0}, {60000, 60.0}, {100000, 100.0}}}}, 100.0},
        {"one session of a single write", {{u"a"_s, game, none, {{30000, 0.1}}}}, 0.1},
        {"a session, then after a reload another",
         {{u"a"_s, game, none, {{30000, 30.0}, {40000, 40.0}}}, {u"b"_s, game, none, {{100000, 30.0}, {120000, 50.0}}}},
         90.0},
        {"two devices one after the other, the second at once",
         {{u"a"_s, game, none, {{30000, 30.0}, {60000, 60.0}}}, {u"b"_s, game, none, {{90000, 30.0}}}},
         90.0},
        {"cut A, cut B, back to cut A",
         {{u"a"_s, u"cut"_s, u"c1"_s, {{10000, 10.0}, {30000, 20.0}}}, {u"b"_s, u"cut"_s, u"c2"_s, {{20000, 10.0}}}},
         30.0},
        {"two devices at the same time",
         {{u"a"_s, game, none, {{30000, 30.0}, {60000, 60.0}}}, {u"b"_s, game, none, {{30000, 30.0}, {60000, 60.0}}}},
         60.0},
        {"a second device joining halfway",
         {{u"a"_s, game, none, {{30000, 30.0}, {60000, 60.0}}}, {u"b"_s, game, none, {{60000, 30.0}}}},
         60.0},
        {"a hundred sessions written at once", atOnce, 45.0 + 0.099},
        {"those and an earlier session apart from them",
         atOnce + QList<Visit>{{u"early"_s, game, none, {{100000, 10.0}, {110000, 20.0}}}},
         20.0 + 45.0 + 0.099},
    };
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh database per case instead of the fixture's, since the cases reuse session ids
        // and the same game.
        TestDatabase db;
        auto triggers = std::make_shared<platform::DocumentTriggers>();
        platform::WatchSummaryAggregator::install(*triggers);
        db.database()->setTriggers(triggers);
        writeVisits(db, c.visits);
        const QVariantMap summary = db.read(u"filmWatch/T1/summary/g1"_s);
        const QVariantMap ann = summary.value(u"viewers"_s).toMap().value(u"ann"_s).toMap();
        EXPECT_NEAR(ann.value(u"secondsWatched"_s).toDouble(), c.expectedSeconds, 1e-9);
        EXPECT_NEAR(summary.value(u"totalSeconds"_s).toDouble(), c.expectedSeconds, 1e-9);
        // Overlap shortens the seconds but not the number of sessions: the hundred written at once
        // still count as 100.
        EXPECT_EQ(ann.value(u"sessions"_s).toLongLong(), c.visits.size());
    }
}

// What a session's first write carried is the backend's to keep: a viewer cannot widen the time
// a session is taken to span by writing it themselves.
TEST_F(WatchSummaryAggregatorTest, ASessionsOpeningIsKeptByTheBackend)
{
    m_db.database()->setRules(platform::FilmRoomRules::make());
    m_db.seed(u"teams/T1"_s, {{u"ownerId"_s, u"coach"_s}});
    m_db.seed(u"teams/T1/members/ann"_s, {{u"role"_s, u"player"_s}});
    m_db.seed(u"teams/T1/videos/v1"_s, {{u"teamId"_s, u"T1"_s}, {u"durationSeconds"_s, 3600}});
    const platform::DocumentReference session = m_db.storeFor(u"ann"_s).doc(u"filmWatch/T1/sessions/s1"_s);
    QVariantMap data = sessionData({u"s1"_s, u"ann"_s, u"g1"_s, u"game"_s, QVariant(), QVariant(), 12.0, 0, 0});
    data.insert(u"videoId"_s, u"v1"_s);
    data.insert(u"startedAt"_s, platform::FieldValue::serverTimestamp());
    data.insert(u"lastHeartbeatAt"_s, platform::FieldValue::serverTimestamp());
    // The viewer claims a huge opening, which would stretch the session's span far into the past
    // if it were kept.
    data.insert(platform::WatchSummaryAggregator::openingKey(), 1e9);
    ASSERT_TRUE(succeeds(session.set(data)));
    // The stored opening is the 12 seconds that the first write reported as watched, not the 1e9
    // sent with it.
    EXPECT_EQ(m_db.read(u"filmWatch/T1/sessions/s1"_s).value(platform::WatchSummaryAggregator::openingKey()), QVariant(12.0));
    // After creation the key is closed to the viewer: an update that touches it is refused as a
    // whole, even with a heartbeat stamped by the server.
    EXPECT_EQ(failureCode(session.update(QVariantMap{{platform::WatchSummaryAggregator::openingKey(), 100.0},
                                                      {u"lastHeartbeatAt"_s, platform::FieldValue::serverTimestamp()}})),
              u"permission-denied"_s);
}

// A member writing many sessions of a 45 s film at once, each within the rules, shows no more
// than the wall-clock time they span, in every summary the sessions count in.
TEST_F(WatchSummaryAggregatorTest, AViewersSessionsWrittenAtOnceShowNoMoreThanTheTimeTheySpan)
{
    constexpr double kFilmSec = 45.0;
    m_db.database()->setRules(platform::FilmRoomRules::make());
    m_db.seed(u"teams/T1"_s, {{u"ownerId"_s, u"coach"_s}});
    m_db.seed(u"teams/T1/members/ann"_s, {{u"role"_s, u"player"_s}});
    m_db.seed(u"teams/T1/videos/v1"_s, {{u"teamId"_s, u"T1"_s}, {u"durationSeconds"_s, kFilmSec}});
    const platform::DocumentStore ann = m_db.storeFor(u"ann"_s);
    for (int i = 0; i < 100; ++i) {
        // Every session names the same game, cut and tape, so the limit can be checked in all
        // three summaries.
        QVariantMap data = sessionData({u"s%1"_s.arg(i), u"ann"_s, u"g1"_s, u"cut"_s, u"c1"_s, u"tape1"_s, kFilmSec, 0, 0});
        data.insert(u"videoId"_s, u"v1"_s);
        data.insert(u"startedAt"_s, platform::FieldValue::serverTimestamp());
        data.insert(u"lastHeartbeatAt"_s, platform::FieldValue::serverTimestamp());
        ASSERT_TRUE(succeeds(ann.doc(u"filmWatch/T1/sessions/s%1"_s.arg(i)).set(data)));
    }
    // The time they span: from the first start, less the film a first write may carry, to the
    // last write.
    qint64 firstMicros = std::numeric_limits<qint64>::max();
    qint64 lastMicros = 0;
    for (int i = 0; i < 100; ++i) {
        const QVariantMap session = m_db.read(u"filmWatch/T1/sessions/s%1"_s.arg(i));
        firstMicros = std::min(firstMicros, session.value(u"startedAt"_s).value<Timestamp>().microsSinceEpoch);
        lastMicros = std::max(lastMicros, session.value(u"lastHeartbeatAt"_s).value<Timestamp>().microsSinceEpoch);
    }
    // If the hundred writes took 0.2 s, the limit would be 45.2 s, where plain adding would show
    // 4500 s. It is computed from the stored times because the server's clock sets them.
    const double spanSec = kFilmSec + static_cast<double>(lastMicros - firstMicros) / 1e6;

    const double game = viewer(u"filmWatch/T1/summary/g1"_s, u"ann"_s).value(u"secondsWatched"_s).toDouble();
    const double tape = viewer(u"filmWatch/T1/tapeSummary/tape1"_s, u"ann"_s).value(u"secondsWatched"_s).toDouble();
    const double cut =
        m_db.read(u"filmWatch/T1/summary/g1/cuts/c1"_s).value(u"viewers"_s).toMap().value(u"ann"_s).toDouble();
    // One session alone is worth 45 s, so less would mean lost time and more than the span would
    // mean overlap counted twice.
    for (const double seconds : {game, tape, cut}) {
        EXPECT_GE(seconds, kFilmSec);
        EXPECT_LE(seconds, spanSec);
    }
    EXPECT_EQ(viewer(u"filmWatch/T1/summary/g1"_s, u"ann"_s).value(u"sessions"_s).toLongLong(), 100);
}
