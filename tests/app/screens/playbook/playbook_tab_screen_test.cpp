// The formations and defenses tabs of both playbooks as a coach uses them: the grid's columns at
// 600 and 601 pixels, the star of the default formation, "Untitled" cards, the deletion dialogs
// and where deleted items go, opening and creating in the designer; and pictures in both themes.

#include <app/models/playbook_tabs.h>
#include <app/screens/playbook/defenses_tab_screen.h>
#include <app/screens/playbook/formations_tab_screen.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/playbook/playbook_tab_card.h>

#include <tests/app/screens/playbook_screen_fixture.h>

using namespace Qt::StringLiterals;
using playbook_screen_test::DesignerStandIn;
using playbook_screen_test::PlaybookScreenTest;
using testing_support::runTask;
using testing_support::runUntilIdle;
using testing_support::waitUntil;

namespace {

// Saves formations and defenses through the real store, opens a tab on them in a window, and works
// its cards, stars and dialogs as a user would, checking both the cards and the library behind
// them. Items are saved first and the tab is opened afterwards; opening it also sets the tab that
// the card helpers read. Saving, starring and deleting finish asynchronously, so tests wait for
// the library to change before they look at it. Flag and tackle keep separate items, defaults and
// trash, and several tests save something in the other mode to show that it stays out of the way.
class PlaybookTabScreenTest : public PlaybookScreenTest {
protected:
    // Names the mode and the kind together, since the editor has a separate create call for each
    // of the four pairs.
    enum class Item { flagFormation, flagDefense, tackleFormation, tackleDefense };

    // Saves an item through the store as the designer would; answers its identifier.
    QString saveItem(Item item, const QString& name)
    {
        // Each call makes the new item the store's current play, and the naming and saving below
        // act on that one.
        switch (item) {
        case Item::flagFormation:
            store->editor().createNewFormation();
            break;
        case Item::flagDefense:
            store->editor().createNewDefense();
            break;
        case Item::tackleFormation:
            store->editor().createNewTackleFormation();
            break;
        case Item::tackleDefense:
            store->editor().createNewTackleDefense();
            break;
        }
        store->setPlayName(name);
        const QString id = store->currentPlay()->id;
        // EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a value and so cannot
        // be used in a function that returns one.
        EXPECT_TRUE(runTask(store->saveCurrentPlay()));
        return id;
    }

    template <typename Tab>
    Tab* openTab(AppMode mode)
    {
        // The tab type needs a constructor that takes the mode alone.
        auto* tab = new Tab(mode);
        (void)window.navigator()->push(tab);
        EXPECT_TRUE(waitUntil([tab] { return tab->isVisible(); }));
        runUntilIdle();
        // The card helpers follow the tab opened last. Earlier tabs are not popped, so after a
        // second call the helpers no longer speak of the first.
        tabScreen = tab;
        return tab;
    }

    QStringList dialogTexts(AppDialog* dialog) const
    {
        // Collects labels at any depth, so tests ask whether a text is contained and do not rely
        // on its position.
        QStringList texts;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            texts.append(label->text());
        }
        return texts;
    }

    QStringList cardNames() const
    {
        QStringList names;
        for (PlaybookTabCard* card : tabScreen->cards()) {
            names.append(card->shownName());
        }
        return names;
    }

    // Answers a list, not one card, so that a test can tell no default, exactly one, and a second
    // star left filled by mistake.
    QList<PlaybookTabCard*> defaultCards() const
    {
        QList<PlaybookTabCard*> cards;
        for (PlaybookTabCard* card : tabScreen->cards()) {
            if (card->isDefault()) {
                cards.append(card);
            }
        }
        return cards;
    }

    // Null until openTab() has run, so cardNames() and defaultCards() must not be called before
    // it.
    PlaybookTabScreen* tabScreen = nullptr;
};

} // namespace

TEST_F(PlaybookTabScreenTest, TwoColumnsUpTo600PixelsAndFourFrom601)
{
    // Five is the least that works: with four columns the check below reads the card at index 4 as
    // the start of the second row.
    for (int i = 0; i < 5; ++i) {
        saveItem(Item::flagFormation, u"F%1"_s.arg(i));
    }
    openTab<FormationsTabScreen>(AppMode::flag);
    // The widths go up and then back down to 400, so the same tab has to drop from four columns to
    // two as well as gain them.
    for (const auto& [width, columns] : {std::pair{600, 2}, std::pair{601, 4}, std::pair{1000, 4}, std::pair{400, 2}}) {
        resizeWindow(width);
        EXPECT_EQ(tabScreen->columnCount(), columns) << width;
        const QList<PlaybookTabCard*> cards = tabScreen->cards();
        ASSERT_EQ(cards.size(), 5);
        // The first row holds that many cards side by side; the next card starts the second row.
        EXPECT_EQ(cards.at(columns - 1)->y(), cards.at(0)->y()) << width;
        EXPECT_GT(cards.at(columns)->y(), cards.at(0)->y()) << width;
        // QRect::right() is the last pixel inside the card, x + width - 1, hence the extra 1. A
        // card at 0 that is 100 wide has its right at 99; with the next card at 110 the gap is 110
        // - 99 - 1 = 10.
        EXPECT_GE(cards.at(1)->x() - cards.at(0)->geometry().right() - 1, playbook_tabs::kGridGap) << width;
        // Card sizes are whole pixels, so the ratio can only come near the wanted one; the
        // tolerance takes up the rounding.
        EXPECT_NEAR(cards.at(0)->width() / static_cast<double>(cards.at(0)->height()), playbook_tabs::kCellAspect,
                    0.03)
            << width;
    }
}

TEST_F(PlaybookTabScreenTest, TheStarSetsMovesAndClearsTheDefaultFormation)
{
    const QString a = saveItem(Item::flagFormation, u"Trips"_s);
    const QString b = saveItem(Item::flagFormation, u"Bunch"_s);
    const QString tackle = saveItem(Item::tackleFormation, u"I-Form"_s);
    openTab<FormationsTabScreen>(AppMode::flag);
    // The tackle formation is saved too but must not appear, so this checks the filter by mode and
    // the order of saving.
    EXPECT_EQ(cardNames(), (QStringList{u"Trips"_s, u"Bunch"_s}));
    EXPECT_TRUE(defaultCards().isEmpty());

    click(tabScreen->cardFor(a)->starButton());
    // The click only starts the change. Waiting for the library to hold the new id keeps the card
    // checks from reading the old state.
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::flag).defaultFormationId() == a; }));
    // ASSERT guards the first() below, which must not be called on an empty list.
    ASSERT_EQ(defaultCards().size(), 1);
    EXPECT_EQ(defaultCards().first()->play().id, a);
    EXPECT_EQ(tabScreen->cardFor(a)->starButton()->iconName(), u"star"_s);
    EXPECT_EQ(tabScreen->cardFor(b)->starButton()->iconName(), u"star_border"_s);

    // Another star moves the default; the tackle default is another mode's and stays unset.
    click(tabScreen->cardFor(b)->starButton());
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::flag).defaultFormationId() == b; }));
    ASSERT_EQ(defaultCards().size(), 1);
    EXPECT_EQ(defaultCards().first()->play().id, b);
    EXPECT_FALSE(store->library(AppMode::tackle).defaultFormationId().has_value());

    // The default's own star clears it: no filled star, no orange border.
    click(tabScreen->cardFor(b)->starButton());
    ASSERT_TRUE(waitUntil([&] { return !store->library(AppMode::flag).defaultFormationId().has_value(); }));
    EXPECT_TRUE(defaultCards().isEmpty());
    // The id is not needed; the item is there only so that the tackle playbook has a formation
    // that could have been starred.
    Q_UNUSED(tackle)
}

TEST_F(PlaybookTabScreenTest, AnUnnamedFormationIsUntitledAndCancelDeletesNothing)
{
    const QString unnamed = saveItem(Item::flagFormation, QString());
    openTab<FormationsTabScreen>(AppMode::flag);
    EXPECT_EQ(cardNames(), QStringList{u"Untitled"_s});
    // The formation is made the default first, so that cancelling can be shown to leave the
    // default alone as well as the item.
    click(tabScreen->cardFor(unnamed)->starButton());
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::flag).defaultFormationId() == unnamed; }));

    click(tabScreen->cardFor(unnamed)->deleteButton());
    AppDialog* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    const QStringList texts = dialogTexts(dialog);
    EXPECT_TRUE(texts.contains(u"Delete Formation"_s));
    // The card shows "Untitled" in place of a missing name, but the dialog quotes the stored name,
    // so nothing stands between the quotes.
    EXPECT_TRUE(texts.contains(u"Delete \"\"? This cannot be undone."_s)) << texts.join(u'|').toStdString();
    EXPECT_EQ(dialog->cancelButton()->text(), u"Cancel"_s);
    EXPECT_EQ(dialog->actionButton()->text(), u"Delete"_s);
    EXPECT_TRUE(dialog->actionButton()->isDestructive());
    click(dialog->cancelButton());
    // The library is read only once the dialog has closed, so that anything the closing might set
    // off has had its chance to show.
    ASSERT_TRUE(overlayGone());
    EXPECT_EQ(store->library(AppMode::flag).formations().size(), 1);
    EXPECT_EQ(store->library(AppMode::flag).defaultFormationId(), unnamed);
}

TEST_F(PlaybookTabScreenTest, DeletingTheDefaultFormationClearsTheDefaultAndTheLastGivesTheEmptyState)
{
    const QString keep = saveItem(Item::flagFormation, u"Trips"_s);
    const QString gone = saveItem(Item::flagFormation, u"Bunch"_s);
    // Set directly in the library, before the tab exists, so the tab also has to cope with a
    // default it did not set itself.
    runTask(store->library(AppMode::flag).setDefaultFormation(gone));
    openTab<FormationsTabScreen>(AppMode::flag);

    // Deleting another formation leaves the default as it is.
    click(tabScreen->cardFor(keep)->deleteButton());
    AppDialog* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialogTexts(dialog).contains(u"Delete \"Trips\"? This cannot be undone."_s));
    click(dialog->actionButton());
    // The count is down to 1 only when the deletion has gone through; the default is compared
    // after that, not while it is running.
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::flag).formations().size() == 1; }));
    EXPECT_EQ(store->library(AppMode::flag).defaultFormationId(), gone);

    click(tabScreen->cardFor(gone)->deleteButton());
    // The second deletion opens a dialog of its own, so the pointer has to be fetched again.
    dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    click(dialog->actionButton());
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::flag).formations().isEmpty(); }));
    EXPECT_FALSE(store->library(AppMode::flag).defaultFormationId().has_value());
    // Both went into the flag trash as plays.
    ASSERT_EQ(store->library(AppMode::flag).trash().size(), 2);
    EXPECT_EQ(store->library(AppMode::flag).trash().at(1).type, DeletedItemType::play);
    // The tab catches up with the library in its own time, so the empty state is waited for
    // separately.
    ASSERT_TRUE(waitUntil([&] { return tabScreen->showsEmptyState(); }));
    EXPECT_EQ(tabScreen->emptyTitleLabel()->text(), u"No formations yet"_s);
}

TEST_F(PlaybookTabScreenTest, ADefenseIsAskedForAndGoesToTheFlagTrashAsADefense)
{
    const QString cover = saveItem(Item::flagDefense, u"Cover 2"_s);
    // A tackle defense that must neither show up in the flag tab nor be touched by the deletion
    // there.
    saveItem(Item::tackleDefense, u"4-3 Over"_s);
    openTab<DefensesTabScreen>(AppMode::flag);
    EXPECT_EQ(cardNames(), QStringList{u"Cover 2"_s});
    // Defenses have no default, so their cards have no star and the accessor answers null. Code
    // that goes over cards of both kinds has to check for it.
    EXPECT_EQ(tabScreen->cardFor(cover)->starButton(), nullptr);
    click(tabScreen->cardFor(cover)->deleteButton());
    AppDialog* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    const QStringList texts = dialogTexts(dialog);
    EXPECT_TRUE(texts.contains(u"Delete Defense"_s));
    EXPECT_TRUE(texts.contains(u"Delete \"Cover 2\"? It will be moved to Recently Deleted."_s));
    click(dialog->actionButton());
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::flag).defenses().isEmpty(); }));
    ASSERT_EQ(store->library(AppMode::flag).trash().size(), 1);
    // Defenses have a trash type of their own, whereas deleted formations are filed as plays.
    EXPECT_EQ(store->library(AppMode::flag).trash().first().type, DeletedItemType::defense);
    EXPECT_EQ(store->library(AppMode::tackle).defenses().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return tabScreen->showsEmptyState(); }));
    EXPECT_EQ(tabScreen->emptyTitleLabel()->text(), u"No defenses yet"_s);
}

TEST_F(PlaybookTabScreenTest, TheTackleTabsShowTackleItemsStarTheTackleDefaultAndUseTheTackleTrash)
{
    // The counterpart in the other mode: it has to be missing from the tackle tab and still be
    // stored at the end.
    saveItem(Item::flagFormation, u"Trips"_s);
    const QString iForm = saveItem(Item::tackleFormation, u"I-Form"_s);
    const QString shotgun = saveItem(Item::tackleFormation, u"Shotgun"_s);
    openTab<FormationsTabScreen>(AppMode::tackle);
    EXPECT_EQ(tabScreen->mode(), AppMode::tackle);
    EXPECT_EQ(cardNames(), (QStringList{u"I-Form"_s, u"Shotgun"_s}));
    // Starring I-Form before deleting it makes one deletion show three things: the item goes, the
    // tackle default is cleared, and only the tackle trash grows.
    click(tabScreen->cardFor(iForm)->starButton());
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::tackle).defaultFormationId() == iForm; }));
    EXPECT_FALSE(store->library(AppMode::flag).defaultFormationId().has_value());

    click(tabScreen->cardFor(iForm)->deleteButton());
    AppDialog* dialog = waitForOverlay<AppDialog>();
    ASSERT_NE(dialog, nullptr);
    click(dialog->actionButton());
    ASSERT_TRUE(waitUntil([&] { return store->library(AppMode::tackle).formations().size() == 1; }));
    EXPECT_FALSE(store->library(AppMode::tackle).defaultFormationId().has_value());
    EXPECT_EQ(store->library(AppMode::tackle).trash().size(), 1);
    EXPECT_TRUE(store->library(AppMode::flag).trash().isEmpty());
    EXPECT_EQ(store->library(AppMode::flag).formations().size(), 1);
    // Only its presence counts: it is the one formation left when the size falls to 1.
    Q_UNUSED(shotgun)
}

TEST_F(PlaybookTabScreenTest, CardsAndTheAddActionOpenTheDesignerForTheTabsMode)
{
    const QString cover = saveItem(Item::tackleDefense, u"4-3 Over"_s);
    openTab<DefensesTabScreen>(AppMode::tackle);
    // The click lands on the card itself, not on one of its buttons, and so opens the item.
    click(tabScreen->cardFor(cover));
    auto* designer = dynamic_cast<DesignerStandIn*>(window.navigator()->currentPage());
    ASSERT_NE(designer, nullptr);
    // Only the mode travels in the route arguments, and the rest keep their defaults. The play to
    // edit is handed over through the store, as the next check shows.
    EXPECT_EQ(designer->arguments, (DesignerRouteArguments{.mode = AppMode::tackle}));
    EXPECT_EQ(store->currentPlay()->id, cover);
    EXPECT_EQ(store->editorMode(), EditorMode::defense);
    EXPECT_TRUE(store->isTackleMode());
    window.navigator()->pop();
    // The tab must be the current page again before another is pushed on top of it.
    ASSERT_TRUE(waitUntil([&] { return window.navigator()->currentPage() == tabScreen; }));

    auto* formations = openTab<FormationsTabScreen>(AppMode::flag);
    // Only a tackle defense was saved, so the flag formations are empty and the create button of
    // the empty state is there to click.
    ASSERT_TRUE(formations->showsEmptyState());
    click(formations->findChild<AppButton*>(u"tabEmptyCreate"_s));
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<DesignerStandIn*>(window.navigator()->currentPage()) != nullptr; }));
    // Looked up anew, because the earlier pointer belongs to the page popped above.
    designer = dynamic_cast<DesignerStandIn*>(window.navigator()->currentPage());
    EXPECT_EQ(designer->arguments, DesignerRouteArguments{});
    EXPECT_EQ(store->currentPlay()->name, u"New Formation"_s);
    EXPECT_EQ(store->editorMode(), EditorMode::formation);
    // Nothing is stored until the designer saves.
    EXPECT_TRUE(store->library(AppMode::flag).formations().isEmpty());
}

// The empty state's icon takes the colour of the theme the tab is shown in (the tab is built
// before it joins the window), and a theme switched while it is shown.
TEST_F(PlaybookTabScreenTest, TheEmptyStateIconIsInTheShownTheme)
{
    const auto iconColor = [](QWidget* tab) {
        const QImage icon = tab->findChild<QLabel*>(u"tabEmptyIcon"_s)->pixmap().toImage();
        // Reads one pixel in the middle, so the icon has to cover its own centre. QColor built
        // from a pixel value ignores alpha, so only the red, green and blue parts are compared.
        return QColor(icon.pixel(icon.width() / 2, icon.height() / 2));
    };
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
        // The theme is applied before the tab is built, so the first check covers a tab that joins
        // a window already themed. The second switch covers a tab that is already shown.
        AppTheme::applyTo(window.window(), brightness);
        DefensesTabScreen* tab = openTab<DefensesTabScreen>(AppMode::flag);
        EXPECT_EQ(iconColor(tab), AppTheme::of(tab).colors.onSurfaceVariant);
        const Brightness other = brightness == Brightness::light ? Brightness::dark : Brightness::light;
        AppTheme::applyTo(window.window(), other);
        runUntilIdle();
        EXPECT_EQ(iconColor(tab), AppTheme::of(tab).colors.onSurfaceVariant);
        // Proves that the switch reached the tab. Without it the colour check above would also
        // pass if icon and theme had both stayed as they were.
        EXPECT_EQ(AppTheme::of(tab).brightness, other);
    }
}

TEST_F(PlaybookTabScreenTest, PicturesOfBothTabsInBothThemes)
{
    const QString trips = saveItem(Item::flagFormation, u"Trips Right"_s);
    // The three formations cover the card's variants: one that becomes the default, one without a
    // name, and one whose name is too long to be typical.
    saveItem(Item::flagFormation, QString());
    saveItem(Item::flagFormation, u"A formation with a very long name indeed"_s);
    saveItem(Item::flagDefense, u"Cover 2"_s);
    runTask(store->library(AppMode::flag).setDefaultFormation(trips));
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        AppTheme::applyTo(window.window(), brightness);
        const QString theme = brightness == Brightness::light ? u"light"_s : u"dark"_s;
        // Set at the start of each round, because the round before leaves the window at 480. At
        // 1000 the grid has four columns, at 480 two.
        resizeWindow(1000);
        openTab<FormationsTabScreen>(AppMode::flag);
        snapshot(u"formations_"_s + theme);
        resizeWindow(480, 800);
        snapshot(u"formations_narrow_"_s + theme);
        // The only defense saved is a flag one, so the tackle tab shows its empty state, still at
        // the narrow size.
        openTab<DefensesTabScreen>(AppMode::tackle);
        snapshot(u"defenses_empty_"_s + theme);
    }
}
