// One mode's library: every operation of a ModePlaybook reaches that mode's lists and leaves the
// other mode's as they were, and it tells of library changes only.

#include <app/providers/mode_playbook.h>

#include <tests/app/providers/play_provider_fixture.h>

#include <QSignalSpy>

namespace {

// Adds a save that goes through one mode's book, and a coroutine whose end can be seen from
// outside. Both work on the fixture's one provider, which holds the books of both modes.
class ModePlaybookTest : public PlayProviderTest {
protected:
    // Saves a new play of the mode as the designer would; answers its identifier.
    QString saveNew(ModePlaybook& book, const QString& name)
    {
        // The book opens the new play in the provider's designer, so the name and the save go
        // through the provider. Nothing here names the mode again: the save has to find the right
        // list from the play that was opened.
        book.createNewPlay();
        provider->setPlayName(name);
        // Copied before the save, so that the answer does not depend on what the save leaves open
        // in the designer.
        const QString id = provider->currentPlay()->id;
        run(provider->saveCurrentPlay());
        return id;
    }

    // The uid is taken by value because the coroutine keeps its own copy while it is suspended.
    // The provider and the flag are references and have to outlive the task.
    static QCoro::Task<void> signInThenMark(PlayProvider& provider, QString uid, bool& finished)
    {
        co_await provider.setSignedInUser(std::move(uid));
        finished = true;
    }
};

} // namespace

TEST_F(ModePlaybookTest, EachOperationStaysInItsMode)
{
    signIn(QStringLiteral("coach"));
    // The tackle pass starts from what the flag pass left: no plays, no groups and one trash
    // entry. This is why the other mode is compared with sizes taken at the start of the pass and
    // not with zero.
    for (const AppMode mode : {AppMode::flag, AppMode::tackle}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ModePlaybook& book = provider->library(mode);
        EXPECT_EQ(book.mode(), mode);
        const AppMode otherMode = mode == AppMode::flag ? AppMode::tackle : AppMode::flag;
        const ModePlaybook& other = provider->library(otherMode);
        const qsizetype otherPlays = other.plays().size();
        const qsizetype otherGroups = other.groups().size();
        const qsizetype otherTrash = other.trash().size();

        const QString id = saveNew(book, QStringLiteral("Slant"));
        EXPECT_EQ(provider->isTackleMode(), mode == AppMode::tackle);
        EXPECT_EQ(namesOf(book.plays()), QStringList{QStringLiteral("Slant")});
        run(book.createGroup(QStringLiteral("Red Zone")));
        ASSERT_EQ(book.groups().size(), 1);
        const QString groupId = book.groups().first().id;
        run(book.renameGroup(groupId, QStringLiteral("Goal Line")));
        run(book.addToGroup(id, groupId));
        EXPECT_EQ(book.groups().first().name, QStringLiteral("Goal Line"));
        EXPECT_EQ(book.groups().first().playIds, QStringList{id});
        run(book.removeFromGroup(id, groupId));
        EXPECT_TRUE(book.groups().first().playIds.isEmpty());
        // The answer is an optional inside an optional. Flattening it makes the check fail both
        // when the outer value is absent and when the duplicate has no identifier.
        EXPECT_TRUE(run(book.duplicatePlay(id)).value_or(std::nullopt).has_value());
        EXPECT_EQ(namesOf(book.plays()), (QStringList{QStringLiteral("Slant"), QStringLiteral("Slant (Copy)")}));
        book.open(book.plays().first());
        EXPECT_EQ(provider->currentPlay()->id, id);
        EXPECT_EQ(provider->isTackleMode(), mode == AppMode::tackle);
        // The play goes before the group, and the trash checks below rely on that order: the first
        // entry is the play, and once it is restored the first entry is the group.
        run(book.deletePlay(id));
        run(book.deleteGroup(groupId));
        EXPECT_EQ(namesOf(book.plays()), QStringList{QStringLiteral("Slant (Copy)")});
        EXPECT_TRUE(book.groups().isEmpty());
        ASSERT_EQ(book.trash().size(), 2);

        // The trash of the mode: a restore brings the play back, a permanent deletion and emptying
        // clear entries.
        const QString playEntry = book.trash().first().id;
        EXPECT_EQ(run(book.restoreDeletedItem(playEntry)), recently_deleted::RestoreOutcome::restored);
        // The restored play comes back at the end of the list, behind the copy, and not at its
        // former place.
        EXPECT_EQ(namesOf(book.plays()), (QStringList{QStringLiteral("Slant (Copy)"), QStringLiteral("Slant")}));
        run(book.permanentlyDeleteItem(book.trash().first().id));
        EXPECT_TRUE(book.trash().isEmpty());
        // The trash is empty by now, so the play is deleted again to give emptyTrash() something
        // to clear.
        run(book.deletePlay(id));
        run(book.emptyTrash());
        EXPECT_TRUE(book.trash().isEmpty());

        EXPECT_EQ(other.plays().size(), otherPlays);
        EXPECT_EQ(other.groups().size(), otherGroups);
        EXPECT_EQ(other.trash().size(), otherTrash);
        // The copy is the last play of the mode. Deleting it leaves an empty list and one trash
        // entry, so after both passes each trash must hold exactly 1; an entry sent to the wrong
        // mode would upset both counts.
        run(book.deletePlay(book.plays().first().id));
    }
    EXPECT_EQ(provider->library(AppMode::flag).trash().size(), 1);
    EXPECT_EQ(provider->library(AppMode::tackle).trash().size(), 1);
}

TEST_F(ModePlaybookTest, ANewItemOfEachKindOpensInTheMode)
{
    ModePlaybook& tackle = provider->library(AppMode::tackle);
    tackle.createNewPlay();
    ASSERT_TRUE(provider->currentPlay().has_value());
    EXPECT_EQ(provider->currentPlay()->fieldLevel, FieldLevel::highSchool);
    EXPECT_FALSE(provider->currentPlay()->endZoneEnabled);
    EXPECT_TRUE(provider->isTackleMode());
    // The pointer to member lets one loop call either creator on either book. The first case
    // follows the tackle play opened above and the third follows a flag play, so the designer has
    // to change mode in both directions.
    const struct {
        AppMode mode;
        void (ModePlaybook::*create)();
        PlayType type;
    } cases[] = {
        {AppMode::flag, &ModePlaybook::createNewFormation, PlayType::formation},
        {AppMode::flag, &ModePlaybook::createNewDefense, PlayType::defense},
        {AppMode::tackle, &ModePlaybook::createNewFormation, PlayType::formation},
        {AppMode::tackle, &ModePlaybook::createNewDefense, PlayType::defense},
    };
    for (const auto& c : cases) {
        (provider->library(c.mode).*c.create)();
        // Fatal, because the next line reads the play out of the optional.
        ASSERT_TRUE(provider->currentPlay().has_value());
        EXPECT_EQ(provider->currentPlay()->type, c.type);
        EXPECT_EQ(provider->isTackleMode(), c.mode == AppMode::tackle);
    }
}

TEST_F(ModePlaybookTest, TellsOfLibraryChangesAndNotOfEditing)
{
    ModePlaybook& flag = provider->library(AppMode::flag);
    QSignalSpy libraryChanges(&flag, &ModePlaybook::changed);
    flag.createNewPlay();
    provider->addPlayer(QPointF(0.5, 0.5));
    // Opening a play and adding a player change only the draft in the designer; the library has
    // nothing new until a save.
    EXPECT_EQ(libraryChanges.count(), 0);
    run(flag.createGroup(QStringLiteral("Red Zone")));
    EXPECT_GE(libraryChanges.count(), 1);
    // The tag order is both modes' and tells both.
    QSignalSpy tackleChanges(&provider->library(AppMode::tackle), &ModePlaybook::changed);
    // The call goes through the flag book while the spy listens to the tackle book. The spy was
    // made after the group was created, so that change cannot be counted here.
    run(flag.appendToTagOrder(PlayTag{QStringLiteral("Blitz"), TagColor::red}));
    EXPECT_GE(tackleChanges.count(), 1);
    EXPECT_EQ(provider->library(AppMode::tackle).tagOrder().size(), 1);
}

TEST_F(ModePlaybookTest, PlaysReadInTheBackgroundAreLoadingUntilTheyAreIn)
{
    // A book being read is not an empty book: the screens wait for the end of the reading (which
    // notifies) before they say "No plays yet".
    signIn(QStringLiteral("coach"));
    saveNew(provider->library(AppMode::flag), QStringLiteral("Slant"));
    recreate();
    EXPECT_FALSE(provider->library(AppMode::flag).isLoadingPlays());

    // The store is closed before the sign-in starts, so the load stops at it and the state in
    // between can be examined until open() lets it go on.
    preferences.close(true);
    QSignalSpy libraryChanges(&provider->library(AppMode::flag), &ModePlaybook::changed);
    bool finished = false;
    // The task is started but not run to its end. The flag is declared before it, so it is still
    // there whenever the coroutine sets it.
    QCoro::Task<void> loading = signInThenMark(*provider, QStringLiteral("coach"), finished);
    testing_support::runUntilIdle();
    // Both modes must say they are loading, although only the flag list has a stored play.
    for (const AppMode mode : {AppMode::flag, AppMode::tackle}) {
        EXPECT_TRUE(provider->library(mode).isLoadingPlays()) << static_cast<int>(mode);
    }
    EXPECT_TRUE(provider->library(AppMode::flag).plays().isEmpty());

    // Forgets the notifications of the sign-in itself; otherwise the last check on this spy could
    // pass without the end of the reading having told anything.
    libraryChanges.clear();
    preferences.open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished; }));
    for (const AppMode mode : {AppMode::flag, AppMode::tackle}) {
        EXPECT_FALSE(provider->library(mode).isLoadingPlays()) << static_cast<int>(mode);
    }
    EXPECT_EQ(namesOf(provider->library(AppMode::flag).plays()), QStringList{QStringLiteral("Slant")});
    EXPECT_FALSE(libraryChanges.isEmpty());

    // Signing out ends any reading: nobody's book is empty, not loading.
    signIn(QString());
    EXPECT_FALSE(provider->library(AppMode::flag).isLoadingPlays());
}
