// The game-mode browser driven as a coach on the sideline: folders left out, selecting folders,
// tags and search, counts and empty texts, opening a play read-only, the drawer and Exit.

#include <app/widgets/app_button.h>
#include <app/navigation/navigator.h>
#include <app/screens/play_designer_screen.h>
#include <app/screens/playbook/game_mode_screen.h>
#include <app/widgets/app_checkbox.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/playbook/folder_tile.h>
#include <app/widgets/playbook/game_mode_setup_dialog.h>
#include <app/widgets/playbook/playbook_grid.h>
#include <app/widgets/playbook/playbook_play_card.h>

#include <tests/app/support/playbook_window_fixture.h>

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace {

// Puts a small seeded playbook behind a real window and drives the game-mode browser with clicks
// and typed text, then reads back what the screen, the store and the navigator hold. The book is
// seeded so that leaving out a folder separates plays that are only in it from plays shared with a
// kept folder. Tests push a screen first, let the event loop settle, act, and settle again before
// checking a page change. A second fixture repeats this in a narrow window, and a third with a
// book large enough to show how many widgets the grid keeps.
class GameModeScreenTest : public PlaybookWindowFixture {
protected:
    explicit GameModeScreenTest(QSize size = {1000, 700}) : PlaybookWindowFixture(Brightness::light, size)
    {
        // "loose" in no folder; "red1" only in Red Zone; "both" in Red Zone and Goal Line; "goal1"
        // only in Goal Line, which also lists a formation.
        seed({playNamed(u"loose"_s, u"Slant"_s, {u"Quick"_s}), playNamed(u"red1"_s, u"Fade"_s, {u"Red only"_s}),
              playNamed(u"both"_s, u"Post Slant"_s, {u"Quick"_s, u"Deep"_s}),
              playNamed(u"goal1"_s, u"Sneak"_s, {u"Deep"_s}), playNamed(u"form"_s, u"Trips"_s, {u"Formation"_s}, PlayType::formation)},
             {folderNamed(u"red"_s, u"Red Zone"_s, {u"red1"_s, u"both"_s}),
              folderNamed(u"goal"_s, u"Goal Line"_s, {u"both"_s, u"goal1"_s, u"form"_s})});
        start();
    }

    // Pushes a browser with the given folder ids left out. The push is not awaited; running until
    // idle lets the page arrive and lay itself out before a test clicks on it. Tests that pop the
    // screen must not use the pointer afterwards.
    GameModeScreen* open(QSet<QString> excluded)
    {
        auto* screen = new GameModeScreen(std::move(excluded));
        (void)window.navigator()->push(screen);
        testing_support::runUntilIdle();
        return screen;
    }
    // Keeps the order of the plays, so a comparison with a list checks the order as well as the
    // content.
    static QStringList ids(const QList<Play>& plays)
    {
        QStringList out;
        for (const Play& play : plays) {
            out.append(play.id);
        }
        return out;
    }
    // Gives each shown tile as name and count, such as "Red Zone 2".
    static QStringList sidebarFolders(GameModeScreen* screen)
    {
        QStringList out;
        for (FolderTile* tile : screen->sidebar()->findChildren<FolderTile*>()) {
            // isHidden() is true only for a tile that was itself hidden, so the result does not
            // depend on whether the window is on screen.
            if (!tile->isHidden()) {
                out.append(tile->name() + u" "_s + tile->countText());
            }
        }
        return out;
    }
};

class NarrowGameModeScreenTest : public GameModeScreenTest {
protected:
    NarrowGameModeScreenTest() : GameModeScreenTest({600, 700}) {}
};

// A book of thousands of plays, in no folder, each named after its place.
class BigBookGameModeScreenTest : public PlaybookWindowFixture {
protected:
    // The ids run from p0 to p1999, so the last card is looked up as p1999; change both together.
    static constexpr int kPlays = 2000;

    BigBookGameModeScreenTest() : PlaybookWindowFixture(Brightness::light, {1000, 700})
    {
        QList<Play> plays;
        for (int i = 0; i < kPlays; ++i) {
            plays.append(playNamed(u"p%1"_s.arg(i), u"Play %1"_s.arg(i), {u"Quick"_s}));
        }
        seed(plays, {});
        start();
    }
};

} // namespace

TEST_F(GameModeScreenTest, LeftOutFoldersHideTheirOwnPlaysFoldersAndTags)
{
    // With Red Zone left out, "red1" goes because no kept folder lists it, while "both" stays
    // through Goal Line and "loose" stays because it is in no folder: 3 plays. The tag "Red only"
    // goes with "red1". The formation's own tag appears in no case.
    const struct {
        const char* name;
        QSet<QString> excluded;
        QStringList allPlays;
        QStringList sidebar;
        QStringList tags;
        QString count;
    } cases[] = {
        {"every folder kept", {}, {u"loose"_s, u"red1"_s, u"both"_s, u"goal1"_s},
         {u"All Plays 4"_s, u"Red Zone 2"_s, u"Goal Line 3"_s}, {u"Deep"_s, u"Quick"_s, u"Red only"_s}, u"4 plays"_s},
        {"red zone left out", {u"red"_s}, {u"loose"_s, u"both"_s, u"goal1"_s},
         {u"All Plays 3"_s, u"Goal Line 3"_s}, {u"Deep"_s, u"Quick"_s}, u"3 plays"_s},
        {"both left out", {u"red"_s, u"goal"_s}, {u"loose"_s}, {u"All Plays 1"_s}, {u"Quick"_s}, u"1 play"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameModeScreen* screen = open(c.excluded);
        EXPECT_TRUE(screen->isWideLayout());
        EXPECT_EQ(screen->titleLabel()->text(), u"All Plays"_s);
        EXPECT_EQ(ids(screen->filteredPlays()), c.allPlays);
        // Goal Line says 3 for "both", "goal1" and "form", although the formation is never among
        // the filtered plays.
        EXPECT_EQ(sidebarFolders(screen), c.sidebar) << "a folder counts every id it lists, formations too";
        EXPECT_EQ(screen->availableTagNames(), c.tags);
        EXPECT_EQ(screen->countLabel()->text(), c.count);
        // Each case builds its own screen, so the old one is popped first and the cases do not
        // stack up.
        window.navigator()->pop();
        testing_support::runUntilIdle();
    }
}

TEST_F(GameModeScreenTest, FolderTagsAndSearchNarrowTheGridAndTheEmptyTextFollowsTheSetUp)
{
    // Red Zone is left out here so that the shared play "both" has to show through Goal Line
    // alone.
    GameModeScreen* screen = open({u"red"_s});
    click(screen->sidebar()->findChild<FolderTile*>(u"folderTile_goal"_s));
    EXPECT_EQ(screen->titleLabel()->text(), u"Goal Line"_s);
    EXPECT_EQ(ids(screen->filteredPlays()), (QStringList{u"both"_s, u"goal1"_s})) << "the shared play shows";
    EXPECT_EQ(screen->availableTagNames(), (QStringList{u"Deep"_s, u"Quick"_s})) << "tags of all visible plays";

    // Of the two plays in Goal Line only "both" carries Quick; "goal1" has Deep alone. Folder and
    // tag therefore apply together.
    click(screen->tagRow()->findChild<QAbstractButton*>(u"gameTag_Quick"_s));
    EXPECT_EQ(ids(screen->filteredPlays()), QStringList{u"both"_s});
    EXPECT_EQ(screen->countLabel()->text(), u"1 play"_s);

    click(screen->findChild<QAbstractButton*>(u"gameSearchButton"_s));
    ASSERT_TRUE(screen->isSearchOpen());
    // No seeded play name contains this text, so the search empties a grid that still had one
    // play.
    type(screen->searchField()->lineEdit(), u"zzz"_s);
    EXPECT_TRUE(screen->showsEmptyState());
    EXPECT_EQ(screen->emptyStateLabel()->text(), u"No plays in this view"_s);
    EXPECT_EQ(screen->countLabel()->text(), u"0 plays"_s);

    // Closing the search must also drop the typed text: the list checked at the end would
    // otherwise still be empty.
    click(screen->findChild<QAbstractButton*>(u"gameSearchClose"_s));
    EXPECT_FALSE(screen->isSearchOpen());
    click(screen->sidebar()->findChild<FolderTile*>(u"folderTileAll"_s));
    EXPECT_EQ(screen->titleLabel()->text(), u"All Plays"_s);
    EXPECT_EQ(screen->selectedTagNames(), QSet<QString>{u"Quick"_s}) << "choosing a folder keeps the tags";
    // Quick is still selected, so "goal1" is missing for its tag and "red1" for its left-out
    // folder.
    EXPECT_EQ(ids(screen->filteredPlays()), (QStringList{u"loose"_s, u"both"_s}));
}

TEST_F(GameModeScreenTest, OpeningAPlayShowsItReadOnlyAndComingBackKeepsTheScreen)
{
    GameModeScreen* screen = open({});
    // Choosing a folder first gives the designer a group id to receive and gives the way back a
    // title to restore.
    click(screen->sidebar()->findChild<FolderTile*>(u"folderTile_red"_s));
    auto* grid = screen->findChild<PlaybookGrid*>(u"gamePlayGrid"_s);
    ASSERT_NE(grid, nullptr);
    QWidget* card = grid->cardFor(u"red1"_s);
    ASSERT_NE(card, nullptr);
    click(card);
    testing_support::runUntilIdle();
    auto* designer = qobject_cast<PlayDesignerScreen*>(window.navigator()->currentPage());
    ASSERT_NE(designer, nullptr);
    // Game mode has to reach two places, the designer page and the store's editor mode, and both
    // are checked.
    EXPECT_TRUE(designer->gameMode());
    EXPECT_FALSE(designer->startTutorial());
    EXPECT_EQ(designer->mode(), AppMode::flag);
    EXPECT_EQ(designer->groupId(), std::optional<QString>(u"red"_s));
    EXPECT_EQ(store()->editorMode(), EditorMode::game);
    EXPECT_EQ(store()->currentPlay()->id, u"red1"_s);
    EXPECT_FALSE(store()->isTackleMode());

    window.navigator()->pop();
    testing_support::runUntilIdle();
    // Comparing pointers shows that the same screen object is current again and was not rebuilt,
    // which is why its chosen folder is still there.
    EXPECT_EQ(window.navigator()->currentPage(), screen);
    EXPECT_EQ(screen->titleLabel()->text(), u"Red Zone"_s);
}

TEST_F(GameModeScreenTest, EnteringAsksForTheFoldersAndExitLeaves)
{
    // Exit needs a page to return to, so a plain one is pushed below the browser.
    auto* start = KitTestWindow::page(u"playbook"_s);
    (void)window.navigator()->push(start);
    testing_support::runUntilIdle();
    // The coroutine runs as far as the set-up dialog and waits there. The task is held, not
    // awaited, so that the test can answer the dialog; awaiting it here would block before the
    // clicks.
    QCoro::Task<void> enter = GameModeScreen::enter(start, &store()->library(AppMode::flag));
    auto* dialog = overlay<GameModeSetupDialog>();
    ASSERT_NE(dialog, nullptr);
    // Clicking a row leaves that folder out, so the id turns up among the excluded ones.
    click(dialog->rowFor(u"goal"_s));
    click(dialog->actionButton());
    ASSERT_TRUE(testing_support::runTask(std::move(enter)));
    testing_support::runUntilIdle();
    auto* screen = qobject_cast<GameModeScreen*>(window.navigator()->currentPage());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->excludedGroupIds(), QSet<QString>{u"goal"_s});
    click(screen->sidebar()->findChild<QAbstractButton*>(u"gameExit"_s));
    testing_support::runUntilIdle();
    EXPECT_EQ(window.navigator()->currentPage(), start);
}

TEST_F(GameModeScreenTest, GridColumnsFollowTheWidth)
{
    // These are widths handed straight to the rule, with no window involved. They differ from the
    // window widths tested further down: 1000 gives 5 columns here, but a 1000 pixel window has 3.
    const struct {
        int width;
        int columns;
    } cases[] = {{399, 2}, {600, 3}, {1000, 5}, {2000, 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(GameModeScreen::columnsForWidth(c.width), c.columns) << c.width;
    }
}

TEST_F(NarrowGameModeScreenTest, AtExactlySixHundredTheDrawerListsKeptFoldersWithoutCounts)
{
    GameModeScreen* screen = open({u"red"_s});
    EXPECT_FALSE(screen->isWideLayout());
    EXPECT_TRUE(screen->sidebar()->isHidden());
    // The sidebar is hidden in this layout, so folders are chosen in the drawer. Its task stays
    // pending until a tile is clicked.
    QCoro::Task<void> drawer = screen->showDrawer();
    auto* sheet = overlay<BottomSheet>(u"gameModeDrawer"_s);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->snapFractions(), (QList<qreal>{0.3, 0.6, 0.9}));
    // The snap is an index into the fractions, so 1 means the sheet opens at 0.6 of the height.
    EXPECT_EQ(sheet->currentSnap(), 1);
    QStringList tiles;
    for (FolderTile* tile : sheet->findChildren<FolderTile*>()) {
        // The separator makes a missing count visible: "Goal Line|" ends right after the bar.
        tiles.append(tile->name() + u"|"_s + tile->countText());
    }
    EXPECT_EQ(tiles, (QStringList{u"All Plays|"_s, u"Goal Line|"_s}));
    click(sheet->findChild<FolderTile*>(u"folderTile_goal"_s));
    ASSERT_TRUE(testing_support::runTask(std::move(drawer)));
    EXPECT_EQ(screen->selectedGroupId(), std::optional<QString>(u"goal"_s));
}

// The same rule as the playbook's grid, on the same full width, at the same window widths.
TEST_F(GameModeScreenTest, GridColumnsFollowTheWindowsWidth)
{
    GameModeScreen* screen = open({});
    const struct {
        int windowWidth;
        // The count drops from 3 to 2 between 600 and 601, which fits the change to the wide
        // layout, where the sidebar shares the window with the grid. One screen goes through all
        // widths, so each step also tests a new layout of existing cards.
        int columns;
    } cases[] = {{420, 2}, {600, 3}, {601, 2}, {900, 3}, {1000, 3}, {1100, 4}, {1114, 4}, {1200, 4}, {1300, 5}, {1400, 5}, {1600, 6}, {2400, 6}};
    for (const auto& c : cases) {
        window.window()->resize(c.windowWidth, 760);
        // The navigator is given the window's new rectangle directly, so the screen has the width
        // under test before the columns are read.
        window.navigator()->setGeometry(window.window()->rect());
        testing_support::runUntilIdle();
        EXPECT_EQ(screen->gridColumns(), c.columns) << c.windowWidth;
    }
}

// The grid is a view: a screenful of cards whatever the book's size, the last play reached by
// scrolling, and a tapped card opens its play.
TEST_F(BigBookGameModeScreenTest, TheGridHasCardsForTheRowsOnScreenOnly)
{
    auto* screen = new GameModeScreen({});
    (void)window.navigator()->push(screen);
    testing_support::runUntilIdle();
    EXPECT_EQ(screen->filteredPlays().size(), kPlays);
    // One widget per play would already mean 2000, so the bound fails if cards are built for rows
    // that are not on screen.
    EXPECT_LT(screen->findChildren<QWidget*>().size(), 300);

    auto* grid = screen->findChild<PlaybookGrid*>(u"gamePlayGrid"_s);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->playCount(), kPlays);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    // The cards for the rows scrolled to are looked up only after the event loop has settled.
    testing_support::runUntilIdle();
    PlaybookPlayCard* last = grid->cardFor(u"p1999"_s);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->pillRect().isNull()) << "a game card shows no tag";
    // Checked again after the scroll, because cards that piled up along the way would pass the
    // first check.
    EXPECT_LT(screen->findChildren<QWidget*>().size(), 300);

    click(last);
    testing_support::runUntilIdle();
    ASSERT_NE(qobject_cast<PlayDesignerScreen*>(window.navigator()->currentPage()), nullptr);
    EXPECT_EQ(store()->currentPlay()->id, u"p1999"_s);
    EXPECT_EQ(store()->editorMode(), EditorMode::game);
}
