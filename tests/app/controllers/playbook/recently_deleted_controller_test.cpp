// The trash screen without widgets: the trash of the mode in use as a model that follows the
// library and the mode row by row, days left on the injected clock, what a restore says, the
// confirmations that stay open while their change is written, and the writes that fail.

#include <app/controllers/playbook/recently_deleted_controller.h>
#include <app/controllers/playbook/recently_deleted_model.h>
#include <app/controllers/playbook/recently_deleted_prompts.h>
#include <app/providers/app_mode_provider.h>

#include <tests/app/support/mode_playbook_fixture.h>

#include <QAction>

using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::runUntilIdle;

namespace {

// 86,400,000 milliseconds, kept in 64 bits because 30 such days would no longer fit a 32-bit int.
constexpr qint64 kTrashTestDayMs = 24 * 3'600'000LL;

// Answers the trash's confirmations from a script: on the action it runs the write, as the
// dialog does, and answers as the dialog would (closed only when the write was stored).
class TrashScriptedPrompts : public RecentlyDeletedPrompts {
public:
    // Plays one press of a button. With answer false the write is never started and nothing is
    // added to writes; with answer true it runs once, and its result is both recorded and
    // returned. The arguments are taken by value so that they live as long as the coroutine.
    QCoro::Task<bool> confirmWhileWriting(QString kind, ConfirmPrompt prompt,
                                          std::function<QCoro::Task<bool>()> write) override
    {
        // All four parts go into one string, so a single comparison checks the kind of dialog and
        // its whole wording.
        asked.append(kind + u" | "_s + prompt.title + u" | "_s + prompt.message + u" | "_s + prompt.actionText);
        if (!answer) {
            co_return false;
        }
        writes.append(co_await write());
        co_return writes.last();
    }

    bool answer = true;
    QStringList asked;
    QList<bool> writes;
};

// Joins the controller to the fixture's real libraries, clock and preferences, with only the
// prompts scripted. A test usually fills the trash, calls open() and then runs commands through
// runOn().
class RecentlyDeletedControllerTest : public ModePlaybookFixture {
public:
    // May be called repeatedly in one test: each call replaces the controller and its message spy,
    // so messages of an earlier case are gone. The prompts are not replaced and keep their records
    // until a test clears them.
    void open()
    {
        RecentlyDeletedController::Dependencies dependencies;
        dependencies.flagLibrary = &library(AppMode::flag);
        dependencies.tackleLibrary = &library(AppMode::tackle);
        dependencies.modes = &modes;
        controller = std::make_unique<RecentlyDeletedController>(std::move(dependencies), clock);
        controller->setPrompts(&prompts);
        messages = spyMessages(controller.get());
    }

    // Moves a new item of the mode to the trash; answers the trash entry's identifier.
    QString trashItem(AppMode mode, PlayType type, const QString& name)
    {
        const QString id = saveItem(mode, type, name);
        EXPECT_TRUE(runTask(type == PlayType::defense ? library(mode).deleteDefense(id) : library(mode).deletePlay(id)));
        // The new entry is taken to be the last one, so this relies on the library adding to the
        // end of its trash.
        return library(mode).trash().last().id;
    }

    void runOn(const QString& entryId, const QString& commandName)
    {
        // The entry is chosen first because the commands for a single entry act on the current
        // one. Triggering goes through the QAction, which does nothing while disabled, and only
        // starts the work; running until idle brings it to its end.
        controller->setCurrentEntry(entryId);
        controller->command(commandName)->trigger();
        runUntilIdle();
    }

    QStringList rows() const
    {
        QStringList shown;
        for (const recently_deleted::Row& row : controller->trash()->items()) {
            shown.append(row.title + u" | "_s + row.subtitle);
        }
        return shown;
    }

    // Declared before the controller, which keeps pointers to the mode provider and the prompts.
    // Members are destroyed in reverse order, so the controller goes before both.
    AppModeProvider modes;
    TrashScriptedPrompts prompts;
    std::unique_ptr<RecentlyDeletedController> controller;
    std::unique_ptr<QSignalSpy> messages;
};

} // namespace

TEST_F(RecentlyDeletedControllerTest, TheTrashOfTheModeInUseIsListedRowByRowWithItsDaysLeft)
{
    trashItem(AppMode::flag, PlayType::play, u"Blast"_s);
    // Blast is then 23 days old and has 30 - 23 = 7 days left, while Dive, deleted after the jump,
    // still has all 30.
    clock.advanceMs(23 * kTrashTestDayMs);
    const QString dive = trashItem(AppMode::flag, PlayType::play, u"Dive"_s);
    trashItem(AppMode::tackle, PlayType::play, u"Power"_s);
    open();
    EXPECT_EQ(controller->mode(), AppMode::flag);
    EXPECT_EQ(rows(), (QStringList{u"Blast | 7 days remaining"_s, u"Dive | 30 days remaining"_s}));
    EXPECT_TRUE(controller->trash()->at(0).urgent);
    EXPECT_FALSE(controller->trash()->at(1).urgent);
    EXPECT_TRUE(controller->command(u"emptyTrash"_s)->isVisible());

    // A restore takes its row out and leaves the other as it is.
    QSignalSpy removed(controller->trash(), &QAbstractItemModel::rowsRemoved);
    // A reset would make a view rebuild all its rows, so the restore must arrive as one removal
    // and no reset.
    QSignalSpy resets(controller->trash(), &QAbstractItemModel::modelReset);
    runOn(dive, u"restoreEntry"_s);
    EXPECT_EQ(rows(), QStringList{u"Blast | 7 days remaining"_s});
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    // The controller is not opened again and the event loop is not run: it has to follow the mode
    // provider at once.
    modes.setMode(AppMode::tackle);
    EXPECT_EQ(controller->mode(), AppMode::tackle);
    EXPECT_EQ(rows(), QStringList{u"Power | 30 days remaining"_s}) << "the tackle trash in tackle mode";
    EXPECT_EQ(controller->library(), &library(AppMode::tackle));

    runOn(library(AppMode::tackle).trash().first().id, u"restoreEntry"_s);
    EXPECT_TRUE(controller->showsEmptyState());
    EXPECT_FALSE(controller->command(u"emptyTrash"_s)->isVisible());
    EXPECT_EQ(library(AppMode::tackle).plays().size(), 1);
    EXPECT_EQ(library(AppMode::flag).trash().size(), 1) << "the flag trash is untouched";
}

TEST_F(RecentlyDeletedControllerTest, ARestoreSaysWhatItCameTo)
{
    // Each case brings a function that makes its trash entry. It is called inside the loop, so the
    // entry is created only when its case runs, and it takes the fixture as an argument to reach
    // the helpers.
    const struct {
        const char* name;
        std::function<QString(RecentlyDeletedControllerTest&)> trash;
        QString message;
        qsizetype leftInTrash;
    } cases[] = {
        {"a play", [](RecentlyDeletedControllerTest& t) { return t.trashItem(AppMode::flag, PlayType::play, u"Blast"_s); },
         u"Blast restored"_s, 0},
        {"a defense",
         [](RecentlyDeletedControllerTest& t) { return t.trashItem(AppMode::flag, PlayType::defense, u"Cover 2"_s); },
         u"Cover 2 restored"_s, 0},
        {"a folder",
         [](RecentlyDeletedControllerTest& t) {
             const QString id = t.makeFolder(AppMode::flag, u"Red Zone"_s);
             EXPECT_TRUE(runTask(t.library().deleteGroup(id)));
             return t.library().trash().last().id;
         },
         u"Red Zone restored"_s, 0},
        {"a legacy formation",
         [](RecentlyDeletedControllerTest& t) {
             // This entry is written straight into the stored list, with a type and a date but no
             // content to bring back. Restoring it therefore leaves it in the trash, which is why
             // one entry is expected to remain.
             t.preferences.put(u"deletedItems_coach"_s,
                               QString::fromUtf8(encodeJsonList(QList<DeletedItem>{DeletedItem{
                                   .id = u"legacy"_s, .type = DeletedItemType::formation, .deletedAt = LocalDateTime::now(t.clock)}})));
             // Loads the stored data again, so that the library takes up the entry put into the
             // preferences behind its back.
             EXPECT_TRUE(runTask(t.provider->init()));
             return QString(u"legacy"_s);
         },
         u"Formation (legacy item) has nothing to restore"_s, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString entry = c.trash(*this);
        open();
        runOn(entry, u"restoreEntry"_s);
        EXPECT_EQ(lastMessage(*messages), c.message);
        EXPECT_EQ(controller->trash()->rowCount(), c.leftInTrash);
        // The model and the library are checked separately, so a row cannot vanish from the screen
        // while its entry stays stored.
        EXPECT_EQ(library().trash().size(), c.leftInTrash);
        // The legacy entry outlives its restore, so the trash is emptied to keep each case to its
        // own entry.
        ASSERT_TRUE(runTask(library().emptyTrash()));
    }
}

TEST_F(RecentlyDeletedControllerTest, DeletingForGoodAndEmptyingAskFirstAndSayWhenDone)
{
    // The expected question is the string the scripted prompts build: kind, title, message and
    // button text. Two entries are in the trash each time, hence "all 2 items", and one is left
    // after the single deletion.
    const struct {
        const char* name;
        QString command;
        QString question;
        QString done;
        qsizetype leftAfter;
    } cases[] = {
        {"one entry", u"deleteEntry"_s,
         u"permanentDeleteDialog | Delete Permanently? | Are you sure you want to permanently delete \"Blast\"? "
         "This action cannot be undone. | Delete"_s,
         u"Item permanently deleted"_s, 1},
        {"every entry", u"emptyTrash"_s,
         u"emptyTrashDialog | Empty Trash? | Are you sure you want to permanently delete all 2 items? "
         "This action cannot be undone. | Empty"_s,
         u"Trash emptied"_s, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString blast = trashItem(AppMode::flag, PlayType::play, u"Blast"_s);
        trashItem(AppMode::flag, PlayType::play, u"Dive"_s);
        open();
        // The prompts outlive open(), so the records of the previous case have to be cleared by
        // hand.
        prompts.asked.clear();
        prompts.writes.clear();
        // Cancel comes first, while both entries are there, so the same command can then be
        // confirmed on an unchanged trash.
        prompts.answer = false;
        runOn(blast, c.command);
        EXPECT_EQ(prompts.asked, QStringList{c.question});
        EXPECT_EQ(library().trash().size(), 2) << "Cancel changes nothing";
        EXPECT_TRUE(messages->isEmpty());

        prompts.answer = true;
        runOn(blast, c.command);
        // Exactly one write is recorded over both runs, which shows that the cancelled question
        // never started its own.
        EXPECT_EQ(prompts.writes, QList<bool>{true});
        EXPECT_EQ(lastMessage(*messages), c.done);
        EXPECT_EQ(controller->trash()->rowCount(), c.leftAfter);
        EXPECT_EQ(library().trash().size(), c.leftAfter);
        // An entry also leaves the trash when it is restored, so the empty list of plays tells
        // deletion from restoring.
        EXPECT_TRUE(library().plays().isEmpty()) << "nothing was restored";
        ASSERT_TRUE(runTask(library().emptyTrash()));
    }
}

TEST_F(RecentlyDeletedControllerTest, AFailedWriteIsShownTheQuestionStaysAndTheTrashShowsWhatIsStored)
{
    // The failure is only the start of the message, as the simulated error's text follows it. A
    // restore has no confirmation, so its list of writes stays empty, while the other two record
    // one false.
    const struct {
        const char* name;
        QString command;
        QString failure;
        // The confirmation's writes, as the dialog saw them (a restore asks nothing).
        QList<bool> writes;
    } cases[] = {
        {"a restore", u"restoreEntry"_s, u"Couldn't restore: "_s, {}},
        {"a permanent deletion", u"deleteEntry"_s, u"Couldn't delete: "_s, {false}},
        {"emptying", u"emptyTrash"_s, u"Couldn't delete: "_s, {false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        preferences.setFailAllWrites(false);
        const QString entry = trashItem(AppMode::tackle, PlayType::play, u"Blast"_s);
        modes.setMode(AppMode::tackle);
        open();
        prompts.writes.clear();
        // Writes fail only from here on, because putting the item into the trash needs a write
        // that works.
        preferences.setFailAllWrites(true);

        runOn(entry, c.command);

        // One message exactly: a failure must not be reported a second time on its way up.
        EXPECT_EQ(messages->count(), 1);
        EXPECT_TRUE(lastMessage(*messages).startsWith(c.failure + u"Simulated write failure"_s))
            << lastMessage(*messages).toStdString();
        EXPECT_EQ(prompts.writes, c.writes) << "the question stays open for another try or Cancel";
        // The shown rows are compared with what the library holds now, identifier by identifier
        // and in order, instead of with a fixed number of entries.
        QStringList stored;
        for (const DeletedItem& each : library(AppMode::tackle).trash()) {
            stored.append(each.id);
        }
        QStringList shown;
        for (const recently_deleted::Row& row : controller->trash()->items()) {
            shown.append(row.entryId);
        }
        EXPECT_EQ(shown, stored) << "the cards show what the library holds";
        EXPECT_EQ(controller->showsEmptyState(), stored.isEmpty());
        // Emptying the trash is a write as well, so writes must work again before the clean-up.
        preferences.setFailAllWrites(false);
        ASSERT_TRUE(runTask(library(AppMode::tackle).emptyTrash()));
    }
}
