// The sidebar's folder list: the saved order applied, tiles with their looks and counts, edit-mode
// check boxes, taps, the hold that asks for the menu, and a drag that reports every folder's id.

#include <app/controllers/playbook/playbook_folders_model.h>
#include <app/services/folder_order_service.h>
#include <app/widgets/hold_reorder_listener.h>
#include <app/widgets/playbook/folder_tile.h>
#include <app/widgets/playbook/playbook_folder_list.h>
#include <tests/support/doubles/manual_timer_source.h>

#include <tests/app/support/playbook_window_fixture.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

namespace {

// Feeds a real folders model to the list and checks the tiles and signals that come out.
// showFolders() plays the controller's part, setting the items first, then the shown and checked
// ids, then edit mode. Holds run on a manual timer and mouse events are sent straight to a tile,
// so a press, hold, drag and drop plays out without real waiting. The model stays the authority on
// order: a drop moves the tiles, but the model can put them back.
class PlaybookFolderListTest : public PlaybookWindowFixture {
protected:
    // The list takes ownership of the timer source, so the raw pointer is kept first; the tests
    // move time forward through it.
    PlaybookFolderListTest()
    {
        list = new PlaybookFolderList(window.window());
        auto manual = std::make_unique<ManualTimerSource>();
        timer = manual.get();
        list->setTimerSource(std::move(manual));
        list->setGeometry(0, 0, 280, 400);
        list->setModel(&model);
        list->show();
    }

    // What the controller hands the list: the folders in order, the one shown, edit mode, the checks.
    void showFolders(const QList<PlayGroup>& groups, const std::optional<QString>& shown, bool editMode,
                     const QStringList& checked)
    {
        model.setItems(groups);
        model.setShownId(shown);
        model.setCheckedIds(checked);
        list->setEditMode(editMode);
    }

    // Names and plays both matter here: the icons checked below differ between "Special Returns"
    // and "Defensive Returns", and c alone has two plays, which gives its count of 2.
    QList<PlayGroup> five() const
    {
        return {folderNamed(u"a"_s, u"Goal Line"_s, {u"p1"_s}), folderNamed(u"b"_s, u"Red Zone"_s),
                folderNamed(u"c"_s, u"Special Returns"_s, {u"p1"_s, u"p2"_s}), folderNamed(u"d"_s, u"Zone Defense"_s),
                folderNamed(u"e"_s, u"Defensive Returns"_s)};
    }
    // Reads the ids from the tiles in their present order, not from the model, so a drop the model
    // knows nothing of shows here. The cast relies on each item of the reorder list being a
    // FolderTile.
    QStringList shownIds() const
    {
        QStringList ids;
        for (QWidget* item : list->reorderList()->items()) {
            ids.append(static_cast<FolderTile*>(item)->groupId());
        }
        return ids;
    }
    // Points are given in global coordinates and mapped to the target at each call, so they stay
    // right while the dragged tile itself moves. As in Qt's own events, a move names no button of
    // its own and carries the held ones in `buttons`, while a release names the left button with
    // none held any more.
    void mouse(QWidget* target, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) const
    {
        QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    PlaybookFoldersModel model;
    PlaybookFolderList* list = nullptr;
    ManualTimerSource* timer = nullptr;
};

} // namespace

TEST_F(PlaybookFolderListTest, ASavedOrderShowsEveryFolderOnce)
{
    // In the third case the order is d, gone, b: d comes first, "gone" matches no folder, b
    // follows, and then a, c and e come in their stored order.
    const struct {
        const char* name;
        std::optional<QStringList> order;
        QStringList shown;
    } cases[] = {
        {"no order", std::nullopt, {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}},
        {"empty order", QStringList(), {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}},
        {"a missing folder is skipped, the unnamed follow in stored order",
         QStringList{u"d"_s, u"gone"_s, u"b"_s}, {u"d"_s, u"b"_s, u"a"_s, u"c"_s, u"e"_s}},
        {"a full order", QStringList{u"e"_s, u"d"_s, u"c"_s, u"b"_s, u"a"_s}, {u"e"_s, u"d"_s, u"c"_s, u"b"_s, u"a"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order is applied before the folders reach the model; the list shows them as they
        // come.
        showFolders(FolderOrderService::applyOrder(five(), c.order), std::nullopt, false, {});
        EXPECT_EQ(shownIds(), c.shown);
    }
}

TEST_F(PlaybookFolderListTest, TilesShowLookCountSelectionAndEditModeBoxes)
{
    showFolders(five(), u"c"_s, true, {u"b"_s});
    FolderTile* special = list->tileFor(u"c"_s);
    ASSERT_NE(special, nullptr);
    // "Special Returns" gets the star although it ends in "Returns" just like e, which gets the
    // replay icon.
    EXPECT_EQ(special->iconName(), u"star"_s);
    EXPECT_EQ(special->iconColor().rgba(), 0xFF9C27B0);
    EXPECT_EQ(special->countText(), u"2"_s);
    EXPECT_TRUE(special->isSelectedFolder());
    EXPECT_TRUE(special->showsCheckbox());
    EXPECT_TRUE(list->tileFor(u"b"_s)->isFolderChecked());
    EXPECT_EQ(list->tileFor(u"e"_s)->iconName(), u"replay"_s);

    QSignalSpy toggled(list, &PlaybookFolderList::folderCheckToggled);
    QSignalSpy tapped(list, &PlaybookFolderList::folderTapped);
    // In edit mode a click on the tile flips its check and must not open the folder as well.
    click(list->tileFor(u"d"_s));
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled.at(0).at(0).toString(), u"d"_s);
    EXPECT_EQ(tapped.count(), 0);

    showFolders(five(), std::nullopt, false, {});
    click(list->tileFor(u"d"_s));
    ASSERT_EQ(tapped.count(), 1);
    EXPECT_EQ(tapped.at(0).at(0).toString(), u"d"_s);
    EXPECT_FALSE(list->tileFor(u"d"_s)->showsCheckbox());
}

TEST_F(PlaybookFolderListTest, HoldAsksForTheMenuAndADragReportsEveryFolder)
{
    showFolders(five(), std::nullopt, false, {});
    QSignalSpy menu(list, &PlaybookFolderList::menuRequested);
    QSignalSpy order(list, &PlaybookFolderList::orderChanged);
    QSignalSpy tapped(list, &PlaybookFolderList::folderTapped);
    FolderTile* third = list->tileFor(u"c"_s);
    // Taken once, before the press, so that later points are measured from a fixed place and not
    // from the moving tile.
    const QPoint start = third->mapToGlobal(third->rect().center());
    mouse(third, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Moves the hold timer on by hand. The menu is asked for while the button is still down, and
    // the same press can then go on into a drag.
    timer->advanceMs(1000);
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu.at(0).at(0).value<PlayGroup>().id, u"c"_s);

    // Down to just above the middle of the fifth folder: the reorder convention's index 4.
    const int rowHeight = FolderTile::kTileHeight;
    mouse(third, QEvent::MouseMove, start + QPoint(0, 12), Qt::LeftButton);
    // The press was at the middle of the third row, 2.5 row heights down. Two heights less 5
    // pixels more gives 4.5 heights less 5, so c passes d but not the middle of e. Index 4 still
    // counts c's old place; with c taken out it lands at index 3.
    const QPoint end = start + QPoint(0, 2 * rowHeight - 5);
    mouse(third, QEvent::MouseMove, end, Qt::LeftButton);
    mouse(third, QEvent::MouseButtonRelease, end, Qt::NoButton);
    ASSERT_EQ(order.count(), 1);
    EXPECT_EQ(order.at(0).at(0).toStringList(), (QStringList{u"a"_s, u"b"_s, u"d"_s, u"c"_s, u"e"_s}));
    EXPECT_EQ(shownIds(), (QStringList{u"a"_s, u"b"_s, u"d"_s, u"c"_s, u"e"_s}));
    EXPECT_EQ(tapped.count(), 0) << "a drop is not a tap";
}

TEST_F(PlaybookFolderListTest, TilesFollowTheModelRowByRowAndADropTheModelRefusedGoesBack)
{
    showFolders(five(), std::nullopt, false, {});
    // Kept to compare by address after the change: the same pointer means the tile was updated and
    // not built anew.
    FolderTile* redZone = list->tileFor(u"b"_s);
    QList<PlayGroup> changed = five();
    changed.removeAt(0);
    // With a removed, index 0 is now b, so one update holds a removal, a renaming and an addition.
    changed[0].name = u"Red Zone Plays"_s;
    changed.append(folderNamed(u"f"_s, u"Two Minute"_s));
    showFolders(changed, u"b"_s, false, {});
    testing_support::runUntilIdle();
    EXPECT_EQ(shownIds(), (QStringList{u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s}));
    EXPECT_EQ(list->tileFor(u"b"_s), redZone) << "a renamed folder keeps its tile";
    EXPECT_EQ(redZone->name(), u"Red Zone Plays"_s);
    EXPECT_TRUE(redZone->isSelectedFolder());
    EXPECT_EQ(list->tileFor(u"a"_s), nullptr);

    // A drop the owner did not store: the model tells its layout again and the tiles go back.
    FolderTile* first = list->tileFor(u"b"_s);
    const QPoint start = first->mapToGlobal(first->rect().center());
    mouse(first, QEvent::MouseButtonPress, start, Qt::LeftButton);
    timer->advanceMs(1000);
    mouse(first, QEvent::MouseMove, start + QPoint(0, 12), Qt::LeftButton);
    // From the middle of the first row this ends 5 pixels past the middle of the third, so b
    // leaves the first place.
    const QPoint end = start + QPoint(0, 2 * FolderTile::kTileHeight + 5);
    mouse(first, QEvent::MouseMove, end, Qt::LeftButton);
    mouse(first, QEvent::MouseButtonRelease, end, Qt::NoButton);
    // The tiles have moved on the drop alone; the model still has b first, which is what
    // relayout() restores.
    EXPECT_NE(shownIds().first(), u"b"_s);
    model.relayout();
    EXPECT_EQ(shownIds(), (QStringList{u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s}));
}
