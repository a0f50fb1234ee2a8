/*
 * Drives the film cuts service against a backend that holds real documents, checking both what a
 * call answers and what it leaves stored. A test seeds documents, signs in a role, runs the call
 * to its end and reads the documents back. The stream tests instead keep a recorder of values and
 * errors and wait for its count to grow before they change the next document. The last part covers
 * the team's tags and their migration, whose marker document decides whether a later run does any
 * work.
 */
#include "film_team_fixture.h"

#include <app/services/film_cuts_service.h>

#include <platform/documents/query_snapshot.h>
#include <platform/documents/timestamp.h>

#include <QObject>

#include <functional>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

class FilmCutsServiceTest : public FilmTeamFixture {
protected:
    // Built on the fixture's app, so it acts as whoever signInAs() signed in last and sees what
    // seed() writes.
    FilmCutsService m_service{app()};
};

// ---- Streams ----

TEST_F(FilmCutsServiceTest, ARemovedMembersOpenStreamFailsAtOnce)
{
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 1.0, 5.0));
    signInAs("player");
    QObject screen;
    StreamRecorder<QList<FilmCut>> cuts;
    FilmSubscription subscription = m_service.cutsStream(u"T1"_s, u"g1"_s, &screen, cuts.onValue(), cuts.onError());
    // The first value has to arrive before the member is removed. Otherwise the error could come
    // from a stream that never opened, not from one that was cut off.
    ASSERT_TRUE(waitUntil([&] { return cuts.values.size() == 1; }));

    // The removal goes straight to the backend, past the service, so the stream can learn of it
    // only through the data it listens to.
    ASSERT_TRUE(testing_support::runTask(backend().doc(u"teams/T1/members/"_s + uid("player")).remove()));
    ASSERT_TRUE(waitUntil([&] { return !cuts.errors.isEmpty(); }));
    // Comparing the whole list also shows that the loss of access was reported once. Nobody calls
    // cancel(), so the inactive subscription below ended by itself.
    EXPECT_EQ(cuts.errors, QStringList{u"permission-denied"_s});
    EXPECT_FALSE(subscription.isActive());
}

TEST_F(FilmCutsServiceTest, ADocumentThatDoesNotReadReachesTheStreamAsATypeErrorAndTheStreamGoesOn)
{
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 1.0, 5.0));
    QObject screen;
    StreamRecorder<QList<FilmCut>> cuts;
    FilmSubscription subscription = m_service.cutsStream(u"T1"_s, u"g1"_s, &screen, cuts.onValue(), cuts.onError());
    ASSERT_TRUE(waitUntil([&] { return cuts.values.size() == 1; }));
    // Team and game match, so the query delivers this document, but it does not read as a cut:
    // name holds the number 7 and endSec is absent.
    seed(u"filmCuts/c2"_s, {{u"teamId"_s, u"T1"_s}, {u"gameId"_s, u"g1"_s}, {u"startSec"_s, 2.0}, {u"name"_s, 7}});
    ASSERT_TRUE(waitUntil([&] { return cuts.errors.size() == 1; }));
    EXPECT_EQ(cuts.errors, QStringList{u"type-error"_s});
    // A failure comes back as code and message joined by a bar, and section() keeps the code. One
    // unreadable document makes the whole one-time read fail, although c1 is still readable.
    EXPECT_EQ(failure(m_service.cutsForGame(u"T1"_s, u"g1"_s)).section(u'|', 0, 0), u"type-error"_s);
    seed(u"filmCuts/c2"_s, cutData(u"g1"_s, 2.0, 3.0));
    // The count goes from 1 to 2 here, so the unreadable state in between produced an error and no
    // shortened list. The same subscription delivers both cuts once c2 can be read.
    ASSERT_TRUE(waitUntil([&] { return cuts.values.size() == 2; }));
    EXPECT_EQ(cuts.values.last().size(), 2);
    EXPECT_TRUE(subscription.isActive());
}

// Each value of the update stream is the sorted cuts and names the cuts it kept unchanged at the
// start and the end; a value the query did not give in sortCuts order (two cuts starting together,
// the one ending first with the later id) says nothing of its run, and neither does the first value
// in order after it.
TEST_F(FilmCutsServiceTest, TheUpdateStreamNamesTheUnchangedCutsOnlyWhileTheCutsComeInOrder)
{
    // Cut i starts at second i and ends one second later, so c3 runs from 3 to 4 and the ids
    // follow the start times.
    for (int i = 1; i <= 5; ++i) {
        seed(u"filmCuts/c%1"_s.arg(i), cutData(u"g1"_s, i, i + 1.0));
    }
    QObject screen;
    StreamRecorder<ListUpdate<FilmCut>> updates;
    FilmSubscription subscription =
        m_service.cutsUpdateStream(u"T1"_s, u"g1"_s, &screen, updates.onValue(), updates.onError());
    // Joins the ids into a std::string, the type of the expected field, so that a failed
    // comparison prints as readable text.
    const auto ids = [](const ListUpdate<FilmCut>& update) {
        QStringList out;
        for (const FilmCut& cut : update.items) {
            out.append(cut.id);
        }
        return out.join(u' ').toStdString();
    };
    // The steps build on each other and must stay in this order. In the second, c2 and c29 both
    // start at 2, and the query gives c2 first by id, while sortCuts puts c29 first because it
    // ends at 2.5, before 3. The fourth moves c29 to 2.5, which restores the order, but the value
    // before it was out of order, so head and tail stay 0. The last changes c4 alone: c1 c2 c29 c3
    // stand before it and c5 after it, which gives 4 and 1.
    const struct {
        const char* what;
        QString path;
        QVariantMap data;
        std::string ids;
        qsizetype head;
        qsizetype tail;
    } steps[] = {
        {"a cut renamed", u"filmCuts/c3"_s, [] {
             // Same times as the seeded c3 plus a name, so the order holds and just c3 differs:
             // two cuts before it and two after it are unchanged.
             QVariantMap data = cutData(u"g1"_s, 3, 4.0);
             data.insert(u"name"_s, u"Screen"_s);
             return data;
         }(), "c1 c2 c3 c4 c5", 2, 2},
        {"a cut starting with c2 and ending first", u"filmCuts/c29"_s, cutData(u"g1"_s, 2, 2.5), "c1 c29 c2 c3 c4 c5", 0, 0},
        {"still out of the query's order", u"filmCuts/c5"_s, cutData(u"g1"_s, 5, 5.5), "c1 c29 c2 c3 c4 c5", 0, 0},
        {"in order again, after a value out of it", u"filmCuts/c29"_s, cutData(u"g1"_s, 2.5, 2.7), "c1 c2 c29 c3 c4 c5", 0, 0},
        {"in order after a value in order", u"filmCuts/c4"_s, cutData(u"g1"_s, 4, 4.5), "c1 c2 c29 c3 c4 c5", 4, 1},
    };
    ASSERT_TRUE(waitUntil([&] { return updates.values.size() == 1; }));
    EXPECT_EQ(ids(updates.values.last()), "c1 c2 c3 c4 c5");
    // The first value has no earlier one to be compared with, so it claims no unchanged cuts.
    EXPECT_EQ(updates.values.last().head + updates.values.last().tail, 0);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Taken before the write, so the wait below asks for exactly one further value per step.
        const qsizetype before = updates.values.size();
        seed(step.path, step.data);
        ASSERT_TRUE(waitUntil([&] { return updates.values.size() == before + 1; }));
        // Bound after the wait, because a value appended later may move the list's elements and
        // leave an earlier reference dangling.
        const ListUpdate<FilmCut>& update = updates.values.last();
        EXPECT_EQ(ids(update), step.ids);
        EXPECT_EQ(update.head, step.head);
        EXPECT_EQ(update.tail, step.tail);
    }
    EXPECT_TRUE(updates.errors.isEmpty());
}

// ---- Cuts ----

TEST_F(FilmCutsServiceTest, CutsByIdsReadsInChunksAndAnswersInTheOrderAsked)
{
    QList<QPair<QString, QVariantMap>> cuts;
    QStringList ids;
    // The cuts are stored as c0 to c30 but asked for as c30 down to c0, so an answer in stored
    // order would fail the checks on position.
    for (int i = 0; i < 31; ++i) {
        cuts.append({u"filmCuts/c%1"_s.arg(i), cutData(u"g1"_s, i, i + 1.0)});
        ids.prepend(u"c%1"_s.arg(i));
    }
    seedMany(cuts);
    // This makes 33 ids asked for: the 31 cuts, one that does not exist and c3 a second time. The
    // missing id is dropped without an error and the repeated one is answered twice, hence 32. In
    // the request c25 is pushed to index 6 by the missing id, and in the answer it is back at 5.
    ids.insert(5, u"missing"_s);
    ids.append(u"c3"_s);
    signInAs("player");
    const QList<FilmCut> found = run(m_service.cutsByIds(ids));
    ASSERT_EQ(found.size(), 32);
    EXPECT_EQ(found.first().id, u"c30"_s);
    EXPECT_EQ(found.at(5).id, u"c25"_s);
    EXPECT_EQ(found.last().id, u"c3"_s);
    // An empty request gives an empty answer, not a failure.
    EXPECT_TRUE(run(m_service.cutsByIds({})).isEmpty());
}

TEST_F(FilmCutsServiceTest, UpdateCutWritesOnlyWhatIsGivenAndAlwaysItsAuthor)
{
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 1.0, 5.0));
    signInAs("coach");
    FilmCutsService::CutUpdate update;
    // A side and the wish to clear it are given together, and the clearing wins.
    update.side = u"O"_s;
    update.clearSide = true;
    update.downPinned = 3;
    update.name = u"  Counter "_s;
    run(m_service.updateCut(u"c1"_s, update));
    QVariantMap stored = read(u"filmCuts/c1"_s);
    // A cleared side stays in the document as null. contains() tells that apart from a removed
    // field, which value() alone cannot do, since it is invalid in both cases.
    EXPECT_TRUE(stored.contains(u"side"_s));
    EXPECT_FALSE(stored.value(u"side"_s).isValid());
    EXPECT_EQ(stored.value(u"downPinned"_s).toLongLong(), 3);
    EXPECT_EQ(stored.value(u"name"_s).toString(), u"Counter"_s);

    seed(u"filmCuts/c2"_s, cutData(u"g1"_s, 5.0, 6.0));
    // An update with nothing set is still a write: it records who made it and when.
    run(m_service.updateCut(u"c2"_s, {}));
    stored = read(u"filmCuts/c2"_s);
    EXPECT_EQ(stored.value(u"updatedBy"_s).toString(), uid("coach"));
    EXPECT_TRUE(stored.value(u"updatedAt"_s).canConvert<platform::Timestamp>());
    // With the two author fields taken out, the rest has to equal the seeded data, so any other
    // field the empty update wrote would show up here.
    stored.remove(u"updatedBy"_s);
    stored.remove(u"updatedAt"_s);
    EXPECT_EQ(stored, cutData(u"g1"_s, 5.0, 6.0));
}

TEST_F(FilmCutsServiceTest, ACutPlanCommitsWholeAndRevertsWhole)
{
    seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 0.0, 10.0));
    signInAs("coach");
    // c1 runs from 0 to 10. The plan cuts it off at 4, where the first span starts, and turns the
    // spans 4 to 7 and 7 to 10 into new cuts. The old end is kept in the plan because c1 no longer
    // holds it after the commit, and the revert needs it.
    CutPlan split;
    split.splitCutId = u"c1"_s;
    split.previousEnd = 10.0;
    split.spans = {TimeSpan{4.0, 7.0}, TimeSpan{7.0, 10.0}};
    // The two optional sides differ in target: the first goes to the first new cut, the second to
    // the cut being split. Here the new cut gets none and c1 gets O.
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
    // The deleted field is left out of a new cut altogether; it is not stored as false.
    EXPECT_FALSE(first.contains(u"deleted"_s));

    // The plan does not know the ids of the cuts it made, so the ids returned by the commit have
    // to be handed back with it.
    run(m_service.revertCutPlan(ids, split));
    EXPECT_EQ(read(u"filmCuts/c1"_s).value(u"endSec"_s).toDouble(), 10.0);
    // The revert removes the new documents themselves; it does not merely mark them as deleted.
    EXPECT_FALSE(exists(u"filmCuts/"_s + ids.at(0)));
    EXPECT_FALSE(exists(u"filmCuts/"_s + ids.at(1)));

    // A plan that fills a gap has no cut to split, so both spans become new cuts and no stored cut
    // is shortened. The side D lands on the first of them and the second gets none.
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
    // The three are c1 and the two cuts that filled the gap. The two from the split went with the
    // revert, and the failed plan added none.
    EXPECT_EQ(count(u"filmCuts"_s), 3);
}

// Undo of a split made by one coach while another edits the same game: the undo goes on only
// while every cut it touches is as the split left it, and otherwise changes nothing.
TEST_F(FilmCutsServiceTest, RevertingAPlanGivesTheSideBackOnlyWhenNobodyChangedItsCuts)
{
    // One plan serves all cases: c1 is shortened from 0 to 10 down to 0 to 4, and a single new cut
    // takes 4 to 10.
    CutPlan split;
    split.splitCutId = u"c1"_s;
    split.previousEnd = 10.0;
    split.spans = {TimeSpan{4.0, 10.0}};

    struct Case {
        const char* name;
        // What the second coach does to the game after the split; none: nothing.
        std::function<void(FilmCutsService&, const QString& created)> change;
        // Code and message joined by a bar; empty where the undo is expected to succeed.
        QString failure;
    };
    // Sets both times and nothing else. Against the split at 4, trim(4.0, 9.0) pulls in the end of
    // the new play, and trim(0.0, 3.5) moves c1's end away from the split.
    const auto trim = [](double start, double end) {
        FilmCutsService::CutUpdate update;
        update.startSec = start;
        update.endSec = end;
        return update;
    };
    const QList<Case> cases{
        {"untouched", {}, {}},
        {"new play trimmed",
         [&](FilmCutsService& other, const QString& created) { run(other.updateCut(created, trim(4.0, 9.0))); },
         u"failed-precondition|a play of the split was trimmed"_s},
        {"new play deleted",
         [&](FilmCutsService& other, const QString& created) {
             // This is an update that sets a flag on the cut, so the undo has to look at the flag
             // and not just at whether the document is there.
             FilmCutsService::CutUpdate update;
             update.deleted = true;
             run(other.updateCut(created, update));
         },
         u"failed-precondition|a play of the split was deleted"_s},
        {"split play trimmed",
         [&](FilmCutsService& other, const QString&) { run(other.updateCut(u"c1"_s, trim(0.0, 3.5))); },
         u"failed-precondition|the split play no longer ends at the split"_s},
        {"new play split again",
         [&](FilmCutsService& other, const QString& created) {
             // Splitting the new play at 7 shortens it from 10 to 7, so the undo reports it as
             // trimmed. Going on would bring c1 back to 10 and leave the cut from 7 to 10 lying
             // over it.
             CutPlan again;
             again.splitCutId = created;
             again.previousEnd = 10.0;
             again.spans = {TimeSpan{7.0, 10.0}};
             run(other.commitCutPlan(u"T1"_s, u"g1"_s, u"v1"_s, again, {}, std::nullopt, std::nullopt));
         },
         u"failed-precondition|a play of the split was trimmed"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed(u"filmCuts/c1"_s, cutData(u"g1"_s, 0.0, 10.0));
        signInAs("owner");
        const QStringList ids =
            run(m_service.commitCutPlan(u"T1"_s, u"g1"_s, u"v1"_s, split, {}, std::nullopt, u"O"_s));
        ASSERT_EQ(ids.size(), 1);
        if (c.change) {
            // The second coach works through a service object of their own on the same app.
            // Signing in changes the user for both objects, so the owner has to be signed in again
            // before the undo.
            signInAs("coach");
            FilmCutsService other(app());
            c.change(other, ids.first());
            signInAs("owner");
        }
        // Read after the other coach's change, so a refused undo is compared with the state that
        // coach left, not with the state right after the split.
        const QVariantMap splitBefore = read(u"filmCuts/c1"_s);
        const QVariantMap createdBefore = read(u"filmCuts/"_s + ids.first());
        const int before = count(u"filmCuts"_s);

        // The commit gave c1 the side O. With true as the last argument the undo is expected to
        // set it back to null as well as to restore the end.
        EXPECT_EQ(failure(m_service.revertCutPlan(ids, split, true)), c.failure);
        if (c.failure.isEmpty()) {
            EXPECT_EQ(read(u"filmCuts/c1"_s).value(u"endSec"_s).toDouble(), 10.0);
            EXPECT_TRUE(read(u"filmCuts/c1"_s).contains(u"side"_s));
            EXPECT_FALSE(read(u"filmCuts/c1"_s).value(u"side"_s).isValid());
            EXPECT_FALSE(exists(u"filmCuts/"_s + ids.first()));
        } else {
            EXPECT_EQ(read(u"filmCuts/c1"_s), splitBefore);
            EXPECT_EQ(read(u"filmCuts/"_s + ids.first()), createdBefore);
            EXPECT_EQ(count(u"filmCuts"_s), before);
        }
        // New cuts get generated ids and the cases leave different numbers of them. Emptying the
        // whole collection lets the next case start from nothing but its own c1.
        const std::optional<platform::QuerySnapshot> left =
            testing_support::runTask(backend().collection(u"filmCuts"_s).get());
        ASSERT_TRUE(left.has_value());
        for (const platform::DocumentSnapshot& cut : left->documents()) {
            ASSERT_TRUE(testing_support::runTask(backend().doc(cut.path()).remove()));
        }
    }
}

TEST_F(FilmCutsServiceTest, SyncDownTagsRewritesOutOfDateCutsInChunks)
{
    // 401 cuts one second apart, all with side O and without a tag for their down, so all of them
    // are out of date. The ids are padded to three digits, as in c005.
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
    // The expected tags fit a count that goes up to four and starts again: c000 is down 1, c004
    // would be down 1 again and c005 is down 2.
    EXPECT_EQ(read(u"filmCuts/c005"_s).value(u"tags"_s).toStringList(), QStringList{u"down_2"_s});
    // c400 is the last of the cuts, so its author shows that the rewriting went through to the
    // end.
    EXPECT_EQ(read(u"filmCuts/c400"_s).value(u"updatedBy"_s).toString(), uid("coach"));
    // A second run finds the tags already right and rewrites none, which makes the call
    // repeatable.
    EXPECT_EQ(run(m_service.syncDownTags(u"T1"_s, u"g1"_s)), 0);
}

// ---- Tags ----

TEST_F(FilmCutsServiceTest, SystemTagsAreWrittenAgainWithoutDuplicates)
{
    signInAs("coach");
    run(m_service.ensureSystemTags(u"T1"_s));
    // Tags such as first_down_gained have fixed ids, so the second call meets the same documents
    // and the count stays at 7.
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
    // Blitz was added after the system tags, yet it is not the last one listed, so the stream does
    // not follow the order of creation.
    EXPECT_EQ(tags.values.last().first().label, u"1st"_s);
    EXPECT_EQ(tags.values.last().last().label, u"Red Zone"_s);
}

TEST_F(FilmCutsServiceTest, TheTagMigrationRewritesOnceAndLogsThenAnswersAlreadyMigrated)
{
    // Eleven legacy tags, so that their cuts are looked up in two chunks of ten and one.
    const QStringList labels{u"1st down"_s,  u"first down"_s, u"2nd down"_s,  u"second down"_s,
                             u"3rd down"_s,  u"third-down"_s, u"4th down"_s,  u"fourth down"_s,
                             u"Red Zone"_s,  u"red_zone"_s,   u"RED ZONE"_s};
    // The ids run from L01 to L11. L01 to L08 name the four downs, two spellings each, and L09 to
    // L11 are three spellings of the red zone.
    for (int i = 0; i < labels.size(); ++i) {
        seed(u"teams/T1/filmTags/L%1"_s.arg(i + 1, 2, 10, QLatin1Char('0')), {{u"label"_s, labels.at(i)}});
    }
    seed(u"teams/T1/filmTags/blitz"_s, {{u"label"_s, u"Blitz"_s}});
    // L05 falls in the first chunk of ten and L11 in the second, so both lookups find this cut. It
    // must come out with both tags replaced and be counted once; a rewrite per chunk could lose
    // one of the replacements.
    QVariantMap both = cutData(u"g1"_s, 0.0, 1.0);
    both.insert(u"tags"_s, QStringList{u"L05"_s, u"blitz"_s, u"L11"_s});
    seed(u"filmCuts/both"_s, both);
    // The tag says second down and the pin says first. The migration translates the tag to down_2
    // but leaves a pin that is already there, while the cut above has no pin and gets 3 from its
    // tag.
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
    // No author was written, so a cut without legacy tags was not touched at all.
    EXPECT_FALSE(read(u"filmCuts/untouched"_s).contains(u"updatedBy"_s));
    // What remains is blitz. The eleven legacy tags are gone, and the migration does not create
    // the system tags that the cuts now name.
    EXPECT_EQ(count(u"teams/T1/filmTags"_s), 1);
    const QVariantMap marker = read(u"teams/T1/filmMeta/tagMigration"_s);
    EXPECT_EQ(marker.value(u"version"_s).toLongLong(), 1);
    EXPECT_EQ(marker.value(u"by"_s).toString(), uid("coach"));
    EXPECT_EQ(marker.value(u"cutsRewritten"_s).toLongLong(), 2);
    EXPECT_EQ(marker.value(u"tagsRemoved"_s).toStringList(), first.removed);

    // The marker is stored by now, so this run reports why it was skipped and logs nothing more.
    const TagMigrationResult second = run(m_service.migrateLegacyTags(u"T1"_s));
    EXPECT_EQ(second, (TagMigrationResult{{}, 0, u"already migrated"_s}));
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(FilmCutsServiceTest, AMigrationWithoutLegacyTagsStillRecordsItself)
{
    signInAs("coach");
    testing_support::LogCapture log;
    // An empty skip reason tells a run that found nothing to do from one that did not take place.
    EXPECT_EQ(run(m_service.migrateLegacyTags(u"T1"_s)), (TagMigrationResult{{}, 0, std::nullopt}));
    EXPECT_EQ(log.lines(), QStringList{u"[FilmService] tag migration v1 team=T1 removed=[] rewrote=0 plays"_s});
    EXPECT_EQ(read(u"teams/T1/filmMeta/tagMigration"_s).value(u"tagsRemoved"_s).toList(), QVariantList());
    // The marker counts for a player too, who gets the skipped answer and not a refusal.
    signInAs("player");
    EXPECT_EQ(run(m_service.migrateLegacyTags(u"T1"_s)).skipped, std::optional<QString>(u"already migrated"_s));
}
