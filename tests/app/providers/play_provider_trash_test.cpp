/*
 * Exercises the trash of the flag and tackle playbooks: moving plays, defenses and folders into
 * it, restoring them, deleting them for good, emptying it, expiry at load and failed saves. A test
 * acts through provider->library(mode), waits for the task with run(), then compares the lists in
 * memory with the JSON arrays in storage, and often with the number of change notifications. The
 * two modes keep their data under separate storage keys, so several tests also check that work on
 * one leaves the other alone. Lists are seeded into storage before init() or a load call reads
 * them, and the counters are cleared afterwards so that they cover just the steps under test.
 */
#include <app/providers/mode_playbook.h>

#include <tests/app/providers/play_provider_fixture.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Seeds both playbooks in storage and loads them before each test. The tests rely on the order of
// the seeded lists: p1 is the first flag item, folder A is at index 0 and folder B at index 1.
class PlayProviderTrashTest : public PlayProviderTest {
protected:
    // Two plays, a formation and a defense; folder A lists p1 and p2, folder B lists p1.
    void SetUp() override
    {
        Play p1 = makePlay(u"p1"_s, u"Blast"_s);
        // Membership is recorded in two places: the folder id on the play and the id list on the
        // folder. They are set separately here, so the tests can tell which of the two a deletion
        // or a restore touches.
        p1.groupId = u"A"_s;
        PlayGroup a(u"A"_s, u"Runs"_s, now());
        a.playIds = {u"p1"_s, u"p2"_s};
        PlayGroup b(u"B"_s, u"Favourites"_s, now());
        b.playIds = {u"p1"_s};
        putList(u"plays"_s, QList<Play>{p1, makePlay(u"p2"_s, u"Dive"_s), makePlay(u"f"_s, u"Trips"_s, PlayType::formation),
                                        makePlay(u"d"_s, u"Cover 2"_s, PlayType::defense)});
        putList(u"playGroups"_s, QList<PlayGroup>{a, b});
        putList(u"tacklePlays"_s, QList<Play>{makePlay(u"t1"_s, u"Power"_s)});
        putList(u"tackleGroups"_s, QList<PlayGroup>{PlayGroup(u"T"_s, u"Goal line"_s, now())});
        // Must follow the putList calls, because it loads what they stored.
        run(provider->init());
        // Loading may have notified, and the tests count changes from zero.
        changes->clear();
    }

    // Reads a folder's play ids from the stored JSON rather than from the library, so a change
    // made in memory but not saved shows up as a difference. The argument is a position in the
    // stored array, not an id. A position past the end also gives an empty list, since Qt returns
    // an undefined value there.
    QStringList storedFolderIds(qsizetype folder)
    {
        QStringList ids;
        for (const QJsonValue& id : storedArray(u"playGroups"_s).at(folder).toObject().value(u"playIds"_s).toArray()) {
            ids.append(id.toString());
        }
        return ids;
    }
};

TEST_F(PlayProviderTrashTest, TrashingAPlayTakesItOutOfEveryFolder)
{
    // Moves the time away from that of the seeded data, so the deletedAt check below proves that
    // the entry is stamped at deletion.
    clock.advanceMs(kHourMs);
    run(provider->library(AppMode::flag).deletePlay(u"p1"_s));
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).items()), (QStringList{u"p2"_s, u"f"_s, u"d"_s}));
    EXPECT_EQ(storedFolderIds(0), QStringList{u"p2"_s});
    EXPECT_TRUE(storedFolderIds(1).isEmpty());
    ASSERT_EQ(provider->library(AppMode::flag).trash().size(), 1);
    // Copied by value, so its id is still usable once the restore has removed the entry from the
    // trash.
    const DeletedItem entry = provider->library(AppMode::flag).trash().at(0);
    EXPECT_EQ(entry.type, DeletedItemType::play);
    // An entry has an identifier of its own, distinct from that of the play inside it. Restoring
    // and permanent deletion take the entry's identifier.
    EXPECT_NE(entry.id, u"p1"_s);
    EXPECT_EQ(entry.play->id, u"p1"_s);
    EXPECT_EQ(entry.deletedAt, now());
    EXPECT_EQ(storedArray(u"deletedItems"_s).size(), 1);
    // The play list, two folders and the trash changed, yet listeners hear of it once.
    EXPECT_EQ(changes->count(), 1);

    // Restoring puts the play back at the end, in no folder's list, with its folder id.
    run(provider->library(AppMode::flag).restoreDeletedItem(entry.id));
    // The play was first before the deletion. The order is now p2, f, d, p1, so a restore does not
    // bring back the old position.
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).items()).last(), u"p1"_s);
    EXPECT_EQ(provider->library(AppMode::flag).items().last().groupId, std::optional<QString>(u"A"_s));
    EXPECT_EQ(storedFolderIds(0), QStringList{u"p2"_s});
    EXPECT_TRUE(provider->library(AppMode::flag).trash().isEmpty());
    EXPECT_TRUE(storedArray(u"deletedItems"_s).isEmpty());
}

TEST_F(PlayProviderTrashTest, DefensesFormationsAndTacklePlays)
{
    run(provider->library(AppMode::flag).deleteDefense(u"d"_s));
    run(provider->library(AppMode::flag).deletePlay(u"f"_s));
    run(provider->library(AppMode::tackle).deletePlay(u"t1"_s));
    // Entries are appended, so the defense trashed first is at 0 and the formation at 1.
    EXPECT_EQ(provider->library(AppMode::flag).trash().at(0).type, DeletedItemType::defense);
    // A formation goes through deletePlay and is filed as a play. What it really is survives in
    // the type of the play held by the entry, checked next.
    EXPECT_EQ(provider->library(AppMode::flag).trash().at(1).type, DeletedItemType::play);
    EXPECT_EQ(provider->library(AppMode::flag).trash().at(1).play->type, PlayType::formation);
    EXPECT_TRUE(provider->library(AppMode::tackle).items().isEmpty());
    ASSERT_EQ(provider->library(AppMode::tackle).trash().size(), 1);
    EXPECT_EQ(storedArray(u"tackleDeletedItems"_s).size(), 1);

    run(provider->library(AppMode::flag).restoreDeletedItem(provider->library(AppMode::flag).trash().at(0).id));
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).defenses()), QStringList{u"d"_s});
}

TEST_F(PlayProviderTrashTest, FoldersGoToTheTrashWithoutTheirPlays)
{
    run(provider->library(AppMode::flag).deleteGroup(u"A"_s));
    EXPECT_EQ(provider->library(AppMode::flag).groups().size(), 1);
    EXPECT_EQ(provider->library(AppMode::flag).items().size(), 4);
    // Deleting the folder leaves the folder id on its play, so the play points to A again as soon
    // as the folder is restored.
    EXPECT_EQ(provider->library(AppMode::flag).items().at(0).groupId, std::optional<QString>(u"A"_s));
    EXPECT_EQ(provider->library(AppMode::flag).trash().at(0).displayName(), u"Runs"_s);

    run(provider->library(AppMode::flag).restoreDeletedItem(provider->library(AppMode::flag).trash().at(0).id));
    // The restored folder is appended after B and still has its own list of plays, unlike a
    // restored play, which is not put back into any list.
    EXPECT_EQ(provider->library(AppMode::flag).groups().last().playIds, (QStringList{u"p1"_s, u"p2"_s}));

    run(provider->library(AppMode::tackle).deleteGroup(u"T"_s));
    EXPECT_TRUE(provider->library(AppMode::tackle).groups().isEmpty());
    EXPECT_EQ(provider->library(AppMode::tackle).trash().at(0).type, DeletedItemType::folder);
}

TEST_F(PlayProviderTrashTest, RestoringNeverDuplicatesAnIdentifierInUse)
{
    // The designer still holds a play that was trashed from its play list, and saves it again.
    provider->editor().loadPlay(provider->library(AppMode::flag).items().at(0));
    provider->setPlayName(u"Blast 2"_s);
    run(provider->library(AppMode::flag).deletePlay(u"p1"_s));
    // Puts p1 back into the book as "Blast 2" while the trash still holds p1 as "Blast", which
    // sets up the clash of identifiers for the first restore.
    run(provider->saveCurrentPlay());
    run(provider->library(AppMode::flag).deleteGroup(u"B"_s));
    // Replaces the whole stored list, so A is gone too and one folder is left, reusing the
    // identifier B. With the restored folder this makes the two expected below.
    putList(u"playGroups"_s, QList<PlayGroup>{PlayGroup(u"B"_s, u"Came back"_s, now())});
    run(provider->loadPlayGroups(AppMode::flag));

    // Taken after the save, so it already contains p1. Restoring must leave both the ids and their
    // order as they are here.
    const QStringList before = idsOf(provider->library(AppMode::flag).items());
    EXPECT_EQ(run(provider->library(AppMode::flag).restoreDeletedItem(provider->library(AppMode::flag).trash().at(0).id)),
              recently_deleted::RestoreOutcome::restored);
    // The same expression now names the folder: the first restore removed the play's entry, so the
    // folder's entry moved from 1 to 0.
    run(provider->library(AppMode::flag).restoreDeletedItem(provider->library(AppMode::flag).trash().at(0).id));

    // The play still in the book is replaced where it stands by the version in the trash, not
    // joined by a second copy.
    const QStringList ids = idsOf(provider->library(AppMode::flag).items());
    EXPECT_EQ(ids, before);
    EXPECT_EQ(ids.count(u"p1"_s), 1);
    EXPECT_EQ(provider->library(AppMode::flag).items().at(ids.indexOf(u"p1"_s)).name, u"Blast"_s);
    // Storage must hold the same single copy in the same place, or the next load would bring back
    // a different book.
    EXPECT_EQ(storedIds(u"plays"_s), ids);
    EXPECT_EQ(storedArray(u"plays"_s).at(ids.indexOf(u"p1"_s)).toObject().value(u"name"_s).toString(), u"Blast"_s);
    // A folder whose identifier is in use again comes back beside it under a new one.
    ASSERT_EQ(provider->library(AppMode::flag).groups().size(), 2);
    EXPECT_NE(provider->library(AppMode::flag).groups().at(1).id, u"B"_s);
    EXPECT_EQ(provider->library(AppMode::flag).groups().at(1).name, u"Favourites"_s);
    EXPECT_TRUE(provider->library(AppMode::flag).trash().isEmpty());

    // Trashing the play again takes the one play with that identifier.
    run(provider->library(AppMode::flag).deletePlay(u"p1"_s));
    EXPECT_FALSE(idsOf(provider->library(AppMode::flag).items()).contains(u"p1"_s));
    // The name shows that the play trashed this time is the restored version, not the one saved
    // from the designer.
    EXPECT_EQ(provider->library(AppMode::flag).trash().last().play->name, u"Blast"_s);
}

TEST_F(PlayProviderTrashTest, MovingAnUnknownIdDoesNothing)
{
    // Drops the writes recorded during set-up, so the list must still be empty after the calls
    // below.
    stored().clearWrites();
    run(provider->library(AppMode::flag).deletePlay(u"nope"_s));
    run(provider->library(AppMode::flag).deleteDefense(u"nope"_s));
    // This id exists, but in the flag playbook. A lookup in the tackle playbook must not find it,
    // and the same goes for folder A below.
    run(provider->library(AppMode::tackle).deletePlay(u"p1"_s));
    run(provider->library(AppMode::flag).deleteGroup(u"nope"_s));
    run(provider->library(AppMode::tackle).deleteGroup(u"A"_s));
    run(provider->library(AppMode::flag).restoreDeletedItem(u"nope"_s));
    EXPECT_EQ(changes->count(), 0);
    // An unknown id must end the call before any save, even one that would store the same data
    // again.
    EXPECT_TRUE(stored().writes().isEmpty());
}

TEST_F(PlayProviderTrashTest, PermanentDeletionAndEmptyingLeaveTheTackleTrashAlone)
{
    run(provider->library(AppMode::flag).deletePlay(u"p1"_s));
    run(provider->library(AppMode::flag).deletePlay(u"p2"_s));
    run(provider->library(AppMode::tackle).deletePlay(u"t1"_s));
    // The entry at 0 belongs to p1, trashed first, so p2 is the one left.
    run(provider->library(AppMode::flag).permanentlyDeleteItem(provider->library(AppMode::flag).trash().at(0).id));
    EXPECT_EQ(provider->library(AppMode::flag).trash().size(), 1);
    EXPECT_EQ(provider->library(AppMode::flag).trash().at(0).play->id, u"p2"_s);
    run(provider->library(AppMode::flag).emptyTrash());
    EXPECT_TRUE(provider->library(AppMode::flag).trash().isEmpty());
    EXPECT_TRUE(storedArray(u"deletedItems"_s).isEmpty());
    EXPECT_EQ(provider->library(AppMode::tackle).trash().size(), 1);
    EXPECT_EQ(storedArray(u"tackleDeletedItems"_s).size(), 1);
}

TEST_F(PlayProviderTrashTest, AnEntryWithNothingToRestoreSaysSoAndStays)
{
    // The first two entries name a type but carry no content. The third carries its template, so
    // it is the one that can be restored.
    DeletedItem legacy{.id = u"e"_s, .type = DeletedItemType::formation, .deletedAt = now()};
    DeletedItem empty{.id = u"e1"_s, .type = DeletedItemType::play, .deletedAt = now()};
    DeletedItem saved{.id = u"e2"_s, .type = DeletedItemType::defenseTemplate, .deletedAt = now(),
                      .defenseTemplate = DefenseTemplate(u"t"_s, u"Zones"_s, {}, now())};
    putList(u"deletedItems"_s, QList<DeletedItem>{legacy, empty, saved});
    // Loads again, because the first load in SetUp ran before this list was stored.
    run(provider->init());
    changes->clear();
    stored().clearWrites();

    using recently_deleted::RestoreOutcome;
    // An entry that is found but empty gives nothingToRestore, while an unknown id gives notFound.
    // Both leave the trash, the items and the storage as they were.
    EXPECT_EQ(run(provider->library(AppMode::flag).restoreDeletedItem(u"e"_s)), RestoreOutcome::nothingToRestore);
    EXPECT_EQ(run(provider->library(AppMode::flag).restoreDeletedItem(u"e1"_s)), RestoreOutcome::nothingToRestore);
    EXPECT_EQ(run(provider->library(AppMode::flag).restoreDeletedItem(u"nope"_s)), RestoreOutcome::notFound);
    EXPECT_EQ(provider->library(AppMode::flag).items().size(), 4);
    EXPECT_EQ(provider->library(AppMode::flag).trash().size(), 3);
    EXPECT_EQ(changes->count(), 0);
    EXPECT_TRUE(stored().writes().isEmpty());

    EXPECT_EQ(run(provider->library(AppMode::flag).restoreDeletedItem(u"e2"_s)), RestoreOutcome::restored);
    EXPECT_EQ(provider->library(AppMode::flag).defenseTemplates().size(), 1);
    EXPECT_EQ(storedArray(u"defenseTemplates"_s).size(), 1);
    // The legacy entries leave only when deleted for good.
    run(provider->library(AppMode::flag).permanentlyDeleteItem(u"e"_s));
    // Of the three entries, e2 left by being restored and e by permanent deletion, which leaves
    // e1.
    EXPECT_EQ(storedIds(u"deletedItems"_s), QStringList{u"e1"_s});
}

TEST_F(PlayProviderTrashTest, TheTackleTrashIsRestoredDeletedFromAndEmptiedOnItsOwn)
{
    // Replaces the single tackle play from SetUp with three, so that one can be restored, one
    // deleted for good and one emptied away.
    putList(u"tacklePlays"_s, QList<Play>{makePlay(u"t1"_s, u"Power"_s), makePlay(u"t2"_s, u"Counter"_s),
                                          makePlay(u"t3"_s, u"Trap"_s)});
    PlayGroup goalLine(u"T"_s, u"Goal line"_s, now());
    goalLine.playIds = {u"t1"_s};
    putList(u"tackleGroups"_s, QList<PlayGroup>{goalLine});
    run(provider->init());
    // Gives the flag trash one entry of its own, which must survive everything done to the tackle
    // trash below.
    run(provider->library(AppMode::flag).deletePlay(u"p2"_s));
    run(provider->library(AppMode::tackle).deletePlay(u"t1"_s));
    run(provider->library(AppMode::tackle).deletePlay(u"t2"_s));
    run(provider->library(AppMode::tackle).deletePlay(u"t3"_s));
    ASSERT_EQ(provider->library(AppMode::tackle).trash().size(), 3);
    // The library and the provider's playbook must show the same trash.
    EXPECT_EQ(provider->library(AppMode::tackle).trash(), provider->playbook(AppMode::tackle).trash.items());
    changes->clear();

    const QString power = provider->library(AppMode::tackle).trash().at(0).id;
    EXPECT_EQ(run(provider->library(AppMode::tackle).restoreDeletedItem(power)), recently_deleted::RestoreOutcome::restored);
    EXPECT_EQ(idsOf(provider->library(AppMode::tackle).items()), QStringList{u"t1"_s});
    EXPECT_EQ(storedIds(u"tacklePlays"_s), QStringList{u"t1"_s});
    // Trashing t1 took it out of the folder's list, and the restore does not add it again.
    EXPECT_TRUE(provider->library(AppMode::tackle).groups().at(0).playIds.isEmpty()) << "a restored play is in no folder's list";
    EXPECT_EQ(storedArray(u"tackleDeletedItems"_s).size(), 2);
    EXPECT_EQ(changes->count(), 1);
    EXPECT_TRUE(idsOf(provider->library(AppMode::flag).items()).size() == 3 && provider->library(AppMode::flag).trash().size() == 1)
        << "the flag playbook and trash are untouched";

    // With t1 restored, the trash holds t2 and t3. Removing the first leaves t3.
    run(provider->library(AppMode::tackle).permanentlyDeleteItem(provider->library(AppMode::tackle).trash().at(0).id));
    EXPECT_EQ(provider->library(AppMode::tackle).trash().at(0).play->id, u"t3"_s);
    run(provider->library(AppMode::tackle).emptyTrash());
    EXPECT_TRUE(provider->library(AppMode::tackle).trash().isEmpty());
    EXPECT_TRUE(storedArray(u"tackleDeletedItems"_s).isEmpty());
    EXPECT_EQ(provider->library(AppMode::flag).trash().size(), 1);
    EXPECT_EQ(storedArray(u"deletedItems"_s).size(), 1);

    // A flag entry identifier means nothing to the tackle trash.
    EXPECT_EQ(run(provider->library(AppMode::tackle).restoreDeletedItem(provider->library(AppMode::flag).trash().at(0).id)),
              recently_deleted::RestoreOutcome::notFound);
    EXPECT_EQ(provider->library(AppMode::flag).trash().size(), 1);
}

TEST_F(PlayProviderTrashTest, ExpiredEntriesAreDroppedAtLoad)
{
    // Builds an entry deleted ageMs before the test's present. A second fake clock is set back by
    // that much, so the shared clock that init() measures against does not move.
    const auto entryAged = [&](const QString& id, qint64 ageMs) {
        platform::FakeClock then(clock.now().addMSecs(-ageMs));
        return DeletedItem{.id = id, .type = DeletedItemType::play, .deletedAt = LocalDateTime::now(then),
                           .play = makePlay(id + u"-play"_s, id)};
    };
    // The ages sit on both sides of the 30-day limit: 29 days and 23 hours is kept, while exactly
    // 30 days is already expired.
    putList(u"deletedItems"_s, QList<DeletedItem>{entryAged(u"fresh"_s, 0), entryAged(u"almost"_s, 29 * kDayMs + 23 * kHourMs),
                                                  entryAged(u"expired"_s, 30 * kDayMs)});
    const QList<DeletedItem> tackleTrash{entryAged(u"old"_s, 30 * kDayMs), entryAged(u"older"_s, 90 * kDayMs)};
    putList(u"tackleDeletedItems"_s, tackleTrash);
    // The raw text is kept so that it can be compared exactly after the load.
    const std::optional<QString> storedTackleTrash = stored().storedString(u"tackleDeletedItems"_s);
    stored().clearWrites();
    changes->clear();

    run(provider->init());
    ASSERT_EQ(provider->library(AppMode::flag).trash().size(), 2);
    EXPECT_EQ(provider->library(AppMode::flag).trash().at(1).id, u"almost"_s);
    // One hour is left of the 30 days, and it still counts as a day rather than 0.
    EXPECT_EQ(provider->library(AppMode::flag).trash().at(1).daysRemaining(clock), 1);
    // The flag trash is saved again after pruning, so storage drops from three entries to two.
    EXPECT_EQ(storedArray(u"deletedItems"_s).size(), 2);

    // The tackle trash is pruned in memory only, and an empty result does not notify.
    EXPECT_TRUE(provider->library(AppMode::tackle).trash().isEmpty());
    EXPECT_EQ(stored().storedString(u"tackleDeletedItems"_s), storedTackleTrash);
    // Writing the same text again would pass the comparison above, so the written keys are checked
    // as well.
    EXPECT_FALSE(writtenKeys().contains(u"tackleDeletedItems"_s));
}

TEST_F(PlayProviderTrashTest, AFailedTrashSaveIsLoggedAndTheMoveChangesNothing)
{
    // Fails the trash key alone. If the plays were saved on their own, they would get through and
    // p2 would be lost from both the book and the trash.
    stored().setFailWrites(u"deletedItems"_s, true);
    testing_support::LogCapture log;
    EXPECT_TRUE(failure(provider->library(AppMode::flag).deletePlay(u"p2"_s)).contains(u"Simulated write failure"_s));
    EXPECT_TRUE(log.contains(u"Error saving deleted items: Simulated write failure"_s));
    // The plays and folders written with the trash are not written either.
    EXPECT_EQ(changes->count(), 0);
    EXPECT_EQ(storedIds(u"plays"_s).size(), 4);
    EXPECT_EQ(storedFolderIds(0), (QStringList{u"p1"_s, u"p2"_s}));
    // Memory must match storage after the failure: p2 is still in the book and has no entry in the
    // trash.
    EXPECT_EQ(provider->library(AppMode::flag).items().size(), 4);
    EXPECT_TRUE(provider->library(AppMode::flag).trash().isEmpty());
}

TEST_F(PlayProviderTrashTest, AFailedSaveOfAChangeOfTheTrashOrTheDefaultAloneIsLoggedReachesTheCallerAndChangesNothing)
{
    // Runs while writes still work, so the trash holds one entry for the cases below.
    run(provider->library(AppMode::flag).deletePlay(u"p2"_s));
    const QString entry = provider->library(AppMode::flag).trash().first().id;
    // Pairs a change with the message it must log. The changes are stored as functions, so their
    // tasks are created inside the loop, once writes are set to fail.
    const struct {
        const char* name;
        std::function<QCoro::Task<void>(ModePlaybook&)> change;
        QString logged;
    } cases[] = {
        {"a permanent deletion", [entry](ModePlaybook& book) { return book.permanentlyDeleteItem(entry); },
         u"Error saving deleted items: Simulated write failure"_s},
        {"emptying the trash", [](ModePlaybook& book) { return book.emptyTrash(); },
         u"Error saving deleted items: Simulated write failure"_s},
        {"a default formation", [](ModePlaybook& book) { return book.setDefaultFormation(u"f"_s); },
         u"Error saving default formation: Simulated write failure"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        changes->clear();
        stored().setFailAllWrites(true);
        // Created anew for each case, so a message logged by an earlier case cannot satisfy this
        // one.
        testing_support::LogCapture log;
        EXPECT_TRUE(failure(c.change(provider->library(AppMode::flag))).contains(u"Simulated write failure"_s));
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(changes->count(), 0);
        stored().setFailAllWrites(false);
        // The entry surviving is also what the next case needs: emptying the trash has something
        // to remove only if the failed permanent deletion left it there.
        EXPECT_EQ(provider->library(AppMode::flag).trash().size(), 1);
        EXPECT_FALSE(provider->library(AppMode::flag).defaultFormationId().has_value());
    }
}

} // namespace
