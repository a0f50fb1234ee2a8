#include "film_team_fixture.h"

#include <app/services/film_watch_service.h>
#include <app/services/watch_session_recorder.h>
#include <tests/support/doubles/fake_clock.h>

#include <platform/documents/document_database.h>
#include <platform/documents/document_triggers.h>
#include <platform/documents/timestamp.h>
#include <platform/film/watch_summary_aggregator.h>

#include <QObject>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

const QStringList kSessionKeys{u"cutId"_s,          u"gameId"_s,         u"lastHeartbeatAt"_s, u"maxPositionSec"_s,
                               u"secondsWatched"_s, u"source"_s,         u"startedAt"_s,       u"tapeId"_s,
                               u"teamId"_s,         u"uid"_s,            u"videoId"_s};

// The film every target plays (an hour long, see SetUp) and a short one.
const QString kFilm = u"v1"_s;
const QString kShortFilm = u"short"_s;

WatchTargetKey gameFilm(const QString& gameId = u"g1"_s, const QString& videoId = kFilm)
{
    return WatchTargetKey(u"T1"_s, gameId, std::nullopt, u"game"_s, std::nullopt, videoId);
}

WatchTargetKey cut(const QString& cutId)
{
    return WatchTargetKey(u"T1"_s, u"g1"_s, cutId, u"cut"_s, std::nullopt, kFilm);
}

// The recorder's keys of a stored session: what the backend keeps there of its own (what the
// session's first write carried) is left out.
QStringList recorderKeys(const QVariantMap& session)
{
    QStringList keys = session.keys();
    keys.removeOne(platform::WatchSummaryAggregator::openingKey());
    return keys;
}

// The clock of the test, made before the backend that reads it.
struct TestClock {
    const QDateTime m_start = QDateTime(QDate(2026, 1, 15), QTime(12, 0));
    platform::FakeClock m_clock{m_start};
};

} // namespace

// The recorder and the backend share one clock, so the server times of the writes are when the
// test says the viewer watched.
class WatchSessionRecorderTest : protected TestClock, public FilmTeamFixture {
protected:
    WatchSessionRecorderTest() : FilmTeamFixture(&m_clock) {}

    void SetUp() override
    {
        FilmTeamFixture::SetUp();
        // The backend's summing as installed, and a count of the commits that wrote sessions.
        auto triggers = std::make_shared<platform::DocumentTriggers>();
        platform::WatchSummaryAggregator::install(*triggers);
        triggers->onWrite(platform::WatchSummaryAggregator::sessionsPattern(),
                          [writes = m_sessionWrites](platform::DocumentEngine&, const auto&) { ++*writes; });
        app().database()->setTriggers(triggers);
        // The films, as the video service leaves them once processed.
        seed(u"teams/T1/videos/"_s + kFilm, {{u"teamId"_s, u"T1"_s}, {u"durationSeconds"_s, 3600}});
        seed(u"teams/T1/videos/"_s + kShortFilm, {{u"teamId"_s, u"T1"_s}, {u"durationSeconds"_s, 8}});
        signInAs("player");
    }

    WatchSessionRecorder::Options options()
    {
        WatchSessionRecorder::Options options;
        options.app = &app();
        options.clock = &m_clock;
        options.recent = m_recent;
        return options;
    }

    // A tick `ms` after the start of the test.
    void tickAt(WatchSessionRecorder& recorder, qint64 ms, bool playing, double positionSec)
    {
        m_clock.setNow(m_start.addMSecs(ms));
        recorder.tick(playing, positionSec);
    }
    // Plays forward at normal speed, one tick a second, from `fromMs` for `seconds`.
    void play(WatchSessionRecorder& recorder, qint64 fromMs, int seconds)
    {
        for (int i = 0; i <= seconds; ++i) {
            tickAt(recorder, fromMs + i * 1000, true, i);
        }
    }
    void settle(WatchSessionRecorder& recorder)
    {
        ASSERT_TRUE(waitUntil([&] { return !recorder.isFlushing(); }));
    }
    QVariantMap session(const QString& id) { return read(u"filmWatch/T1/sessions/"_s + id); }
    int sessionWrites() const { return m_sessionWrites->load(); }

    std::shared_ptr<RecentWatchSessions> m_recent = std::make_shared<RecentWatchSessions>();
    std::shared_ptr<std::atomic<int>> m_sessionWrites = std::make_shared<std::atomic<int>>(0);
};

TEST_F(WatchSessionRecorderTest, CreditsOnlyPlausiblePlayingAndTheSummaryShowsTheSumAfterTheFlush)
{
    WatchSessionRecorder recorder(options());
    recorder.setTarget(gameFilm());
    tickAt(recorder, 0, true, 0);
    tickAt(recorder, 1000, true, 1);
    tickAt(recorder, 2000, true, 2);
    tickAt(recorder, 3500, true, 6);
    tickAt(recorder, 6000, true, 7);
    ASSERT_NE(recorder.accumulator(), nullptr);
    EXPECT_DOUBLE_EQ(recorder.accumulator()->totalSec(), 3.5);
    EXPECT_DOUBLE_EQ(recorder.accumulator()->maxPositionSec(), 7.0);

    run(recorder.flush());
    const QVariantMap written = session(*recorder.sessionId());
    EXPECT_EQ(recorderKeys(written), kSessionKeys);
    EXPECT_DOUBLE_EQ(written.value(u"secondsWatched"_s).toDouble(), 3.5);
    EXPECT_DOUBLE_EQ(written.value(u"maxPositionSec"_s).toDouble(), 7.0);
    EXPECT_EQ(written.value(u"uid"_s).toString(), uid("player"));
    EXPECT_EQ(written.value(u"source"_s).toString(), u"game"_s);
    EXPECT_FALSE(written.value(u"cutId"_s).isValid());

    FilmWatchService service(app());
    QObject screen;
    StreamRecorder<GameWatchSummary> summary;
    FilmSubscription subscription =
        service.gameWatchSummaryStream(u"T1"_s, u"g1"_s, &screen, summary.onValue(), summary.onError());
    ASSERT_TRUE(waitUntil([&] { return !summary.values.isEmpty(); }));
    EXPECT_EQ(summary.values.last().gameId, u"g1"_s);
    EXPECT_DOUBLE_EQ(summary.values.last().totalSeconds, 3.5);
    const ViewerWatchStats viewer = summary.values.last().viewers.value(uid("player"));
    EXPECT_DOUBLE_EQ(viewer.secondsWatched, 3.5);
    EXPECT_EQ(viewer.sessions, 1);
    EXPECT_TRUE(viewer.lastWatchedAt.has_value());
}

TEST_F(WatchSessionRecorderTest, AFirstFlushWritesAllElevenKeysAndLaterFlushesThree)
{
    WatchSessionRecorder recorder(options());
    recorder.setTarget(cut(u"c1"_s));
    play(recorder, 0, 4);
    run(recorder.flush());
    const QString id = *recorder.sessionId();
    const QVariantMap first = session(id);
    EXPECT_EQ(recorderKeys(first), kSessionKeys);
    EXPECT_EQ(first.value(u"cutId"_s).toString(), u"c1"_s);

    // Later writes leave the other seven keys alone: what the backend changed there stays.
    ASSERT_TRUE(testing_support::runTask(backend().doc(u"filmWatch/T1/sessions/"_s + id).update(QVariantMap{{u"tapeId"_s, u"mark"_s}})));
    play(recorder, 10000, 3);
    run(recorder.flush());
    const QVariantMap later = session(id);
    EXPECT_DOUBLE_EQ(later.value(u"secondsWatched"_s).toDouble(), 7.0);
    EXPECT_EQ(later.value(u"tapeId"_s).toString(), u"mark"_s);
    EXPECT_EQ(later.value(u"startedAt"_s).value<platform::Timestamp>(), first.value(u"startedAt"_s).value<platform::Timestamp>());
    EXPECT_GT(later.value(u"lastHeartbeatAt"_s).value<platform::Timestamp>(),
              first.value(u"lastHeartbeatAt"_s).value<platform::Timestamp>());
    EXPECT_EQ(sessionWrites(), 3);
}

TEST_F(WatchSessionRecorderTest, ThirtyPendingSecondsFlushAndARequestDuringAFlushRunsOnceAfterIt)
{
    WatchSessionRecorder recorder(options());
    recorder.setTarget(gameFilm());
    play(recorder, 0, 29);
    EXPECT_FALSE(recorder.isFlushing());
    tickAt(recorder, 30000, true, 30);
    EXPECT_TRUE(recorder.isFlushing());
    // More seconds and two requests while the write is on its way: one more write, after it.
    tickAt(recorder, 31000, true, 31);
    recorder.flush();
    recorder.flush();
    settle(recorder);
    EXPECT_EQ(sessionWrites(), 2);
    EXPECT_DOUBLE_EQ(session(*recorder.sessionId()).value(u"secondsWatched"_s).toDouble(), 31.0);
    // Nothing pending: nothing written.
    run(recorder.flush());
    EXPECT_EQ(sessionWrites(), 2);
}

TEST_F(WatchSessionRecorderTest, SettingTheSameTargetAgainChangesNothing)
{
    WatchSessionRecorder recorder(options());
    recorder.setTarget(cut(u"c1"_s));
    play(recorder, 0, 3);
    const std::optional<QString> id = recorder.sessionId();
    recorder.setTarget(cut(u"c1"_s));
    EXPECT_EQ(recorder.sessionId(), id);
    EXPECT_DOUBLE_EQ(recorder.accumulator()->totalSec(), 3.0);
    EXPECT_FALSE(recorder.isFlushing());
}

TEST_F(WatchSessionRecorderTest, GoingBackToATargetWithinFiveMinutesContinuesItsSession)
{
    WatchSessionRecorder recorder(options());
    recorder.setTarget(cut(u"a"_s));
    play(recorder, 0, 10);
    const QString a = *recorder.sessionId();
    recorder.setTarget(cut(u"b"_s)); // flushes a
    settle(recorder);
    play(recorder, 20000, 2);
    const QString b = *recorder.sessionId();
    EXPECT_NE(a, b);

    // Back to a 4 minutes after its write, from another player of the same application.
    WatchSessionRecorder other(options());
    m_clock.setNow(m_start.addMSecs(10000 + 240000));
    other.setTarget(cut(u"a"_s));
    EXPECT_EQ(other.sessionId(), a);
    play(other, 250000, 5);
    run(other.flush());
    EXPECT_DOUBLE_EQ(session(a).value(u"secondsWatched"_s).toDouble(), 15.0);
    // The viewer still has two sessions of the game, now of 15 and 2 seconds.
    run(recorder.dispose());
    const QVariantMap viewer =
        read(u"filmWatch/T1/summary/g1"_s).value(u"viewers"_s).toMap().value(uid("player")).toMap();
    EXPECT_EQ(viewer.value(u"sessions"_s).toLongLong(), 2);
    EXPECT_DOUBLE_EQ(viewer.value(u"secondsWatched"_s).toDouble(), 17.0);
    EXPECT_EQ(read(u"filmWatch/T1/summary/g1/cuts/a"_s).value(u"viewers"_s).toMap().value(uid("player")).toDouble(), 15.0);

    // More than five minutes after a's last write: a new session.
    WatchSessionRecorder late(options());
    m_clock.setNow(m_start.addMSecs(255000 + 300001));
    late.setTarget(cut(u"a"_s));
    EXPECT_NE(late.sessionId(), a);
}

TEST_F(WatchSessionRecorderTest, ANewTargetWhileTheOldOnesFirstWriteIsOnItsWayGetsAFullFirstWrite)
{
    WatchSessionRecorder recorder(options());
    recorder.setTarget(cut(u"a"_s));
    play(recorder, 0, 5);
    const QString a = *recorder.sessionId();
    recorder.flush();
    ASSERT_TRUE(recorder.isFlushing());
    // a plays on while its write is on the way, then the player moves on.
    tickAt(recorder, 6000, true, 6);
    tickAt(recorder, 7000, true, 7);
    recorder.setTarget(cut(u"b"_s));
    play(recorder, 10000, 4);
    recorder.flush();
    settle(recorder);
    run(recorder.flush());

    const QVariantMap b = session(*recorder.sessionId());
    EXPECT_EQ(recorderKeys(b), kSessionKeys);
    EXPECT_DOUBLE_EQ(b.value(u"secondsWatched"_s).toDouble(), 4.0);
    // a's seconds after its first write were not lost with the target change.
    EXPECT_DOUBLE_EQ(session(a).value(u"secondsWatched"_s).toDouble(), 7.0);
}

TEST_F(WatchSessionRecorderTest, SignedOutNothingIsWrittenAndNothingIsLost)
{
    signOut();
    WatchSessionRecorder recorder(options());
    recorder.setTarget(gameFilm());
    play(recorder, 0, 5);
    run(recorder.flush());
    EXPECT_EQ(sessionWrites(), 0);
    EXPECT_DOUBLE_EQ(recorder.accumulator()->pendingSec(), 5.0);

    signInAs("player");
    run(recorder.flush());
    EXPECT_DOUBLE_EQ(session(*recorder.sessionId()).value(u"secondsWatched"_s).toDouble(), 5.0);
}

TEST_F(WatchSessionRecorderTest, AFailedWriteIsLoggedAndItsSecondsGoWithTheNextWrite)
{
    ASSERT_TRUE(testing_support::runTask(backend().doc(u"teams/T1/members/"_s + uid("player")).remove()));
    WatchSessionRecorder recorder(options());
    recorder.setTarget(gameFilm());
    play(recorder, 0, 5);
    testing_support::LogCapture log;
    run(recorder.flush());
    EXPECT_EQ(log.lines(), QStringList{u"[WatchSessionRecorder] flush failed (non-fatal): permission-denied: "
                                       u"Missing or insufficient permissions."_s});
    EXPECT_FALSE(exists(u"filmWatch/T1/sessions/"_s + *recorder.sessionId()));

    seed(u"teams/T1/members/"_s + uid("player"), {{u"role"_s, u"player"_s}});
    play(recorder, 10000, 2);
    run(recorder.flush());
    const QVariantMap written = session(*recorder.sessionId());
    EXPECT_EQ(recorderKeys(written), kSessionKeys);
    EXPECT_DOUBLE_EQ(written.value(u"secondsWatched"_s).toDouble(), 7.0);
}

TEST_F(WatchSessionRecorderTest, ABrokenStreakIsNotCreditedAndNothingBeforeATarget)
{
    WatchSessionRecorder recorder(options());
    tickAt(recorder, 0, true, 0);
    EXPECT_EQ(recorder.accumulator(), nullptr);
    recorder.setTarget(gameFilm());
    tickAt(recorder, 0, true, 0);
    tickAt(recorder, 1000, true, 1);
    recorder.breakStreak();
    tickAt(recorder, 2000, true, 2);
    tickAt(recorder, 3000, true, 3);
    EXPECT_DOUBLE_EQ(recorder.accumulator()->totalSec(), 2.0);
}

// The backend takes no figure past the film's length; the recorder writes no more than that, so
// watching a film again in one session, or in one continued, is never refused and counts the
// film at most once.
TEST_F(WatchSessionRecorderTest, FiguresStopAtTheFilmsLengthAndAreNeverRefusedForIt)
{
    WatchSessionRecorder recorder(options());
    recorder.setTarget(gameFilm(u"g1"_s, kShortFilm));
    play(recorder, 0, 6);
    testing_support::LogCapture log;
    run(recorder.flush());
    const QString id = *recorder.sessionId();
    EXPECT_DOUBLE_EQ(session(id).value(u"secondsWatched"_s).toDouble(), 6.0);
    EXPECT_EQ(session(id).value(u"videoId"_s).toString(), kShortFilm);

    // Played from the start again: 12 s of an 8 s film in one session, and the position past
    // its end (the packaged film may run a fraction longer than its whole seconds).
    recorder.breakStreak();
    play(recorder, 10000, 6);
    tickAt(recorder, 17000, true, 8.4);
    run(recorder.flush());
    EXPECT_DOUBLE_EQ(session(id).value(u"secondsWatched"_s).toDouble(), 8.0);
    EXPECT_DOUBLE_EQ(session(id).value(u"maxPositionSec"_s).toDouble(), 8.0);

    // Continued by another player of the application: still within the film.
    WatchSessionRecorder other(options());
    m_clock.setNow(m_start.addMSecs(60000));
    other.setTarget(gameFilm(u"g1"_s, kShortFilm));
    ASSERT_EQ(other.sessionId(), id);
    play(other, 60000, 5);
    run(other.flush());
    EXPECT_DOUBLE_EQ(session(id).value(u"secondsWatched"_s).toDouble(), 8.0);
    EXPECT_EQ(log.lines(), QStringList());
}

// A clip's length is the span its media holds, as the clip maker leaves the clip's document (no
// `durationSeconds`): its sessions are written, and stop at that length like a film's.
TEST_F(WatchSessionRecorderTest, AClipsSessionIsWrittenAndStopsAtTheLengthOfItsMedia)
{
    seed(u"teams/T1/games/g1/clips/k1"_s,
         {{u"teamId"_s, u"T1"_s},
          {u"gameId"_s, u"g1"_s},
          {u"startSec"_s, 100.0},
          {u"endSec"_s, 108.0},
          {u"mediaSpan"_s, QVariantMap{{u"startSec"_s, 100.0}, {u"endSec"_s, 108.0}}},
          {u"status"_s, u"ready"_s}});
    WatchSessionRecorder recorder(options());
    recorder.setTarget(WatchTargetKey(u"T1"_s, u"g1"_s, u"k1"_s, u"clip"_s, std::nullopt, std::nullopt));
    testing_support::LogCapture log;
    play(recorder, 0, 6);
    run(recorder.flush());
    const QString id = *recorder.sessionId();
    EXPECT_DOUBLE_EQ(session(id).value(u"secondsWatched"_s).toDouble(), 6.0);
    EXPECT_EQ(session(id).value(u"source"_s).toString(), u"clip"_s);

    // Watched again in the same session: no more than the clip's 8 s, and never refused.
    recorder.breakStreak();
    play(recorder, 10000, 6);
    run(recorder.flush());
    EXPECT_DOUBLE_EQ(session(id).value(u"secondsWatched"_s).toDouble(), 8.0);
    EXPECT_EQ(log.lines(), QStringList());
}
