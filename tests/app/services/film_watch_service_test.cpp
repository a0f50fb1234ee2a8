/*
 * These checks follow the watch-time streams of FilmWatchService from subscription to delivery.
 * Before any summary is written, each stream still delivers an empty value; a later write to the
 * team document then reaches the open ledger stream, and a user the database refuses gets an error
 * code instead. Recorders collect what arrives, so a wait has to come before the expectations that
 * read them.
 */
#include "film_team_fixture.h"

#include <app/services/film_watch_service.h>

#include <QObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

class FilmWatchServiceTest : public FilmTeamFixture {
protected:
    FilmWatchService m_service{app()};
};

TEST_F(FilmWatchServiceTest, SummariesAndTheLedgerReadEmptyUntilTheBackendWritesThem)
{
    signInAs("player");
    QObject screen;
    StreamRecorder<GameWatchSummary> game;
    StreamRecorder<GameWatchSummary> tape;
    StreamRecorder<QMap<QString, CutWatchSummary>> cuts;
    StreamRecorder<FilmStorageLedger> ledger;
    FilmSubscription a = m_service.gameWatchSummaryStream(u"T1"_s, u"g1"_s, &screen, game.onValue(), game.onError());
    FilmSubscription b = m_service.tapeWatchSummaryStream(u"T1"_s, u"t1"_s, &screen, tape.onValue(), tape.onError());
    FilmSubscription c = m_service.cutWatchSummariesStream(u"T1"_s, u"g1"_s, &screen, cuts.onValue(), cuts.onError());
    FilmSubscription d = m_service.storageLedgerStream(u"T1"_s, &screen, ledger.onValue(), ledger.onError());
    ASSERT_TRUE(waitUntil([&] {
        return !game.values.isEmpty() && !tape.values.isEmpty() && !cuts.values.isEmpty() && !ledger.values.isEmpty();
    }));
    EXPECT_EQ(game.values.last().gameId, QString());
    EXPECT_TRUE(game.values.last().viewers.isEmpty());
    EXPECT_EQ(game.values.last().totalSeconds, 0.0);
    EXPECT_TRUE(tape.values.last().viewers.isEmpty());
    EXPECT_TRUE(cuts.values.last().isEmpty());
    EXPECT_EQ(ledger.values.last().storageUsedSeconds, 0.0);
    // The ledger reports a cap of 72000 seconds, 20 hours, before the test writes one.
    EXPECT_EQ(ledger.values.last().storageCapSeconds, 72000.0);

    seed(u"filmTeams/T1"_s, {{u"storageUsedSeconds"_s, 3600.0}, {u"storageCapSeconds"_s, 7200.0}});
    // The write must cause exactly one further delivery. The label then turns seconds into hours:
    // 3600 / 3600 gives 1.0h and 7200 / 3600 gives 2h.
    ASSERT_TRUE(waitUntil([&] { return ledger.values.size() == 2; }));
    EXPECT_EQ(ledger.values.last().summaryLabel(), u"1.0h of 2h used"_s);

    signInAs("outsider");
    StreamRecorder<GameWatchSummary> refused;
    // Opened after the change of user, so the refusal applies to the new caller.
    FilmSubscription e = m_service.gameWatchSummaryStream(u"T1"_s, u"g1"_s, &screen, refused.onValue(), refused.onError());
    ASSERT_TRUE(waitUntil([&] { return !refused.errors.isEmpty(); }));
    EXPECT_EQ(refused.errors, QStringList{u"permission-denied"_s});
}
