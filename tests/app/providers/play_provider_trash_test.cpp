#include <app/providers/mode_playbook.h>

#include <tests/app/providers/play_provider_fixture.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

class PlayProviderTrashTest : public PlayProviderTest {
protected:
    // Two plays, a formation and a defense; folder A lists p1 and p2, folder B lists p1.
    void SetUp() override
    {
        Play p1 = makePlay(u"p1"_s, u"Blast"_s);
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
        run(provider->init());
        changes->clear();
    }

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
    clock.advanceMs(kHourMs);
    run(provider->movePlayToTrash(u"p1"_s));
    EXPECT_EQ(idsOf(provider->allPlays()), (QStringList{u"p2"_s, u"f"_s, u"d"_s}));
    EXPECT_EQ(storedFolderIds(0), QStringList{u"p2"_s});
    EXPECT_TRUE(storedFolderIds(1).isEmpty());
    ASSERT_EQ(provider->deletedItems().size(), 1);
    const DeletedItem& entry = provider->deletedItems().at(0);
    EXPECT_EQ(entry.type, DeletedItemType::play);
    EXPECT_NE(entry.id, u"p1"_s);
    EXPECT_EQ(entry.play->id, u"p1"_s);
    EXPECT_EQ(entry.deletedAt, now());
    EXPECT_EQ(storedArray(u"deletedItems"_s).size(), 1);
    EXPECT_EQ(changes->count(), 1);

    // Restoring puts the play back at the end, in no folder's list, with its folder id.
    run(provider->restoreDeletedItem(entry.id));
    EXPECT_EQ(idsOf(provider->allPlays()).last(), u"p1"_s);
    EXPECT_EQ(provider->allPlays().last().groupId, std::optional<QString>(u"A"_s));
    EXPECT_EQ(storedFolderIds(0), QStringList{u"p2"_s});
    EXPECT_TRUE(provider->deletedItems().isEmpty());
    EXPECT_TRUE(storedArray(u"deletedItems"_s).isEmpty());
}

TEST_F(PlayProviderTrashTest, DefensesFormationsAndTacklePlays)
{
    run(provider->moveDefenseToTrash(u"d"_s));
    run(provider->deletePlay(u"f"_s));
    run(provider->deleteTacklePlay(u"t1"_s));
    EXPECT_EQ(provider->deletedItems().at(0).type, DeletedItemType::defense);
    EXPECT_EQ(provider->deletedItems().at(1).type, DeletedItemType::play);
    EXPECT_EQ(provider->deletedItems().at(1).play->type, PlayType::formation);
    EXPECT_TRUE(provider->tacklePlays().isEmpty());
    ASSERT_EQ(provider->tackleDeletedItems().size(), 1);
    EXPECT_EQ(storedArray(u"tackleDeletedItems"_s).size(), 1);

    run(provider->restoreDeletedItem(provider->deletedItems().at(0).id));
    EXPECT_EQ(idsOf(provider->defenses()), QStringList{u"d"_s});
}

TEST_F(PlayProviderTrashTest, FoldersGoToTheTrashWithoutTheirPlays)
{
    run(provider->moveFolderToTrash(u"A"_s));
    EXPECT_EQ(provider->playGroups().size(), 1);
    EXPECT_EQ(provider->allPlays().size(), 4);
    EXPECT_EQ(provider->allPlays().at(0).groupId, std::optional<QString>(u"A"_s));
    EXPECT_EQ(provider->deletedItems().at(0).displayName(), u"Runs"_s);

    run(provider->restoreDeletedItem(provider->deletedItems().at(0).id));
    EXPECT_EQ(provider->playGroups().last().playIds, (QStringList{u"p1"_s, u"p2"_s}));

    run(provider->deleteTacklePlayGroup(u"T"_s));
    EXPECT_TRUE(provider->tackleGroups().isEmpty());
    EXPECT_EQ(provider->tackleDeletedItems().at(0).type, DeletedItemType::folder);
}

TEST_F(PlayProviderTrashTest, RestoringNeverDuplicatesAnIdentifierInUse)
{
    // The designer still holds a play that was trashed from its play list, and saves it again.
    provider->loadPlay(provider->allPlays().at(0));
    provider->setPlayName(u"Blast 2"_s);
    run(provider->movePlayToTrash(u"p1"_s));
    run(provider->saveCurrentPlay());
    run(provider->moveFolderToTrash(u"B"_s));
    putList(u"playGroups"_s, QList<PlayGroup>{PlayGroup(u"B"_s, u"Came back"_s, now())});
    run(provider->loadPlayGroups());

    const QStringList before = idsOf(provider->allPlays());
    EXPECT_EQ(run(provider->restoreDeletedItem(provider->deletedItems().at(0).id)), recently_deleted::RestoreOutcome::restored);
    run(provider->restoreDeletedItem(provider->deletedItems().at(0).id));

    // The play still in the book is replaced where it stands by the version in the trash, not
    // joined by a second copy.
    const QStringList ids = idsOf(provider->allPlays());
    EXPECT_EQ(ids, before);
    EXPECT_EQ(ids.count(u"p1"_s), 1);
    EXPECT_EQ(provider->allPlays().at(ids.indexOf(u"p1"_s)).name, u"Blast"_s);
    EXPECT_EQ(storedIds(u"plays"_s), ids);
    EXPECT_EQ(storedArray(u"plays"_s).at(ids.indexOf(u"p1"_s)).toObject().value(u"name"_s).toString(), u"Blast"_s);
    // A folder whose identifier is in use again comes back beside it under a new one.
    ASSERT_EQ(provider->playGroups().size(), 2);
    EXPECT_NE(provider->playGroups().at(1).id, u"B"_s);
    EXPECT_EQ(provider->playGroups().at(1).name, u"Favourites"_s);
    EXPECT_TRUE(provider->deletedItems().isEmpty());

    // Trashing the play again takes the one play with that identifier.
    run(provider->movePlayToTrash(u"p1"_s));
    EXPECT_FALSE(idsOf(provider->allPlays()).contains(u"p1"_s));
    EXPECT_EQ(provider->deletedItems().last().play->name, u"Blast"_s);
}

TEST_F(PlayProviderTrashTest, MovingAnUnknownIdDoesNothing)
{
    stored().clearWrites();
    run(provider->movePlayToTrash(u"nope"_s));
    run(provider->moveDefenseToTrash(u"nope"_s));
    run(provider->moveTacklePlayToTrash(u"p1"_s));
    run(provider->moveFolderToTrash(u"nope"_s));
    run(provider->deleteTacklePlayGroup(u"A"_s));
    run(provider->restoreDeletedItem(u"nope"_s));
    EXPECT_EQ(changes->count(), 0);
    EXPECT_TRUE(stored().writes().isEmpty());
}

TEST_F(PlayProviderTrashTest, PermanentDeletionAndEmptyingLeaveTheTackleTrashAlone)
{
    run(provider->movePlayToTrash(u"p1"_s));
    run(provider->movePlayToTrash(u"p2"_s));
    run(provider->moveTacklePlayToTrash(u"t1"_s));
    run(provider->permanentlyDeleteItem(provider->deletedItems().at(0).id));
    EXPECT_EQ(provider->deletedItems().size(), 1);
    EXPECT_EQ(provider->deletedItems().at(0).play->id, u"p2"_s);
    run(provider->emptyTrash());
    EXPECT_TRUE(provider->deletedItems().isEmpty());
    EXPECT_TRUE(storedArray(u"deletedItems"_s).isEmpty());
    EXPECT_EQ(provider->tackleDeletedItems().size(), 1);
    EXPECT_EQ(storedArray(u"tackleDeletedItems"_s).size(), 1);
}

TEST_F(PlayProviderTrashTest, AnEntryWithNothingToRestoreSaysSoAndStays)
{
    DeletedItem legacy{.id = u"e"_s, .type = DeletedItemType::formation, .deletedAt = now()};
    DeletedItem empty{.id = u"e1"_s, .type = DeletedItemType::play, .deletedAt = now()};
    DeletedItem saved{.id = u"e2"_s, .type = DeletedItemType::defenseTemplate, .deletedAt = now(),
                      .defenseTemplate = DefenseTemplate(u"t"_s, u"Zones"_s, {}, now())};
    putList(u"deletedItems"_s, QList<DeletedItem>{legacy, empty, saved});
    run(provider->init());
    changes->clear();
    stored().clearWrites();

    using recently_deleted::RestoreOutcome;
    EXPECT_EQ(run(provider->restoreDeletedItem(u"e"_s)), RestoreOutcome::nothingToRestore);
    EXPECT_EQ(run(provider->restoreDeletedItem(u"e1"_s)), RestoreOutcome::nothingToRestore);
    EXPECT_EQ(run(provider->restoreDeletedItem(u"nope"_s)), RestoreOutcome::notFound);
    EXPECT_EQ(provider->allPlays().size(), 4);
    EXPECT_EQ(provider->deletedItems().size(), 3);
    EXPECT_EQ(changes->count(), 0);
    EXPECT_TRUE(stored().writes().isEmpty());

    EXPECT_EQ(run(provider->restoreDeletedItem(u"e2"_s)), RestoreOutcome::restored);
    EXPECT_EQ(provider->defenseTemplates().size(), 1);
    EXPECT_EQ(storedArray(u"defenseTemplates"_s).size(), 1);
    // The legacy entries leave only when deleted for good.
    run(provider->permanentlyDeleteItem(u"e"_s));
    EXPECT_EQ(storedIds(u"deletedItems"_s), QStringList{u"e1"_s});
}

TEST_F(PlayProviderTrashTest, TheTackleTrashIsRestoredDeletedFromAndEmptiedOnItsOwn)
{
    putList(u"tacklePlays"_s, QList<Play>{makePlay(u"t1"_s, u"Power"_s), makePlay(u"t2"_s, u"Counter"_s),
                                          makePlay(u"t3"_s, u"Trap"_s)});
    PlayGroup goalLine(u"T"_s, u"Goal line"_s, now());
    goalLine.playIds = {u"t1"_s};
    putList(u"tackleGroups"_s, QList<PlayGroup>{goalLine});
    run(provider->init());
    run(provider->movePlayToTrash(u"p2"_s));
    run(provider->deleteTacklePlay(u"t1"_s));
    run(provider->deleteTacklePlay(u"t2"_s));
    run(provider->deleteTacklePlay(u"t3"_s));
    ASSERT_EQ(provider->deletedItems(AppMode::tackle).size(), 3);
    EXPECT_EQ(&provider->deletedItems(AppMode::tackle), &provider->tackleDeletedItems());
    changes->clear();

    const QString power = provider->tackleDeletedItems().at(0).id;
    EXPECT_EQ(run(provider->restoreTackleDeletedItem(power)), recently_deleted::RestoreOutcome::restored);
    EXPECT_EQ(idsOf(provider->tacklePlays()), QStringList{u"t1"_s});
    EXPECT_EQ(storedIds(u"tacklePlays"_s), QStringList{u"t1"_s});
    EXPECT_TRUE(provider->tackleGroups().at(0).playIds.isEmpty()) << "a restored play is in no folder's list";
    EXPECT_EQ(storedArray(u"tackleDeletedItems"_s).size(), 2);
    EXPECT_EQ(changes->count(), 1);
    EXPECT_TRUE(idsOf(provider->allPlays()).size() == 3 && provider->deletedItems().size() == 1)
        << "the flag playbook and trash are untouched";

    run(provider->permanentlyDeleteTackleItem(provider->tackleDeletedItems().at(0).id));
    EXPECT_EQ(provider->tackleDeletedItems().at(0).play->id, u"t3"_s);
    run(provider->emptyTackleTrash());
    EXPECT_TRUE(provider->tackleDeletedItems().isEmpty());
    EXPECT_TRUE(storedArray(u"tackleDeletedItems"_s).isEmpty());
    EXPECT_EQ(provider->deletedItems().size(), 1);
    EXPECT_EQ(storedArray(u"deletedItems"_s).size(), 1);

    // A flag entry identifier means nothing to the tackle trash.
    EXPECT_EQ(run(provider->restoreTackleDeletedItem(provider->deletedItems().at(0).id)),
              recently_deleted::RestoreOutcome::notFound);
    EXPECT_EQ(provider->deletedItems().size(), 1);
}

TEST_F(PlayProviderTrashTest, ExpiredEntriesAreDroppedAtLoad)
{
    const auto entryAged = [&](const QString& id, qint64 ageMs) {
        platform::FakeClock then(clock.now().addMSecs(-ageMs));
        return DeletedItem{.id = id, .type = DeletedItemType::play, .deletedAt = LocalDateTime::now(then),
                           .play = makePlay(id + u"-play"_s, id)};
    };
    putList(u"deletedItems"_s, QList<DeletedItem>{entryAged(u"fresh"_s, 0), entryAged(u"almost"_s, 29 * kDayMs + 23 * kHourMs),
                                                  entryAged(u"expired"_s, 30 * kDayMs)});
    const QList<DeletedItem> tackleTrash{entryAged(u"old"_s, 30 * kDayMs), entryAged(u"older"_s, 90 * kDayMs)};
    putList(u"tackleDeletedItems"_s, tackleTrash);
    const std::optional<QString> storedTackleTrash = stored().storedString(u"tackleDeletedItems"_s);
    stored().clearWrites();
    changes->clear();

    run(provider->init());
    ASSERT_EQ(provider->deletedItems().size(), 2);
    EXPECT_EQ(provider->deletedItems().at(1).id, u"almost"_s);
    EXPECT_EQ(provider->deletedItems().at(1).daysRemaining(clock), 1);
    EXPECT_EQ(storedArray(u"deletedItems"_s).size(), 2);

    // The tackle trash is pruned in memory only, and an empty result does not notify.
    EXPECT_TRUE(provider->tackleDeletedItems().isEmpty());
    EXPECT_EQ(stored().storedString(u"tackleDeletedItems"_s), storedTackleTrash);
    EXPECT_FALSE(writtenKeys().contains(u"tackleDeletedItems"_s));
}

TEST_F(PlayProviderTrashTest, AFailedTrashSaveIsLoggedAndTheMoveChangesNothing)
{
    stored().setFailWrites(u"deletedItems"_s, true);
    testing_support::LogCapture log;
    EXPECT_TRUE(failure(provider->movePlayToTrash(u"p2"_s)).contains(u"Simulated write failure"_s));
    EXPECT_TRUE(log.contains(u"Error saving deleted items: Simulated write failure"_s));
    // The plays and folders written with the trash are not written either.
    EXPECT_EQ(changes->count(), 0);
    EXPECT_EQ(storedIds(u"plays"_s).size(), 4);
    EXPECT_EQ(storedFolderIds(0), (QStringList{u"p1"_s, u"p2"_s}));
    EXPECT_EQ(provider->allPlays().size(), 4);
    EXPECT_TRUE(provider->deletedItems().isEmpty());
}

TEST_F(PlayProviderTrashTest, AFailedSaveOfAChangeOfTheTrashOrTheDefaultAloneIsLoggedReachesTheCallerAndChangesNothing)
{
    run(provider->movePlayToTrash(u"p2"_s));
    const QString entry = provider->deletedItems().first().id;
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
        testing_support::LogCapture log;
        EXPECT_TRUE(failure(c.change(provider->library(AppMode::flag))).contains(u"Simulated write failure"_s));
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_EQ(changes->count(), 0);
        stored().setFailAllWrites(false);
        EXPECT_EQ(provider->deletedItems().size(), 1);
        EXPECT_FALSE(provider->library(AppMode::flag).defaultFormationId().has_value());
    }
}

} // namespace
