// The formations and defenses tabs without widgets: the cards as a model that follows the library
// row by row, the default formation's mark, what each tab of each mode creates, opens and deletes,
// the questions asked, and the writes that fail.

#include <app/controllers/playbook/playbook_tab_controller.h>
#include <app/controllers/playbook/playbook_tab_items_model.h>
#include <app/controllers/screen_prompts.h>

#include <tests/app/providers/gated_preferences_store.h>
#include <tests/app/support/mode_playbook_fixture.h>

#include <QAction>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::runUntilIdle;

namespace {

// Answers the tab's confirmations from a script and remembers them.
class TabScriptedPrompts : public ScreenPrompts {
public:
    // Records the prompt before any wait, so a test can read what was asked while the question is
    // still open.
    QCoro::Task<bool> confirm(ConfirmPrompt prompt) override
    {
        // Title, message and button text are joined with " | " so that one string comparison
        // checks all three; the case table further down spells out whole questions in this form.
        asked.append(prompt.title + u" | "_s + prompt.message + u" | "_s + prompt.actionText);
        destructive = prompt.destructive;
        if (holding) {
            // The question stays open until the test answers it.
            ++waiting;
            // Suspends until the gate's opened signal is emitted. The coroutine touches members
            // again after resuming, so this object has to outlive every open question.
            co_await qCoro(&answered, &WriteGate::opened);
            --waiting;
        }
        // Read only after the wait, so a held question takes the value that stands when it is
        // released, not the one that stood when it was asked.
        co_return answer;
    }
    QCoro::Task<QAction*> chooseCommand(CommandMenuPrompt) override { co_return nullptr; }

    bool answer = true;
    bool holding = false;
    WriteGate answered;
    // Raised just before the suspension and lowered just after it: 1 means a question is open, and
    // 0 after a release means confirm() has run on past its wait.
    int waiting = 0;
    QStringList asked;
    // Holds the flag of the latest prompt only, while asked keeps growing until a test clears it.
    bool destructive = false;
};

class PlaybookTabControllerTest : public ModePlaybookFixture {
public:
    // May be called repeatedly in one test: each call replaces the controller and then both spies,
    // so signal counts start from zero for every case. The controller has to be assigned first
    // because the spies attach to it.
    void open(PlaybookTabKind kind, AppMode mode = AppMode::flag)
    {
        controller = std::make_unique<PlaybookTabController>(kind, &library(mode));
        controller->setPrompts(&prompts);
        messages = spyMessages(controller.get());
        designers = std::make_unique<QSignalSpy>(controller.get(), &PlaybookTabController::designerRequested);
    }

    // Runs an item command on the card, as the card's buttons do.
    void runOn(const QString& itemId, const QString& commandName)
    {
        // The command itself carries no item id, so the current item has to be set before the
        // trigger.
        controller->setCurrentItem(itemId);
        QAction* command = controller->command(commandName);
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_NE(command, nullptr) << commandName.toStdString();
        command->trigger();
        // Lets the work started by the trigger finish, so callers can check the outcome on the
        // very next line.
        runUntilIdle();
    }

    QStringList cardNames() const
    {
        QStringList names;
        for (const Play& item : controller->items()->items()) {
            names.append(item.name);
        }
        return names;
    }

    // Declared before the controller, which holds a pointer to it: members are destroyed in
    // reverse order, so the prompts go last.
    TabScriptedPrompts prompts;
    std::unique_ptr<PlaybookTabController> controller;
    std::unique_ptr<QSignalSpy> messages;
    std::unique_ptr<QSignalSpy> designers;
};

} // namespace

TEST_F(PlaybookTabControllerTest, TheCardsFollowTheLibraryRowByRowAndTheDefaultMarksItsTwoRowsOnly)
{
    // Of the five items saved here only Trips and Bunch belong on the tab; the others differ in
    // type or in mode.
    const QString trips = saveItem(AppMode::flag, PlayType::formation, u"Trips"_s);
    saveItem(AppMode::flag, PlayType::play, u"Slant"_s);
    saveItem(AppMode::flag, PlayType::defense, u"Cover 2"_s);
    const QString bunch = saveItem(AppMode::flag, PlayType::formation, u"Bunch"_s);
    saveItem(AppMode::tackle, PlayType::formation, u"I-Form"_s);
    open(PlaybookTabKind::formations);
    EXPECT_EQ(cardNames(), (QStringList{u"Trips"_s, u"Bunch"_s})) << "this mode's formations, in stored order";
    EXPECT_FALSE(controller->showsEmptyState());

    // Attached after open(), so the initial filling of the model is not counted and resets covers
    // every later step of the test.
    QSignalSpy resets(controller->items(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(controller->items(), &QAbstractItemModel::dataChanged);
    runOn(trips, u"toggleDefault"_s);
    ASSERT_EQ(controller->defaultFormationId(), trips);
    ASSERT_EQ(changed.count(), 1);
    // The arguments of dataChanged are top left, bottom right and roles: index 0 gives the row of
    // Trips, and index 2 shows that only the default mark was reported as changed.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{PlaybookTabItemsModel::DefaultRole});
    EXPECT_TRUE(controller->items()->isDefault(0));

    changed.clear();
    runOn(bunch, u"toggleDefault"_s);
    EXPECT_EQ(controller->defaultFormationId(), bunch) << "another star moves the default";
    EXPECT_EQ(changed.count(), 2) << "the row that lost it and the row that has it";
    runOn(bunch, u"toggleDefault"_s);
    EXPECT_FALSE(controller->defaultFormationId().has_value()) << "the default's own star clears it";
    EXPECT_FALSE(library(AppMode::tackle).defaultFormationId().has_value());

    QSignalSpy inserted(controller->items(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(controller->items(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy emptiness(controller.get(), &PlaybookTabController::emptyStateChanged);
    saveItem(AppMode::flag, PlayType::formation, u"Empty"_s);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(cardNames().last(), u"Empty"_s);
    // Three formations are left by now, Trips, Bunch and Empty, hence three separate row removals.
    // Only the last one turns the tab empty, so emptyStateChanged fires once.
    for (const Play& item : library().formations()) {
        ASSERT_TRUE(runTask(library().deletePlay(item.id)));
    }
    EXPECT_EQ(removed.count(), 3);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_TRUE(controller->showsEmptyState());
    EXPECT_EQ(emptiness.count(), 1);
}

TEST_F(PlaybookTabControllerTest, EachTabCreatesOpensAndDeletesInItsOwnModesBook)
{
    const struct {
        const char* name;
        PlaybookTabKind kind;
        AppMode mode;
        PlayType type;
        EditorMode editorMode;
        // A saved formation opens in the designer as the play it is.
        EditorMode openedAs;
        // Differs between the modes: a deleted flag defense is filed as a defense, a deleted
        // tackle defense as a play.
        DeletedItemType trashedAs;
        QString question;
    } cases[] = {
        {"flag formations", PlaybookTabKind::formations, AppMode::flag, PlayType::formation, EditorMode::formation,
         EditorMode::play, DeletedItemType::play,
         u"Delete Formation | Delete \"Item\"? This cannot be undone. | Delete"_s},
        {"flag defenses", PlaybookTabKind::defenses, AppMode::flag, PlayType::defense, EditorMode::defense,
         EditorMode::defense, DeletedItemType::defense,
         u"Delete Defense | Delete \"Item\"? It will be moved to Recently Deleted. | Delete"_s},
        {"tackle formations", PlaybookTabKind::formations, AppMode::tackle, PlayType::formation, EditorMode::formation,
         EditorMode::play, DeletedItemType::play,
         u"Delete Formation | Delete \"Item\"? This cannot be undone. | Delete"_s},
        {"tackle defenses", PlaybookTabKind::defenses, AppMode::tackle, PlayType::defense, EditorMode::defense,
         EditorMode::defense, DeletedItemType::play,
         u"Delete Defense | Delete \"Item\"? It will be moved to Recently Deleted. | Delete"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AppMode other = c.mode == AppMode::flag ? AppMode::tackle : AppMode::flag;
        // Saved before the tab opens, under the name that the expected questions quote.
        const QString item = saveItem(c.mode, c.type, u"Item"_s);
        open(c.kind, c.mode);
        EXPECT_EQ(controller->command(u"toggleDefault"_s)->isVisible(), c.kind == PlaybookTabKind::formations);

        // Creating needs no current item, so the command is triggered directly, and the designer
        // request is expected by the time trigger() returns.
        controller->command(u"newItem"_s)->trigger();
        EXPECT_EQ(designers->count(), 1);
        EXPECT_EQ(provider->editorMode(), c.editorMode);
        EXPECT_EQ(provider->isTackleMode(), c.mode == AppMode::tackle);
        EXPECT_NE(provider->currentPlay()->id, item) << "a new, unsaved item is open";
        EXPECT_EQ(controller->items()->rowCount(), 1) << "nothing is stored until the designer saves";

        runOn(item, u"openItem"_s);
        // The same spy has already counted the request from newItem, so opening the card makes it
        // two.
        EXPECT_EQ(designers->count(), 2);
        EXPECT_EQ(provider->currentPlay()->id, item);
        EXPECT_EQ(provider->editorMode(), c.openedAs);
        EXPECT_EQ(provider->isTackleMode(), c.mode == AppMode::tackle);

        // The prompts outlive the individual cases, so questions from the previous case have to be
        // dropped before the exact comparison below.
        prompts.asked.clear();
        prompts.answer = false;
        runOn(item, u"deleteItem"_s);
        EXPECT_EQ(prompts.asked, QStringList{c.question});
        EXPECT_TRUE(prompts.destructive);
        EXPECT_EQ(controller->items()->rowCount(), 1) << "Cancel deletes nothing";

        prompts.answer = true;
        runOn(item, u"deleteItem"_s);
        EXPECT_TRUE(controller->showsEmptyState());
        // An ASSERT, because first() on the next line needs a non-empty list.
        ASSERT_EQ(library(c.mode).trash().size(), 1);
        EXPECT_EQ(library(c.mode).trash().first().type, c.trashedAs);
        EXPECT_TRUE(library(other).trash().isEmpty());
        EXPECT_TRUE(lastMessage(*messages).isEmpty());
        // Cases share the libraries. Without this, the second flag case would find two items in
        // the trash, and the tackle cases would find the flag trash filled.
        ASSERT_TRUE(runTask(library(c.mode).emptyTrash()));
    }
}

TEST_F(PlaybookTabControllerTest, DeletingTheDefaultFormationClearsTheDefaultFirstAndAnotherLeavesIt)
{
    const QString keep = saveItem(AppMode::tackle, PlayType::formation, u"I-Form"_s);
    const QString gone = saveItem(AppMode::tackle, PlayType::formation, u"Shotgun"_s);
    open(PlaybookTabKind::formations, AppMode::tackle);
    runOn(gone, u"toggleDefault"_s);
    ASSERT_EQ(controller->defaultFormationId(), gone);

    // Despite its name, keep is deleted first, as the formation that is not the default; the star
    // on gone has to survive that.
    EXPECT_TRUE(runTask(controller->deleteItem(keep)));
    EXPECT_EQ(controller->defaultFormationId(), gone);
    EXPECT_TRUE(runTask(controller->deleteItem(gone)));
    EXPECT_FALSE(controller->defaultFormationId().has_value());
    EXPECT_TRUE(controller->showsEmptyState());
    EXPECT_EQ(library(AppMode::tackle).trash().size(), 2);
}

TEST_F(PlaybookTabControllerTest, ATabClosedWhileItsDeleteQuestionIsOpenDeletesNothing)
{
    const QString item = saveItem(AppMode::flag, PlayType::formation, u"Trips"_s);
    open(PlaybookTabKind::formations);
    prompts.holding = true;
    controller->setCurrentItem(item);
    controller->command(u"deleteItem"_s)->trigger();
    // Makes sure the question is really open, so that the reset below falls between asking and
    // answering.
    ASSERT_TRUE(testing_support::waitUntil([&] { return prompts.waiting == 1; }));

    controller.reset();
    // The scripted answer is still true, so the released question says yes to a delete whose
    // controller no longer exists.
    emit prompts.answered.opened();
    runUntilIdle();
    EXPECT_EQ(prompts.waiting, 0);
    EXPECT_EQ(library(AppMode::flag).formations().size(), 1);
    EXPECT_TRUE(library(AppMode::flag).trash().isEmpty());
}

TEST_F(PlaybookTabControllerTest, AFailedWriteIsShownAndTheCardsShowWhatTheLibraryHolds)
{
    const struct {
        const char* name;
        PlaybookTabKind kind;
        AppMode mode;
        PlayType type;
        QString command;
        // Whether the item is the default formation before the command.
        bool isDefault;
        // Only the start of the message. With "Simulated " appended, a failed delete has to begin
        // with "Couldn't delete: Simulated ".
        QString failure;
    } cases[] = {
        {"deleting a flag formation", PlaybookTabKind::formations, AppMode::flag, PlayType::formation,
         u"deleteItem"_s, false, u"Couldn't delete: "_s},
        {"deleting the default formation", PlaybookTabKind::formations, AppMode::tackle, PlayType::formation,
         u"deleteItem"_s, true, u"Couldn't delete: "_s},
        {"deleting a flag defense", PlaybookTabKind::defenses, AppMode::flag, PlayType::defense, u"deleteItem"_s,
         false, u"Couldn't delete: "_s},
        {"deleting a tackle defense", PlaybookTabKind::defenses, AppMode::tackle, PlayType::defense,
         u"deleteItem"_s, false, u"Couldn't delete: "_s},
        {"starring a formation", PlaybookTabKind::formations, AppMode::flag, PlayType::formation,
         u"toggleDefault"_s, false, u"Couldn't save: "_s},
        {"clearing the default's star", PlaybookTabKind::formations, AppMode::tackle, PlayType::formation,
         u"toggleDefault"_s, true, u"Couldn't save: "_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        preferences.setFailAllWrites(false);
        const QString item = saveItem(c.mode, c.type, u"Item"_s);
        // Set through the library before the tab opens, so the controller starts out with this
        // default.
        if (c.isDefault) {
            ASSERT_TRUE(runTask(library(c.mode).setDefaultFormation(item)));
        }
        open(c.kind, c.mode);
        // Switched on only after the item, the default and the tab are in place, so the failure
        // hits the command's own writes.
        preferences.setFailAllWrites(true);

        runOn(item, c.command);

        EXPECT_TRUE(lastMessage(*messages).startsWith(c.failure + u"Simulated "_s))
            << lastMessage(*messages).toStdString();
        QStringList stored;
        // Ids are compared in order against the list that matches the tab's kind. The library is
        // the yardstick here, so the check does not presume which writes took effect before the
        // failure.
        for (const Play& each : c.kind == PlaybookTabKind::formations ? library(c.mode).formations()
                                                                        : library(c.mode).defenses()) {
            stored.append(each.id);
        }
        QStringList shown;
        for (const Play& each : controller->items()->items()) {
            shown.append(each.id);
        }
        EXPECT_EQ(shown, stored) << "the cards show what the library holds";
        EXPECT_EQ(controller->defaultFormationId(), library(c.mode).defaultFormationId());
        const int row = controller->items()->rowOf(item);
        // A negative row means the item has no card, which leaves no mark to compare.
        if (row >= 0) {
            EXPECT_EQ(controller->items()->isDefault(row), library(c.mode).defaultFormationId() == item);
        }
        // Writes have to work again before the cleanup, which removes default, item and trash so
        // that the next case in the same mode starts with an empty book.
        preferences.setFailAllWrites(false);
        ASSERT_TRUE(runTask(library(c.mode).setDefaultFormation(std::nullopt)));
        ASSERT_TRUE(runTask(library(c.mode).deletePlay(item)));
        ASSERT_TRUE(runTask(library(c.mode).emptyTrash()));
    }
}
