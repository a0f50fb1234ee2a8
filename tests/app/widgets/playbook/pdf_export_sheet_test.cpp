// The Export Playbook sheet as a coach uses it: the folders ticked once it shows, the header
// button, the name, "Generate PDF" closing the sheet and handing the book to the print dialog.

#include <app/controllers/playbook/pdf_export_controller.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_checkbox.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/playbook/pdf_export_sheet.h>
#include <app/widgets/shared_print_service.h>

#include <tests/app/support/fake_print_service.h>
#include <tests/app/support/pdf_test_support.h>
#include <tests/app/support/playbook_window_fixture.h>

#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

// Runs the export from the opened sheet to the bytes that reach the printer, with a fake print
// service in the registry in place of a real one. A test seeds folders if it needs them, calls
// start(), opens the sheet through openSheet() and clicks in it. It then runs the modal's task to
// its end before looking at the recorded jobs.
class PdfExportSheetTest : public PlaybookWindowFixture {
protected:
    // The raw pointer is taken before the service is moved into the shared one, as the unique_ptr
    // is null afterwards.
    PdfExportSheetTest()
    {
        auto service = std::make_unique<FakePrintService>();
        printer = service.get();
        print = std::make_unique<SharedPrintService>(std::move(service));
        registry.provide<SharedPrintService>(print.get());
    }

    // The task goes into the caller's variable, so the export stays alive while the test works the
    // sheet. Pending events run before the sheet is looked up.
    PdfExportSheet* openSheet(QCoro::Task<void>& task)
    {
        task = showPdfExportModal(home, false);
        testing_support::runUntilIdle();
        return overlay<PdfExportSheet>();
    }

    // Borrowed from the service that `print` owns, so it is good only as long as `print` lives.
    FakePrintService* printer = nullptr;
    std::unique_ptr<SharedPrintService> print;
};

TEST_F(PdfExportSheetTest, TickedFoldersGoToThePrintDialogUnderTheTrimmedName)
{
    seed({playNamed(u"p1"_s, u"Slant"_s), playNamed(u"p2"_s, u"Post"_s), playNamed(u"f"_s, u"Trips"_s, {}, PlayType::formation)},
         {folderNamed(u"g1"_s, u"Openers"_s, {u"p1"_s, u"p2"_s}), folderNamed(u"g2"_s, u"Formations"_s, {u"f"_s})});
    start();
    QCoro::Task<void> task;
    PdfExportSheet* sheet = openSheet(task);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->nameField()->text(), u"My Playbook"_s);
    ASSERT_EQ(sheet->folderRows().size(), 2);
    EXPECT_TRUE(sheet->folderRows().at(0)->isChecked());
    EXPECT_TRUE(sheet->folderRows().at(1)->isChecked());
    EXPECT_EQ(sheet->countLabel(u"g1"_s)->text(), u"2 plays"_s);
    // g2 holds one entry, a formation, and formations do not count as plays.
    EXPECT_EQ(sheet->countLabel(u"g2"_s)->text(), u"0 plays"_s);
    EXPECT_EQ(sheet->toggleAllButton()->text(), u"Deselect All"_s);

    click(sheet->toggleAllButton());
    EXPECT_EQ(sheet->toggleAllButton()->text(), u"Select All"_s);
    EXPECT_FALSE(sheet->generateButton()->isEnabled());
    click(sheet->folderRows().at(0));
    EXPECT_TRUE(sheet->generateButton()->isEnabled());
    // One folder of two is ticked: enough to generate, but the header button still offers to
    // select the rest.
    EXPECT_EQ(sheet->toggleAllButton()->text(), u"Select All"_s);

    // Only blanks are left of the name once trimmed, so the job falls back to "Playbook" and not
    // to the "My Playbook" the field started with.
    sheet->nameField()->setText(u"   "_s);
    click(sheet->generateButton());
    ASSERT_TRUE(testing_support::runTask(std::move(task)));
    EXPECT_EQ(printer->printJobs, QStringList{u"Playbook.pdf"_s});
    // The printed bytes are read back as a PDF, so the pages and the title are checked in the
    // output itself.
    pdf_test::ReadBack pdf(printer->lastBytes);
    ASSERT_TRUE(pdf.ok());
    EXPECT_EQ(pdf.pageCount(), 4);
    EXPECT_TRUE(pdf.text(0).contains(u"Playbook"_s));
    testing_support::runUntilIdle();
    EXPECT_EQ(overlay<PdfExportSheet>(), nullptr);
}

TEST_F(PdfExportSheetTest, WithoutFoldersTheSheetSaysSoAndCancelPrintsNothing)
{
    start();
    QCoro::Task<void> task;
    PdfExportSheet* sheet = openSheet(task);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->emptyLabel()->isHidden());
    EXPECT_EQ(sheet->emptyLabel()->text(), u"No folders found."_s);
    // isVisibleTo() asks whether the button would show if the sheet did, so the result does not
    // depend on the sheet being on screen.
    EXPECT_FALSE(sheet->toggleAllButton()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->generateButton()->isEnabled());
    click(sheet->cancelButton());
    ASSERT_TRUE(testing_support::runTask(std::move(task)));
    EXPECT_TRUE(printer->printJobs.isEmpty());
}

} // namespace
