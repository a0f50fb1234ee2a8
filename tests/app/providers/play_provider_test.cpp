/*
 * Drives a PlayProvider against a test store and checks what it keeps in memory, what it writes
 * under which key, and when it notifies. A test fills the store, loads it with init() or signIn(),
 * acts through the editor or a library, and compares both sides. Closing the `preferences` gate
 * holds writes, and reads too with close(true), so a test can start an operation, let something
 * else happen in the middle, and open the gate to see the rest run. Tasks start when they are
 * called, so the order of the calls is the order in which they queue.
 */
#include <tests/app/providers/play_provider_fixture.h>

#include <app/models/flag_line_ups.h>

using namespace Qt::StringLiterals;
using testing_support::LogCapture;
using testing_support::runTask;

namespace {

TEST_F(PlayProviderTest, KeysAreScopedToTheSignedInUser)
{
    provider->editor().createNewPlay();
    run(provider->saveCurrentPlay());
    EXPECT_EQ(writtenKeys(), QStringList{u"plays"_s});

    signIn(u"U"_s);
    // Signing in moves the bare plays list over to plays_U; clearing here leaves only the writes
    // of the calls below.
    stored().clearWrites();
    provider->editor().createNewTacklePlay();
    run(provider->saveCurrentPlay());
    run(provider->library(AppMode::flag).createGroup(u"Red zone"_s));
    EXPECT_EQ(writtenKeys(), (QStringList{u"tacklePlays_U"_s, u"playGroups_U"_s}));
}

TEST_F(PlayProviderTest, BareKeysMoveOnceToTheFirstUser)
{
    putList(u"plays"_s, QList<Play>{makePlay(u"p1"_s, u"Blast"_s)});
    // U already has folders of its own, so the bare list with g0 must not replace them. The bare
    // plays have no counterpart under U and do move.
    putList(u"playGroups_U"_s, QList<PlayGroup>{PlayGroup(u"g1"_s, u"Mine"_s, now())});
    putList(u"playGroups"_s, QList<PlayGroup>{PlayGroup(u"g0"_s, u"Legacy"_s, now())});

    signIn(u"U"_s);
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).plays()), QStringList{u"p1"_s});
    EXPECT_EQ(storedIds(u"plays_U"_s), QStringList{u"p1"_s});
    EXPECT_FALSE(stored().contents().contains(u"plays"_s));
    // A key already present under the user's name is used; its bare key stays untouched.
    EXPECT_EQ(provider->library(AppMode::flag).groups().at(0).id, u"g1"_s);
    EXPECT_TRUE(stored().contents().contains(u"playGroups"_s));

    // The bare plays key went with the first move, so a second user starts empty, and no empty
    // list is stored in V's name.
    signIn(u"V"_s);
    EXPECT_TRUE(provider->library(AppMode::flag).items().isEmpty());
    EXPECT_FALSE(stored().contents().contains(u"plays_V"_s));
}

TEST_F(PlayProviderTest, SignOutEmptiesMemoryAndWritesNothing)
{
    putList(u"plays_U"_s, QList<Play>{makePlay(u"p1"_s, u"Blast"_s)});
    signIn(u"U"_s);
    provider->editor().loadPlay(provider->library(AppMode::flag).plays().at(0));
    stored().clearWrites();
    changes->clear();

    // Signing out clears memory only; the stored lists stay for the next sign-in. Emptying the
    // lists and closing the play count as one change.
    run(provider->setSignedInUser(std::nullopt));
    EXPECT_TRUE(provider->library(AppMode::flag).items().isEmpty());
    EXPECT_FALSE(provider->currentPlay().has_value());
    EXPECT_TRUE(stored().writes().isEmpty());
    EXPECT_EQ(changes->count(), 1);

    changes->clear();
    // With nobody signed in there is nothing left to clear, so a second sign-out does not notify.
    run(provider->setSignedInUser(std::nullopt));
    EXPECT_EQ(changes->count(), 0);
}

TEST_F(PlayProviderTest, InitLoadsEveryListAndGoesOnPastOneThatFails)
{
    putText(u"plays"_s, "not json");
    putList(u"tacklePlays"_s, QList<Play>{makePlay(u"t1"_s, u"Power"_s)});
    putList(u"tackleGroups"_s, QList<PlayGroup>{PlayGroup(u"tg"_s, u"Goal line"_s, now())});
    LogCapture log;
    run(provider->init());
    EXPECT_TRUE(log.contains(u"Error loading plays: "_s));
    EXPECT_EQ(idsOf(provider->library(AppMode::tackle).items()), QStringList{u"t1"_s});
    EXPECT_EQ(provider->library(AppMode::tackle).groups().size(), 1);
}

TEST_F(PlayProviderTest, QueriesFilterByType)
{
    // The formation and the defense stand between the two plays, so the result also shows that
    // filtering keeps the stored order.
    putList(u"plays"_s, QList<Play>{makePlay(u"a"_s, u"A"_s), makePlay(u"f"_s, u"F"_s, PlayType::formation),
                                    makePlay(u"d"_s, u"D"_s, PlayType::defense), makePlay(u"b"_s, u"B"_s)});
    run(provider->init());
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).plays()), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).formations()), QStringList{u"f"_s});
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).defenses()), QStringList{u"d"_s});
    EXPECT_TRUE(provider->library(AppMode::tackle).plays().isEmpty());
}

TEST_F(PlayProviderTest, SaveAppendsThenReplacesInPlace)
{
    putList(u"plays"_s, QList<Play>{makePlay(u"a"_s, u"A"_s)});
    run(provider->init());
    provider->editor().createNewPlay();
    const QString id = provider->currentPlay()->id;
    run(provider->saveCurrentPlay());
    EXPECT_EQ(storedIds(u"plays"_s), (QStringList{u"a"_s, id}));

    // Item 0 is a, stored before the new play. Saving it again must replace it where it stands, so
    // the ids keep their order and only the name changes.
    provider->editor().loadPlay(provider->library(AppMode::flag).items().at(0));
    provider->setPlayName(u"A2"_s);
    run(provider->saveCurrentPlay());
    EXPECT_EQ(storedIds(u"plays"_s), (QStringList{u"a"_s, id}));
    EXPECT_EQ(provider->library(AppMode::flag).items().at(0).name, u"A2"_s);
    EXPECT_FALSE(provider->isSaving());
    EXPECT_FALSE(provider->hasUnsavedChanges());
}

TEST_F(PlayProviderTest, SaveStampsTheUpdateTime)
{
    provider->editor().createNewTacklePlay(FieldLevel::nfl, true);
    // An hour passes between creating and saving, so now() can only match if the save itself sets
    // the time, in the stored copy as well as in the open play.
    clock.advanceMs(kHourMs);
    run(provider->saveCurrentPlay());
    const Play saved = provider->library(AppMode::tackle).items().at(0);
    EXPECT_EQ(saved.updatedAt, now());
    EXPECT_EQ(provider->currentPlay()->updatedAt, now());
    EXPECT_EQ(saved.fieldLevel, FieldLevel::nfl);
    EXPECT_TRUE(saved.endZoneEnabled && saved.isTackle);
    EXPECT_TRUE(provider->library(AppMode::flag).items().isEmpty());
}

TEST_F(PlayProviderTest, SaveDoesNothingInGameModeOrWithNothingOpen)
{
    run(provider->saveCurrentPlay());
    // The second idle case: a play is open, but in game mode. Opening it notifies, which is why
    // the changes are cleared before the save.
    provider->loadPlayForGame(makePlay(u"a"_s, u"A"_s));
    changes->clear();
    run(provider->saveCurrentPlay());
    EXPECT_EQ(changes->count(), 0);
    EXPECT_TRUE(stored().writes().isEmpty());
    EXPECT_EQ(provider->editorMode(), EditorMode::game);
}

TEST_F(PlayProviderTest, ASecondSaveWhileOneRunsDoesNothing)
{
    provider->editor().createNewPlay();
    provider->setPlayName(u"Edited"_s);
    // From here writes wait at the gate. The save below runs up to its first write and stops
    // there, which leaves the provider busy while the test looks at it.
    preferences.close();
    QCoro::Task<void> first = provider->saveCurrentPlay();
    EXPECT_TRUE(provider->isSaving());
    // The unsaved flag stays until the write has succeeded.
    EXPECT_TRUE(provider->hasUnsavedChanges());
    // This finishes although the gate is closed, so a second save returns at once and does not
    // queue behind the first; only the first one's write is held.
    run(provider->saveCurrentPlay());
    EXPECT_EQ(preferences.held(), 1);

    preferences.open();
    run(std::move(first));
    EXPECT_FALSE(provider->isSaving());
    EXPECT_FALSE(provider->hasUnsavedChanges());
    EXPECT_EQ(writtenKeys(), QStringList{u"plays"_s});
}

TEST_F(PlayProviderTest, AnEditDuringTheWriteStaysUnsaved)
{
    provider->editor().createNewPlay();
    preferences.close();
    QCoro::Task<void> save = provider->saveCurrentPlay();
    // The save took its copy of the play before it reached the gate. The rename misses that copy,
    // so New Play is what gets stored, and the unsaved flag has to outlast the save, or the new
    // name could be lost unnoticed.
    provider->setPlayName(u"Changed while saving"_s);
    preferences.open();
    run(std::move(save));
    EXPECT_TRUE(provider->hasUnsavedChanges());
    EXPECT_EQ(provider->library(AppMode::flag).items().at(0).name, u"New Play"_s);
}

TEST_F(PlayProviderTest, AFailedWriteReachesTheCallerWithTheUnsavedFlagKept)
{
    provider->editor().createNewPlay();
    provider->setPlayName(u"Edited"_s);
    stored().setFailWrites(u"plays"_s, true);
    changes->clear();
    // The error must come out of the task and not be swallowed, so that the caller can react to
    // it. The two notifications counted below are the busy state going on and off.
    EXPECT_TRUE(failure(provider->saveCurrentPlay()).contains(u"Simulated write failure"_s));
    EXPECT_FALSE(provider->isSaving());
    EXPECT_TRUE(provider->hasUnsavedChanges());
    EXPECT_EQ(changes->count(), 2);
    // The list in memory stays as stored; the open play stays unsaved, so the next save writes it.
    EXPECT_TRUE(provider->library(AppMode::flag).items().isEmpty());
    stored().setFailWrites(u"plays"_s, false);
    run(provider->saveCurrentPlay());
    EXPECT_FALSE(provider->hasUnsavedChanges());
    EXPECT_EQ(storedArray(u"plays"_s).size(), 1);
}

TEST_F(PlayProviderTest, OpeningPlaysSetsModeAndCopies)
{
    struct Case {
        const char* name;
        std::function<void(PlayProvider&)> open;
        QString playName;
        PlayType type;
        EditorMode mode;
        bool tackle;
        qsizetype players;
    };
    // A play without players, of type defense and with isTackle false. The load cases thus show
    // that the editor mode and tackle mode come from the function called and not from the play:
    // loadTacklePlay() opens this defense in play mode.
    const Play stored = makePlay(u"s"_s, u"Stored"_s, PlayType::defense);
    const Case cases[] = {
        {"new play", [](PlayProvider& p) { p.editor().createNewPlay(); }, u"New Play"_s, PlayType::play, EditorMode::play, false, 5},
        {"new tackle play", [](PlayProvider& p) { p.editor().createNewTacklePlay(); }, u"New Play"_s, PlayType::play, EditorMode::play, true, 11},
        {"new formation", [](PlayProvider& p) { p.editor().createNewFormation(); }, u"New Formation"_s, PlayType::formation, EditorMode::formation, false, 0},
        {"new tackle formation", [](PlayProvider& p) { p.editor().createNewTackleFormation(); }, u"New Formation"_s, PlayType::formation, EditorMode::formation, true, 11},
        {"new defense", [](PlayProvider& p) { p.editor().createNewDefense(); }, u"New Defense"_s, PlayType::defense, EditorMode::defense, false, 5},
        {"new tackle defense", [](PlayProvider& p) { p.editor().createNewTackleDefense(); }, u"New Defense"_s, PlayType::defense, EditorMode::defense, true, 11},
        {"load defense", [&](PlayProvider& p) { p.editor().loadDefense(stored); }, u"Stored"_s, PlayType::defense, EditorMode::defense, false, 0},
        {"load tackle defense", [&](PlayProvider& p) { p.editor().loadTackleDefense(stored); }, u"Stored"_s, PlayType::defense, EditorMode::defense, true, 0},
        {"load tackle play", [&](PlayProvider& p) { p.editor().loadTacklePlay(stored); }, u"Stored"_s, PlayType::defense, EditorMode::play, true, 0},
    };
    for (const Case& c : cases) {
        // From the second round on a play is open, so this rename leaves unsaved changes, and the
        // check further down proves that opening another play clears them.
        provider->setPlayName(u"dirty"_s);
        changes->clear();
        c.open(*provider);
        const Play& open = provider->currentPlay().value();
        EXPECT_EQ(open.name, c.playName) << c.name;
        EXPECT_EQ(open.type, c.type) << c.name;
        EXPECT_EQ(provider->editorMode(), c.mode) << c.name;
        EXPECT_EQ(provider->isTackleMode(), c.tackle) << c.name;
        EXPECT_EQ(open.players.size(), c.players) << c.name;
        EXPECT_FALSE(provider->hasUnsavedChanges()) << c.name;
        EXPECT_GE(changes->count(), 1) << c.name;
    }
    // Nothing above was saved, so neither library may hold a play: a new play lives only in the
    // editor until it is saved.
    EXPECT_TRUE(provider->library(AppMode::flag).items().isEmpty() && provider->library(AppMode::tackle).items().isEmpty());
    // The last case was loadTacklePlay(). It turned tackle mode on in the editor, but the open
    // play keeps its own isTackle of false. A new tackle defense, in contrast, carries the flag on
    // the play itself.
    EXPECT_TRUE(provider->currentPlay()->isTackle == false);
    provider->editor().createNewTackleDefense();
    EXPECT_TRUE(provider->currentPlay()->isTackle);
    EXPECT_TRUE(provider->currentPlay()->players.at(0).isDefender);
    // Game mode follows the play it opens, not the playbook open before it.
    ASSERT_FALSE(stored.isTackle);
    provider->loadPlayForGame(stored);
    EXPECT_FALSE(provider->isTackleMode());
    EXPECT_EQ(provider->editorMode(), EditorMode::game);
}

TEST_F(PlayProviderTest, NewPlaysStartFromTheDefaultFormation)
{
    Play formation = makePlay(u"f"_s, u"Trips"_s, PlayType::formation);
    // Two players is a number that neither built-in play has, 5 for flag and 11 for tackle, so a
    // size of 2 shows that the formation was used.
    formation.players = buildFlagPlayFormation(uuids).mid(0, 2);
    formation.textLabels = {TextLabel{.id = u"l"_s, .text = u"Motion"_s, .color = QColor(Qt::black)}};
    Play tackleFormation = formation;
    tackleFormation.id = u"tf"_s;
    putList(u"plays"_s, QList<Play>{formation});
    putList(u"tacklePlays"_s, QList<Play>{tackleFormation});
    run(provider->init());
    run(provider->library(AppMode::flag).setDefaultFormation(u"f"_s));
    run(provider->library(AppMode::tackle).setDefaultFormation(u"tf"_s));
    EXPECT_EQ(stored().storedString(u"defaultFormationId"_s), std::optional<QString>(u"f"_s));

    provider->editor().createNewPlay();
    const Play& play = *provider->currentPlay();
    EXPECT_EQ(play.formationId, std::optional<QString>(u"f"_s));
    ASSERT_EQ(play.players.size(), 2);
    // Players and text labels get new ids, so that elements of the play are not mistaken for those
    // of the formation; what they show, such as a player's label, is copied.
    EXPECT_NE(play.players.at(0).id, formation.players.at(0).id);
    EXPECT_EQ(play.players.at(0).label, formation.players.at(0).label);
    EXPECT_NE(play.textLabels.at(0).id, u"l"_s);

    provider->editor().createNewTacklePlay();
    // A tackle play takes its players from the default formation as well but records no
    // formationId, unlike a flag play.
    EXPECT_FALSE(provider->currentPlay()->formationId.has_value());
    EXPECT_EQ(provider->currentPlay()->players.size(), 2);

    // Clearing the default removes its key instead of storing an empty value, and new plays go
    // back to the five built-in players.
    run(provider->library(AppMode::flag).setDefaultFormation(std::nullopt));
    EXPECT_FALSE(stored().contents().contains(u"defaultFormationId"_s));
    provider->editor().createNewPlay();
    EXPECT_EQ(provider->currentPlay()->players.size(), 5);
    EXPECT_FALSE(provider->currentPlay()->formationId.has_value());
}

TEST_F(PlayProviderTest, ADefaultFormationThatIsGoneIsDroppedAtLoad)
{
    // Neither id matches a loaded formation. The flag list is merely absent, so its id is known to
    // be stale and goes from memory and store; the tackle list is broken, so its id might still be
    // right.
    putText(u"defaultFormationId"_s, "gone");
    putText(u"defaultTackleFormationId"_s, "also gone");
    putText(u"tacklePlays"_s, "[broken");
    run(provider->init());
    EXPECT_FALSE(provider->library(AppMode::flag).defaultFormationId().has_value());
    EXPECT_FALSE(stored().contents().contains(u"defaultFormationId"_s));
    // With the tackle list unreadable the id proves nothing and is kept.
    EXPECT_EQ(stored().storedString(u"defaultTackleFormationId"_s), std::optional<QString>(u"also gone"_s));
    provider->editor().createNewPlay();
    EXPECT_EQ(provider->currentPlay()->players.size(), 5);
}

TEST_F(PlayProviderTest, DuplicateAppendsACopyToItsFolder)
{
    Play blast = makePlay(u"p1"_s, u"Blast"_s);
    blast.groupId = u"g"_s;
    PlayGroup folder(u"g"_s, u"Runs"_s, now());
    // Folder and play refer to each other, through playIds in the folder and groupId in the play.
    // A copy has to be entered on both sides, or it would name a folder that does not list it.
    folder.playIds = {u"p0"_s, u"p1"_s};
    putList(u"plays"_s, QList<Play>{makePlay(u"p0"_s, u"Dive"_s), blast});
    putList(u"playGroups"_s, QList<PlayGroup>{folder});
    run(provider->init());
    clock.advanceMs(kDayMs);

    // The outer optional comes from run(), the inner one is the answer of duplicatePlay(): the new
    // id, or nothing if the play was not found.
    const std::optional<std::optional<QString>> answered = run(provider->library(AppMode::flag).duplicatePlay(u"p1"_s));
    const Play copy = provider->library(AppMode::flag).items().last();
    EXPECT_EQ(answered, std::optional<std::optional<QString>>(copy.id));
    EXPECT_EQ(copy.name, u"Blast (Copy)"_s);
    EXPECT_EQ(copy.groupId, std::optional<QString>(u"g"_s));
    EXPECT_EQ(copy.createdAt, now());
    EXPECT_EQ(provider->library(AppMode::flag).groups().at(0).playIds, (QStringList{u"p0"_s, u"p1"_s, copy.id}));
    EXPECT_EQ(storedIds(u"plays"_s).last(), copy.id);

    run(provider->library(AppMode::flag).duplicatePlay(copy.id));
    EXPECT_EQ(provider->library(AppMode::flag).items().last().name, u"Blast (Copy) (Copy)"_s);

    changes->clear();
    stored().clearWrites();
    // std::in_place builds an outer optional that holds an empty inner one: the task finished and
    // answered with no id. A plain std::nullopt would leave the outer one empty.
    EXPECT_EQ(run(provider->library(AppMode::flag).duplicatePlay(u"nope"_s)),
              std::optional<std::optional<QString>>(std::in_place, std::nullopt));
    // p1 exists only in the flag library, so the tackle library must not find it.
    EXPECT_EQ(run(provider->library(AppMode::tackle).duplicatePlay(u"p1"_s)),
              std::optional<std::optional<QString>>(std::in_place, std::nullopt));
    EXPECT_EQ(changes->count(), 0);
    EXPECT_TRUE(stored().writes().isEmpty());
}

TEST_F(PlayProviderTest, FolderMembership)
{
    putList(u"plays"_s, QList<Play>{makePlay(u"p"_s, u"P"_s)});
    run(provider->init());
    run(provider->library(AppMode::flag).createGroup(u"A"_s));
    run(provider->library(AppMode::flag).createGroup(u"B"_s));
    const QString a = provider->library(AppMode::flag).groups().at(0).id;
    const QString b = provider->library(AppMode::flag).groups().at(1).id;

    run(provider->library(AppMode::flag).addToGroup(u"p"_s, a));
    changes->clear();
    stored().clearWrites();
    // The play is already in this folder, so a repeated add neither writes nor notifies.
    run(provider->library(AppMode::flag).addToGroup(u"p"_s, a));
    EXPECT_EQ(changes->count(), 0);
    EXPECT_TRUE(stored().writes().isEmpty());

    // A play may be listed in several folders, while its groupId names the one it was added to
    // last. After this call A and B both list p, and groupId is B.
    run(provider->library(AppMode::flag).addToGroup(u"p"_s, b));
    EXPECT_EQ(provider->library(AppMode::flag).groups().at(0).playIds, QStringList{u"p"_s});
    EXPECT_EQ(provider->library(AppMode::flag).groups().at(1).playIds, QStringList{u"p"_s});
    EXPECT_EQ(provider->library(AppMode::flag).items().at(0).groupId, std::optional<QString>(b));

    // The play's folder is B: removing it from A leaves its folder alone.
    run(provider->library(AppMode::flag).removeFromGroup(u"p"_s, a));
    EXPECT_TRUE(provider->library(AppMode::flag).groups().at(0).playIds.isEmpty());
    EXPECT_EQ(provider->library(AppMode::flag).items().at(0).groupId, std::optional<QString>(b));
    // B is the folder that groupId names, so this removal clears groupId as well.
    run(provider->library(AppMode::flag).removeFromGroup(u"p"_s, b));
    EXPECT_FALSE(provider->library(AppMode::flag).items().at(0).groupId.has_value());
    EXPECT_TRUE(storedArray(u"playGroups"_s).at(1).toObject().value(u"playIds"_s).toArray().isEmpty());

    run(provider->library(AppMode::flag).renameGroup(a, u"Renamed"_s));
    EXPECT_EQ(provider->library(AppMode::flag).groups().at(0).name, u"Renamed"_s);
    changes->clear();
    run(provider->library(AppMode::flag).renameGroup(u"nope"_s, u"X"_s));
    EXPECT_EQ(changes->count(), 0);

    run(provider->library(AppMode::tackle).createGroup(u"T"_s));
    run(provider->library(AppMode::tackle).renameGroup(provider->library(AppMode::tackle).groups().at(0).id, u"T2"_s));
    EXPECT_EQ(storedArray(u"tackleGroups"_s).at(0).toObject().value(u"name"_s).toString(), u"T2"_s);
}

TEST_F(PlayProviderTest, DefenseTemplatesGoToTheOpenMode)
{
    const DefenseShape shape{.id = u"s"_s, .position = {0.5, 0.5}, .color = QColor(Qt::red)};
    // A template without shapes is dropped: it neither appears in the library nor causes a write.
    run(provider->saveDefenseTemplate(u"Empty"_s, {}));
    EXPECT_TRUE(provider->library(AppMode::flag).defenseTemplates().isEmpty());
    EXPECT_TRUE(stored().writes().isEmpty());

    // saveDefenseTemplate() takes no mode and goes by that of the editor, so opening a tackle
    // defense first is what sends the template to the tackle library.
    provider->editor().createNewTackleDefense();
    run(provider->saveDefenseTemplate(u"Zone"_s, {shape}));
    EXPECT_TRUE(provider->library(AppMode::flag).defenseTemplates().isEmpty());
    ASSERT_EQ(provider->library(AppMode::tackle).defenseTemplates().size(), 1);
    EXPECT_EQ(provider->library(AppMode::tackle).defenseTemplates().at(0).shapes.at(0).id, u"s"_s);
    EXPECT_EQ(storedArray(u"tackleDefenseTemplates"_s).size(), 1);
}

// Tried as a new user would: the stored playbook was damaged by hand.
TEST_F(PlayProviderTest, ACorruptStoredListIsKeptAndNeverOverwritten)
{
    // Valid JSON whose second entry lacks an id. The list is refused as a whole, the readable
    // first entry included: loading just p1 would let the next save drop the other entry.
    const QString corrupt = uR"([{"id":"p1","name":"Blast"}, {"name":"no id"}])"_s;
    stored().put(u"plays_U"_s, corrupt);
    putList(u"tacklePlays_U"_s, QList<Play>{makePlay(u"t1"_s, u"Power"_s)});
    LogCapture log;
    signIn(u"U"_s);
    EXPECT_TRUE(provider->library(AppMode::flag).items().isEmpty());
    EXPECT_EQ(provider->library(AppMode::tackle).items().size(), 1);
    EXPECT_TRUE(log.contains(u"[PlayProvider] The stored \"plays_U\" could not be read ([1].id: missing or not text); "
                             u"it is kept unchanged under \"plays_U.unreadable\""_s));
    EXPECT_TRUE(log.contains(u"Error loading plays: "_s));

    // The save replaces plays_U with a list of this one new play. The damaged text is not lost by
    // that, because it was copied aside at load.
    provider->editor().createNewPlay();
    run(provider->saveCurrentPlay());
    EXPECT_EQ(storedIds(u"plays_U"_s), QStringList{provider->currentPlay()->id});
    EXPECT_EQ(stored().storedString(u"plays_U.unreadable"_s), std::optional<QString>(corrupt));

    // Loading the same text again does not pile up copies.
    stored().put(u"plays_U"_s, corrupt);
    run(provider->loadPlayGroups(AppMode::flag));
    // Called directly, loadPlays() passes its error on to the caller, while signing in only logged
    // it. The copy from the first load already holds this text, so no second one under -2 appears.
    EXPECT_FALSE(failure(provider->loadPlays(AppMode::flag)).isEmpty());
    EXPECT_FALSE(stored().contents().contains(u"plays_U.unreadable-2"_s));
}

TEST_F(PlayProviderTest, AListThatCouldNotBeReadIsCopiedAsideBeforeItIsReplaced)
{
    putList(u"playGroups"_s, QList<PlayGroup>{PlayGroup(u"g"_s, u"Kept"_s, now())});
    // The stored value is intact but reading it fails. Unlike with damaged text, there is nothing
    // in hand to copy aside at load, so the copy has to wait until a later save can read the key.
    stored().setFailReads(u"playGroups"_s, true);
    LogCapture log;
    run(provider->init());
    EXPECT_TRUE(log.contains(u"Error loading play groups: Simulated read failure"_s));

    // Still unreadable: the save fails and nothing is overwritten.
    EXPECT_FALSE(failure(provider->library(AppMode::flag).createGroup(u"New"_s)).isEmpty());
    EXPECT_EQ(storedIds(u"playGroups"_s), QStringList{u"g"_s});

    // Readable again: the old list is copied aside, then replaced (by the folders in memory, where
    // the folder that failed never arrived).
    stored().setFailReads(u"playGroups"_s, false);
    run(provider->library(AppMode::flag).createGroup(u"Newer"_s));
    // One folder, not two: Kept was never loaded, and New must not stay in memory after its write
    // failed. The old list lives on only in the copy.
    EXPECT_EQ(provider->library(AppMode::flag).groups().size(), 1);
    EXPECT_EQ(storedArray(u"playGroups"_s).size(), 1);
    const std::optional<QString> backup = stored().storedString(u"playGroups.unreadable"_s);
    ASSERT_TRUE(backup.has_value());
    EXPECT_TRUE(backup->contains(u"Kept"_s));
}

TEST_F(PlayProviderTest, AWriteForAUserWhoLeftIsDropped)
{
    Play blast = makePlay(u"p1"_s, u"Blast"_s);
    // Both users have a folder with the id g, so a late result of A would find a matching folder
    // in B's lists if it were applied there.
    blast.groupId = u"g"_s;
    Play other = makePlay(u"b1"_s, u"B's play"_s);
    other.groupId = u"g"_s;
    putList(u"plays_A"_s, QList<Play>{blast});
    putList(u"playGroups_A"_s, QList<PlayGroup>{PlayGroup(u"g"_s, u"Runs"_s, now())});
    putList(u"plays_B"_s, QList<Play>{other});
    putList(u"playGroups_B"_s, QList<PlayGroup>{PlayGroup(u"g"_s, u"B's runs"_s, now())});
    signIn(u"A"_s);

    // Two operations of A are asked for while the first one's write waits; B signs in. The save
    // waits for the duplicate, whose lists it would otherwise write over.
    preferences.close();
    // Runs at once up to its first write, playGroups_A, which the gate holds. The save further
    // down queues behind it, so one write is held and not two.
    QCoro::Task<std::optional<QString>> duplicate = provider->library(AppMode::flag).duplicatePlay(u"p1"_s);
    provider->editor().createNewPlay();
    const QString newId = provider->currentPlay()->id;
    QCoro::Task<void> save = provider->saveCurrentPlay();
    EXPECT_EQ(preferences.held(), 1);
    // The gate holds only writes here, so B's lists can load while A's write still waits.
    signIn(u"B"_s);
    // The held write is recorded when the gate opens, not when it was asked for, so clearing here
    // keeps it in the check below.
    stored().clearWrites();
    preferences.open();
    run(std::move(duplicate));
    run(std::move(save));
    // The write already under way finishes under A's keys with A's lists, whole; the save, whose
    // turn came once A had left, writes nothing, and nothing of A reaches B.
    EXPECT_EQ(writtenKeys(), (QStringList{u"playGroups_A"_s, u"plays_A"_s}));
    EXPECT_EQ(storedIds(u"plays_A"_s).size(), 2);
    EXPECT_FALSE(storedIds(u"plays_A"_s).contains(newId));
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).items()), QStringList{u"b1"_s});
    EXPECT_EQ(storedIds(u"plays_B"_s), QStringList{u"b1"_s});
    EXPECT_FALSE(provider->isSaving());

    // After a sign-out nothing reaches the bare keys that the next user would inherit.
    preferences.close();
    // The same race with a sign-out: the duplicate must finish under the keys it started with, not
    // under the bare ones that apply once nobody is signed in.
    QCoro::Task<std::optional<QString>> late = provider->library(AppMode::flag).duplicatePlay(u"b1"_s);
    run(provider->setSignedInUser(std::nullopt));
    stored().clearWrites();
    preferences.open();
    run(std::move(late));
    EXPECT_EQ(writtenKeys(), (QStringList{u"playGroups_B"_s, u"plays_B"_s}));
    EXPECT_FALSE(stored().contents().contains(u"plays"_s));
}

// Operations asked for while another one writes wait for it and start from its lists, so that
// none of them writes over what the one before it stored.
TEST_F(PlayProviderTest, OperationsAskedForWhileOneWritesEachBuildOnTheOneBefore)
{
    PlayGroup folder(u"g"_s, u"Runs"_s, now());
    folder.playIds = {u"p1"_s};
    Play blast = makePlay(u"p1"_s, u"Blast"_s);
    blast.groupId = u"g"_s;
    putList(u"plays"_s, QList<Play>{blast, makePlay(u"p2"_s, u"Dive"_s)});
    putList(u"playGroups"_s, QList<PlayGroup>{folder});
    run(provider->init());

    preferences.close();
    // Only the duplicate gets as far as a write. The delete and the new folder wait for their
    // turn, hence the single held write below.
    QCoro::Task<std::optional<QString>> duplicate = provider->library(AppMode::flag).duplicatePlay(u"p1"_s);
    QCoro::Task<void> trash = provider->library(AppMode::flag).deletePlay(u"p2"_s);
    QCoro::Task<void> create = provider->library(AppMode::flag).createGroup(u"New"_s);
    EXPECT_EQ(preferences.held(), 1);
    preferences.open();
    const std::optional<std::optional<QString>> copyId = run(std::move(duplicate));
    run(std::move(trash));
    run(std::move(create));

    ASSERT_TRUE(copyId && *copyId);
    // The copy is there and p2 is gone. Had the delete worked from the lists as they were when it
    // was asked for, its write would have lost the copy.
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).items()), (QStringList{u"p1"_s, **copyId}));
    EXPECT_EQ(provider->library(AppMode::flag).groups().size(), 2);
    EXPECT_EQ(provider->library(AppMode::flag).groups().at(0).playIds, (QStringList{u"p1"_s, **copyId}));
    EXPECT_EQ(provider->library(AppMode::flag).trash().size(), 1);
    const Playbook& book = provider->playbook(AppMode::flag);
    // Comparing the stored text with the encoded lists covers whole values, so a field left behind
    // in memory or in the store would show.
    EXPECT_EQ(stored().storedString(u"plays"_s), std::optional<QString>(book.plays.encode()));
    EXPECT_EQ(stored().storedString(u"playGroups"_s), std::optional<QString>(book.groups.encode()));
    EXPECT_EQ(stored().storedString(u"deletedItems"_s), std::optional<QString>(book.trash.encode()));
}

// The editor changes a stored play in memory at once and writes it after the operations before
// it: an operation that was writing meanwhile neither loses that change nor has it stored over.
TEST_F(PlayProviderTest, AnEditWrittenThroughWhileAnOperationWritesIsKept)
{
    putList(u"plays"_s, QList<Play>{makePlay(u"p1"_s, u"Blast"_s), makePlay(u"p2"_s, u"Dive"_s)});
    run(provider->init());
    provider->editor().loadPlay(provider->library(AppMode::flag).items().at(1));

    preferences.close();
    QCoro::Task<void> trash = provider->library(AppMode::flag).deletePlay(u"p1"_s);
    // Two adds and one undo leave one player. makePlay() gives a play without players, so the
    // stored copy has to go from zero to one.
    provider->addPlayer({0.3, 0.3});
    provider->addPlayer({0.6, 0.6});
    // Undo writes the open play through to its stored copy: one player more than stored.
    provider->undo();
    preferences.open();
    run(std::move(trash));
    // The write-through of undo() hands back no task to wait for, so the event loop is run until
    // nothing is left to do.
    testing_support::runUntilIdle();

    ASSERT_EQ(idsOf(provider->library(AppMode::flag).items()), QStringList{u"p2"_s});
    EXPECT_EQ(provider->library(AppMode::flag).items().at(0).players.size(), 1);
    EXPECT_EQ(stored().storedString(u"plays"_s),
              std::optional<QString>(provider->playbook(AppMode::flag).plays.encode()));
}

TEST_F(PlayProviderTest, ALoadForAUserWhoLeftLandsNowhere)
{
    putList(u"plays_A"_s, QList<Play>{makePlay(u"a1"_s, u"A's play"_s)});
    putList(u"plays_B"_s, QList<Play>{makePlay(u"b1"_s, u"B's play"_s)});
    // With reads held too, both sign-ins stop at a read, and neither user's list is in memory when
    // the gate opens.
    preferences.close(true);
    QCoro::Task<void> loadA = provider->setSignedInUser(u"A"_s);
    QCoro::Task<void> loadB = provider->setSignedInUser(u"B"_s);
    EXPECT_EQ(preferences.held(), 2);
    // A's read answers first, after B signed in.
    preferences.open();
    run(std::move(loadA));
    run(std::move(loadB));
    EXPECT_EQ(idsOf(provider->library(AppMode::flag).items()), QStringList{u"b1"_s});
    provider->editor().createNewPlay();
    // The save makes a wrong landing visible in the store: if A's late list had replaced B's in
    // memory, it would now be written under B's key.
    run(provider->saveCurrentPlay());
    EXPECT_EQ(storedIds(u"plays_B"_s).first(), u"b1"_s);
    EXPECT_EQ(storedIds(u"plays_A"_s), QStringList{u"a1"_s});
}

TEST_F(PlayProviderTest, ADisposedStoreNoLongerNotifies)
{
    // Creating and saving a play both notify on a live provider. After dispose() the same calls
    // still run to their end, but without an emission.
    provider->dispose();
    provider->editor().createNewPlay();
    run(provider->saveCurrentPlay());
    EXPECT_EQ(changes->count(), 0);
}

// Each mode keeps five values under keys of its own; a key spelt wrongly would leave a user's
// playbook behind under the old one.
TEST_F(PlayProviderTest, EachModeWritesItsValuesUnderItsOwnKeys)
{
    const DefenseShape shape{.id = u"s"_s, .position = {0.5, 0.5}, .color = QColor(Qt::red)};
    signIn(u"U"_s);
    stored().clearWrites();

    // The calls are made for the keys they write, in the order of `expected`: folder, plays,
    // template, default formation and trash, first for flag and then for tackle.
    run(provider->library(AppMode::flag).createGroup(u"F"_s));
    provider->editor().createNewDefense();
    run(provider->saveCurrentPlay());
    run(provider->saveDefenseTemplate(u"Zone"_s, {shape}));
    run(provider->library(AppMode::flag).setDefaultFormation(u"f"_s));
    run(provider->library(AppMode::flag).deleteDefense(provider->currentPlay()->id));

    run(provider->library(AppMode::tackle).createGroup(u"T"_s));
    provider->editor().createNewTackleDefense();
    run(provider->saveCurrentPlay());
    run(provider->saveDefenseTemplate(u"Zone"_s, {shape}));
    run(provider->library(AppMode::tackle).setDefaultFormation(u"t"_s));
    run(provider->library(AppMode::tackle).deletePlay(provider->currentPlay()->id));

    QStringList written = writtenKeys();
    // A delete writes the play list again along with the trash, so repeats are dropped; the first
    // write of a key sets its place in the list.
    written.removeDuplicates();
    const QStringList expected{u"playGroups_U"_s,     u"plays_U"_s,          u"defenseTemplates_U"_s,
                               u"defaultFormationId_U"_s, u"deletedItems_U"_s, u"tackleGroups_U"_s,
                               u"tacklePlays_U"_s,    u"tackleDefenseTemplates_U"_s, u"defaultTackleFormationId_U"_s,
                               u"tackleDeletedItems_U"_s};
    EXPECT_EQ(written, expected);
    // Deleting the account finds every one of them, and the two keys both modes share.
    QStringList scoped = PlayProvider::userScopedKeys(u"U"_s);
    // Taking out each expected key once and ending with an empty list proves it both ways: no key
    // is missing, and none is extra or listed twice.
    for (const QString& key : expected + QStringList{u"tagOrder_U"_s, u"cloudSyncEnabled_U"_s}) {
        EXPECT_TRUE(scoped.removeOne(key)) << key.toStdString();
    }
    EXPECT_TRUE(scoped.isEmpty());

    // A new store reads each value back from its key.
    recreate();
    // The stored values outlive recreate(), while the new provider starts with empty lists, so
    // what is counted below can only come from the store.
    signIn(u"U"_s);
    EXPECT_EQ(provider->library(AppMode::flag).groups().size(), 1);
    EXPECT_EQ(provider->library(AppMode::flag).defenseTemplates().size(), 1);
    EXPECT_EQ(provider->library(AppMode::flag).trash().size(), 1);
    EXPECT_EQ(provider->library(AppMode::tackle).groups().size(), 1);
    EXPECT_EQ(provider->library(AppMode::tackle).defenseTemplates().size(), 1);
    EXPECT_EQ(provider->library(AppMode::tackle).trash().size(), 1);
}

TEST_F(PlayProviderTest, EachStoredValueThatDoesNotReadIsLoggedWithItsOwnText)
{
    const std::pair<QString, QString> lists[] = {
        {u"plays"_s, u"Error loading plays: "_s},
        {u"playGroups"_s, u"Error loading play groups: "_s},
        {u"defenseTemplates"_s, u"Error loading defense templates: "_s},
        {u"deletedItems"_s, u"Error loading deleted items: "_s},
        {u"tacklePlays"_s, u"Error loading tackle plays: "_s},
        {u"tackleGroups"_s, u"Error loading tackle groups: "_s},
        {u"tackleDefenseTemplates"_s, u"Error loading tackle defense templates: "_s},
        {u"tackleDeletedItems"_s, u"Error loading tackle deleted items: "_s},
    };
    // The eight lists are damaged at the same time, so this also shows that one failure does not
    // stop the loading of the others.
    for (const auto& [key, text] : lists) {
        putText(key, "not json");
    }
    // A formation id is plain text: only a value of another kind does not read.
    stored().put(u"defaultFormationId"_s, true);
    stored().put(u"defaultTackleFormationId"_s, true);
    LogCapture log;
    run(provider->init());
    for (const auto& [key, text] : lists) {
        // The message and the quoted key are matched as one string, so a message that names the
        // wrong key for its list fails here.
        EXPECT_TRUE(log.contains(text + u"The stored \""_s + key + u'"')) << key.toStdString();
    }
    EXPECT_TRUE(log.contains(u"Error loading default formation: The stored \"defaultFormationId\""_s));
    EXPECT_TRUE(log.contains(u"Error loading default tackle formation: The stored \"defaultTackleFormationId\""_s));
}

} // namespace
