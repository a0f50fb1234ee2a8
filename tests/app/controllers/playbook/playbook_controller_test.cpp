// The playbook screens without widgets: the controller's state, commands, menus, navigation and
// flows, driven through its commands and a scripted set of prompts; and a table of library
// operations whose write fails, each leaving the library as it was and telling the coach why.

#include <app/controllers/command.h>
#include <app/controllers/playbook/game_mode_controller.h>
#include <app/controllers/playbook/playbook_controller.h>
#include <app/controllers/playbook/playbook_folders_model.h>
#include <app/controllers/playbook/playbook_plays_model.h>
#include <app/controllers/playbook/playbook_prompts.h>
#include <app/controllers/playbook/playbook_tags_model.h>
#include <app/models/json_codec.h>
#include <app/providers/app_mode_provider.h>
#include <app/providers/play_provider.h>
#include <app/services/folder_order_service.h>

#include <platform/uuid_source.h>

#include <tests/app/providers/play_provider_fixture.h>
#include <tests/app/support/cloud_test_app.h>
#include <tests/app/support/controller_test_support.h>
#include <tests/support/doubles/fake_clock.h>
#include <tests/support/doubles/fake_preferences_store.h>
#include <tests/support/test_support.h>

#include <QAction>
#include <QMutexLocker>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// Answers the controller's questions from a script and remembers what it was asked.
class ScriptedPrompts : public PlaybookPrompts {
public:
    // Title and message are joined into one string, so a test compares the whole question at once
    // and can also count how often it was asked.
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        confirmations.append(prompt.title + u" | "_s + prompt.message);
        co_return confirmAnswer;
    }
    // Picks the command whose menu id matches the script, and only if it is visible, as a real
    // menu would offer it. An unknown id or a hidden command gives nullptr, which is the answer of
    // a menu closed without a choice.
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt prompt) override
    {
        menus.append(prompt);
        for (QAction* command : prompt.commands) {
            if (commandMenuId(command) == menuChoice && command->isVisible()) {
                co_return command;
            }
        }
        co_return nullptr;
    }
    QCoro::Task<std::optional<QString>> chooseFolderFor(Play, QList<PlayGroup> groups) override
    {
        offeredFolders = groups;
        // Copies: GCC 12 moves a member named in co_return.
        std::optional<QString> answer = folderChoice;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> askNewFolderName() override
    {
        std::optional<QString> answer = folderName;
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> askFolderTitle(QString) override
    {
        // Naming a new folder and renaming one share the same scripted name, so a test that does
        // both must change it in between.
        std::optional<QString> answer = folderName;
        co_return answer;
    }
    QCoro::Task<std::optional<QStringList>> choosePlaysToAdd(QList<Play> candidates) override
    {
        offeredPlays = candidates;
        std::optional<QStringList> answer = playsToAdd;
        co_return answer;
    }
    QCoro::Task<void> showFolderDrawer() override
    {
        ++drawers;
        co_return;
    }

    // Questions of yes or no are confirmed by default, while the optional answers below start as
    // Cancel. A test sets only the answers its flow needs.
    bool confirmAnswer = true;
    QString menuChoice;
    std::optional<QString> folderChoice;
    std::optional<QString> folderName;
    std::optional<QStringList> playsToAdd;

    QStringList confirmations;
    QList<CommandMenuPrompt> menus;
    QList<PlayGroup> offeredFolders;
    QList<Play> offeredPlays;
    int drawers = 0;
};

// Its members are public: the table of failing writes drives them from lambdas.
class PlaybookControllerTest : public ::testing::Test {
public:
    // The user is signed in before any book is used. EXPECT stands here because ASSERT returns
    // from the function and cannot be used in a constructor.
    PlaybookControllerTest()
        : provider(std::make_unique<PlayProvider>(preferences, clock, uuids)), modes(std::make_unique<AppModeProvider>())
    {
        EXPECT_TRUE(runTask(provider->setSignedInUser(u"coach"_s)));
    }

    // Builds the controller on the provider's book for that mode and then attaches the spies, so
    // signals sent during construction are not recorded. It must run again whenever the provider
    // is replaced, since the controller keeps a pointer to that provider's book.
    void open(AppMode mode = AppMode::flag)
    {
        PlaybookController::Dependencies dependencies;
        dependencies.library = &provider->library(mode);
        dependencies.modes = modes.get();
        dependencies.folderOrder = folderOrder;
        controller = std::make_unique<PlaybookController>(PlaybookFlavor::forMode(mode), std::move(dependencies));
        controller->setPrompts(&prompts);
        messages = std::make_unique<QSignalSpy>(controller.get(), &ScreenController::messageRequested);
        routes = std::make_unique<QSignalSpy>(controller.get(), &PlaybookController::navigationRequested);
    }

    // Goes through the controller, so it needs open() first and follows the mode opened last.
    ModePlaybook& library() const { return *controller->library(); }

    // Creating the play makes it the provider's current one, and the name and tags are set on that
    // one before it is saved. The id is returned so that tests can find the play again. A failed
    // save is reported with EXPECT, because ASSERT only works in functions returning void.
    QString savePlay(const QString& name, const QList<PlayTag>& tags = {})
    {
        library().createNewPlay();
        provider->setPlayName(name);
        provider->setPlayTags(tags);
        const QString id = provider->currentPlay()->id;
        EXPECT_TRUE(runTask(provider->saveCurrentPlay()));
        return id;
    }

    QString makeFolder(const QString& name)
    {
        EXPECT_TRUE(runTask(library().createGroup(name)));
        // Relies on a new folder being added at the end of the stored list.
        return library().groups().last().id;
    }

    void trigger(const QString& name) { controller_test::triggerCommand(*controller, name); }

    QStringList shownNames() const
    {
        QStringList names;
        for (const Play& play : controller->shownPlays()) {
            names.append(play.name);
        }
        return names;
    }

    // The library as text, so that a difference reads in a failure message.
    std::string librarySnapshot() const
    {
        // Covers items, folders, trash and tag order. The order of the folders is kept in the
        // cloud and is not part of this text, so the failing-write test compares it separately.
        const QByteArray text = encodeJsonList(library().items()) + "\n" + encodeJsonList(library().groups()) + "\n" +
                                encodeJsonList(library().trash()) + "\n" + encodeJsonList(library().tagOrder());
        return text.toStdString();
    }

    QString lastMessage() const
    {
        // An empty text means nothing was reported, so a check for an expected failure prefix
        // fails instead of reading past an empty spy.
        return messages->isEmpty() ? QString() : messages->last().at(0).value<ScreenMessage>().text;
    }

    PlaybookRoute lastRoute() const
    {
        return routes->isEmpty() ? PlaybookRoute() : routes->last().at(0).value<PlaybookRoute>();
    }

    // Declared before the provider that is built from them: members are initialised in this order
    // and destroyed in the reverse one, so the store, clock and id source outlive it.
    platform::FakePreferencesStore preferences;
    platform::FakeClock clock;
    platform::SequentialUuidSource uuids;
    std::unique_ptr<PlayProvider> provider;
    std::unique_ptr<AppModeProvider> modes;
    // The saved folder order; none unless a test gives the screen a cloud.
    std::shared_ptr<FolderOrderService> folderOrder;
    // The controller is given the address of this script, so it too has to outlive the controller
    // declared below.
    ScriptedPrompts prompts;
    std::unique_ptr<PlaybookController> controller;
    std::unique_ptr<QSignalSpy> messages;
    std::unique_ptr<QSignalSpy> routes;
};

} // namespace

// Drives search, folder and tag filter one after the other on two plays: Slant, tagged Quick, and
// Post, the only one in Red Zone. Each filter therefore picks exactly one of them, and the model
// signals show how the rows got there.
TEST_F(PlaybookControllerTest, TheModelsFollowTheLibraryFolderSearchAndFilterRowByRow)
{
    open();
    savePlay(u"Slant"_s, {PlayTag{u"Quick"_s, TagColor::red}});
    const QString post = savePlay(u"Post"_s);
    // The tag is now both on a play and in the book's tag order, yet tags() must list it once.
    ASSERT_TRUE(runTask(library().appendToTagOrder(PlayTag{u"Quick"_s, TagColor::red})));
    const QString folder = makeFolder(u"Red Zone"_s);
    ASSERT_TRUE(runTask(library().addToGroup(post, folder)));
    EXPECT_EQ(shownNames(), (QStringList{u"Slant"_s, u"Post"_s}));
    EXPECT_EQ(controller->countText(), u"2 items"_s);
    EXPECT_EQ(controller->folders()->rowCount(), 1);
    EXPECT_EQ(controller->folders()->data(controller->folders()->index(0), PlaybookFoldersModel::CountRole), 1);
    ASSERT_EQ(controller->tags()->rowCount(), 1);

    // A search narrows the grid by removing rows, not by resetting it.
    QSignalSpy resets(controller->plays(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(controller->plays(), &QAbstractItemModel::rowsRemoved);
    // Matching ignores case: "sla" keeps "Slant" and takes out the row of "Post".
    controller->setSearchText(u"sla"_s);
    EXPECT_EQ(shownNames(), QStringList{u"Slant"_s});
    EXPECT_EQ(removed.count(), 1);
    // Emptied before the folder is shown; otherwise "sla" would hide Post there as well.
    controller->setSearchText(QString());

    controller->showFolder(folder);
    EXPECT_EQ(controller->title(), u"Red Zone"_s);
    EXPECT_EQ(shownNames(), QStringList{u"Post"_s});
    EXPECT_TRUE(controller->folders()->isShown(0));
    controller->showAllPlays();
    controller->toggleTagFilter(u"Quick"_s);
    EXPECT_EQ(shownNames(), QStringList{u"Slant"_s});
    EXPECT_TRUE(controller->tags()->isApplied(0));
    EXPECT_EQ(resets.count(), 0);

    // Editing a play outside the library reports nothing; saving it reports its row only.
    QSignalSpy changedRows(controller->plays(), &QAbstractItemModel::dataChanged);
    // Toggling the tag again lifts the filter and Post returns as row 1. That is an inserted row,
    // not a changed one, so the count below is still 0.
    controller->toggleTagFilter(u"Quick"_s);
    // Opens Post, the second play of the book, so the edit and the save below concern its row.
    library().open(library().plays().at(1));
    provider->addPlayer(QPointF(0.4, 0.4));
    EXPECT_EQ(changedRows.count(), 0);
    ASSERT_TRUE(runTask(provider->saveCurrentPlay()));
    // At least one report, as saving may touch the row more than once; what matters is that the
    // last one names row 1, Post's.
    ASSERT_GE(changedRows.count(), 1);
    EXPECT_EQ(changedRows.last().at(0).value<QModelIndex>().row(), 1);
}

// Follows edit mode from entering it to leaving it: taps check plays instead of opening them, the
// count turns into a selection count, and commands appear and vanish with what is checked.
TEST_F(PlaybookControllerTest, EditModeChecksPlaysAndTheCommandsFollow)
{
    open();
    const QString a = savePlay(u"A"_s);
    savePlay(u"B"_s);
    EXPECT_TRUE(controller->command(u"openSearch"_s)->isVisible());
    EXPECT_FALSE(controller->command(u"duplicateSelected"_s)->isVisible());
    trigger(u"toggleEdit"_s);
    EXPECT_EQ(controller->command(u"toggleEdit"_s)->text(), u"Done"_s);
    // Commands for browsing give way while editing, and those for the selection need something
    // checked: "duplicateSelected" is hidden before a tap and visible after it.
    EXPECT_FALSE(controller->command(u"newFolder"_s)->isVisible());
    controller->tapPlay(a);
    EXPECT_TRUE(routes->isEmpty()) << "a tap in edit mode opens nothing";
    EXPECT_EQ(controller->countText(), u"1 selected"_s);
    EXPECT_TRUE(controller->plays()->isSelected(0));
    EXPECT_TRUE(controller->command(u"duplicateSelected"_s)->isVisible());
    EXPECT_FALSE(controller->command(u"openSearch"_s)->isVisible());
    // No play here carries this tag. The label counts the names checked for deletion, whether or
    // not anything uses them.
    controller->toggleTagForDelete(u"Quick"_s);
    EXPECT_EQ(controller->command(u"deleteSelectedTags"_s)->text(), u"Delete (1)"_s);
    trigger(u"toggleEdit"_s);
    // Leaving edit mode drops what was checked, plays and tags alike, so the next edit starts from
    // nothing.
    EXPECT_TRUE(controller->state().selectedPlayIds.isEmpty());
    EXPECT_FALSE(controller->command(u"deleteSelectedTags"_s)->isVisible());

    // The limit lies between 600 and 601: the folder drawer is offered up to and including 600,
    // and from 601 on the command is hidden.
    controller->setWindowWidth(601);
    EXPECT_FALSE(controller->command(u"showFolders"_s)->isVisible());
    controller->setWindowWidth(600);
    EXPECT_TRUE(controller->command(u"showFolders"_s)->isVisible());
    trigger(u"showFolders"_s);
    EXPECT_EQ(prompts.drawers, 1);
}

TEST_F(PlaybookControllerTest, EachModeNavigatesAsItsFlavorSays)
{
    const struct {
        AppMode mode;
        // Only whether it is set counts: any value means the route must carry the id of the folder
        // made in the loop, nullopt means it must carry none.
        std::optional<QString> designerFolder; // "folder" for the folder shown
        bool helpOpensTutorial;
        PlaybookRoute::Destination newItem;
    } cases[] = {
        {AppMode::flag, u"folder"_s, true, PlaybookRoute::Destination::designer},
        {AppMode::tackle, std::nullopt, false, PlaybookRoute::Destination::designer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        open(c.mode);
        const QString id = savePlay(u"Slant"_s);
        const QString folder = makeFolder(u"Goal Line"_s);
        controller->showFolder(folder);
        // Outside edit mode a tap opens the play in the provider and then asks for the designer.
        controller->tapPlay(id);
        EXPECT_EQ(provider->currentPlay()->id, id);
        EXPECT_EQ(lastRoute().destination, PlaybookRoute::Destination::designer);
        // A folder is shown in both modes, so the tackle case proves that its route leaves the
        // folder out although there is one.
        EXPECT_EQ(lastRoute().groupId, c.designerFolder ? std::optional<QString>(folder) : std::nullopt);

        trigger(u"help"_s);
        if (c.helpOpensTutorial) {
            EXPECT_EQ(lastRoute().destination, PlaybookRoute::Destination::tutorial);
        } else {
            EXPECT_EQ(lastMessage(), u"Tackle play creation coming soon — stay tuned!"_s);
        }

        // The flag playbook asks what to create; the tackle one makes a play at once.
        prompts.menuChoice = u"createNewPlay"_s;
        // The script is shared by both cases and its list of menus keeps growing, so a menu is
        // recognised by growth and not by a fixed count.
        const qsizetype menusBefore = prompts.menus.size();
        trigger(u"newItem"_s);
        EXPECT_EQ(prompts.menus.size() > menusBefore, c.mode == AppMode::flag);
        EXPECT_EQ(lastRoute().destination, PlaybookRoute::Destination::designer);
        // A new play belongs to no folder, so even the flag route comes without one while Goal
        // Line is still shown.
        EXPECT_FALSE(lastRoute().groupId.has_value());
        EXPECT_NE(provider->currentPlay()->id, id) << "a new play is open";

        trigger(u"switchMode"_s);
        // The mode provider lives through both cases: the first takes it from flag to tackle, the
        // second from tackle back to flag, so each one is a real change.
        EXPECT_EQ(modes->mode(), c.mode == AppMode::flag ? AppMode::tackle : AppMode::flag);
        EXPECT_EQ(lastRoute().destination, PlaybookRoute::Destination::otherMode);
        EXPECT_EQ(controller->command(u"enterGameMode"_s)->isVisible(), c.mode == AppMode::flag);
    }
}

// The same commands reach the coach in two forms. A position opens the context menu and no
// position opens the options sheet; they differ in kind, title and the wording of the edit
// command.
TEST_F(PlaybookControllerTest, APlaysMenusOfferItsCommandsAndRunTheChosenOne)
{
    open();
    const QString id = savePlay(u"Slant"_s);
    const QString folder = makeFolder(u"Goal Line"_s);

    prompts.menuChoice = u"folder"_s;
    prompts.folderChoice = folder;
    controller->openPlayMenu(id, QPoint(10, 10));
    // The menu's answer and the command it starts run as coroutines, so their effect is read only
    // after pending work is done.
    runUntilIdle();
    ASSERT_EQ(prompts.menus.size(), 1);
    EXPECT_EQ(prompts.menus.last().kind, QString::fromLatin1(PlaybookPrompts::kPlayContextMenu));
    QStringList ids;
    for (const QAction* command : prompts.menus.last().commands) {
        ids.append(commandMenuId(command));
    }
    // The order is part of the check, as a view lists the commands as they come.
    EXPECT_EQ(ids, (QStringList{u"edit"_s, u"duplicate"_s, u"folder"_s, u"delete"_s}));
    EXPECT_EQ(prompts.menus.last().commands.first()->text(), u"Edit"_s);
    EXPECT_EQ(library().groups().first().playIds, QStringList{id});
    EXPECT_EQ(prompts.offeredFolders.size(), 1);
    // Once more: the folder holds it, so the same choice takes it out.
    controller->openPlayMenu(id, QPoint(10, 10));
    runUntilIdle();
    EXPECT_TRUE(library().groups().first().playIds.isEmpty());

    // The options sheet, as a long press opens it; "delete" asks, then trashes.
    prompts.menuChoice = u"delete"_s;
    controller->openPlayMenu(id, std::nullopt);
    runUntilIdle();
    EXPECT_EQ(prompts.menus.last().kind, QString::fromLatin1(PlaybookPrompts::kPlayOptionsSheet));
    EXPECT_EQ(prompts.menus.last().title, u"Slant"_s);
    EXPECT_EQ(prompts.menus.last().commands.first()->text(), u"Edit Play"_s);
    EXPECT_EQ(prompts.confirmations,
              QStringList{u"Delete Play | Are you sure you want to delete \"Slant\"?"_s});
    // The confirmation is answered yes by default. The play leaves the book but moves to the
    // trash.
    EXPECT_TRUE(library().plays().isEmpty());
    EXPECT_EQ(library().trash().size(), 1);
}

// The two flavours part in two ways. Flag asks before deleting and stays in edit mode; tackle
// deletes at once and leaves edit mode.
TEST_F(PlaybookControllerTest, BulkActionsAskAndLeaveEditModeAsTheFlavorSays)
{
    const struct {
        AppMode mode;
        bool asks;
        bool leavesEditMode;
    } cases[] = {{AppMode::flag, true, false}, {AppMode::tackle, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // The script serves both cases, so the questions of the first must not count for the
        // second.
        prompts.confirmations.clear();
        open(c.mode);
        const QString a = savePlay(u"A"_s);
        const QString b = savePlay(u"B"_s);
        const QString keep = makeFolder(u"Keep"_s);
        const QString drop = makeFolder(u"Drop"_s);
        trigger(u"toggleEdit"_s);
        controller->tapPlay(a);
        controller->tapPlay(b);
        controller->toggleFolderCheck(drop);
        // Row 1 is "Drop", made after "Keep".
        EXPECT_TRUE(controller->folders()->isChecked(1));
        EXPECT_TRUE(controller->command(u"deleteSelectedFolders"_s)->isVisible());
        // The flow is awaited directly instead of being triggered as a command, so its result can
        // be read on the next line.
        EXPECT_TRUE(runTask(controller->deleteSelectedFolders()));
        EXPECT_EQ(library().groups().size(), 1);
        EXPECT_EQ(library().groups().first().id, keep);
        if (!c.asks) {
            // Without asking, the folders go and edit mode ends.
            trigger(u"toggleEdit"_s);
            controller->tapPlay(a);
            controller->tapPlay(b);
        }
        // In the flag case the two plays checked at the start are still checked, since deleting
        // the folder neither ended edit mode nor touched them.
        EXPECT_TRUE(runTask(controller->deleteSelectedPlays()));
        EXPECT_TRUE(library().plays().isEmpty());
        EXPECT_EQ(controller->state().isEditMode, !c.leavesEditMode);
        EXPECT_TRUE(controller->state().selectedPlayIds.isEmpty());
        // Flag asks once for the folders and once for the plays.
        EXPECT_EQ(prompts.confirmations.size(), c.asks ? 2 : 0);
        ASSERT_TRUE(runTask(library().emptyTrash()));
    }
}

// Takes one folder through its whole life: created, filled, renamed, shown and deleted, with each
// step answered from the script.
TEST_F(PlaybookControllerTest, FolderFlowsNameAddAndDelete)
{
    open();
    const QString a = savePlay(u"A"_s);
    const QString b = savePlay(u"B"_s);
    prompts.folderName = u"Red Zone"_s;
    trigger(u"newFolder"_s);
    ASSERT_EQ(library().groups().size(), 1);
    const QString folder = library().groups().first().id;
    EXPECT_EQ(library().groups().first().name, u"Red Zone"_s);

    // Chosen in the reverse of the order in which they were saved, to show that the folder keeps
    // the order chosen and not that of the book.
    prompts.playsToAdd = QStringList{b, a};
    EXPECT_TRUE(runTask(controller->addPlaysToFolder(folder)));
    EXPECT_EQ(prompts.offeredPlays.size(), 2);
    EXPECT_EQ(library().groups().first().playIds, (QStringList{b, a}));
    // The script would give the same answer again, but both plays are in the folder by now, so the
    // coach gets a message and the folder gains nothing.
    EXPECT_TRUE(runTask(controller->addPlaysToFolder(folder)));
    EXPECT_EQ(lastMessage(), u"All plays are already in this folder"_s);

    prompts.menuChoice = u"edit"_s;
    prompts.folderName = u"Goal Line"_s;
    controller->openFolderMenu(folder, QPoint(5, 5));
    runUntilIdle();
    EXPECT_EQ(prompts.menus.last().kind, QString::fromLatin1(PlaybookPrompts::kFolderMenu));
    // The last command is marked as the start of a new group, which sets it apart from those
    // before it.
    EXPECT_TRUE(commandStartsGroup(prompts.menus.last().commands.last()));
    EXPECT_EQ(library().groups().first().name, u"Goal Line"_s);

    // The folder is shown before it is deleted, so the screen must find its way back to all plays
    // on its own.
    controller->showFolder(folder);
    prompts.menuChoice = u"delete"_s;
    controller->openFolderMenu(folder, QPoint(5, 5));
    runUntilIdle();
    EXPECT_TRUE(library().groups().isEmpty());
    EXPECT_EQ(controller->title(), u"All Plays"_s) << "the folder shown is gone";
    EXPECT_EQ(library().plays().size(), 2) << "its plays stay";
}

// Every library operation the screen starts, in both modes where they differ, with every write
// failing: the library and the store are as they were, the screen shows them as they are and keeps
// what the coach had checked, and the coach reads the failure.
TEST_F(PlaybookControllerTest, AFailedWriteChangesNothingAndIsShown)
{
    // The folder order lives in the user's cloud settings: a refused write is its failing write.
    CloudTestApp cloud;
    const std::shared_ptr<cloud_test::RuleTrace> cloudRules = cloud_test::traceRules(cloud.app());
    ASSERT_TRUE(runTask(cloud.auth().signInAnonymously()));
    // Set before the first open(), which hands the service on to each controller made in the loop.
    folderOrder = std::make_shared<FolderOrderService>(cloud.app());
    // The cloud's worker reads the refusal under its lock.
    const auto refuseFolderOrder = [&](bool refuse) {
        const QMutexLocker lock(&cloudRules->mutex);
        cloudRules->deny = refuse ? u"folder_order"_s : QString();
    };

    // What every case starts from: Slant (tagged Quick, in Red Zone) and Post; Red Zone and Goal
    // Line, listed Goal Line first by the saved order; the tag order Quick, Deep.
    struct Seeded {
        QString slant;
        QString post;
        QString redZone;
        QString goalLine;
    } seeded;
    struct Case {
        const char* name;
        AppMode mode;
        // The start of the message is compared, not all of it; it tells which kind of operation
        // failed, and the reason that follows is left open.
        QString failurePrefix;
        // Checks and prompt answers before the operation; what it sets up must stay as it is.
        std::function<void()> prepare;
        // Starts the operation without waiting for it, as a click would. The loop waits for the
        // failure message instead.
        std::function<void()> act;
        // False where the flavour leaves edit mode as it starts the operation, before its write.
        bool keepsChecks = true;
    };
    const auto check = [&](const QStringList& playIds, const QStringList& folderIds, const QStringList& tagNames) {
        // Edit mode has to come first: outside it a tap would open the play instead of checking
        // it.
        trigger(u"toggleEdit"_s);
        for (const QString& id : playIds) {
            controller->tapPlay(id);
        }
        for (const QString& id : folderIds) {
            controller->toggleFolderCheck(id);
        }
        for (const QString& name : tagNames) {
            controller->toggleTagForDelete(name);
        }
    };
    // Works on Slant, the play that is already in Red Zone, so choosing Red Zone takes it out and
    // choosing Goal Line would add it.
    const auto fromPlayMenu = [&](const QString& menuId) {
        prompts.menuChoice = menuId;
        controller->openPlayMenu(seeded.slant, std::nullopt);
    };
    const auto fromFolderMenu = [&](const QString& menuId) {
        prompts.menuChoice = menuId;
        controller->openFolderMenu(seeded.redZone, QPoint(5, 5));
    };
    const QString duplicateFailed = u"Couldn't duplicate: "_s;
    const QString deleteFailed = u"Couldn't delete: "_s;
    const QString saveFailed = u"Couldn't save: "_s;
    // The lambdas capture by reference and run later, so the table can be built once, before any
    // play exists: each case reads the ids seeded for it just then. Each operation would change
    // something if its write succeeded. The reorder, for example, asks for Red Zone first while
    // the saved order has Goal Line first.
    const Case cases[] = {
        {"duplicate a play", AppMode::flag, duplicateFailed, {}, [&] { fromPlayMenu(u"duplicate"_s); }},
        {"duplicate a tackle play (started only)", AppMode::tackle, duplicateFailed, {},
         [&] { fromPlayMenu(u"duplicate"_s); }},
        {"duplicate the checked plays", AppMode::flag, duplicateFailed,
         [&] { check({seeded.slant, seeded.post}, {}, {}); }, [&] { trigger(u"duplicateSelected"_s); }},
        {"duplicate the checked tackle plays (started only)", AppMode::tackle, duplicateFailed,
         [&] { check({seeded.slant, seeded.post}, {}, {}); }, [&] { trigger(u"duplicateSelected"_s); }, false},
        {"move a play to the trash", AppMode::flag, deleteFailed, {}, [&] { fromPlayMenu(u"delete"_s); }},
        {"move the checked plays to the trash", AppMode::flag, deleteFailed,
         [&] { check({seeded.slant, seeded.post}, {}, {}); }, [&] { trigger(u"deleteSelected"_s); }},
        {"move the checked tackle plays to the trash (without asking)", AppMode::tackle, deleteFailed,
         [&] { check({seeded.slant, seeded.post}, {}, {}); }, [&] { trigger(u"deleteSelected"_s); }},
        {"create a folder", AppMode::flag, saveFailed, [&] { prompts.folderName = u"New"_s; },
         [&] { trigger(u"newFolder"_s); }},
        {"rename a folder", AppMode::flag, saveFailed, [&] { prompts.folderName = u"Renamed"_s; },
         [&] { fromFolderMenu(u"edit"_s); }},
        {"reorder the folders", AppMode::flag, saveFailed, {},
         [&] { controller->reorderFolders({seeded.redZone, seeded.goalLine}); }},
        {"add plays to a folder", AppMode::flag, saveFailed, [&] { prompts.playsToAdd = QStringList{seeded.post}; },
         [&] { fromFolderMenu(u"add"_s); }},
        {"add a play to a folder from its menu", AppMode::tackle, saveFailed,
         [&] { prompts.folderChoice = seeded.goalLine; }, [&] { fromPlayMenu(u"folder"_s); }},
        {"take a play out of its folder from its menu", AppMode::flag, saveFailed,
         [&] { prompts.folderChoice = seeded.redZone; }, [&] { fromPlayMenu(u"folder"_s); }},
        {"move a folder to the trash", AppMode::flag, deleteFailed, [&] { controller->showFolder(seeded.redZone); },
         [&] { fromFolderMenu(u"delete"_s); }},
        {"move the checked folders to the trash", AppMode::flag, deleteFailed,
         [&] { check({}, {seeded.redZone, seeded.goalLine}, {}); }, [&] { trigger(u"deleteSelectedFolders"_s); }},
        {"move the checked tackle folders to the trash (without asking)", AppMode::tackle, deleteFailed,
         [&] { check({}, {seeded.redZone, seeded.goalLine}, {}); }, [&] { trigger(u"deleteSelectedFolders"_s); }},
        {"delete the checked tags", AppMode::flag, deleteFailed, [&] { check({}, {}, {u"Quick"_s, u"Deep"_s}); },
         [&] { trigger(u"deleteSelectedTags"_s); }},
        {"move a tag", AppMode::flag, saveFailed, {}, [&] { controller->moveTag(0, 2); }},
    };
    // The view state as text, so that a difference reads in a failure message.
    const auto viewState = [&] {
        // Folder shown, edit mode, folder order, and checked plays, folders and tags go into one
        // line. A missing folder reads "-", so showing all plays can be told from showing a
        // folder.
        const PlaybookViewState& state = controller->state();
        return QStringList{state.selectedGroupId.value_or(u"-"_s), state.isEditMode ? u"edit"_s : u"view"_s,
                           state.folderOrder.value_or(QStringList()).join(u','), state.selectedPlayIds.join(u','),
                           state.selectedGroupIds.join(u','), state.selectedTagsForDelete.join(u',')}
            .join(u" | "_s)
            .toStdString();
    };
    // Read with the cloud answering again.
    const auto savedFolderOrder = [&](AppMode mode) {
        // A refused read would look like an order that was never saved. The refusal stays lifted
        // afterwards, so a caller that needs writes to fail must switch it on again after this
        // call.
        refuseFolderOrder(false);
        const std::optional<QStringList> order =
            runTask(folderOrder->loadOrder(mode)).value_or(std::nullopt);
        // A read that did not finish and an order that does not exist both give "none".
        return order ? order->join(u',').toStdString() : std::string("none");
    };
    int user = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left every write failing, which has to end before anything can be
        // seeded.
        preferences.setFailAllWrites(false);
        refuseFolderOrder(false);
        // From here until open() has run, library() and the controller must not be used: they
        // still belong to the provider just replaced.
        provider = std::make_unique<PlayProvider>(preferences, clock, uuids);
        // The store is shared by all cases, so each gets its own user, "coach-1", "coach-2" and so
        // on, and starts with empty books.
        ASSERT_TRUE(runTask(provider->setSignedInUser(u"coach-%1"_s.arg(++user))));
        open(c.mode);
        seeded.slant = savePlay(u"Slant"_s, {PlayTag{u"Quick"_s, TagColor::red}});
        seeded.post = savePlay(u"Post"_s);
        seeded.redZone = makeFolder(u"Red Zone"_s);
        seeded.goalLine = makeFolder(u"Goal Line"_s);
        ASSERT_TRUE(runTask(library().addToGroup(seeded.slant, seeded.redZone)));
        ASSERT_TRUE(runTask(library().appendToTagOrder(PlayTag{u"Quick"_s, TagColor::red})));
        ASSERT_TRUE(runTask(library().appendToTagOrder(PlayTag{u"Deep"_s, TagColor::blue})));
        // Goal Line goes first although Red Zone was made first, so the saved order differs from
        // the stored one and its loss would show.
        ASSERT_TRUE(runTask(folderOrder->saveOrder({seeded.goalLine, seeded.redZone}, c.mode)));
        // Comes after the seeding, so the saved folder order is there for the screen to read.
        ASSERT_TRUE(runTask(controller->open()));
        // Runs before the snapshots, so the checks it makes are part of the state that has to
        // survive the failure.
        if (c.prepare) {
            c.prepare();
        }
        const std::string libraryBefore = librarySnapshot();
        const QMap<QString, platform::PreferenceValue> storedBefore = preferences.contents();
        // Must come before the refusal is switched on below, because reading the order switches it
        // off.
        const std::string orderBefore = savedFolderOrder(c.mode);
        const std::string stateBefore = viewState();
        // The rows the screen shows are compared as well as the library, since a model could drop
        // a row for a write that then failed.
        const QList<Play> shownBefore = controller->shownPlays();
        const QList<PlayGroup> foldersBefore = controller->folders()->items();
        const QList<PlayTag> tagsBefore = controller->tags()->items();
        // Messages from seeding would otherwise end the wait below before the operation has
        // failed.
        messages->clear();
        preferences.setFailAllWrites(true);
        // Both places are made to fail in each case, so the table need not say which of them an
        // operation writes to.
        refuseFolderOrder(true);

        c.act();
        // The folder order's write is answered by the cloud's worker: wait for the failure.
        EXPECT_TRUE(waitUntil([&] { return !messages->isEmpty(); }));
        // Lets the rest of the flow run after the message, so a late change to the library or the
        // checks is still caught below.
        runUntilIdle();

        EXPECT_TRUE(lastMessage().startsWith(c.failurePrefix)) << lastMessage().toStdString();
        EXPECT_EQ(librarySnapshot(), libraryBefore);
        EXPECT_TRUE(preferences.contents() == storedBefore) << "the store is as it was";
        EXPECT_EQ(savedFolderOrder(c.mode), orderBefore);
        // The one exception is duplicating the checked tackle plays, which leaves edit mode before
        // the write is tried; the library and the rows must still be unchanged there.
        if (c.keepsChecks) {
            EXPECT_EQ(viewState(), stateBefore) << "what was checked stays checked";
        }
        EXPECT_EQ(controller->shownPlays(), shownBefore);
        EXPECT_EQ(controller->folders()->items(), foldersBefore);
        EXPECT_EQ(controller->tags()->items(), tagsBefore);
        // The busy state has to end with the failure too, not just with a finished duplicate.
        EXPECT_FALSE(controller->isDuplicating());
    }
}

namespace {

class PlaybookControllerLoadingTest : public PlayProviderTest {
protected:
    // Signs in and raises the flag when done, so a test can go on while the sign-in is held up.
    // The user id is taken by value because the coroutine outlives the call; the provider and the
    // flag are references and must live until it ends.
    static QCoro::Task<void> signInThenMark(PlayProvider& provider, QString uid, bool& finished)
    {
        co_await provider.setSignedInUser(std::move(uid));
        finished = true;
    }
};

} // namespace

TEST_F(PlaybookControllerLoadingTest, ABookStillBeingReadShowsNeitherACountNorTheEmptyState)
{
    signIn(u"coach"_s);
    provider->library(AppMode::flag).createNewPlay();
    provider->setPlayName(u"Slant"_s);
    run(provider->saveCurrentPlay());
    // The play is in the store by now, and the new provider has to read it from there.
    recreate();

    // The reading of the book is held: the screen opens on a book that is not in yet.
    preferences.close(true);
    bool finished = false;
    // The coroutine starts running at the call, gets as far as the held reading and waits there,
    // so control returns with the book half loaded.
    QCoro::Task<void> loading = signInThenMark(*provider, u"coach"_s, finished);
    testing_support::runUntilIdle();
    AppModeProvider modes;
    PlaybookController::Dependencies dependencies;
    dependencies.library = &provider->library(AppMode::flag);
    dependencies.modes = &modes;
    PlaybookController controller(PlaybookFlavor::forMode(AppMode::flag), std::move(dependencies));
    // Without this the checks below would prove nothing, as they could be looking at a book that
    // has finished loading.
    ASSERT_TRUE(provider->library(AppMode::flag).isLoadingPlays());
    // An empty text and no empty state: until the book is read, neither "0 items" nor "no plays"
    // would be true.
    EXPECT_EQ(controller.countText(), QString());
    EXPECT_EQ(controller.allPlaysCountText(), QString());
    EXPECT_FALSE(controller.showsEmptyState());

    preferences.open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished; }));
    // The same controller is asked again, so it has followed the end of the loading by itself.
    // With a single play the text uses the singular.
    EXPECT_EQ(controller.countText(), u"1 item"_s);
    EXPECT_EQ(controller.allPlaysCountText(), u"1"_s);
}

// The same held reading as above, for game mode, which has its own count text and its own empty
// state.
TEST_F(PlaybookControllerLoadingTest, GameModeOnABookStillBeingReadShowsNeitherACountNorTheEmptyState)
{
    signIn(u"coach"_s);
    provider->library(AppMode::flag).createNewPlay();
    provider->setPlayName(u"Slant"_s);
    run(provider->saveCurrentPlay());
    recreate();

    preferences.close(true);
    bool finished = false;
    QCoro::Task<void> loading = signInThenMark(*provider, u"coach"_s, finished);
    testing_support::runUntilIdle();
    // Nothing is left out, so the one saved play must appear as soon as it is read.
    GameModeController controller(&provider->library(AppMode::flag), {});
    ASSERT_TRUE(provider->library(AppMode::flag).isLoadingPlays());
    EXPECT_EQ(controller.countText(), QString());
    EXPECT_FALSE(controller.showsEmptyState());

    preferences.open();
    ASSERT_TRUE(testing_support::waitUntil([&] { return finished; }));
    EXPECT_EQ(controller.countText(), u"1 play"_s);
    EXPECT_FALSE(controller.showsEmptyState());
    // The row arrived through the model after the controller was built, without opening game mode
    // again.
    EXPECT_EQ(controller.plays()->rowCount(), 1);
}
