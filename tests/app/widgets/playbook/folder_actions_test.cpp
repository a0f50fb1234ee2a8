// Folder operations started from the folder list: each asks, then changes the playbook through the
// store; the texts of the dialogs and the message for a folder that holds every play.

#include <app/widgets/app_button.h>
#include <app/widgets/app_checkbox.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/playbook/add_plays_sheet.h>
#include <app/widgets/playbook/folder_actions.h>
#include <app/widgets/popup_menu.h>

#include <tests/app/support/playbook_window_fixture.h>

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Runs folder operations against a small seeded store. A test starts an operation as a task,
// answers the dialog, sheet or menu it finds as an overlay, lets the task finish and then reads
// the store again through the helpers. Where nothing needs an answer, the task runs straight
// through and the message is checked instead.
class FolderActionsTest : public PlaybookWindowFixture {
protected:
    FolderActionsTest()
    {
        // The three folders cover the cases the tests need: g1 holds one play, g2 is empty, so
        // plays added to it are its whole list, and g3 holds all three, so nothing is left to add.
        seed({playNamed(u"p1"_s, u"Slant"_s), playNamed(u"p2"_s, u"Post"_s), playNamed(u"p3"_s, u"Fade"_s)},
             {folderNamed(u"g1"_s, u"Goal Line"_s, {u"p1"_s}), folderNamed(u"g2"_s, u"Red Zone"_s),
              folderNamed(u"g3"_s, u"Full"_s, {u"p1"_s, u"p2"_s, u"p3"_s})});
        start();
    }
    // Returns a copy of the folder as stored at the time of the call, so a test must ask again
    // after an operation to see its effect. An unknown id gives a default PlayGroup instead of
    // failing.
    PlayGroup group(const QString& id)
    {
        for (const PlayGroup& g : store()->playGroups()) {
            if (g.id == id) {
                return g;
            }
        }
        return {};
    }
    // Reads the ids afresh in stored order, so a comparison shows which folders are left after a
    // deletion.
    QStringList groupIds()
    {
        QStringList ids;
        for (const PlayGroup& g : store()->playGroups()) {
            ids.append(g.id);
        }
        return ids;
    }
};

} // namespace

TEST_F(FolderActionsTest, DeleteDialogTextsForOneAndForSeveralFolders)
{
    EXPECT_EQ(FolderActions::deleteFolderMessage(u"Goal Line"_s),
              u"Delete \"Goal Line\"? Plays inside will not be deleted."_s);
    EXPECT_EQ(FolderActions::deleteFoldersMessage(3),
              u"Are you sure you want to delete 3 folder(s)? The plays inside will not be deleted."_s);

    QCoro::Task<bool> one = FolderActions::confirmDeleteFolder(home, store()->library(AppMode::flag), group(u"g1"_s));
    auto* dialog = overlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"Delete Folder"_s);
    EXPECT_EQ(dialog->actionButton()->text(), u"Delete"_s);
    dialog->cancel();
    // The expected value is an engaged optional holding false, so a run that yields no answer
    // fails here as well as a wrong one.
    EXPECT_EQ(testing_support::runTask(std::move(one)), std::optional<bool>(false));
    EXPECT_EQ(groupIds().size(), 3) << "Cancel deletes nothing";

    // The ids are given as g3, g1, against their stored order. Finding g3 first among the deleted
    // items therefore shows that the given order is followed.
    QCoro::Task<bool> several = FolderActions::deleteFolders(home, store()->library(AppMode::flag), {u"g3"_s, u"g1"_s});
    dialog = overlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"Delete Folders"_s);
    click(dialog->actionButton());
    EXPECT_EQ(testing_support::runTask(std::move(several)), std::optional<bool>(true));
    EXPECT_EQ(groupIds(), QStringList{u"g2"_s});
    // Stops the test on a wrong count, because the next check reads the first item.
    ASSERT_EQ(store()->deletedItems().size(), 2);
    EXPECT_EQ(store()->deletedItems().at(0).folder->id, u"g3"_s) << "deleted in checking order";
    EXPECT_EQ(store()->plays().size(), 3) << "the plays stay";
}

TEST_F(FolderActionsTest, AddPlaysAddsTheCheckedPlaysInCheckingOrder)
{
    QCoro::Task<void> task = FolderActions::addPlays(home, store()->library(AppMode::flag), group(u"g2"_s));
    auto* sheet = overlay<AddPlaysSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->visibleRows().size(), 3);
    // p3 is checked before p1, the reverse of the seeded order, so the list p3, p1 in the folder
    // can only come from the order of the clicks.
    click(sheet->findChild<AppCheckbox*>(u"addPlaysRow_p3"_s));
    click(sheet->findChild<AppCheckbox*>(u"addPlaysRow_p1"_s));
    click(sheet->addButton());
    ASSERT_TRUE(testing_support::runTask(std::move(task)));
    // Gives work still queued after the task its turn before the store is read.
    testing_support::runUntilIdle();
    EXPECT_EQ(group(u"g2"_s).playIds, (QStringList{u"p3"_s, u"p1"_s}));
}

TEST_F(FolderActionsTest, AFolderHoldingEveryPlayOpensNoSheetAndSaysSo)
{
    ASSERT_TRUE(testing_support::runTask(FolderActions::addPlays(home, store()->library(AppMode::flag), group(u"g3"_s))));
    EXPECT_EQ(overlay<AddPlaysSheet>(), nullptr);
    EXPECT_EQ(messages->currentText(), u"All plays are already in this folder"_s);
    EXPECT_EQ(messages->currentDurationMs(), 4000);
}

TEST_F(FolderActionsTest, TheFolderMenuOffersItsThreeChoices)
{
    QCoro::Task<QString> task = FolderActions::showFolderMenu(home, nullptr, QPoint(40, 60));
    auto* menu = overlay<PopupMenu>();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (const PopupMenu::Item& item : menu->items()) {
        texts.append(item.text);
    }
    EXPECT_EQ(texts, (QStringList{u"Edit Title"_s, u"Add Plays"_s, u"Delete"_s}));
    EXPECT_TRUE(menu->items().at(2).destructive);
    EXPECT_TRUE(menu->items().at(2).separatorBefore);
    // Full 48-pixel rows with icons, corners of radius 12.
    EXPECT_EQ(menu->itemRect(0).height(), 48);
    EXPECT_EQ(menu->look().cornerRadius, 12);
    // Index 1 is "Add Plays"; the task answers with the key "add", not with the text shown.
    menu->choose(1);
    EXPECT_EQ(testing_support::runTask(std::move(task)), std::optional<QString>(u"add"_s));
}
