// The tackle playbook screen as a coach uses it: the way in from the mode picker, its own texts,
// new tackle plays (high school, no end zone), deleting and duplicating without asking, bulk
// actions that leave edit mode with nothing left checked, checked folders, "Help", the mode switch
// back to flag, the folder drag that needs no hold, the tabs; and pictures in both themes.

#include <app/screens/account_screen.h>
#include <app/screens/mode_picker_screen.h>
#include <app/screens/playbook/defenses_tab_screen.h>
#include <app/screens/playbook/formations_tab_screen.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/hold_reorder_listener.h>
#include <app/widgets/playbook/account_button.h>
#include <app/widgets/playbook/playbook_folder_list.h>

#include <tests/app/screens/playbook_screen_fixture.h>
#include <tests/app/support/app_window_fixture.h>

using namespace Qt::StringLiterals;
using playbook_screen_test::DesignerStandIn;
using playbook_screen_test::PlaybookScreenTest;
using testing_support::runTask;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// Starts from the running app instead of opening the screen by hand, because the way in begins
// with a signed-up user and passes through the mode picker.
class TacklePlaybookEntryTest : public AppWindowFixture {};

// Adds tackle helpers to the shared playbook fixture. A test first fills the tackle library
// through the store, then calls openTackle, and from there works on `screen`, which that call
// leaves set to the opened page.
class TacklePlaybookScreenTest : public PlaybookScreenTest {
protected:
    // Builds the play through the store's editing state: createNewTacklePlay makes it the current
    // play, the name and tags are set on that current play, and saveCurrentPlay puts it in the
    // tackle library. The id is read before the save, so callers rely on saving to keep it.
    QString saveTacklePlay(const QString& name, const QStringList& tagNames = {})
    {
        store->editor().createNewTacklePlay();
        store->setPlayName(name);
        QList<PlayTag> tags;
        for (const QString& tag : tagNames) {
            tags.append(PlayTag{tag, TagColor::green});
        }
        store->setPlayTags(tags);
        const QString id = store->currentPlay()->id;
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and so do not
        // compile in a helper that returns a string.
        EXPECT_TRUE(runTask(store->saveCurrentPlay()));
        return id;
    }

    QString makeTackleFolder(const QString& name)
    {
        EXPECT_TRUE(runTask(store->library(AppMode::tackle).createGroup(name)));
        // Relies on a new group being appended to the library: the id returned is that of the last
        // group in the list.
        return store->library(AppMode::tackle).groups().last().id;
    }

    TacklePlaybookScreen* openTackle()
    {
        // The cast holds because openScreen is given a TacklePlaybookScreen and hands back the
        // page it opened.
        return static_cast<TacklePlaybookScreen*>(openScreen(new TacklePlaybookScreen()));
    }

    // Reads the library and not the cards on screen, so a folder or search filter does not change
    // the result. Names come in stored order, with copies at the end, and a play moved to the
    // trash drops out.
    QStringList tacklePlayNames() const
    {
        QStringList names;
        for (const Play& play : store->library(AppMode::tackle).plays()) {
            names.append(play.name);
        }
        return names;
    }

    // Collects object names, not titles, so the entries are recognised by identity whatever text
    // they show. It reads `screen`, so openTackle must have run.
    QStringList sidebarEntries() const
    {
        QStringList names;
        for (const PlaybookListTile* tile : screen->sidebar()->findChildren<PlaybookListTile*>()) {
            names.append(tile->objectName());
        }
        return names;
    }

    // A dialog on its way out can still be visible, so one that is leaving does not count as open.
    // The delete tests use this to show that nothing was asked.
    bool anyDialogOpen() const
    {
        for (const AppDialog* dialog : window.navigator()->findChildren<AppDialog*>()) {
            if (dialog->isVisible() && !dialog->isLeaving()) {
                return true;
            }
        }
        return false;
    }
};

} // namespace

TEST_F(TacklePlaybookEntryTest, TheModePickerOpensTheTacklePlaybookAndItsAccountButtonTheAccountPage)
{
    cloud.signUp(u"coach@example.com"_s, u"secret1"_s);
    startApp();
    ModePickerScreen* picker = waitFor<ModePickerScreen>();
    ASSERT_NE(picker, nullptr);
    click(picker->card(AppMode::tackle));
    TacklePlaybookScreen* tackle = waitFor<TacklePlaybookScreen>();
    ASSERT_NE(tackle, nullptr);
    // Depth 1 means the playbook took the picker's place instead of being pushed on top of it. The
    // account page is pushed, which is why the depth is 2 further down.
    EXPECT_EQ(navigator()->depth(), 1);
    AccountButton* account = nullptr;
    // Polls until a button can be clicked. The screen may hold more than one AccountButton, so
    // hidden ones are passed over, and the last visible one found is used.
    ASSERT_TRUE(waitUntil([&] {
        for (AccountButton* each : tackle->findChildren<AccountButton*>()) {
            if (each->isVisible()) {
                account = each;
            }
        }
        return account != nullptr;
    }));
    click(account);
    ASSERT_NE(waitFor<AccountScreen>(), nullptr);
    EXPECT_EQ(navigator()->depth(), 2);
    click(current<AccountScreen>()->topBar()->backButton());
    // Compares pointers: going back has to show the same screen object, not a newly built one.
    ASSERT_EQ(waitFor<TacklePlaybookScreen>(), tackle);
}

TEST_F(TacklePlaybookScreenTest, ItsOwnTextsAndTheEmptyStateInEveryCase)
{
    saveTacklePlay(u"Power O"_s);
    // A flag play is saved as well, so that the list and the count of 1 below show that the screen
    // reads the tackle library alone.
    savePlay(u"Flag Slant"_s);
    const QString folder = makeTackleFolder(u"Goal Line"_s);
    openTackle();
    EXPECT_EQ(find<AppIconButton>(u"newItemButton"_s)->toolTip(), u"New Tackle Play"_s);
    EXPECT_EQ(find<AppIconButton>(u"modeSwitchButton"_s)->toolTip(), u"Switch to Flag Mode"_s);
    EXPECT_EQ(screen->searchField()->lineEdit()->placeholderText(), u"Search tackle plays..."_s);
    EXPECT_EQ(shownNames(), QStringList{u"Power O"_s});
    EXPECT_EQ(find<PlaybookListTile>(u"sidebarAllPlays"_s)->trailingText(), u"1"_s);
    // No game mode in the sidebar; dividers between the other entries.
    const QStringList entries = sidebarEntries();
    EXPECT_FALSE(entries.contains(u"sidebarGameMode"_s));
    EXPECT_TRUE(entries.contains(u"sidebarCallSheets"_s));

    // An empty folder, and a search that matches nothing, read the same.
    click(find<FolderTile>(u"folderTile_"_s + folder));
    ASSERT_TRUE(screen->showsEmptyState());
    EXPECT_EQ(screen->emptyStateLabel()->text(), u"No tackle plays yet"_s);
    EXPECT_EQ(find<AppButton>(u"emptyCreateNew"_s)->text(), u"New Tackle Play"_s);
    // All Plays holds Power O, so after this step the search text is what empties the list.
    // Searching inside the empty folder would prove nothing.
    click(find<PlaybookListTile>(u"sidebarAllPlays"_s));
    search(u"zz"_s);
    ASSERT_TRUE(screen->showsEmptyState());
    EXPECT_EQ(screen->emptyStateLabel()->text(), u"No tackle plays yet"_s);
}

TEST_F(TacklePlaybookScreenTest, ANewTacklePlayIsHighSchoolWithoutEndZoneWhateverTheSettingsSay)
{
    cloud.signUp(u"coach@example.com"_s);
    // The store may learn of the user after signUp has returned, so the settings are left alone
    // until it has a user id.
    ASSERT_TRUE(waitUntil([&] { return store->userId().has_value(); }));
    SettingsProvider* settings = registry.get<SettingsProvider>();
    // Both settings are the opposite of what a new tackle play should get. If the defaults leaked
    // into it, the checks for high school and no end zone would fail.
    runTask(settings->setDefaultFieldLevel(FieldLevel::nfl));
    runTask(settings->setDefaultEndZoneEnabled(true));
    openTackle();
    // The add button makes the play at once: no Create New sheet.
    click(find<AppIconButton>(u"newItemButton"_s));
    // There is no waiting here, so the designer must be on top by the time the click returns. The
    // cast gives null if another page is there, such as a sheet's owner page, and the ASSERT stops
    // the test before the pointer is used.
    auto* designer = dynamic_cast<DesignerStandIn*>(window.navigator()->currentPage());
    ASSERT_NE(designer, nullptr);
    // Compares the whole argument struct, so an argument filled in besides the mode makes the
    // check fail too.
    EXPECT_EQ(designer->arguments, (DesignerRouteArguments{.mode = AppMode::tackle}));
    ASSERT_TRUE(store->currentPlay().has_value());
    EXPECT_EQ(store->currentPlay()->fieldLevel, FieldLevel::highSchool);
    EXPECT_FALSE(store->currentPlay()->endZoneEnabled);
    EXPECT_TRUE(store->isTackleMode());
    // The new play exists as the store's current play and is not in the library until it is saved.
    // The library therefore stays empty, and the empty state's button is still there to click
    // after going back.
    EXPECT_TRUE(store->library(AppMode::tackle).plays().isEmpty());
    window.navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return window.navigator()->currentPage() == screen; }));

    // The empty state's button does the same.
    click(find<AppButton>(u"emptyCreateNew"_s));
    // The pointer is fetched again because the designer page from the first half has been popped.
    designer = dynamic_cast<DesignerStandIn*>(window.navigator()->currentPage());
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(designer->arguments, (DesignerRouteArguments{.mode = AppMode::tackle}));
}

TEST_F(TacklePlaybookScreenTest, OpeningAPlayInAFolderGivesTheDesignerNoFolderAndNoTutorialOpens)
{
    // Marks the tutorial as not completed before the screen is built, since that is the state in
    // which one might open by itself. The page check after openTackle then shows that nothing was
    // pushed over the playbook.
    preferences.put(u"tutorial_completed"_s, false);
    const QString playId = saveTacklePlay(u"Counter"_s);
    const QString folder = makeTackleFolder(u"Short Yardage"_s);
    runTask(store->library(AppMode::tackle).addToGroup(playId, folder));
    openTackle();
    EXPECT_EQ(window.navigator()->currentPage(), screen);
    click(find<FolderTile>(u"folderTile_"_s + folder));
    click(screen->grid()->cardFor(playId));
    auto* designer = dynamic_cast<DesignerStandIn*>(window.navigator()->currentPage());
    ASSERT_NE(designer, nullptr);
    // The play was opened from inside a folder, yet the arguments equal those of a new play: the
    // mode is set and no folder is passed on.
    EXPECT_EQ(designer->arguments, (DesignerRouteArguments{.mode = AppMode::tackle}));
    EXPECT_EQ(store->currentPlay()->id, playId);
}

TEST_F(TacklePlaybookScreenTest, TheMenuAndTheSheetDeleteAndDuplicateWithoutAsking)
{
    const QString a = saveTacklePlay(u"Dive"_s);
    const QString b = saveTacklePlay(u"Sweep"_s);
    openTackle();
    // Plays are stored in the order they were saved, so the first one is Dive, whose id is `a`.
    // The menu wants a global position, hence mapToGlobal.
    screen->controller()->openPlayMenu(store->library(AppMode::tackle).plays().first().id, screen->mapToGlobal(QPoint(300, 300)));
    auto* menu = waitForOverlay<PopupMenu>();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (const PopupMenu::Item& item : menu->items()) {
        texts.append(item.text);
    }
    EXPECT_EQ(texts, (QStringList{u"Edit Tackle Play"_s, u"Duplicate"_s, u"Add to Folder"_s, u"Delete"_s}));
    // The index counts from 0 in the list just compared: 0 is Edit Tackle Play, 1 Duplicate, 2 Add
    // to Folder and 3 Delete. A change to the menu's order has to be followed here.
    menu->choose(3);
    ASSERT_TRUE(waitUntil([&] { return tacklePlayNames() == QStringList{u"Sweep"_s}; }));
    EXPECT_FALSE(anyDialogOpen());
    EXPECT_TRUE(messages->currentText().isEmpty());
    ASSERT_EQ(store->library(AppMode::tackle).trash().size(), 1);
    EXPECT_EQ(store->library(AppMode::tackle).trash().first().play->id, a);
    // Trash is kept per mode, so deleting a tackle play must leave the flag trash untouched.
    EXPECT_TRUE(store->library(AppMode::flag).trash().isEmpty());

    screen->grid()->cardFor(b)->onLongPress();
    auto* sheet = waitForOverlay<BottomSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<PlaybookListTile*>(u"option_edit"_s)->title(), u"Edit Tackle Play"_s);
    EXPECT_EQ(sheet->findChild<PlaybookListTile*>(u"option_clips"_s), nullptr);
    click(sheet->findChild<PlaybookListTile*>(u"option_duplicate"_s));
    ASSERT_TRUE(waitUntil([&] { return tacklePlayNames() == QStringList({u"Sweep"_s, u"Sweep (Copy)"_s}); }));
    // A message could still follow the change to the library. Letting the loop run idle first
    // gives it the chance to appear, so that its absence means something.
    runUntilIdle();
    EXPECT_TRUE(messages->currentText().isEmpty());

    screen->grid()->cardFor(b)->onLongPress();
    // The first sheet was used up by Duplicate, so the pointer is set to the newly opened one
    // before its rows are looked up.
    sheet = waitForOverlay<BottomSheet>();
    ASSERT_NE(sheet, nullptr);
    click(sheet->findChild<PlaybookListTile*>(u"option_delete"_s));
    ASSERT_TRUE(waitUntil([&] { return tacklePlayNames() == QStringList{u"Sweep (Copy)"_s}; }));
    EXPECT_FALSE(anyDialogOpen());
}

TEST_F(TacklePlaybookScreenTest, BulkActionsLeaveEditModeWithNothingLeftChecked)
{
    withTags({u"Run"_s});
    const QString a = saveTacklePlay(u"A"_s, {u"Run"_s});
    const QString b = saveTacklePlay(u"B"_s);
    const QString c = saveTacklePlay(u"C"_s);
    const QString folder = makeTackleFolder(u"Goal Line"_s);
    openTackle();
    click(find<AppButton>(u"editButton"_s));
    // In edit mode a click on a folder checks it instead of opening it. One folder, one tag and
    // three plays are checked in all, so that each kind of selection has something to clear.
    click(find<FolderTile>(u"folderTile_"_s + folder));
    screen->controller()->toggleTagForDelete(u"Run"_s);
    // The plays are clicked in the order C, A, B on purpose. The copies are appended in the order
    // of checking, not in library order, so three plays become six: A, B, C, then the copies of C,
    // A and B.
    for (const QString& id : {c, a, b}) {
        click(screen->grid()->cardFor(id));
    }
    click(find<AppIconButton>(u"duplicateSelected"_s));
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::tackle).plays().size() == 6; }));
    EXPECT_EQ(tacklePlayNames(),
              (QStringList{u"A"_s, u"B"_s, u"C"_s, u"C (Copy)"_s, u"A (Copy)"_s, u"B (Copy)"_s}));
    EXPECT_TRUE(messages->currentText().isEmpty());
    EXPECT_FALSE(screen->viewState().isEditMode);
    // Leaving edit mode clears every check it made, so entering it again starts clean.
    EXPECT_TRUE(screen->viewState().selectedPlayIds.isEmpty());
    EXPECT_TRUE(screen->viewState().selectedGroupIds.isEmpty());
    EXPECT_TRUE(screen->viewState().selectedTagsForDelete.isEmpty());
    click(find<AppButton>(u"editButton"_s));
    // The label may be missing or just hidden when no folder is checked; both are accepted.
    const QLabel* folderCount = find<QLabel>(u"folderDeletionCount"_s);
    EXPECT_TRUE(folderCount == nullptr || !folderCount->isVisible()) << "no folder is checked";

    click(screen->grid()->cardFor(a));
    click(screen->grid()->cardFor(b));
    click(find<AppIconButton>(u"deleteSelected"_s));
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::tackle).plays().size() == 4; }));
    EXPECT_FALSE(anyDialogOpen());
    EXPECT_FALSE(screen->viewState().isEditMode);
    // Six plays less the two checked leaves four. Deleted folders land in this trash as well, so a
    // size of 2 also shows that the folder checked in the first round was not deleted along with
    // the plays.
    EXPECT_EQ(store->library(AppMode::tackle).trash().size(), 2);
}

TEST_F(TacklePlaybookScreenTest, CheckedFoldersGoWithoutAskingAndAllPlaysIsShown)
{
    const QString a = makeTackleFolder(u"A"_s);
    const QString b = makeTackleFolder(u"B"_s);
    const QString c = makeTackleFolder(u"C"_s);
    openTackle();
    // Outside edit mode the click opens folder C. It stays the shown folder while A and B are
    // checked, so the return to All Plays below cannot be explained by the open folder having
    // gone.
    click(find<FolderTile>(u"folderTile_"_s + c));
    EXPECT_EQ(screen->titleLabel()->text(), u"C"_s);
    click(find<AppButton>(u"editButton"_s));
    click(find<FolderTile>(u"folderTile_"_s + a));
    click(find<FolderTile>(u"folderTile_"_s + b));
    EXPECT_EQ(find<QLabel>(u"folderDeletionCount"_s)->text(), u"2 selected"_s);
    click(find<AppButton>(u"folderDeletionDelete"_s));
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::tackle).groups().size() == 1; }));
    EXPECT_FALSE(anyDialogOpen());
    EXPECT_EQ(store->library(AppMode::tackle).groups().first().id, c);
    EXPECT_FALSE(screen->viewState().isEditMode);
    EXPECT_TRUE(screen->viewState().selectedGroupIds.isEmpty());
    // All Plays, although the folder shown was not deleted.
    EXPECT_EQ(screen->titleLabel()->text(), u"All Plays"_s);
    EXPECT_FALSE(screen->viewState().selectedGroupId.has_value());
    // Folders go to the trash like plays do: three were made, two are here and C remains in the
    // library.
    EXPECT_EQ(store->library(AppMode::tackle).trash().size(), 2);
}

TEST_F(TacklePlaybookScreenTest, HelpIsComingSoonAndTheModeSwitchGoesBackToFlag)
{
    openTackle();
    screen->controller()->command(u"showMore"_s)->trigger();
    auto* menu = waitForOverlay<PopupMenu>();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (const PopupMenu::Item& item : menu->items()) {
        texts.append(item.text);
    }
    EXPECT_EQ(texts, (QStringList{u"Help"_s, u"Export PDF"_s, u"Print"_s}));
    // Index 0 is Help in the list compared above.
    menu->choose(0);
    ASSERT_TRUE(waitUntil([&] { return !messages->currentText().isEmpty(); }));
    EXPECT_EQ(messages->currentText(), u"Tackle play creation coming soon — stay tuned!"_s);
    EXPECT_EQ(messages->currentDurationMs(), 2000);
    EXPECT_EQ(window.navigator()->currentPage(), screen);
    // Removes the Help message, so that the text read at the end can come from the mode switch
    // alone.
    messages->clear();

    const int depth = window.navigator()->depth();
    click(find<AppIconButton>(u"modeSwitchButton"_s));
    ASSERT_TRUE(waitUntil([&] {
        QWidget* page = window.navigator()->currentPage();
        // A tackle screen also passes the cast to PlaybookScreen, so the first test alone would be
        // true before the switch. The second one waits until the tackle page has really gone.
        return qobject_cast<PlaybookScreen*>(page) != nullptr && qobject_cast<TacklePlaybookScreen*>(page) == nullptr;
    }));
    // An unchanged depth means the flag playbook replaced this page. The checks from here on read
    // the navigator, the registry and the messages, not `screen`.
    EXPECT_EQ(window.navigator()->depth(), depth);
    EXPECT_EQ(registry.get<AppModeProvider>()->mode(), AppMode::flag);
    EXPECT_EQ(messages->currentText(), u"Switched to Flag Mode"_s);
    EXPECT_EQ(messages->currentDurationMs(), 2000);
}

TEST_F(TacklePlaybookScreenTest, AFolderDragsAtTheFirstMoveAndTheOrderIsSavedForTackle)
{
    const QString uid = cloud.signUp(u"coach@example.com"_s);
    // Waits for this very user, because the folder order is saved and loaded through the cloud
    // after this point.
    ASSERT_TRUE(waitUntil([&] { return store->userId() == uid; }));
    QStringList ids;
    for (const QString& name : {u"A"_s, u"B"_s, u"C"_s}) {
        ids.append(makeTackleFolder(name));
    }
    // A saved tackle order (the flag one stays empty) that the screen loads when it opens.
    const FolderOrderService orders(cloud.app());
    ASSERT_TRUE(runTask(orders.saveOrder({ids.at(2), ids.at(0), ids.at(1)}, AppMode::tackle)));
    openTackle();
    // The order arrives after the screen has opened. Dragging before that would start from the
    // library's order A, B, C instead of the saved C, A, B.
    ASSERT_TRUE(waitUntil([&] { return screen->viewState().folderOrder.has_value(); }));
    runUntilIdle();
    QStringList shown;
    for (const PlayGroup& group : screen->orderedGroups()) {
        shown.append(group.name);
    }
    EXPECT_EQ(shown, (QStringList{u"C"_s, u"A"_s, u"B"_s}));
    // The tile of folder C, which is first in the shown order although it was created last.
    FolderTile* tile = find<FolderTile>(u"folderTile_"_s + ids.at(2));
    ASSERT_NE(tile, nullptr);
    const QPoint start = tile->mapToGlobal(tile->rect().center());
    // Takes global points and maps them into the tile for every event, because the tile may shift
    // during a drag. Qt reports a move with no button of its own and the held ones in `buttons`,
    // and a release with the button that went up and none still held. sendEvent delivers at once,
    // so the state can be checked straight after.
    const auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(tile->mapFromGlobal(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(tile, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(0, 12), Qt::LeftButton);
    // Dragged at once, without a hold and without the folder menu.
    EXPECT_EQ(screen->folderList()->reorderList()->draggedIndex(), 0);
    EXPECT_EQ(window.window()->findChild<PopupMenu*>(u"folderMenu"_s), nullptr);
    // Two tile heights take C past A and B, and five pixels more put the pointer clearly beyond
    // the second step. C, A, B thus becomes A, B, C.
    const QPoint end = start + QPoint(0, 2 * FolderTile::kTileHeight + 5);
    send(QEvent::MouseMove, end, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end, Qt::NoButton);
    const QStringList expected{ids.at(0), ids.at(1), ids.at(2)};
    ASSERT_TRUE(waitUntil([&] { return screen->viewState().folderOrder == expected; }));
    std::optional<QStringList> saved;
    // The view changes before the save is known to have finished, so the stored order is polled. A
    // failed load counts as no order through value_or, which keeps the wait going.
    ASSERT_TRUE(waitUntil([&] {
        saved = runTask(orders.loadOrder(AppMode::tackle)).value_or(std::nullopt);
        return saved == expected;
    }));
    EXPECT_FALSE(runTask(orders.loadOrder(AppMode::flag)).value_or(std::nullopt).has_value());
    // The Add to Folder dialog lists the folders in stored order all the same.
    saveTacklePlay(u"Dive"_s);
    (void)screen->controller()->chooseFolderFor(store->library(AppMode::tackle).plays().first().id);
    auto* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    QStringList rows;
    for (const PlaybookListTile* row : dialog->findChildren<PlaybookListTile*>()) {
        rows.append(row->title());
    }
    EXPECT_EQ(rows, (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    click(dialog->findChild<PlaybookListTile*>(u"folderRow_"_s + ids.at(1)));
    // The library keeps the folders in creation order, so index 1 is B, the folder whose row was
    // clicked.
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::tackle).groups().at(1).playIds.size() == 1; }));
}

TEST_F(TacklePlaybookScreenTest, TheTabsOpenForTackleFromTheSidebarAndTheDrawer)
{
    openTackle();
    click(find<PlaybookListTile>(u"sidebarFormations"_s));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<FormationsTabScreen*>(window.navigator()->currentPage()) != nullptr; }));
    EXPECT_EQ(qobject_cast<FormationsTabScreen*>(window.navigator()->currentPage())->mode(), AppMode::tackle);
    window.navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return window.navigator()->currentPage() == screen; }));

    // At this width the folders are reached through the showFolders command, which opens a bottom
    // sheet. Its rows carry names starting with `drawer_`, not `sidebar`, and it has to pass the
    // tackle mode on just as the sidebar does.
    resizeWindow(480, 800);
    screen->controller()->command(u"showFolders"_s)->trigger();
    auto* drawer = waitForOverlay<BottomSheet>();
    ASSERT_NE(drawer, nullptr);
    EXPECT_EQ(drawer->findChild<PlaybookListTile*>(u"drawer_gameMode"_s), nullptr);
    click(drawer->findChild<PlaybookListTile*>(u"drawer_defenses"_s));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<DefensesTabScreen*>(window.navigator()->currentPage()) != nullptr; }));
    EXPECT_EQ(qobject_cast<DefensesTabScreen*>(window.navigator()->currentPage())->mode(), AppMode::tackle);
}

TEST_F(TacklePlaybookScreenTest, PicturesInBothThemes)
{
    withTags({u"Run"_s, u"Pass"_s});
    saveTacklePlay(u"Power O"_s, {u"Run"_s});
    saveTacklePlay(u"Four Verticals"_s, {u"Pass"_s});
    saveTacklePlay(u"Inside Zone"_s);
    makeTackleFolder(u"Red Zone"_s);
    makeTackleFolder(u"Goal Line"_s);
    openTackle();
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        AppTheme::applyTo(window.window(), brightness);
        const QString theme = brightness == Brightness::light ? u"light"_s : u"dark"_s;
        // The width is set anew in each round, since the light round ends with the narrow window.
        // The two themes and two widths give four pictures, from tackle_wide_light to
        // tackle_narrow_dark.
        resizeWindow(1000);
        snapshot(u"tackle_wide_"_s + theme);
        resizeWindow(480, 800);
        snapshot(u"tackle_narrow_"_s + theme);
    }
}
