// The trash screen driven as a coach would: reading the days left, restoring, deleting one entry
// for good, emptying the trash, and the tackle trash in tackle mode.

#include <app/providers/app_mode_provider.h>
#include <app/screens/playbook/recently_deleted_screen.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/rebuilding_view.h>

#include <tests/app/support/playbook_window_fixture.h>

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// The 64-bit type matters once days are multiplied: 25 days are 2,160,000,000 ms, more than a
// 32-bit int can hold.
constexpr qint64 kScreenDayMs = 24 * 3'600'000LL;

// The fixture leaves start() to the tests, because some of them must first set the clock or write
// a preference that is to be found at start.
class RecentlyDeletedScreenTest : public PlaybookWindowFixture {
protected:
    // Three flag plays are seeded, the first of them also listed in a folder, and one tackle play.
    // The tests' totals rest on this: with one flag play deleted, two are left.
    RecentlyDeletedScreenTest()
    {
        registry.registerFactory<AppModeProvider>([] { return new AppModeProvider(); });
        seed({playNamed(u"p1"_s, u"Blast"_s), playNamed(u"p2"_s, u"Dive"_s), playNamed(u"p3"_s, u"Sweep"_s)},
             {folderNamed(u"g1"_s, u"Red Zone"_s, {u"p1"_s})});
        // The tackle play is written straight into the preferences as a JSON list, so it has to be
        // there before start() is called.
        preferences.put(u"tacklePlays"_s, QString::fromUtf8(encodeJsonList(QList<Play>{playNamed(u"t1"_s, u"Power"_s)})));
    }

    // Builds a new screen on the fake clock and lets its events run out, so the cards can be read
    // at once. After popping the screen, tests call this again and take the new pointer.
    RecentlyDeletedScreen* open()
    {
        auto* screen = new RecentlyDeletedScreen(clock);
        (void)window.navigator()->push(screen);
        testing_support::runUntilIdle();
        return screen;
    }

    // Deletes a flag play now and moves the clock on.
    void deleteFlagPlay(const QString& id, qint64 thenAdvanceMs = 0)
    {
        // A fatal assertion ends only this helper, not the calling test. When the deletion fails,
        // the clock is therefore not moved either.
        ASSERT_TRUE(testing_support::runTask(store()->library(AppMode::flag).deletePlay(id)));
        // The clock moves after the deletion, so the entry carries the earlier time and is
        // thenAdvanceMs old on return.
        clock.advanceMs(thenAdvanceMs);
    }

    // Collects the cards afresh from the widget tree on each call, because a restore or a deletion
    // changes the list. A screen without a body gives an empty list.
    QList<QWidget*> cards(RecentlyDeletedScreen* screen) const
    {
        QList<QWidget*> found;
        if (QWidget* content = screen->body(); content != nullptr) {
            for (QWidget* card : content->findChildren<QWidget*>()) {
                // Cards are told from other descendants by their name's prefix, so renaming them
                // in the screen would make this list come back empty.
                if (card->objectName().startsWith(u"trashCard_"_s)) {
                    found.append(card);
                }
            }
        }
        return found;
    }
    // Returns the first card with the title, or null when none has it. A title shared by two
    // entries would therefore find just the earlier one.
    QWidget* cardNamed(RecentlyDeletedScreen* screen, const QString& title) const
    {
        for (QWidget* card : cards(screen)) {
            if (card->findChild<QLabel*>(u"trashTitle"_s)->text() == title) {
                return card;
            }
        }
        return nullptr;
    }
    static QString subtitleOf(QWidget* card) { return card->findChild<QLabel*>(u"trashSubtitle"_s)->text(); }
    // Reads the colour from the label's palette as 0xAARRGGBB, so comparisons cover the alpha byte
    // as well.
    static QRgb subtitleColorOf(QWidget* card)
    {
        return card->findChild<QLabel*>(u"trashSubtitle"_s)->palette().color(QPalette::WindowText).rgba();
    }
    // Keeps the order of the cards, so comparing the result checks the order of the entries as
    // well as their presence.
    static QStringList titlesOf(const QList<QWidget*>& cards)
    {
        QStringList titles;
        for (QWidget* card : cards) {
            titles.append(card->findChild<QLabel*>(u"trashTitle"_s)->text());
        }
        return titles;
    }
    // Polls for the exact text, since the message comes only when the store's work is done. Tests
    // also use it as the sign that the list may be read.
    bool waitForMessage(const QString& text) const
    {
        return testing_support::waitUntil([&] { return messages->currentText() == text; });
    }
    // Fails the test without ending it, because gtest's fatal assertions can't be used in a
    // function that returns a value. The result can be null, so callers assert on it before use.
    AppDialog* dialogNamed(const QString& name)
    {
        AppDialog* dialog = nullptr;
        EXPECT_TRUE(testing_support::waitUntil([&] { return (dialog = overlay<AppDialog>(name)) != nullptr; }));
        return dialog;
    }
    static QString dialogText(AppDialog* dialog, const QString& part)
    {
        return dialog->findChild<QLabel*>(part)->text();
    }
    // Waits until no dialog is left, so that a following dialogNamed() can't pick up the one just
    // closed.
    void closeDialog(AppButton* button)
    {
        click(button);
        ASSERT_TRUE(testing_support::waitUntil([&] { return overlay<AppDialog>() == nullptr; }));
    }
};

} // namespace

// Checks that the days left are 30 less the age of the entry, and that the warning colour reaches
// up to and including seven days.
TEST_F(RecentlyDeletedScreenTest, DaysLeftAndTheirColourFollowTheInjectedClock)
{
    start();
    // Deleted 29, 23, 22 days ago and just now (the list keeps the trash's order).
    deleteFlagPlay(u"p1"_s, 6 * kScreenDayMs);
    // An advance also ages the entries deleted before it: Blast ends up 6 + 1 + 22 = 29 days old,
    // Dive 1 + 22 = 23 and Sweep 22.
    deleteFlagPlay(u"p2"_s, kScreenDayMs);
    deleteFlagPlay(u"p3"_s, 22 * kScreenDayMs);
    // The folder is deleted with no advance after it, so its age is zero and the full 30 days
    // remain.
    ASSERT_TRUE(testing_support::runTask(store()->library(AppMode::flag).deleteGroup(u"g1"_s)));
    RecentlyDeletedScreen* screen = open();

    const QList<QWidget*> shown = cards(screen);
    // This must be fatal: the loop below indexes the expected rows by card, so both need the same
    // four entries in the same order.
    ASSERT_EQ(titlesOf(shown), (QStringList{u"Blast"_s, u"Dive"_s, u"Sweep"_s, u"Red Zone"_s}));
    const QRgb secondary = AppTheme::of(screen).colors.onSurfaceVariant.rgba();
    // The rows are 30 - 29 = 1, 30 - 23 = 7, 30 - 22 = 8 and 30 - 0 = 30. Seven and eight stand on
    // the two sides of the colour change.
    const struct {
        QString subtitle;
        QRgb color;
    } expected[] = {
        {u"1 day remaining"_s, 0xFFFFA726},
        {u"7 days remaining"_s, 0xFFFFA726},
        {u"8 days remaining"_s, secondary},
        {u"30 days remaining"_s, secondary},
    };
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(subtitleOf(shown.at(i)), expected[i].subtitle) << i;
        EXPECT_EQ(subtitleColorOf(shown.at(i)), expected[i].color) << i;
    }
    EXPECT_TRUE(screen->emptyAllButton()->isVisible());
    EXPECT_FALSE(screen->showsEmptyState());

    // A day later the oldest entry, still in the trash until the next load, is about to go.
    clock.advanceMs(kScreenDayMs);
    window.navigator()->pop();
    screen = open();
    // Blast is now 30 days old, which leaves 30 - 30 = 0 days, and the text changes from a count
    // to a notice.
    EXPECT_EQ(subtitleOf(cardNamed(screen, u"Blast"_s)), u"Will be deleted soon"_s);
    EXPECT_EQ(subtitleOf(cardNamed(screen, u"Red Zone"_s)), u"29 days remaining"_s);
}

// Elapsed time counts here, not the number of midnights passed. Both halves of the test would give
// one day less if calendar dates were subtracted.
TEST_F(RecentlyDeletedScreenTest, ADeletionJustBeforeMidnightStillHasItsWholeDays)
{
    clock.setNow(QDateTime(QDate(2026, 1, 15), QTime(23, 59)));
    start();
    deleteFlagPlay(u"p1"_s);
    // Two minutes have passed although the date has changed, so no whole day is used up and 30
    // remain.
    clock.setNow(QDateTime(QDate(2026, 1, 16), QTime(0, 1)));
    RecentlyDeletedScreen* screen = open();
    EXPECT_EQ(subtitleOf(cardNamed(screen, u"Blast"_s)), u"30 days remaining"_s);

    // From 15 January 23:59 to 14 February 00:01 it is 29 days and two minutes, so 30 - 29 = 1 day
    // is left. Counting dates would give 30 days and no time left.
    clock.setNow(QDateTime(QDate(2026, 2, 14), QTime(0, 1)));
    window.navigator()->pop();
    screen = open();
    EXPECT_EQ(subtitleOf(cardNamed(screen, u"Blast"_s)), u"1 day remaining"_s);
    EXPECT_EQ(subtitleColorOf(cardNamed(screen, u"Blast"_s)), 0xFFFFA726);
}

// Restores two entries one after the other, to see the list shrink first and then give way to the
// empty state.
TEST_F(RecentlyDeletedScreenTest, RestoringTheLastEntryLeavesTheEmptyStateWithoutEmptyAll)
{
    start();
    deleteFlagPlay(u"p1"_s);
    deleteFlagPlay(u"p2"_s);
    RecentlyDeletedScreen* screen = open();

    click(cardNamed(screen, u"Dive"_s)->findChild<AppIconButton*>(u"trashRestore"_s));
    EXPECT_TRUE(waitForMessage(u"Dive restored"_s));
    EXPECT_EQ(titlesOf(cards(screen)), QStringList{u"Blast"_s});
    // A restored play goes to the end of the book, not back to its old place: with only Sweep
    // left, Dive comes after it.
    EXPECT_EQ(store()->library(AppMode::flag).plays().last().id, u"p2"_s);

    click(cardNamed(screen, u"Blast"_s)->findChild<AppIconButton*>(u"trashRestore"_s));
    // The empty state is waited for, as it appears only after the restore has gone through the
    // store.
    ASSERT_TRUE(testing_support::waitUntil([&] { return screen->showsEmptyState(); }));
    EXPECT_TRUE(store()->library(AppMode::flag).trash().isEmpty());
    EXPECT_FALSE(screen->emptyAllButton()->isVisible());
    EXPECT_EQ(screen->body()->findChild<QLabel*>(u"trashEmptyTitle"_s)->text(), u"No recently deleted items"_s);
    // The line break belongs to the label's text, so it has to match too.
    EXPECT_EQ(screen->body()->findChild<QLabel*>(u"trashEmptyNote"_s)->text(),
              u"Deleted plays, folders, formations,\nand defenses will appear here"_s);
    EXPECT_EQ(store()->library(AppMode::flag).plays().size(), 3);
}

// An entry that carries only an identifier, a type and a time has no content to bring back.
// Restoring it must report that and leave both the trash and the book alone.
TEST_F(RecentlyDeletedScreenTest, ALegacyEntryWithNothingToRestoreSaysSoAndStays)
{
    // Written before start(), so that the store finds the entry among its saved data. Its time
    // comes from the fake clock.
    preferences.put(u"deletedItems"_s,
                    QString::fromUtf8(encodeJsonList(QList<DeletedItem>{
                        DeletedItem{.id = u"legacy"_s, .type = DeletedItemType::formation, .deletedAt = LocalDateTime::now(clock)}})));
    start();
    RecentlyDeletedScreen* screen = open();
    // With no name of its own, the entry is titled after its type.
    QWidget* card = cardNamed(screen, u"Formation (legacy item)"_s);
    ASSERT_NE(card, nullptr);
    click(card->findChild<AppIconButton*>(u"trashRestore"_s));
    EXPECT_TRUE(waitForMessage(u"Formation (legacy item) has nothing to restore"_s));
    EXPECT_EQ(titlesOf(cards(screen)), QStringList{u"Formation (legacy item)"_s});
    EXPECT_EQ(store()->library(AppMode::flag).trash().size(), 1);
    // The three seeded plays are still the whole book, so the failed restore added no blank item.
    EXPECT_EQ(store()->library(AppMode::flag).items().size(), 3);
}

// Goes through the dialog twice, first cancelling and then confirming, to show that only the
// confirmation touches the trash.
TEST_F(RecentlyDeletedScreenTest, DeletingOneEntryForGoodAsksFirst)
{
    start();
    deleteFlagPlay(u"p1"_s);
    deleteFlagPlay(u"p2"_s);
    RecentlyDeletedScreen* screen = open();

    click(cardNamed(screen, u"Blast"_s)->findChild<AppIconButton*>(u"trashDelete"_s));
    AppDialog* dialog = dialogNamed(u"permanentDeleteDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogText(dialog, u"dialogTitle"_s), u"Delete Permanently?"_s);
    EXPECT_EQ(dialogText(dialog, u"dialogMessage"_s),
              u"Are you sure you want to permanently delete \"Blast\"? This action cannot be undone."_s);
    EXPECT_EQ(dialog->actionButton()->text(), u"Delete"_s);
    EXPECT_TRUE(dialog->actionButton()->isDestructive());
    closeDialog(dialog->cancelButton());
    EXPECT_EQ(store()->library(AppMode::flag).trash().size(), 2) << "Cancel changes nothing";

    // The dialog is opened anew and its pointer fetched again, since the first one was closed by
    // Cancel.
    click(cardNamed(screen, u"Blast"_s)->findChild<AppIconButton*>(u"trashDelete"_s));
    dialog = dialogNamed(u"permanentDeleteDialog"_s);
    ASSERT_NE(dialog, nullptr);
    closeDialog(dialog->actionButton());
    EXPECT_TRUE(waitForMessage(u"Item permanently deleted"_s));
    EXPECT_EQ(titlesOf(cards(screen)), QStringList{u"Dive"_s});
    // Three plays were seeded and two deleted, so one is left. A larger number would mean that the
    // entry went back into the book.
    EXPECT_EQ(store()->library(AppMode::flag).plays().size(), 1) << "nothing was restored";
}

// The number in the dialog has to be that of the moment it opens, which is why a second entry is
// added between its two openings.
TEST_F(RecentlyDeletedScreenTest, EmptyAllAsksWithTheCountThenEmptiesTheTrash)
{
    start();
    deleteFlagPlay(u"p1"_s);
    RecentlyDeletedScreen* screen = open();
    ASSERT_TRUE(screen->emptyAllButton()->isVisible());
    EXPECT_EQ(screen->emptyAllButton()->text(), u"Empty All"_s);
    EXPECT_TRUE(screen->emptyAllButton()->isDestructive());

    click(screen->emptyAllButton());
    AppDialog* dialog = dialogNamed(u"emptyTrashDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogText(dialog, u"dialogTitle"_s), u"Empty Trash?"_s);
    // The message has one wording for any count, so a single entry reads "all 1 items".
    EXPECT_EQ(dialogText(dialog, u"dialogMessage"_s),
              u"Are you sure you want to permanently delete all 1 items? This action cannot be undone."_s);
    EXPECT_EQ(dialog->actionButton()->text(), u"Empty"_s);
    closeDialog(dialog->cancelButton());
    EXPECT_EQ(cards(screen).size(), 1);

    // The play is deleted through the store while the screen is open, with no reopening, so the
    // new card can come only from the screen's own listening.
    deleteFlagPlay(u"p2"_s);
    ASSERT_EQ(cards(screen).size(), 2) << "the list follows the store";
    click(screen->emptyAllButton());
    dialog = dialogNamed(u"emptyTrashDialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialogText(dialog, u"dialogMessage"_s).contains(u"all 2 items"_s));
    closeDialog(dialog->actionButton());
    EXPECT_TRUE(waitForMessage(u"Trash emptied"_s));
    EXPECT_TRUE(screen->showsEmptyState());
    EXPECT_FALSE(screen->emptyAllButton()->isVisible());
    EXPECT_TRUE(store()->library(AppMode::flag).trash().isEmpty());
}

// The two books keep separate trashes. One entry is put into each, so that a mix-up in listing or
// restoring would show.
TEST_F(RecentlyDeletedScreenTest, InTackleModeTheTackleTrashIsListedAndRestoredIntoTheTackleBook)
{
    start();
    deleteFlagPlay(u"p1"_s);
    // The tackle playbook deletes without asking.
    ASSERT_TRUE(testing_support::runTask(store()->library(AppMode::tackle).deletePlay(u"t1"_s)));
    ASSERT_TRUE(store()->library(AppMode::tackle).items().isEmpty());
    // The mode is set before the screen opens, so its very first list has to be the tackle one.
    registry.get<AppModeProvider>()->setMode(AppMode::tackle);
    RecentlyDeletedScreen* screen = open();
    EXPECT_EQ(screen->mode(), AppMode::tackle);
    EXPECT_EQ(titlesOf(cards(screen)), QStringList{u"Power"_s});

    click(cardNamed(screen, u"Power"_s)->findChild<AppIconButton*>(u"trashRestore"_s));
    EXPECT_TRUE(waitForMessage(u"Power restored"_s));
    // Fatal, because the next line reads the first item.
    ASSERT_EQ(store()->library(AppMode::tackle).items().size(), 1);
    EXPECT_EQ(store()->library(AppMode::tackle).items().at(0).id, u"t1"_s);
    EXPECT_TRUE(store()->library(AppMode::tackle).trash().isEmpty());
    EXPECT_TRUE(screen->showsEmptyState());
    EXPECT_EQ(store()->library(AppMode::flag).trash().size(), 1) << "the flag trash is untouched";
    // Two of the three flag plays remain, so the restore did not reach the flag book.
    EXPECT_EQ(store()->library(AppMode::flag).plays().size(), 2);

    // Back in flag mode the same screen shows the flag trash.
    registry.get<AppModeProvider>()->setMode(AppMode::flag);
    // The screen stays open across the mode change. Its rebuilding needs the event loop to run
    // before the cards are read.
    testing_support::runUntilIdle();
    EXPECT_EQ(titlesOf(cards(screen)), QStringList{u"Blast"_s});
}
