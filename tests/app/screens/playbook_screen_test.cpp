// The flag playbook screen as a coach uses it: layouts at 600 and 601 pixels, search, counts,
// empty states, the tag filter and its reordering and deletion, the play card's menu and sheet,
// duplicating and deleting one play or the checked ones, folders, the mode switch, the conflict
// notice and the first-run tutorial; and pictures of both layouts in both themes.

#include <app/widgets/kit_paint.h>

#include <tests/app/screens/playbook_screen_fixture.h>

using namespace Qt::StringLiterals;
using playbook_screen_test::DesignerStandIn;
using playbook_screen_test::PlaybookScreenTest;
using testing_support::runTask;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

// Checks the switch between the layouts on both sides of its limit, and the grid's real card
// positions against the column rule.
TEST_F(PlaybookScreenTest, NarrowUpTo600WideFrom601AndTheColumnsFollowTheWidth)
{
    // Thirteen plays make two full rows and a bit more even at six columns, so a second row is
    // there to compare with.
    for (int i = 0; i < 13; ++i) {
        savePlay(u"Play %1"_s.arg(i));
    }
    openScreen();
    const struct {
        int width;
        bool wide;
    } cases[] = {{600, false}, {601, true}, {420, false}, {1300, true}, {2400, true}};
    // The widths jump between narrow and wide on purpose, so the layout has to change in both
    // directions on one open screen.
    for (const auto& c : cases) {
        resizeWindow(c.width);
        EXPECT_EQ(screen->isWideLayout(), c.wide) << c.width;
        EXPECT_EQ(screen->sidebar()->isVisible(), c.wide) << c.width;
        EXPECT_EQ(find<AppIconButton>(u"menuButton"_s)->isVisible(), !c.wide) << c.width;
        PlaybookGrid* grid = screen->grid();
        const int expected = playbook_library::gridColumnCount(grid->viewport()->width());
        EXPECT_EQ(grid->columnCount(), expected) << c.width;
        // The first row holds that many cards side by side, in square cells.
        const QList<PlaybookPlayCard*> cards = grid->visibleCards();
        ASSERT_GE(cards.size(), expected);
        EXPECT_EQ(cards.at(expected - 1)->y(), cards.at(0)->y()) << c.width;
        // The card after the first row's last one has to lie lower, or the grid would have more
        // columns than expected.
        EXPECT_GT(cards.at(expected)->y(), cards.at(0)->y()) << c.width;
        EXPECT_EQ(cards.at(0)->width(), cards.at(0)->height()) << c.width;
    }
    resizeWindow(1000);
    EXPECT_EQ(screen->grid()->columnCount(), 3);
}

// Follows one search through the count, the two empty texts, clearing and closing, and then goes
// on to edit mode.
TEST_F(PlaybookScreenTest, SearchCountsAndEmptyStates)
{
    savePlay(u"Slant Left"_s);
    savePlay(u"Post Corner"_s);
    const QString folder = makeFolder(u"Red Zone"_s);
    openScreen();
    // The folder made above is not counted: the label is about the two plays.
    EXPECT_EQ(screen->countLabel()->text(), u"2 items"_s);

    // Typed in capitals against "Slant Left", so this also shows that the search ignores case.
    search(u"SLANT"_s);
    EXPECT_EQ(shownNames(), QStringList{u"Slant Left"_s});
    EXPECT_EQ(screen->countLabel()->text(), u"1 item"_s);
    EXPECT_EQ(screen->grid()->visibleCards().size(), 1);

    // The keys are added to the text already there, which makes "SLANTzz" and matches no play.
    QTest::keyClicks(screen->searchField()->lineEdit(), u"zz"_s);
    runUntilIdle();
    EXPECT_TRUE(screen->showsEmptyState());
    EXPECT_EQ(screen->emptyStateLabel()->text(), u"No plays yet"_s);
    EXPECT_EQ(screen->countLabel()->text(), u"0 items"_s);

    // The folder is opened with the search still active, and the empty text changes from the
    // general one to the folder's.
    click(find<FolderTile>(u"folderTile_"_s + folder));
    EXPECT_EQ(screen->titleLabel()->text(), u"Red Zone"_s);
    EXPECT_EQ(screen->emptyStateLabel()->text(), u"No plays in this folder"_s);

    // The clear button empties the search and leaves it open.
    click(find<AppIconButton>(u"searchClear"_s));
    EXPECT_TRUE(screen->viewState().isSearching);
    EXPECT_TRUE(screen->viewState().searchQuery.isEmpty());
    // Entering edit mode closes the search.
    click(find<AppIconButton>(u"searchClose"_s));
    click(find<PlaybookListTile>(u"sidebarAllPlays"_s));
    EXPECT_EQ(screen->titleLabel()->text(), u"All Plays"_s);
    click(find<AppButton>(u"editButton"_s));
    EXPECT_EQ(find<AppButton>(u"editButton"_s)->text(), u"Done"_s);
    // The cards are tapped in edit mode, so the taps check the plays, and the count label turns
    // from items to selected.
    for (PlaybookPlayCard* card : screen->grid()->visibleCards()) {
        click(card);
    }
    EXPECT_EQ(screen->countLabel()->text(), u"2 selected"_s);
    EXPECT_TRUE(find<AppIconButton>(u"duplicateSelected"_s)->isVisible());
    EXPECT_FALSE(find<AppIconButton>(u"searchButton"_s)->isVisible());
    // In edit mode a tap opened nothing.
    EXPECT_EQ(window.navigator()->currentPage(), screen);
}

// Escape has to be used up by the search. It may neither go back a page nor leave the focus in the
// closed field.
TEST_F(PlaybookScreenTest, EscapeInTheSearchClosesItAndGivesTheKeyboardBackToThePlays)
{
    savePlay(u"Slant Left"_s);
    savePlay(u"Post Corner"_s);
    // A page beneath, which Escape must not go back to from the search.
    window.navigator()->setRootPage(KitTestWindow::page(u"beneath"_s));
    openScreen();
    search(u"SLANT"_s);
    ASSERT_EQ(screen->grid()->visibleCards().size(), 1);
    QLineEdit* edit = screen->searchField()->lineEdit();
    ASSERT_TRUE(edit->hasFocus());

    window.press(Qt::Key_Escape);
    runUntilIdle();
    EXPECT_FALSE(screen->viewState().isSearching);
    EXPECT_TRUE(screen->viewState().searchQuery.isEmpty());
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    EXPECT_FALSE(edit->hasFocus());
    // With the query gone both plays pass the filter again, so the keyboard user lands in the full
    // list and not in the old result.
    EXPECT_EQ(shownNames().size(), 2);
    ASSERT_EQ(screen->grid()->visibleCards().size(), 2);
    EXPECT_EQ(window.navigator()->currentPage(), screen);
    // The keyboard is on the grid's first play, and the card shows it.
    PlaybookPlayCard* first = screen->grid()->visibleCards().first();
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_TRUE(kit_paint::hasVisibleFocus(first));
    // Enter opens it.
    window.press(Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return window.navigator()->currentPage() != screen; }));
}

// The first half covers the filter, where tags are joined by "or", and the second the order of the
// chips, changed by a real drag.
TEST_F(PlaybookScreenTest, TagFilterKeepsAnyTagAndChipsReorderByDragging)
{
    withTags({u"A"_s, u"B"_s, u"C"_s});
    savePlay(u"Only B"_s, {u"B"_s});
    savePlay(u"Untagged"_s);
    savePlay(u"Only C"_s, {u"C"_s});
    openScreen();
    ASSERT_TRUE(screen->tagStrip()->isVisible());
    EXPECT_EQ(screen->tagStrip()->height(), 40);

    click(find<TagToggleChip>(u"tag_A"_s));
    click(find<TagToggleChip>(u"tag_B"_s));
    EXPECT_EQ(screen->viewState().selectedTags, (QStringList{u"A"_s, u"B"_s}));
    // With A and B chosen, a play needs just one of them. "Only B" stays, while the untagged play
    // and "Only C" drop out.
    EXPECT_EQ(shownNames(), QStringList{u"Only B"_s});
    EXPECT_TRUE(find<TagToggleChip>(u"tag_B"_s)->isApplied());
    // Tapping a chip again takes it out of the filter.
    click(find<TagToggleChip>(u"tag_B"_s));
    // Only A is left in the filter and no play has it, so the grid is empty.
    EXPECT_TRUE(screen->showsEmptyState());
    click(find<TagToggleChip>(u"tag_A"_s));
    // An empty filter keeps all three plays, including the untagged one.
    EXPECT_EQ(shownNames().size(), 3);

    // Drag A past C: it goes last.
    TagToggleChip* first = find<TagToggleChip>(u"tag_A"_s);
    TagToggleChip* last = find<TagToggleChip>(u"tag_C"_s);
    const QPoint start = first->rect().center();
    // C's centre is converted to A's own coordinates, because the events go to the chip that was
    // pressed. The extra 20 pixels carry the drop beyond C's middle.
    const QPoint end = first->mapFromGlobal(last->mapToGlobal(last->rect().center())) + QPoint(20, 0);
    QTest::mousePress(first, Qt::LeftButton, {}, start);
    // The way is divided into eight moves, as a hand would make them, and at step 8 the pointer is
    // exactly at the end point.
    for (int step = 1; step <= 8; ++step) {
        // A move has no button of its own, but must report the left one as held, or it would not
        // count as dragging.
        QMouseEvent move(QEvent::MouseMove, start + (end - start) * step / 8, first->mapToGlobal(start + (end - start) * step / 8),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(first, &move);
    }
    QTest::mouseRelease(first, Qt::LeftButton, {}, end);
    // The store is asked, not the strip, so the new order has to be saved and not merely drawn.
    ASSERT_TRUE(waitUntil([&] { return store->tagOrder().last().name == u"A"_s; }));
    QStringList order;
    for (const PlayTag& tag : store->tagOrder()) {
        order.append(tag.name);
    }
    EXPECT_EQ(order, (QStringList{u"B"_s, u"C"_s, u"A"_s}));
}

// Two tags go at once, from the flag and the tackle book. The first attempt meets a failing write,
// to show that nothing is lost and that the same choice can be tried again.
TEST_F(PlaybookScreenTest, DeletingCheckedTagsAsksOnceAndClearsThemEverywhere)
{
    withTags({u"A"_s, u"B"_s, u"C"_s});
    savePlay(u"Both"_s, {u"A"_s, u"B"_s});
    // A tackle play with tag B goes through the same store, so the deletion has to reach the other
    // book too.
    store->editor().createNewTacklePlay();
    store->setPlayTags({PlayTag{u"B"_s, TagColor::blue}});
    runTask(store->saveCurrentPlay());
    openScreen();
    // A is put into the filter before edit mode, since deleting a filtered tag must also take it
    // out of the filter.
    click(find<TagToggleChip>(u"tag_A"_s));

    click(find<AppButton>(u"editButton"_s));
    EXPECT_EQ(find<TagCheckChip>(u"tagCheck_A"_s) != nullptr, true);
    // The grid stays filtered by A although the edit row does not show it.
    EXPECT_EQ(shownNames(), QStringList{u"Both"_s});
    // No delete button while nothing is checked.
    const AppButton* noDelete = find<AppButton>(u"deleteTagsButton"_s);
    // The button may be missing or just hidden. Both count as not offered.
    EXPECT_TRUE(noDelete == nullptr || !noDelete->isVisible());
    click(find<TagCheckChip>(u"tagCheck_A"_s));
    click(find<TagCheckChip>(u"tagCheck_B"_s));
    EXPECT_EQ(find<AppButton>(u"deleteTagsButton"_s)->text(), u"Delete (2)"_s);

    // A failed write is told, and the checked tags stay checked.
    preferences.setFailWrites(u"plays"_s, true);
    click(find<AppButton>(u"deleteTagsButton"_s));
    AppDialog* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"Delete 2 tags?"_s);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"dialogMessage"_s)->text(),
              u"This removes the tag from every play that uses it. This can't be undone."_s);
    dialog->accept();
    ASSERT_TRUE(waitUntil([&] { return messages->currentText().startsWith(u"Couldn't delete: "_s); }));
    // The first delete failed whole, so no tag left the store; both stay checked for another try.
    EXPECT_EQ(store->tagOrder().size(), 3);
    EXPECT_EQ(screen->viewState().selectedTagsForDelete, (QStringList{u"A"_s, u"B"_s}));
    EXPECT_EQ(find<AppButton>(u"deleteTagsButton"_s)->text(), u"Delete (2)"_s);
    preferences.setFailWrites(u"plays"_s, false);
    // The old failure text is cleared, so it can't be mistaken for a result of the second attempt.
    messages->clear();

    // Checked again as they are, and deleted.
    click(find<AppButton>(u"deleteTagsButton"_s));
    dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
    // Of three tags two are deleted, so the wait ends when one is left.
    ASSERT_TRUE(waitUntil([&] { return store->tagOrder().size() == 1; }));
    runUntilIdle();
    EXPECT_EQ(store->tagOrder().first().name, u"C"_s);
    EXPECT_TRUE(store->library(AppMode::flag).plays().first().tags.isEmpty());
    // B is gone from the tackle play as well, although the screen only ever showed the flag book.
    EXPECT_TRUE(store->library(AppMode::tackle).plays().first().tags.isEmpty());
    EXPECT_TRUE(screen->viewState().selectedTagsForDelete.isEmpty());
    // The filter lost A, so the grid is no longer filtered by it.
    EXPECT_TRUE(screen->viewState().selectedTags.isEmpty());
}

// With one tag the title has no number, unlike "Delete 2 tags?". Cancelling must keep both the tag
// and its check mark.
TEST_F(PlaybookScreenTest, TheDeleteTagsDialogReadsAsTheCoachExpects)
{
    withTags({u"A"_s, u"B"_s});
    openScreen();
    click(find<AppButton>(u"editButton"_s));
    click(find<TagCheckChip>(u"tagCheck_B"_s));
    click(find<AppButton>(u"deleteTagsButton"_s));
    AppDialog* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    QStringList texts;
    // The texts of all labels are gathered, so the check doesn't depend on the labels' names or
    // places in the dialog.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(u"Delete tag?"_s)) << texts.join(u" | "_s).toStdString();
    EXPECT_TRUE(texts.contains(u"This removes the tag from every play that uses it. This can't be undone."_s));
    dialog->cancel();
    ASSERT_TRUE(overlayGone());
    EXPECT_EQ(store->tagOrder().size(), 2);
    EXPECT_EQ(screen->viewState().selectedTagsForDelete, QStringList{u"B"_s});
}

// The copy is made from inside an open folder, where it should turn up beside the original.
TEST_F(PlaybookScreenTest, DuplicatingFromTheContextMenuNamesTheCopyAndKeepsItsFolder)
{
    const QString playId = savePlay(u"X"_s);
    const QString folder = makeFolder(u"Red Zone"_s);
    runTask(store->library(AppMode::flag).addToGroup(playId, folder));
    openScreen();
    // The folder is opened first, so the list compared at the end holds the folder's plays only.
    click(find<FolderTile>(u"folderTile_"_s + folder));
    PlaybookPlayCard* card = screen->grid()->cardFor(playId);
    ASSERT_NE(card, nullptr);
    click(card, Qt::RightButton);
    auto* menu = waitForOverlay<PopupMenu>();
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (const PopupMenu::Item& item : menu->items()) {
        items.append(item.text);
    }
    EXPECT_EQ(items, (QStringList{u"Edit"_s, u"Duplicate"_s, u"Add to Folder"_s, u"Delete"_s}));
    // The dense context-menu rows: 36 high, a 16-pixel icon, an 8-pixel gap, 13-pixel text,
    // corners of radius 8.
    EXPECT_EQ(menu->itemRect(0).height(), 36);
    EXPECT_EQ(menu->look().iconSize, 16);
    EXPECT_EQ(menu->look().iconGap, 8);
    EXPECT_EQ(menu->itemFont().pixelSize(), 13);
    EXPECT_EQ(menu->look().cornerRadius, 8);
    // Index 1 is Duplicate, by the list compared above.
    menu->choose(1);
    ASSERT_TRUE(waitUntil([&] { return messages->currentText() == u"Play duplicated"_s; }));
    EXPECT_EQ(messages->currentDurationMs(), 4000);
    // A new play is appended to the book, so the copy is the last one. It is taken by value and
    // stays valid when the book changes.
    const Play copy = store->library(AppMode::flag).plays().last();
    EXPECT_EQ(copy.name, u"X (Copy)"_s);
    EXPECT_TRUE(store->library(AppMode::flag).groups().first().playIds.contains(copy.id));
    // The original and the copy both show in the open folder, so the grid followed the store
    // without being reopened.
    EXPECT_EQ(shownNames(), (QStringList{u"X"_s, u"X (Copy)"_s}));
}

// Runs three rounds in edit mode and keeps count of the book: 3 plays less 1 gives 2, with 2
// copies 4, with 3 more 7, and after deleting 2 it is 5.
TEST_F(PlaybookScreenTest, BulkDuplicateCountsTheCopiesAndBulkDeleteAsksOnce)
{
    const QString a = savePlay(u"A"_s);
    const QString b = savePlay(u"B"_s);
    const QString c = savePlay(u"C"_s);
    openScreen();
    click(find<AppButton>(u"editButton"_s));
    // Checked as B, A, C, not in the book's order, because the order of checking decides the order
    // of the copies.
    for (const QString& id : {b, a, c}) {
        click(screen->grid()->cardFor(id));
    }
    EXPECT_EQ(screen->viewState().selectedPlayIds, (QStringList{b, a, c}));
    // One of the checked plays goes away before the copies are made: only real copies count.
    runTask(store->library(AppMode::flag).deletePlay(c));
    // Three plays are still checked but only two exist, so the message has to count the copies
    // made and not the checks.
    click(find<AppIconButton>(u"duplicateSelected"_s));
    ASSERT_TRUE(waitUntil([&] { return messages->currentText() == u"2 plays duplicated"_s; }));
    messages->clear();
    // Duplicating ends edit mode, so the next round has to press Edit again.
    EXPECT_FALSE(screen->viewState().isEditMode);
    QStringList names;
    for (const Play& play : store->library(AppMode::flag).plays()) {
        names.append(play.name);
    }
    // B was checked before A, and so its copy comes first.
    EXPECT_EQ(names, (QStringList{u"A"_s, u"B"_s, u"B (Copy)"_s, u"A (Copy)"_s}));

    click(find<AppButton>(u"editButton"_s));
    const QList<PlaybookPlayCard*> cards = screen->grid()->visibleCards();
    click(cards.at(0));
    click(cards.at(1));
    click(cards.at(2));
    click(find<AppIconButton>(u"duplicateSelected"_s));
    ASSERT_TRUE(waitUntil([&] { return messages->currentText() == u"3 plays duplicated"_s; }));
    messages->clear();

    click(find<AppButton>(u"editButton"_s));
    // The cards are fetched again, since the copies have changed the grid.
    click(screen->grid()->visibleCards().at(0));
    click(screen->grid()->visibleCards().at(1));
    click(find<AppIconButton>(u"deleteSelected"_s));
    AppDialog* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(u"Delete Plays"_s));
    EXPECT_TRUE(texts.contains(u"Are you sure you want to delete 2 play(s)?"_s));
    EXPECT_TRUE(dialog->actionButton()->isDestructive());
    dialog->accept();
    // Before the deletion there are 4 + 3 = 7 plays, and 7 - 2 = 5.
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::flag).plays().size() == 5; }));
    // Unlike duplicating, deleting stays in edit mode and only empties the selection.
    EXPECT_TRUE(screen->viewState().isEditMode);
    EXPECT_TRUE(screen->viewState().selectedPlayIds.isEmpty());
}

// When the write fails, the coach has to be able to try again: edit mode, the check and an enabled
// button must all survive.
TEST_F(PlaybookScreenTest, AFailedBulkDuplicateIsToldAndKeepsTheChecks)
{
    const QString a = savePlay(u"A"_s);
    openScreen();
    click(find<AppButton>(u"editButton"_s));
    click(screen->grid()->cardFor(a));
    preferences.setFailWrites(u"plays"_s, true);
    click(find<AppIconButton>(u"duplicateSelected"_s));
    ASSERT_TRUE(waitUntil([&] { return messages->currentText().startsWith(u"Couldn't duplicate: "_s); }));
    EXPECT_TRUE(screen->viewState().isEditMode);
    EXPECT_EQ(screen->viewState().selectedPlayIds, QStringList{a});
    EXPECT_TRUE(find<AppIconButton>(u"duplicateSelected"_s)->isEnabled());
}

// Covers the folder dialog without any folder, then adding a play to one, then taking it out by
// the same row.
TEST_F(PlaybookScreenTest, FoldersOfAPlayFromTheOptionsSheet)
{
    const QString playId = savePlay(u"Slant"_s);
    openScreen();
    PlaybookPlayCard* card = screen->grid()->cardFor(playId);
    ASSERT_NE(card, nullptr);
    // The long press is called directly, so the test doesn't have to hold the pointer for its
    // time.
    card->onLongPress();
    auto* sheet = waitForOverlay<BottomSheet>();
    ASSERT_NE(sheet, nullptr);
    click(sheet->findChild<PlaybookListTile*>(u"option_folder"_s));
    AppDialog* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(u"No folders available. Create a folder first."_s));
    // With nothing to choose, the dialog's action only closes it.
    EXPECT_EQ(dialog->actionButton()->text(), u"Close"_s);
    dialog->accept();
    ASSERT_TRUE(overlayGone());

    const QString folder = makeFolder(u"Goal Line"_s);
    // The card is looked up again instead of reusing the earlier pointer, as a new folder may have
    // led the grid to rebuild.
    card = screen->grid()->cardFor(playId);
    card->onLongPress();
    sheet = waitForOverlay<BottomSheet>();
    click(sheet->findChild<PlaybookListTile*>(u"option_folder"_s));
    dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    click(dialog->findChild<PlaybookListTile*>(u"folderRow_"_s + folder));
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::flag).groups().first().playIds.contains(playId); }));
    // Once more: the folder holds it, so the row takes it out.
    ASSERT_TRUE(overlayGone());
    (void)screen->controller()->chooseFolderFor(store->library(AppMode::flag).plays().first().id);
    // This time the dialog was opened through the controller, without the options sheet. It is the
    // same dialog with the same rows.
    dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    // The ticked box shows membership, so the next click on the row removes the play.
    EXPECT_EQ(dialog->findChild<PlaybookListTile*>(u"folderRow_"_s + folder)->iconName(), u"check_box"_s);
    click(dialog->findChild<PlaybookListTile*>(u"folderRow_"_s + folder));
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::flag).groups().first().playIds.isEmpty(); }));
}

// The deletion is started without waiting for it to end, because it goes on only when the dialog
// below is answered.
TEST_F(PlaybookScreenTest, DeletingOnePlayAsksWithItsName)
{
    const QString playId = savePlay(u"Slant"_s);
    openScreen();
    (void)screen->controller()->deletePlay(store->library(AppMode::flag).plays().first().id);
    AppDialog* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    QStringList texts;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        texts.append(label->text());
    }
    EXPECT_TRUE(texts.contains(u"Are you sure you want to delete \"Slant\"?"_s));
    dialog->accept();
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::flag).plays().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return screen->showsEmptyState(); }));
    // The play has moved to the trash, so it was not deleted for good.
    EXPECT_EQ(store->library(AppMode::flag).trash().size(), 1);
    Q_UNUSED(playId)
}

// Compares how an existing and a new play are opened: what the designer is told, and which play
// the store holds as current.
TEST_F(PlaybookScreenTest, OpeningPlaysAndNewPlaysGoThroughTheDesignerRoute)
{
    const QString playId = savePlay(u"Slant"_s);
    const QString folder = makeFolder(u"Red Zone"_s);
    runTask(store->library(AppMode::flag).addToGroup(playId, folder));
    openScreen();
    click(find<FolderTile>(u"folderTile_"_s + folder));
    click(screen->grid()->cardFor(playId));
    auto* designer = dynamic_cast<DesignerStandIn*>(window.navigator()->currentPage());
    ASSERT_NE(designer, nullptr);
    // The open folder goes along with the play. The other arguments keep their defaults.
    EXPECT_EQ(designer->arguments, (DesignerRouteArguments{.groupId = folder}));
    // The play itself is not among the arguments. The designer finds it as the store's current
    // play.
    EXPECT_EQ(store->currentPlay()->id, playId);
    // Plays open for editing on a slide.
    EXPECT_EQ(window.navigator()->routes().last().transition, PageTransition::slide);
    window.navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return window.navigator()->currentPage() == screen; }));

    click(find<AppIconButton>(u"newItemButton"_s));
    auto* sheet = waitForOverlay<BottomSheet>();
    ASSERT_NE(sheet, nullptr);
    auto* entry = sheet->findChild<PlaybookListTile*>(u"createNewPlay"_s);
    EXPECT_EQ(entry->title(), u"New Play"_s);
    EXPECT_EQ(entry->subtitle(), u"Create a blank play with default formation"_s);
    click(entry);
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<DesignerStandIn*>(window.navigator()->currentPage()) != nullptr; }));
    designer = dynamic_cast<DesignerStandIn*>(window.navigator()->currentPage());
    // Although the folder is still open, a new play is started without any arguments.
    EXPECT_EQ(designer->arguments, DesignerRouteArguments{});
    EXPECT_EQ(window.navigator()->routes().last().transition, PageTransition::slide);
    EXPECT_EQ(store->currentPlay()->name, u"New Play"_s);
    // The new play is current but not saved, so the book still holds one.
    EXPECT_EQ(store->library(AppMode::flag).plays().size(), 1);
}

// The same depth before and after means that the tackle screen took the place of the flag screen,
// so Back doesn't return to the other mode.
TEST_F(PlaybookScreenTest, TheModeSwitchTellsAndReplacesTheScreen)
{
    openScreen();
    const int depth = window.navigator()->depth();
    click(find<AppIconButton>(u"modeSwitchButton"_s));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TacklePlaybookScreen*>(window.navigator()->currentPage()) != nullptr; }));
    EXPECT_EQ(window.navigator()->depth(), depth);
    EXPECT_EQ(registry.get<AppModeProvider>()->mode(), AppMode::tackle);
    EXPECT_EQ(messages->currentText(), u"Switched to Tackle Mode"_s);
    // The notice stays for two seconds, half the time of the "Play duplicated" message.
    EXPECT_EQ(messages->currentDurationMs(), 2000);
}

TEST_F(PlaybookScreenTest, TheOverflowMenuOffersHelpPdfAndPrintOnFullRows)
{
    openScreen();
    click(find<AppIconButton>(u"overflowButton"_s));
    auto* menu = waitForOverlay<PopupMenu>();
    ASSERT_NE(menu, nullptr);
    QStringList ids;
    for (const PopupMenu::Item& item : menu->items()) {
        ids.append(item.id);
    }
    EXPECT_EQ(ids, (QStringList{u"help"_s, u"pdf"_s, u"print"_s}));
    // These rows are 48 high, against 36 in a play card's context menu.
    EXPECT_EQ(menu->itemRect(0).height(), 48);
    // Closed without a choice, so none of the three actions runs.
    menu->finish();
    ASSERT_TRUE(overlayGone());
}

// Opens the screen twice, first with the tutorial still to come and then with it completed.
TEST_F(PlaybookScreenTest, TheTutorialOpensOnlyUntilItWasCompleted)
{
    // Set before the screen is built, to undo what the fixture's constructor wrote.
    preferences.put(u"tutorial_completed"_s, false);
    openScreen();
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<DesignerStandIn*>(window.navigator()->currentPage()) != nullptr; }));
    EXPECT_EQ(dynamic_cast<DesignerStandIn*>(window.navigator()->currentPage())->arguments,
              (DesignerRouteArguments{.startTutorial = true}));
    // The tutorial comes on the standard page route.
    EXPECT_EQ(window.navigator()->routes().last().transition, PageTransition::standard);
    window.navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return window.navigator()->currentPage() == screen; }));
    // The second pop takes away the playbook screen itself, so the next opening builds a new one
    // that reads the preference again.
    window.navigator()->pop();

    preferences.put(u"tutorial_completed"_s, true);
    openScreen();
    runUntilIdle();
    EXPECT_EQ(window.navigator()->currentPage(), screen);
}

// Lets the cloud hold a newer version of a play that was also edited here. The newer one wins, and
// the coach hears of it exactly once.
TEST_F(PlaybookScreenTest, AConflictIsToldOnceAndTheFlagCleared)
{
    const QString uid = cloud.signUp(u"coach@example.com"_s);
    ASSERT_TRUE(waitUntil([&] { return store->userId() == uid; }));
    // An error and an answer of false both fail here, because value_or turns the error into false.
    ASSERT_TRUE(runTask(store->enableCloudSync()).value_or(false));
    openScreen();
    clock.advanceMs(1000);
    // The clock moved on by a second first, so the local edit has a later time than the start of
    // the sync.
    const QString playId = savePlay(u"Mine"_s);
    Play newer = store->library(AppMode::flag).items().first();
    newer.name = u"Theirs"_s;
    // The other version is 500 ms younger than the fake clock's present, and so later than the
    // local edit.
    newer.updatedAt = LocalDateTime::fromDateTime(LocalDateTime::now(clock).toDateTime().addMSecs(500));
    // Written past the store, straight to the user's cloud document, as a change made on another
    // device would arrive.
    ASSERT_TRUE(runTask(cloud.app().privilegedFirestore().doc(u"users/%1/plays/%2"_s.arg(uid, playId)).set(toDocumentData(newer))));

    // The spy is set before the sync, so a message that is replaced right away is still counted.
    QSignalSpy shown(messages, &TransientMessageHost::messageShown);
    ASSERT_TRUE(runTask(store->syncFromCloud()));
    ASSERT_TRUE(waitUntil([&] { return shown.count() >= 1; }));
    runUntilIdle();
    // Counted after the events have run out, so a repeated notice would be caught as well.
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(messages->currentText(), u"Some offline edits were updated by changes from another device."_s);
    EXPECT_EQ(messages->currentDurationMs(), 5000);
    // The flag has to be reset after telling, or later changes of the store could bring the same
    // notice again.
    EXPECT_FALSE(store->hasConflict());
    EXPECT_EQ(shownNames(), QStringList{u"Theirs"_s});
}

// The drawer stands in for the sidebar, so the window is first made 600 wide, the largest narrow
// width.
TEST_F(PlaybookScreenTest, TheDrawerShowsFoldersAndOpensThem)
{
    savePlay(u"Slant"_s);
    const QString folder = makeFolder(u"Red Zone"_s);
    openScreen();
    resizeWindow(600);
    click(find<AppIconButton>(u"menuButton"_s));
    auto* drawer = waitForOverlay<BottomSheet>();
    ASSERT_NE(drawer, nullptr);
    // The sheet has to come to rest before its snap is read and its rows are clicked.
    settle(drawer);
    EXPECT_EQ(drawer->snapFractions(), (QList<qreal>{0.3, 0.6, 0.9}));
    // Index 1 of the fractions is 0.6, so the drawer opens at the middle height.
    EXPECT_EQ(drawer->currentSnap(), 1);
    EXPECT_EQ(drawer->findChild<PlaybookListTile*>(u"drawer_all"_s)->trailingText(), u"1"_s);
    EXPECT_EQ(drawer->findChild<PlaybookListTile*>(u"drawer_callSheets"_s), nullptr);
    click(drawer->findChild<PlaybookListTile*>(u"drawer_folder:"_s + folder));
    ASSERT_TRUE(waitUntil([&] { return screen->titleLabel()->text() == u"Red Zone"_s; }));
    // Slant was never added to the folder, so the folder opens empty.
    EXPECT_EQ(screen->emptyStateLabel()->text(), u"No plays in this folder"_s);
}

// With 300 plays the grid must keep its number of card widgets near what fits on the screen, also
// after scrolling to the end.
TEST_F(PlaybookScreenTest, ALargeBookBuildsOnlyTheCardsOnScreen)
{
    QList<Play> plays;
    for (int i = 0; i < 300; ++i) {
        Play play(u"p%1"_s.arg(i), LocalDateTime::now(clock));
        play.name = u"Play %1"_s.arg(i);
        plays.append(play);
    }
    // The plays go into the preferences in one write and are then loaded, because the store has
    // already started on an empty book.
    preferences.put(u"plays"_s, QString::fromUtf8(encodeJsonList(plays)));
    ASSERT_TRUE(runTask(store->loadPlays(AppMode::flag)));
    openScreen();
    PlaybookGrid* grid = screen->grid();
    const int onScreen = static_cast<int>(grid->visibleCards().size());
    EXPECT_LT(onScreen, 40);
    // The count comes from the whole list and not from the cards that exist.
    EXPECT_EQ(screen->countLabel()->text(), u"300 items"_s);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    runUntilIdle();
    EXPECT_EQ(grid->visibleCards().last()->play().name, u"Play 299"_s);
    // Counts every card widget in the grid, hidden ones included. Two rows more than at first are
    // allowed, since a scrolled view can cut rows at both edges.
    EXPECT_LE(grid->findChildren<PlaybookPlayCard*>().size(), onScreen + grid->columnCount() * 2);
}

// Writes five pictures for looking at: wide and narrow in the light and the dark theme, and edit
// mode. They are not compared with stored ones.
TEST_F(PlaybookScreenTest, PicturesOfBothLayoutsInBothThemes)
{
    withTags({u"Run"_s, u"Pass"_s, u"RPO"_s});
    savePlay(u"Slant Left"_s, {u"Pass"_s});
    savePlay(u"Power Right"_s, {u"Run"_s, u"RPO"_s});
    savePlay(u"Screen"_s);
    // The long name makes the pictures show how a title is cut when the card is too narrow.
    savePlay(u"A very long play name that does not fit"_s, {u"RPO"_s});
    makeFolder(u"Red Zone"_s);
    openScreen();
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        AppTheme::applyTo(window.window(), brightness);
        const QString theme = brightness == Brightness::light ? u"light"_s : u"dark"_s;
        resizeWindow(1000);
        snapshot(u"wide_"_s + theme);
        resizeWindow(480, 800);
        snapshot(u"narrow_"_s + theme);
    }
    resizeWindow(1000);
    // The dark theme was applied last, so the edit mode picture is a dark one.
    click(find<AppButton>(u"editButton"_s));
    click(screen->grid()->visibleCards().at(1));
    snapshot(u"edit_mode"_s);
}

// ---- Folders on the screen ----

namespace {

// Pointer events as the window system delivers them to the pressed tile (the implicit grab).
void sendMouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
{
    // The local position is worked out from the global one, so the tile goes on getting the events
    // when the pointer is outside it. A move names no button as its cause, while a press or
    // release names the left one.
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// The button is pressed and not let go, so the menu must come from the holding alone.
TEST_F(PlaybookScreenTest, HoldingAFolderOpensItsMenuAndEditTitleRenamesIt)
{
    const QString folder = makeFolder(u"Goal Line"_s);
    openScreen();
    FolderTile* tile = find<FolderTile>(u"folderTile_"_s + folder);
    ASSERT_NE(tile, nullptr);
    const QPoint start = tile->mapToGlobal(tile->rect().center());
    sendMouse(tile, QEvent::MouseButtonPress, start, Qt::LeftButton);
    auto* menu = waitForOverlay<PopupMenu>();
    ASSERT_NE(menu, nullptr);
    // The release comes after the menu has opened. It must neither close the menu nor count as a
    // tap that opens the folder.
    sendMouse(tile, QEvent::MouseButtonRelease, start, Qt::NoButton);
    QStringList texts;
    for (const PopupMenu::Item& item : menu->items()) {
        texts.append(item.text);
    }
    EXPECT_EQ(texts, (QStringList{u"Edit Title"_s, u"Add Plays"_s, u"Delete"_s}));
    menu->choose(0);
    auto* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<AppTextField*>();
    // The spaces around the name are there to be cut off. The store must end up with "Short
    // Yardage".
    field->setText(u"  Short Yardage "_s);
    click(dialog->actionButton());
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::flag).groups().first().name == u"Short Yardage"_s; }));
    // The title is unchanged, so holding the tile did not open the folder.
    EXPECT_EQ(screen->titleLabel()->text(), u"All Plays"_s);
}

// New Folder, a name and Enter: the new folder's tile has the keyboard focus (and shows it).
TEST_F(PlaybookScreenTest, AFolderMadeWithEnterTakesTheKeyboardFocus)
{
    // One folder exists beforehand, so the focus has to go to the new tile and not simply to the
    // only one.
    makeFolder(u"Goal Line"_s);
    openScreen();
    click(find<QWidget>(u"sidebarNewFolder"_s));
    auto* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    QLineEdit* edit = dialog->findChild<AppTextField*>()->lineEdit();
    // The dialog gives its field the focus by itself. The keys have to wait for that.
    ASSERT_TRUE(waitUntil([edit] { return edit->hasFocus(); }));
    QTest::keyClicks(edit, u"Red Zone"_s);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::flag).groups().size() == 2; }));
    const QString made = store->library(AppMode::flag).groups().last().id;
    FolderTile* tile = find<FolderTile>(u"folderTile_"_s + made);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->name(), u"Red Zone"_s);
    ASSERT_TRUE(overlayGone());
    runUntilIdle();
    // Checked only after the dialog has gone, because the focus is in its field until then.
    EXPECT_EQ(QApplication::focusWidget(), tile);
    EXPECT_TRUE(kit_paint::hasVisibleFocus(tile));
}

// Starts from a saved order that doesn't match the folders, then drags one and checks both the
// screen and the stored order.
TEST_F(PlaybookScreenTest, DraggingAFolderSavesEveryFolderInTheNewOrder)
{
    const QString uid = cloud.signUp(u"coach@example.com"_s);
    // The order is kept in the cloud, so the store has to know the signed-in user first.
    ASSERT_TRUE(waitUntil([&] { return store->userId() == uid; }));
    QStringList ids;
    for (const QString& name : {u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s}) {
        ids.append(makeFolder(name));
    }
    // A saved order that names a folder that is gone and leaves three out.
    const FolderOrderService orders(cloud.app());
    // Reads as gone, D, B, since the identifiers stand in the order A to E.
    ASSERT_TRUE(runTask(orders.saveOrder({u"gone"_s, ids.at(3), ids.at(1)}, AppMode::flag)));
    openScreen();
    // The order arrives after the screen has opened. Reading the groups earlier would give the
    // order of their making.
    ASSERT_TRUE(waitUntil([&] { return screen->viewState().folderOrder.has_value(); }));
    runUntilIdle();
    QStringList shown;
    for (const PlayGroup& group : screen->orderedGroups()) {
        shown.append(group.name);
    }
    // The unknown folder is skipped, D and B come first as saved, and the three that were left out
    // follow in their own order.
    EXPECT_EQ(shown, (QStringList{u"D"_s, u"B"_s, u"A"_s, u"C"_s, u"E"_s}));

    // Hold the third (A) and drag it down to the fourth place of the list's drop convention.
    FolderTile* tile = find<FolderTile>(u"folderTile_"_s + ids.at(0));
    const QPoint start = tile->mapToGlobal(tile->rect().center());
    sendMouse(tile, QEvent::MouseButtonPress, start, Qt::LeftButton);
    ASSERT_NE(waitForOverlay<PopupMenu>(), nullptr);
    // Twelve pixels are enough to turn the hold into a drag.
    sendMouse(tile, QEvent::MouseMove, start + QPoint(0, 12), Qt::LeftButton);
    EXPECT_TRUE(overlayGone()) << "dragging closes the hold's menu";
    // Five pixels less than two tile heights below the start, so the pointer ends up beyond C, the
    // next tile, and A changes places with it.
    const QPoint end = start + QPoint(0, 2 * FolderTile::kTileHeight - 5);
    sendMouse(tile, QEvent::MouseMove, end, Qt::LeftButton);
    sendMouse(tile, QEvent::MouseButtonRelease, end, Qt::NoButton);
    // D, B, A, C, E becomes D, B, C, A, E. All five folders are now saved, and the one that is
    // gone has left the list.
    const QStringList expected{ids.at(3), ids.at(1), ids.at(2), ids.at(0), ids.at(4)};
    ASSERT_TRUE(waitUntil([&] { return screen->viewState().folderOrder == expected; }));
    std::optional<QStringList> saved;
    ASSERT_TRUE(waitUntil([&] {
        // A failed load and a missing order both become an empty optional, which differs from the
        // expected list, so the polling goes on.
        saved = runTask(orders.loadOrder(AppMode::flag)).value_or(std::nullopt);
        return saved == expected;
    }));
}

// B is open while it is deleted, so the screen can't stay where it is and has to fall back to all
// plays.
TEST_F(PlaybookScreenTest, CheckedFoldersAreDeletedTogetherAndTheShownOneGivesWayToAllPlays)
{
    const QString a = makeFolder(u"A"_s);
    const QString b = makeFolder(u"B"_s);
    const QString c = makeFolder(u"C"_s);
    openScreen();
    click(find<FolderTile>(u"folderTile_"_s + b));
    click(find<AppButton>(u"editButton"_s));
    // The same tile that opened the folder a moment ago now checks it, because edit mode is on.
    click(find<FolderTile>(u"folderTile_"_s + b));
    click(find<FolderTile>(u"folderTile_"_s + a));
    ASSERT_NE(find<QLabel>(u"folderDeletionCount"_s), nullptr);
    EXPECT_EQ(find<QLabel>(u"folderDeletionCount"_s)->text(), u"2 selected"_s);
    click(find<AppButton>(u"folderDeletionDelete"_s));
    auto* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"Delete Folders"_s);
    click(dialog->actionButton());
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::flag).groups().size() == 1; }));
    EXPECT_EQ(store->library(AppMode::flag).groups().first().id, c);
    // Edit mode outlasts the deletion, as it does when plays are deleted.
    EXPECT_TRUE(screen->viewState().isEditMode);
    EXPECT_TRUE(screen->viewState().selectedGroupIds.isEmpty());
    EXPECT_EQ(screen->titleLabel()->text(), u"All Plays"_s);
}

// The dialog starts with the folders included, so one click on a row takes that folder out. The
// game screen is given the ones left out, not the ones kept.
TEST_F(PlaybookScreenTest, GameModeFromTheSidebarLeavesOutTheUncheckedFolders)
{
    savePlay(u"Slant"_s);
    const QString red = makeFolder(u"Red Zone"_s);
    openScreen();
    click(find<PlaybookListTile>(u"sidebarGameMode"_s));
    auto* dialog = waitForOverlay<GameModeSetupDialog>();
    ASSERT_NE(dialog, nullptr);
    click(dialog->rowFor(red));
    click(dialog->actionButton());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<GameModeScreen*>(window.navigator()->currentPage()) != nullptr; }));
    auto* game = qobject_cast<GameModeScreen*>(window.navigator()->currentPage());
    // Compared as a set, since the order of leaving out doesn't matter.
    EXPECT_EQ(game->excludedGroupIds(), QSet<QString>{red});
}

// The columns are the grid's whole width (its padding included) divided by 200, rounded down, held
// between 2 and 6: in the wide layout the grid is the window less the 280-wide sidebar, its divider
// and the scroll bar while one shows (from 1300 on, every card fits without one).
TEST_F(PlaybookScreenTest, TheColumnsFollowTheGridsFullWidth)
{
    // Thirteen plays are more than two rows of six, so a second row exists at every width tried.
    for (int i = 0; i < 13; ++i) {
        savePlay(u"Play %1"_s.arg(i));
    }
    openScreen();
    // At 1000 the grid is 1000 - 281 - 14 = 705 wide, the 281 being the sidebar and its divider
    // and the 14 the scroll bar, and 705 / 200 gives 3 columns. At 601 it is 306, which gives 1
    // and is raised to 2. At 2400 it is 2105, which gives 10 and is held at 6.
    const struct {
        int windowWidth;
        int gridWidth;
        int columns;
    } cases[] = {{420, 406, 2},   {600, 586, 2},   {601, 306, 2},   {900, 605, 3},   {1000, 705, 3},  {1100, 805, 4},
                 {1114, 819, 4},  {1200, 905, 4},  {1300, 1019, 5}, {1400, 1119, 5}, {1600, 1319, 6}, {2400, 2105, 6}};
    for (const auto& c : cases) {
        resizeWindow(c.windowWidth);
        PlaybookGrid* grid = screen->grid();
        EXPECT_EQ(grid->viewport()->width(), c.gridWidth) << c.windowWidth;
        EXPECT_EQ(grid->columnCount(), c.columns) << c.windowWidth;
        // The rule is compared with the table as well, so a change in either the grid or the
        // shared function shows up.
        EXPECT_EQ(grid->columnCount(), playbook_library::gridColumnCount(grid->viewport()->width())) << c.windowWidth;
        const QList<PlaybookPlayCard*> cards = grid->visibleCards();
        // There must be one card more than a row holds, because the second row's first card is
        // read below.
        ASSERT_GT(cards.size(), c.columns);
        EXPECT_EQ(cards.at(c.columns - 1)->y(), cards.at(0)->y()) << c.windowWidth;
        EXPECT_GT(cards.at(c.columns)->y(), cards.at(0)->y()) << c.windowWidth;
    }
}
