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
#include <app/widgets/playbook/wristband_play_card.h>
#include <app/widgets/preview_page_view.h>
#include <app/widgets/shared_print_service.h>

#include <tests/app/support/fake_print_service.h>
#include <tests/app/support/render_test_support.h>
#include <tests/app/support/playbook_window_fixture.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

using testing_support::runTask;

class PrintPlaybookScreenTest : public PlaybookWindowFixture {
protected:
    PrintPlaybookScreenTest()
    {
        auto service = std::make_unique<FakePrintService>();
        printer = service.get();
        print = std::make_unique<SharedPrintService>(std::move(service));
        registry.provide<SharedPrintService>(print.get());
    }

    PrintPlaybookScreen* open(int plays)
    {
        QList<Play> seeded;
        for (int i = 1; i <= plays; ++i) {
            seeded.append(playNamed(u"p%1"_s.arg(i), u"Play %1"_s.arg(i), {i % 2 == 0 ? u"Even"_s : u"Odd"_s}));
        }
        seed(seeded, {});
        start();
        auto* screen = new PrintPlaybookScreen();
        (void)window.navigator()->push(screen);
        testing_support::runUntilIdle();
        return screen;
    }

    FakePrintService* printer = nullptr;
    std::unique_ptr<SharedPrintService> print;
};

TEST_F(PrintPlaybookScreenTest, PickingCardsNumbersThemUpToTwentyFour)
{
    PrintPlaybookScreen* screen = open(26);
    ASSERT_NE(screen->controller(), nullptr);
    ASSERT_EQ(screen->cards().size(), 26);
    EXPECT_EQ(screen->exportButton()->text(), u"Select plays to export"_s);
    EXPECT_FALSE(screen->exportButton()->isEnabled());

    click(screen->findChild<QWidget*>(u"printSelectAll"_s));
    EXPECT_EQ(screen->countLabel()->text(), u"24 of 24 selected"_s);
    EXPECT_EQ(screen->exportButton()->text(), u"Export PDF (24 plays)"_s);
    WristbandPlayCard* last = screen->cards().last();
    EXPECT_TRUE(last->isLocked());
    EXPECT_EQ(last->toolTip(), u"24 play max"_s);
    click(last);
    EXPECT_EQ(screen->controller()->selection().size(), 24);

    // Deselecting play 2 renumbers the ones after it.
    click(screen->cards().at(1));
    EXPECT_EQ(screen->cards().at(2)->printNumber(), 2);
    EXPECT_FALSE(last->isLocked());
    click(last);
    EXPECT_EQ(last->printNumber(), 24);

    click(screen->exportButton());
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
    EXPECT_EQ(runTask(preferences.value(u"print_show_names"_s)).value_or(std::nullopt), platform::PreferenceValue(false));

    const struct {
        QString typed;
        QString shown;
    } cases[] = {{u"62.5"_s, u"63%"_s}, {u"abc"_s, u"63%"_s}, {u"10"_s, u"25%"_s}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        click(screen->sizeButton());
        testing_support::runUntilIdle();
        auto* dialog = overlay<AppDialog>(u"printSizeDialog"_s);
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<AppTextField*>(u"printSizeField"_s);
        field->setText(c.typed);
        click(dialog->actionButton());
        testing_support::runUntilIdle();
        EXPECT_EQ(screen->sizeButton()->text(), c.shown);
    }
    EXPECT_EQ(screen->sizeSlider()->value(), 25);
}

QCoro::Task<std::optional<PdfResult>> failingSheet(PdfFonts, QList<Play>, PlaybookPdfService::SheetOptions, std::function<bool()>)
{
    std::optional<PdfResult> failed = PdfResult::failure(u"The PDF writer could not write the document"_s);
    co_return failed;
}

TEST_F(PrintPlaybookScreenTest, ThePreviewShowsTheSheetsPagesOrItsError)
{
    PrintPlaybookScreen* screen = open(2);
    click(screen->cards().at(0));
    testing_support::runUntilIdle();
    EXPECT_EQ(screen->previewPages()->findChildren<PreviewPageView*>(u"printPreviewPage"_s).size(), 1);
    screen->controller()->setSheetMaker(&failingSheet);
    click(screen->cards().at(1));
    testing_support::runUntilIdle();
    EXPECT_FALSE(screen->previewError()->isHidden());
    EXPECT_EQ(screen->previewError()->text(), u"The PDF writer could not write the document"_s);
}

// The colour the preview shows in the header of the first card's first cell (right of its number
// and name), as painted now.
QRgb shownFirstCellHeader(PrintPlaybookScreen* screen)
{
    QWidget* viewport = screen->previewPages()->parentWidget();
    const QList<PreviewPageView*> pages = screen->previewPages()->findChildren<PreviewPageView*>();
    if (pages.isEmpty()) {
        return 0;
    }
    const QImage shown = viewport->grab().toImage();
    // The page within its frame line: the cell's header spans points 144..225 across, 36..49 down.
    const QPoint header = pages.first()->mapTo(viewport, QPoint(1 + 220, 1 + 42));
    return shown.pixel(header);
}

TEST_F(PrintPlaybookScreenTest, ThePreviewRendersThePagesScrolledToOfTheLatestSheet)
{
    PrintPlaybookScreen* screen = open(17);
    for (WristbandPlayCard* card : screen->cards()) {
        click(card);
    }
    testing_support::runUntilIdle();
    const QList<PreviewPageView*> pages = screen->previewPages()->findChildren<PreviewPageView*>();
    ASSERT_EQ(pages.size(), 3) << "seventeen plays, three pages";
    EXPECT_TRUE(render_test::sameColor(shownFirstCellHeader(screen), displayColor(TagColor::blue).rgb(), 8))
        << "the first play's tag colour fills its header";
    EXPECT_TRUE(pages.first()->isRendered());
    EXPECT_FALSE(pages.last()->isRendered()) << "a page not scrolled to is not drawn";

    auto* scroll = qobject_cast<QScrollArea*>(screen->previewPages()->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(pages.last());
    scroll->viewport()->grab();
    EXPECT_TRUE(pages.last()->isRendered()) << "scrolled to, the last page is drawn";

    // The next change shows the new sheet's pages, from the top.
    click(screen->highlightChip());
    testing_support::runUntilIdle();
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
    testing_support::runUntilIdle();
    auto* scroll = screen->findChild<QScrollArea*>(u"printPickerScroll"_s);
    ASSERT_NE(scroll, nullptr);
    ASSERT_EQ(screen->cards().size(), 12);
    const QRect shown = scroll->viewport()->rect();
    for (int i = 0; i < 10; ++i) {
        WristbandPlayCard* card = screen->cards().at(i);
        const QRect placed(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size());
        EXPECT_TRUE(shown.contains(placed)) << "card " << i + 1 << " at " << placed.y() << ", "
                                            << placed.height() << " high, in " << shown.height();
    }
    EXPECT_TRUE(screen->exportButton()->isVisible());
    EXPECT_LE(screen->exportButton()->mapTo(screen, QPoint(0, screen->exportButton()->height())).y(), screen->height());
}

} // namespace
