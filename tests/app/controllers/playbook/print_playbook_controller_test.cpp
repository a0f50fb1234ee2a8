/*
 * Exercises the print screen's controller against a fake print service and preferences whose reads
 * can be made to fail. The tests cover three paths: options read from and written to the
 * preferences, an export through to the saved PDF or the message shown, and previews made by a
 * replaceable sheet maker. Work is queued, so a test changes the controller, runs the event loop
 * until idle and only then looks at the preview. Previews are judged by comparing images with a
 * sheet drawn directly from the expected plays and options.
 */
#include <app/controllers/playbook/print_playbook_controller.h>
#include <app/controllers/playbook/sheet_preview_document.h>
#include <app/render/pdf/pdf_fonts.h>
#include <app/render/pdf/playbook_pdf_service.h>
#include <app/services/preview_document.h>

#include <tests/app/support/fake_print_service.h>
#include <tests/app/support/mode_playbook_fixture.h>
#include <tests/app/support/pdf_test_support.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

using testing_support::runTask;
using testing_support::runUntilIdle;

class PrintPlaybookControllerTest : public ModePlaybookFixture {
protected:
    // The options are read here, so a test must put its stored values or read failures in place
    // before calling this. Running until idle lets work started by the load finish, so later
    // counts begin from a quiet controller.
    std::unique_ptr<PrintPlaybookController> makeController()
    {
        auto controller = std::make_unique<PrintPlaybookController>(library(AppMode::flag), preferences, print);
        EXPECT_TRUE(runTask(controller->loadOptions()));
        runUntilIdle();
        return controller;
    }

    // Returns the library's own list, so the plays carry the identifiers the controller will meet.
    // Tests pick plays by position in this list, not by name.
    QList<Play> flagPlays(int count)
    {
        for (int i = 1; i <= count; ++i) {
            saveItem(AppMode::flag, PlayType::play, u"Play %1"_s.arg(i));
        }
        return library(AppMode::flag).plays();
    }

    FakePrintService print;
};

TEST_F(PrintPlaybookControllerTest, StoredOptionsOpenClampedAndUnreadableOnesAsDefaults)
{
    // The accepted range is 25 to 100: 10 is raised to 25 and 150 lowered to 100. NaN and text
    // give no usable number, so they open as the default of 100, and a size stored as a whole
    // number is read as well.
    const struct {
        const char* what;
        std::optional<platform::PreferenceValue> scale;
        bool failReads;
        double size;
    } cases[] = {
        {"10 opens as 25", platform::PreferenceValue(10.0), false, 25.0},
        {"150 opens as 100", platform::PreferenceValue(150.0), false, 100.0},
        {"a whole number", platform::PreferenceValue(qint64(60)), false, 60.0},
        {"not a number", platform::PreferenceValue(std::numeric_limits<double>::quiet_NaN()), false, 100.0},
        {"text", platform::PreferenceValue(u"abc"_s), false, 100.0},
        {"unreadable", platform::PreferenceValue(40.0), true, 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        preferences.put(u"print_scale_percent"_s, *c.scale);
        preferences.put(u"print_show_names"_s, false);
        preferences.setFailAllReads(c.failReads);
        auto controller = makeController();
        EXPECT_EQ(controller->size(), c.size);
        // False is stored for the names. A readable store therefore gives false and an unreadable
        // one the default, true, which is exactly the value of failReads.
        EXPECT_EQ(controller->showNames(), c.failReads);
        EXPECT_TRUE(controller->showNumbers());
        EXPECT_TRUE(controller->highlightTag());
        preferences.setFailAllReads(false);
    }
}

TEST_F(PrintPlaybookControllerTest, OptionsAndSizeAreStoredAtOnce)
{
    auto controller = makeController();
    controller->setShowNumbers(false);
    controller->setSize(62.5);
    // Neither the text nor infinity may replace the 62.5 set just before; the stored value below
    // shows that both were ignored.
    controller->applyTypedSize(u"abc"_s);
    controller->setSize(std::numeric_limits<double>::infinity());
    runUntilIdle();
    // A failed read becomes an empty optional here, which never equals the expected value, so it
    // fails the check.
    EXPECT_EQ(runTask(preferences.value(u"print_show_numbers"_s)).value_or(std::nullopt), platform::PreferenceValue(false));
    EXPECT_EQ(runTask(preferences.value(u"print_scale_percent"_s)).value_or(std::nullopt), platform::PreferenceValue(62.5));
    // Only the text is rounded: 62.5 is stored as it is and shown as 63%.
    EXPECT_EQ(controller->sizeText(), u"63%"_s);
    controller->applyTypedSize(u"250"_s);
    EXPECT_EQ(controller->size(), 100.0);
}

TEST_F(PrintPlaybookControllerTest, ExportSavesTheSheetAsPlaybookPdfAndShowsAFailure)
{
    const QList<Play> plays = flagPlays(9);
    auto controller = makeController();
    EXPECT_FALSE(controller->canExport());
    EXPECT_EQ(controller->exportLabel(), u"Select plays to export"_s);
    controller->selectAll();
    EXPECT_EQ(controller->exportLabel(), u"Export PDF (9 plays)"_s);
    EXPECT_EQ(controller->countText(), u"9 of 24 selected"_s);
    ASSERT_TRUE(runTask(controller->exportSheet()));
    EXPECT_EQ(print.savedNames, QStringList{u"playbook.pdf"_s});
    pdf_test::ReadBack pdf(print.lastBytes);
    ASSERT_TRUE(pdf.ok());
    EXPECT_EQ(pdf.pageCount(), 2);
    EXPECT_FALSE(controller->isExporting());

    // The spy starts after the successful export, so it holds only what the cancelled and the
    // failed one say.
    const auto messages = spyMessages(controller.get());
    print.outcome = PrintOutcome::cancelled;
    ASSERT_TRUE(runTask(controller->exportSheet()));
    EXPECT_TRUE(messages->isEmpty()) << "a cancelled save shows nothing";
    // The outcome is still set to cancelled, yet the failure is what gets reported. The task
    // completes in this case too, so its result does not tell whether a file was saved.
    print.failure = u"disk full"_s;
    ASSERT_TRUE(runTask(controller->exportSheet()));
    EXPECT_EQ(lastMessage(*messages), u"Export failed: disk full"_s);
    EXPECT_EQ(controller->selection().size(), 9);
}

// The first page of the preview as the screen shows it.
QImage shownFirstPage(const PrintPlaybookController& controller)
{
    // The local shared pointer keeps the document alive while its page is drawn. Without a
    // document the result is a null image, which equals no drawn page.
    const std::shared_ptr<PreviewDocument> document = controller.preview().document;
    return document ? document->renderPage(0, PreviewDocument::pixelsOf(document->pagePointSize(0), 1.0)) : QImage();
}

// The first page of the sheet of `plays` with `options`, drawn as the preview draws it (which
// shows what prints: SheetPreviewDocumentTest).
QImage sheetFirstPage(const QList<Play>& plays, const PlaybookPdfService::SheetOptions& options)
{
    SheetPreviewDocument sheet(PdfFonts(), plays, options);
    // 612 x 792 is a US Letter page at one pixel per point, matching the scale of 1.0 in
    // shownFirstPage. Images of different sizes never compare equal.
    return sheet.renderPage(0, QSize(612, 792));
}

// Sheets made, and sheets stopped before their end because a newer one was asked for.
int g_sheetsMade = 0;
// The counters are global because countedSheet is a plain function and can capture nothing. A test
// sets both to zero before it installs that maker.
int g_sheetsStopped = 0;

QCoro::Task<std::optional<PdfResult>> countedSheet(PdfFonts fonts, QList<Play> plays, PlaybookPdfService::SheetOptions options,
                                                   std::function<bool()> wanted)
{
    // Counted before the build begins, so a sheet that is stopped later appears in both counters.
    ++g_sheetsMade;
    QCoro::Task<std::optional<PdfResult>> making =
        PlaybookPdfService::buildPlaybookPdfInTurns(std::move(fonts), std::move(plays), options, std::move(wanted));
    std::optional<PdfResult> sheet = co_await std::move(making);
    // An empty optional means the build was given up; a build that fails still returns a
    // PdfResult.
    if (!sheet) {
        ++g_sheetsStopped;
    }
    co_return sheet;
}

QCoro::Task<std::optional<PdfResult>> failingSheet(PdfFonts, QList<Play>, PlaybookPdfService::SheetOptions, std::function<bool()>)
{
    // The optional holds a failed result instead of being empty, so the controller sees an error
    // and not a stopped build.
    std::optional<PdfResult> failed = PdfResult::failure(u"The PDF writer could not write the document"_s);
    co_return failed;
}

TEST_F(PrintPlaybookControllerTest, ChangesOfOneTurnBuildOnePreviewOfTheLatestState)
{
    const QList<Play> plays = flagPlays(9);
    auto controller = makeController();
    g_sheetsMade = 0;
    g_sheetsStopped = 0;
    controller->setSheetMaker(&countedSheet);
    // The event loop does not run between these three changes, so they must share a single sheet.
    controller->togglePlay(plays.at(0));
    controller->togglePlay(plays.at(1));
    controller->setShowNames(false);
    runUntilIdle();
    EXPECT_EQ(g_sheetsMade, 1);
    EXPECT_FALSE(controller->preview().building);
    EXPECT_EQ(controller->preview().pageCount(), 1);
    const QImage shown = shownFirstPage(*controller);
    const PlaybookPdfService::SheetOptions namesOff{.showNames = false};
    EXPECT_EQ(shown, sheetFirstPage({plays.at(0), plays.at(1)}, namesOff)) << "the latest selection and options are shown";
    EXPECT_NE(shown, sheetFirstPage({plays.at(0), plays.at(1)}, {})) << "the names were turned off in the same turn";
    EXPECT_NE(shown, sheetFirstPage({plays.at(0)}, namesOff));

    controller->selectAll();
    runUntilIdle();
    EXPECT_EQ(controller->preview().pageCount(), 2) << "nine plays, two pages";

    controller->setSheetMaker(&failingSheet);
    controller->togglePlay(plays.at(2));
    runUntilIdle();
    EXPECT_EQ(controller->preview().error, u"The PDF writer could not write the document"_s);
    EXPECT_EQ(controller->preview().document, nullptr);
    EXPECT_EQ(controller->preview().pageCount(), 0);
    // Print numbers count the selected plays from 1. With the third play out, the fourth is number
    // 3; once the first leaves as well it is number 2, at once and without a preview.
    EXPECT_EQ(controller->printNumber(plays.at(3).id), 3);
    controller->togglePlay(plays.at(0));
    EXPECT_EQ(controller->printNumber(plays.at(3).id), 2);
}

TEST_F(PrintPlaybookControllerTest, AChangeWhileASheetIsMadeStopsItAndShowsTheNewerOne)
{
    const QList<Play> plays = flagPlays(20);
    auto controller = makeController();
    g_sheetsMade = 0;
    g_sheetsStopped = 0;
    controller->setSheetMaker(&countedSheet);
    controller->selectAll();
    bool changed = false;
    QObject::connect(controller.get(), &PrintPlaybookController::previewChanged, controller.get(), [&] {
        // While the three pages of the first sheet are made, the first play leaves.
        if (controller->preview().building && !changed) {
            // Set before the toggle, because the toggle may emit previewChanged again and would
            // otherwise switch the play back on.
            changed = true;
            controller->togglePlay(plays.at(0));
        }
    });
    runUntilIdle();
    EXPECT_EQ(g_sheetsMade, 2);
    EXPECT_EQ(g_sheetsStopped, 1) << "the older sheet stops at its next page";
    EXPECT_FALSE(controller->preview().building);
    // Twenty and nineteen plays both fill three pages, so only the image comparisons below tell
    // the newer sheet from the older.
    EXPECT_EQ(controller->preview().pageCount(), 3);
    QList<Play> latest = plays;
    latest.removeFirst();
    EXPECT_EQ(shownFirstPage(*controller), sheetFirstPage(latest, {}));
    EXPECT_NE(shownFirstPage(*controller), sheetFirstPage(plays, {}));
}

} // namespace
