// The wristband print screen as a coach uses it: picking plays by clicking their cards, the 24-play
// limit, the options stored at once, the size dialog and the export through the save dialog.

#include <app/controllers/playbook/print_playbook_controller.h>
#include <app/models/play_tag.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/render/pdf/playbook_pdf_service.h>
#include <app/navigation/navigator.h>
#include <app/screens/print_playbook_screen.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_text_field.h>
#include <app/controllers/playbook/print_picker_model.h>
#include <app/render/thumbnail_painter.h>
#include <app/widgets/play_thumbnail.h>
#include <app/widgets/play_thumbnail_renderer.h>
#include <app/widgets/playbook/wristband_card_delegate.h>
#include <app/widgets/playbook/wristband_picker_view.h>
#include <app/widgets/preview_page_view.h>
#include <app/widgets/shared_print_service.h>

#include <tests/app/support/fake_print_service.h>
#include <tests/app/support/render_test_support.h>
#include <tests/app/support/playbook_window_fixture.h>

#include <QLabel>
#include <QPixmapCache>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using testing_support::runTask;

// Fixture for the print screen, run in the app's own window with a fake printer behind the shared
// print service. open() seeds the book, starts the app and pushes the screen; tests then click
// through Card handles and read the results back from the picker model, the controller or printer.
class PrintPlaybookScreenTest : public PlaybookWindowFixture {
protected:
    PrintPlaybookScreenTest()
    {
        // The raw pointer has to be taken before the move, because afterwards service no longer
        // holds the fake. Tests read the saved file names through it.
        auto service = std::make_unique<FakePrintService>();
        printer = service.get();
        print = std::make_unique<SharedPrintService>(std::move(service));
        // The registry is handed a raw pointer while the fixture's print member keeps the
        // ownership. Registering in the constructor puts the fake in place before open() creates
        // the screen.
        registry.provide<SharedPrintService>(print.get());
    }

    // Seeds plays p1 to pN, starts the app, pushes the screen and lets pending work finish, so the
    // cards can be read on return. With 0 the book is empty.
    PrintPlaybookScreen* open(int plays)
    {
        QList<Play> seeded;
        for (int i = 1; i <= plays; ++i) {
            // Numbering starts at 1, so Play 1 is tagged Odd and Play 2 Even; the tag filter test
            // relies on this alternation.
            seeded.append(playNamed(u"p%1"_s.arg(i), u"Play %1"_s.arg(i), {i % 2 == 0 ? u"Even"_s : u"Odd"_s}));
        }
        seed(seeded, {});
        start();
        auto* screen = new PrintPlaybookScreen();
        (void)window.navigator()->push(screen);
        testing_support::runUntilIdle();
        return screen;
    }

    // The picker's cards as a coach sees them: card i is the grid's row i.
    struct Card {
        // A Card is a live handle, not a snapshot: it keeps the row and asks the model on each
        // call. Once a filter changes the rows, the same Card can stand for another play.
        WristbandPickerView* view;
        int row;

        // A selected card's number starts at 1; 0 means the card is not selected.
        int printNumber() const { return view->pickerModel()->printNumberAt(row); }
        bool isLocked() const { return view->pickerModel()->isLockedAt(row); }
        QString toolTip() const { return view->pickerModel()->index(row).data(Qt::ToolTipRole).toString(); }
        QString name() const { return view->pickerModel()->at(row).name; }
        // Where the card is on screen, in the grid's viewport, scrolled to first.
        QRect placed() const
        {
            // Scrolling must come before the rectangle is read, since cardRect is relative to the
            // viewport and shifts with the scroll position.
            view->scrollTo(view->pickerModel()->index(row));
            return view->cardRect(row);
        }
    };
    // Covers the rows the model holds now, so under a search or tag filter the indexes count the
    // matching cards and not the whole book.
    static QList<Card> cards(PrintPlaybookScreen* screen)
    {
        QList<Card> all;
        for (int row = 0; row < screen->picker()->pickerModel()->rowCount(); ++row) {
            all.append(Card{screen->picker(), row});
        }
        return all;
    }
    // The event goes to the viewport, where an item view receives its mouse input. Declaring this
    // overload hides the base fixture's click for widgets, hence the using declaration below it.
    static void click(const Card& card)
    {
        const QRect placed = card.placed();
        QTest::mouseClick(card.view->viewport(), Qt::LeftButton, {}, placed.center());
    }
    using PlaybookWindowFixture::click;

    // Not owned here; it is usable for as long as print keeps the service alive.
    FakePrintService* printer = nullptr;
    std::unique_ptr<SharedPrintService> print;
};

TEST_F(PrintPlaybookScreenTest, PickingCardsNumbersThemUpToTwentyFour)
{
    // Two plays more than the limit, so that after selecting all, Play 25 and Play 26 are left
    // over and locked.
    PrintPlaybookScreen* screen = open(26);
    ASSERT_NE(screen->controller(), nullptr);
    ASSERT_EQ(cards(screen).size(), 26);
    EXPECT_EQ(screen->exportButton()->text(), u"Select plays to export"_s);
    EXPECT_FALSE(screen->exportButton()->isEnabled());

    click(screen->findChild<QWidget*>(u"printSelectAll"_s));
    EXPECT_EQ(screen->countLabel()->text(), u"24 of 24 selected"_s);
    EXPECT_EQ(screen->exportButton()->text(), u"Export PDF (24 plays)"_s);
    // last stays bound to row 25, so the same handle shows the lock now, its release later and
    // finally its print number.
    const Card last = cards(screen).last();
    EXPECT_TRUE(last.isLocked());
    EXPECT_EQ(last.toolTip(), u"24 play max"_s);
    // A click on a locked card must change nothing: the selection stays at 24.
    click(last);
    EXPECT_EQ(screen->controller()->selection().size(), 24);

    // Deselecting play 2 renumbers the ones after it.
    click(cards(screen).at(1));
    // Play 3 had number 3 and moves up to 2. With 23 plays left selected the lock lifts, and the
    // last card can take number 24.
    EXPECT_EQ(cards(screen).at(2).printNumber(), 2);
    EXPECT_FALSE(last.isLocked());
    click(last);
    EXPECT_EQ(last.printNumber(), 24);

    click(screen->exportButton());
    // The saved name and the button's state are checked after the export has run to its end, when
    // the button must be enabled again.
    testing_support::runUntilIdle();
    EXPECT_EQ(printer->savedNames, QStringList{u"playbook.pdf"_s});
    EXPECT_TRUE(screen->exportButton()->isEnabled());
}

TEST_F(PrintPlaybookScreenTest, OptionsAreStoredAtOnceAndTheSizeDialogSetsTheSize)
{
    PrintPlaybookScreen* screen = open(3);
    click(screen->namesChip());
    EXPECT_FALSE(screen->namesChip()->isChecked());
    testing_support::runUntilIdle();
    // value_or turns a read without a result into nullopt, the same as a preference never stored.
    // Neither equals a stored false, so the check fails in both cases.
    EXPECT_EQ(runTask(preferences.value(u"print_show_names"_s)).value_or(std::nullopt), platform::PreferenceValue(false));

    const struct {
        QString typed;
        // The order of the cases matters, as each starts from the size the one before left: 62.5
        // rounds to 63%, abc is not a number and keeps that 63%, and 10 is raised to the minimum
        // of 25%.
        QString shown;
    } cases[] = {{u"62.5"_s, u"63%"_s}, {u"abc"_s, u"63%"_s}, {u"10"_s, u"25%"_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        click(screen->sizeButton());
        testing_support::runUntilIdle();
        // The dialog is looked up again in each round, because every click on the size button
        // opens it anew.
        auto* dialog = overlay<AppDialog>(u"printSizeDialog"_s);
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<AppTextField*>(u"printSizeField"_s);
        field->setText(c.typed);
        click(dialog->actionButton());
        testing_support::runUntilIdle();
        EXPECT_EQ(screen->sizeButton()->text(), c.shown);
    }
    // The slider must follow the size set through the dialog, here the 25 from the last case.
    EXPECT_EQ(screen->sizeSlider()->value(), 25);
}

// Takes the place of the controller's sheet maker and ignores its arguments. The optional it
// returns is filled with a failure, so the controller receives a result carrying an error message,
// not an absent result.
QCoro::Task<std::optional<PdfResult>> failingSheet(PdfFonts, QList<Play>, PlaybookPdfService::SheetOptions, std::function<bool()>)
{
    std::optional<PdfResult> failed = PdfResult::failure(u"The PDF writer could not write the document"_s);
    co_return failed;
}

TEST_F(PrintPlaybookScreenTest, ThePreviewShowsTheSheetsPagesOrItsError)
{
    PrintPlaybookScreen* screen = open(2);
    click(cards(screen).at(0));
    testing_support::runUntilIdle();
    EXPECT_EQ(screen->previewPages()->findChildren<PreviewPageView*>(u"printPreviewPage"_s).size(), 1);
    // Swapped in after the first play has produced a good page, so the sheet made for the second
    // click is the one that fails and the error has to replace a working preview.
    screen->controller()->setSheetMaker(&failingSheet);
    click(cards(screen).at(1));
    testing_support::runUntilIdle();
    // isHidden reads the label's own flag, so the check does not depend on whether its parent
    // widgets are visible.
    EXPECT_FALSE(screen->previewError()->isHidden());
    EXPECT_EQ(screen->previewError()->text(), u"The PDF writer could not write the document"_s);
}

// The colour the preview shows in the header of the first card's first cell (right of its number
// and name), as painted now.
QRgb shownFirstCellHeader(PrintPlaybookScreen* screen)
{
    QWidget* viewport = screen->previewPages()->parentWidget();
    const QList<PreviewPageView*> pages = screen->previewPages()->findChildren<PreviewPageView*>();
    // Without pages the result is 0, black with no alpha, which is neither the blue nor the white
    // the test looks for.
    if (pages.isEmpty()) {
        return 0;
    }
    // Grabbing paints the viewport with its child pages on the spot, so the colour comes from what
    // is scrolled into view, and pages in view get their chance to draw.
    const QImage shown = viewport->grab().toImage();
    // The page within its frame line: the cell's header spans points 144..225 across, 36..49 down.
    const QPoint header = pages.first()->mapTo(viewport, QPoint(1 + 220, 1 + 42));
    // The sampled point must lie inside the grabbed image, so the first page has to be scrolled to
    // the top before calling this.
    return shown.pixel(header);
}

TEST_F(PrintPlaybookScreenTest, ThePreviewRendersThePagesScrolledToOfTheLatestSheet)
{
    PrintPlaybookScreen* screen = open(17);
    for (const Card& card : cards(screen)) {
        click(card);
    }
    testing_support::runUntilIdle();
    const QList<PreviewPageView*> pages = screen->previewPages()->findChildren<PreviewPageView*>();
    ASSERT_EQ(pages.size(), 3) << "seventeen plays, three pages";
    EXPECT_TRUE(render_test::sameColor(shownFirstCellHeader(screen), displayColor(TagColor::blue).rgb(), 8))
        << "the first play's tag colour fills its header";
    EXPECT_TRUE(pages.first()->isRendered());
    EXPECT_FALSE(pages.last()->isRendered()) << "a page not scrolled to is not drawn";

    // The pages widget is the scroll area's content: its parent is the viewport and its
    // grandparent the scroll area itself. The cast gives null if that nesting changes.
    auto* scroll = qobject_cast<QScrollArea*>(screen->previewPages()->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(pages.last());
    // Scrolling alone is not relied on to paint; the grab forces it, so the page's state can be
    // checked without running the event loop.
    scroll->viewport()->grab();
    EXPECT_TRUE(pages.last()->isRendered()) << "scrolled to, the last page is drawn";

    // The next change shows the new sheet's pages, from the top.
    click(screen->highlightChip());
    testing_support::runUntilIdle();
    // The view was left at the last page, while the colour helper samples the first. The helper
    // also looks the pages up afresh, as the widgets in pages belong to the earlier sheet.
    scroll->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(render_test::sameColor(shownFirstCellHeader(screen), qRgb(255, 255, 255), 8))
        << "without highlighting, the header is white";
}

TEST_F(PrintPlaybookScreenTest, WithoutPlaysThePickerSaysSo)
{
    PrintPlaybookScreen* screen = open(0);
    EXPECT_EQ(screen->emptyLabel()->text(), u"No plays yet"_s);
    EXPECT_FALSE(screen->emptyLabel()->isHidden());
}

} // namespace

namespace {

// In a 1280 x 780 window the picker shows two whole rows of cards; the preview gives up the room.
TEST_F(PrintPlaybookScreenTest, AShortWindowShowsTwoRowsOfCards)
{
    PrintPlaybookScreen* screen = open(12);
    window.window()->resize(1280, 780);
    // The resize reaches the cards through layout, so their rectangles are read after pending
    // events are handled.
    testing_support::runUntilIdle();
    WristbandPickerView* scroll = screen->picker();
    ASSERT_NE(scroll, nullptr);
    ASSERT_EQ(cards(screen).size(), 12);
    const QRect shown = scroll->viewport()->rect();
    for (int i = 0; i < 10; ++i) {
        // cardRect is called directly because Card::placed would scroll to the card first and make
        // it fit. The first ten of the twelve cards must be in view unscrolled.
        const QRect placed = scroll->cardRect(i);
        EXPECT_TRUE(shown.contains(placed)) << "card " << i + 1 << " at " << placed.y() << ", "
                                            << placed.height() << " high, in " << shown.height();
    }
    EXPECT_TRUE(screen->exportButton()->isVisible());
    // isVisible stays true for a widget that is clipped, so the button's bottom edge is also
    // compared with the screen's height.
    EXPECT_LE(screen->exportButton()->mapTo(screen, QPoint(0, screen->exportButton()->height())).y(), screen->height());
}

} // namespace

namespace {

QStringList shownNames(PrintPlaybookScreen* screen)
{
    QStringList names;
    PrintPickerModel* model = screen->picker()->pickerModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        names.append(model->at(row).name);
    }
    return names;
}

// The picker lists the book's plays in its order (the count speaks of the 24-play limit, not of the
// book); search and tag filter narrow it in that order, and the keyboard toggles the current card.
TEST_F(PrintPlaybookScreenTest, SearchAndTagsNarrowTheCardsInBookOrderAndTheKeyboardTogglesTheCurrentCard)
{
    PrintPlaybookScreen* screen = open(30);
    EXPECT_EQ(screen->countLabel()->text(), u"0 of 24 selected"_s);
    ASSERT_EQ(cards(screen).size(), 30);
    EXPECT_EQ(cards(screen).at(0).name(), u"Play 1"_s);
    EXPECT_EQ(cards(screen).at(29).name(), u"Play 30"_s);

    click(screen->findChild<QWidget*>(u"printSearch"_s));
    // The search matches the digit anywhere in the name, which is why Play 21 is found along with
    // Play 1 and Play 10 to 19.
    QTest::keyClicks(screen->findChild<AppTextField*>(u"printSearchField"_s)->lineEdit(), u"1"_s);
    testing_support::runUntilIdle();
    EXPECT_EQ(shownNames(screen), (QStringList{u"Play 1"_s, u"Play 10"_s, u"Play 11"_s, u"Play 12"_s, u"Play 13"_s, u"Play 14"_s,
                                               u"Play 15"_s, u"Play 16"_s, u"Play 17"_s, u"Play 18"_s, u"Play 19"_s, u"Play 21"_s}));
    // The tag narrows the search result further instead of replacing it: of the twelve matches,
    // the five even plays remain.
    click(screen->findChild<QWidget*>(u"printTag_Even"_s));
    testing_support::runUntilIdle();
    ASSERT_EQ(shownNames(screen), (QStringList{u"Play 10"_s, u"Play 12"_s, u"Play 14"_s, u"Play 16"_s, u"Play 18"_s}));

    WristbandPickerView* picker = screen->picker();
    picker->setFocus();
    // Row 1 of the filtered cards is Play 12. Space selects it, Right moves to Play 14 and Return
    // selects that one; print numbers follow this order of picking, not the book's order.
    picker->setCurrentIndex(picker->pickerModel()->index(1));
    QTest::keyClick(picker, Qt::Key_Space);
    QTest::keyClick(picker, Qt::Key_Right);
    QTest::keyClick(picker, Qt::Key_Return);
    click(cards(screen).at(0));
    EXPECT_EQ(screen->countLabel()->text(), u"3 of 24 selected"_s);
    EXPECT_EQ(cards(screen).at(1).printNumber(), 1) << "Play 12, by Space";
    EXPECT_EQ(cards(screen).at(2).printNumber(), 2) << "Play 14, by Enter after Right";
    EXPECT_EQ(cards(screen).at(0).printNumber(), 3) << "Play 10, by a click, which makes it the current card";
    QTest::keyClick(picker, Qt::Key_Space);
    EXPECT_EQ(cards(screen).at(0).printNumber(), 0) << "Space on the clicked card deselects it";

    // Without the filters every play is back, in book order, its number kept.
    click(screen->findChild<QWidget*>(u"printTag_Even"_s));
    click(screen->findChild<QWidget*>(u"printSearchClose"_s));
    testing_support::runUntilIdle();
    ASSERT_EQ(cards(screen).size(), 30);
    // Rows count from 0, so Play 12 is back at row 11. Its number belongs to the play and not to
    // the row, so it survives the filters.
    EXPECT_EQ(cards(screen).at(11).name(), u"Play 12"_s);
    EXPECT_EQ(cards(screen).at(11).printNumber(), 1);
    EXPECT_EQ(cards(screen).at(13).printNumber(), 2);
    EXPECT_EQ(cards(screen).at(9).printNumber(), 0);
}

// Only the cards on screen get thumbnails, drawn off the GUI thread; the others cost nothing until
// they are scrolled to.
TEST_F(PrintPlaybookScreenTest, OnlyTheCardsOnScreenGetThumbnails)
{
    // The pixmap cache is shared by the whole process; pictures left by an earlier test could
    // otherwise pass for ones drawn here.
    QPixmapCache::clear();
    QList<Play> seeded;
    for (int i = 0; i < 200; ++i) {
        // Plays that draw differently, so that each has a picture of its own.
        Play play = playNamed(u"p%1"_s.arg(i), u"Play %1"_s.arg(i));
        // The player's x runs from 0.1 for the first play to 0.896 for the last, which gives each
        // play different content and so a cache key of its own.
        play.players.append(Player{.id = u"x"_s, .position = {0.1 + 0.004 * i, 0.5}, .color = Qt::black, .label = u"X"_s});
        seeded.append(play);
    }
    seed(seeded, {});
    start();
    auto* screen = new PrintPlaybookScreen();
    (void)window.navigator()->push(screen);
    testing_support::runUntilIdle();
    WristbandPickerView* picker = screen->picker();
    // Waiting for the queue to empty makes the later check on row 199 meaningful: its picture is
    // missing because it was not requested, not because it is still being drawn.
    ASSERT_TRUE(testing_support::waitUntil([picker] { return picker->thumbnails()->pendingCount() == 0; }));
    // Tells whether a card's thumbnail is in the cache by rebuilding its key. Content, field mode
    // and box size must match what the picker used, and the box depends on whether the play has
    // tags, or the lookup misses.
    const auto drawn = [picker](int row) {
        const Play& play = picker->pickerModel()->at(row);
        const QRect box = WristbandCardDelegate::thumbnailRect(picker->cardRect(row), !play.tags.isEmpty());
        QPixmap found;
        return QPixmapCache::find(PlayThumbnail::cacheKey(ThumbnailPainter::contentKey(play), FieldMode::defaultMode, box.size(), 1.0, 0.0),
                                  &found);
    };
    // Finding the first card's picture also shows that the rebuilt key is right, without which the
    // miss for row 199 would prove nothing.
    EXPECT_TRUE(drawn(0));
    EXPECT_FALSE(drawn(199)) << "the last card is far below the screen";
    picker->scrollToBottom();
    // Drawing happens off the GUI thread, so the picture is waited for after the scroll and not
    // expected at once.
    ASSERT_TRUE(testing_support::waitUntil([&] { return drawn(199); }));
}

} // namespace
