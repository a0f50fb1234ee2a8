// The wristband print screen as a coach uses it: picking plays by clicking their cards, the 24-play
// limit, the options stored at once, the size dialog and the export through the save dialog.

#include <app/controllers/playbook/print_playbook_controller.h>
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

TEST_F(PrintPlaybookScreenTest, ThePreviewShowsTheSheetsPagesOrItsError)
{
    PrintPlaybookScreen* screen = open(2);
    click(screen->cards().at(0));
    testing_support::runUntilIdle();
    EXPECT_EQ(screen->previewPages()->findChildren<PreviewPageView*>(u"printPreviewPage"_s).size(), 1);
    printer->previewFailure = u"The document could not be read"_s;
    click(screen->cards().at(1));
    testing_support::runUntilIdle();
    EXPECT_FALSE(screen->previewError()->isHidden());
    EXPECT_EQ(screen->previewError()->text(), u"The document could not be read"_s);
}

// The colour the preview shows at the middle of its first page, as painted now.
QRgb shownColourOfFirstPage(PrintPlaybookScreen* screen)
{
    QWidget* viewport = screen->previewPages()->parentWidget();
    const QList<PreviewPageView*> pages = screen->previewPages()->findChildren<PreviewPageView*>();
    if (pages.isEmpty()) {
        return 0;
    }
    const QImage shown = viewport->grab().toImage();
    const QPoint middle = pages.first()->mapTo(viewport, QPoint(pages.first()->width() / 2, 20));
    return shown.pixel(middle);
}

TEST_F(PrintPlaybookScreenTest, ThePreviewRendersThePagesScrolledToOfTheLatestSheet)
{
    PrintPlaybookScreen* screen = open(3);
    printer->previewPages = 6;
    printer->previewColour = Qt::red;
    click(screen->cards().at(0));
    testing_support::runUntilIdle();
    const std::shared_ptr<FakePreviewDocument> first = printer->lastPreview;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shownColourOfFirstPage(screen), qRgb(255, 0, 0));
    const QList<PreviewPageView*> pages = screen->previewPages()->findChildren<PreviewPageView*>();
    ASSERT_EQ(pages.size(), 6);
    EXPECT_TRUE(first->renderedPages.contains(0));
    EXPECT_FALSE(first->renderedPages.contains(5)) << "a page not scrolled to is not rendered";

    auto* scroll = qobject_cast<QScrollArea*>(screen->previewPages()->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(pages.last());
    scroll->viewport()->grab();
    EXPECT_TRUE(first->renderedPages.contains(5)) << "scrolled to, the last page is rendered";
    const auto renderedOnce = [](const QList<int>& rendered) {
        return std::all_of(rendered.begin(), rendered.end(), [&rendered](int page) { return rendered.count(page) == 1; });
    };
    EXPECT_TRUE(renderedOnce(first->renderedPages)) << "a page rendered once is kept";

    // The next change shows the new sheet's pages, from the top.
    printer->previewColour = Qt::blue;
    click(screen->cards().at(1));
    testing_support::runUntilIdle();
    ASSERT_NE(printer->lastPreview, first);
    scroll->verticalScrollBar()->setValue(0);
    EXPECT_EQ(shownColourOfFirstPage(screen), qRgb(0, 0, 255));
}

TEST_F(PrintPlaybookScreenTest, WithoutPlaysThePickerSaysSo)
{
    PrintPlaybookScreen* screen = open(0);
    EXPECT_EQ(screen->emptyLabel()->text(), u"No plays yet"_s);
    EXPECT_FALSE(screen->emptyLabel()->isHidden());
}

} // namespace
