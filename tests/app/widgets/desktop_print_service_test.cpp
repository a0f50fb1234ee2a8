/*
 * Runs a DesktopPrintService against scripted dialogs and checks the files on disk, what the
 * dialogs were asked and the text of failures. The fixture gives the service a temporary folder,
 * fake dialogs and a plug-in loader that counts its calls. The service takes ownership of the
 * dialogs, so a test sets answers and reads questions through a raw pointer kept beside it.
 * runTask drives each coroutine to its end, and failureOf turns an expected failure into a message
 * to compare. Tests of a missing plug-in and of the loader itself stand outside the fixture.
 */
#include <app/render/pdf/pdf_document.h>
#include <app/services/preview_document.h>
#include <app/services/print_error.h>
#include <app/widgets/desktop_print_service.h>
#include <app/widgets/print_media.h>
#include <app/widgets/print_media_library.h>

#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using testing_support::failureOf;
using testing_support::runTask;

// Dialogs that answer as a test tells them and remember what they were asked.
class FakePrintDialogs : public PrintDialogs {
public:
    // Stands for the user in the printer dialog: it may change the job, such as its output file,
    // and returns true to print or false to cancel.
    std::function<bool(PrintJob&)> printerChoice;
    // Without a value the save dialog counts as cancelled, which is the state a test starts in.
    std::optional<QString> savePath;
    int printerDialogs = 0;
    QString printerJobName;
    QStringList suggestedPaths;

    QCoro::Task<bool> choosePrinter(PrintJob& job) override
    {
        ++printerDialogs;
        printerJobName = job.jobName();
        // An unset choice is tested first and answers false, so a test that sets none gets a
        // cancel instead of a call on an empty std::function.
        co_return printerChoice && printerChoice(job);
    }

    QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedPath) override
    {
        suggestedPaths.append(suggestedPath);
        co_return savePath;
    }
};

// Plain text between a PDF header and an end marker, enough for comparing files byte by byte. The
// preview tests need pages and build real documents with PdfDocument.
const QByteArray kBytes = QByteArrayLiteral("%PDF-1.4\nnot parsed on the way to a file\n%%EOF\n");

class DesktopPrintServiceTest : public testing::Test {
protected:
    DesktopPrintServiceTest()
    {
        auto dialogs = std::make_unique<FakePrintDialogs>();
        // Taken before the move below, which leaves the local unique_ptr empty.
        m_dialogs = dialogs.get();
        // The real plug-in, built beside the tests; the loads are counted.
        m_service = std::make_unique<DesktopPrintService>(std::move(dialogs), m_folder.filePath(u"Documents"_s),
                                                          [this](QString* error) {
                                                              ++m_mediaLoads;
                                                              return PrintMediaLibrary::load(error);
                                                          });
    }

    QString path(const QString& name) const { return m_folder.filePath(name); }

    static QByteArray contents(const QString& path)
    {
        // A file that cannot be opened reads as empty, so a missing file fails the comparison with
        // kBytes, which is not empty.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A folder no file can be written in: read-only, or, for a user the permissions do not stop,
    // a folder of the kernel's.
    QString unwritableFolder() const
    {
        const QString folder = path(u"locked"_s);
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        // Permissions do not bind a user such as root, so the folder is tried by creating a file
        // in it. When that works the probe is removed and /proc is used instead.
        QFile probe(folder + u"/probe"_s);
        if (!probe.open(QIODevice::WriteOnly)) {
            return folder;
        }
        probe.remove();
        return u"/proc"_s;
    }

    QTemporaryDir m_folder;
    FakePrintDialogs* m_dialogs = nullptr;
    int m_mediaLoads = 0;
    // Declared last and so destroyed first, while the folder and the counter that its loader
    // refers to still exist.
    std::unique_ptr<DesktopPrintService> m_service;
};

TEST_F(DesktopPrintServiceTest, PrintingToAPdfFileWritesTheBytesUnchanged)
{
    const QString target = path(u"printed.pdf"_s);
    // Sending the job to a file lets the test read the result back and needs no printer.
    m_dialogs->printerChoice = [&target](PrintJob& job) {
        job.setOutputFile(target);
        return true;
    };
    EXPECT_EQ(runTask(m_service->printPdf(u"Playbook.pdf"_s, kBytes)), PrintOutcome::completed);
    EXPECT_EQ(m_dialogs->printerJobName, u"Playbook.pdf"_s);
    EXPECT_EQ(contents(target), kBytes);
    // A second print uses the plug-in already loaded.
    EXPECT_EQ(runTask(m_service->printPdf(u"Again.pdf"_s, kBytes)), PrintOutcome::completed);
    EXPECT_EQ(m_mediaLoads, 1);
}

TEST_F(DesktopPrintServiceTest, SavingNeedsNoPlugIn)
{
    m_dialogs->savePath = path(u"saved.pdf"_s);
    EXPECT_EQ(runTask(m_service->savePdf(u"playbook.pdf"_s, kBytes)), PrintOutcome::completed);
    // The count runs from the fixture's construction, so this also shows that creating the service
    // loads nothing.
    EXPECT_EQ(m_mediaLoads, 0);
}

TEST(DesktopPrintServiceWithoutPlugIn, PrintingAndPreviewFailNamingTheFileAndNoDialogOpens)
{
    auto dialogs = std::make_unique<FakePrintDialogs>();
    FakePrintDialogs* asked = dialogs.get();
    QTemporaryDir folder;
    const QString missing = folder.filePath(QLatin1String(PrintMediaLibrary::kFileName));
    // Fails as the loader's contract has it: a null result, with the reason written through the
    // error pointer.
    DesktopPrintService service(std::move(dialogs), folder.path(), [&missing](QString* error) -> const PrintMedia* {
        *error = u"The print tools cannot be loaded: Cannot load library %1"_s.arg(missing);
        return nullptr;
    });
    // The service is passed as a parameter, not captured, because a coroutine keeps its parameters
    // in its frame while captures stay in the lambda object. If no message comes back, value_or
    // gives an empty string and the contains check below fails.
    const QString printFailure = runTask(failureOf([](DesktopPrintService& s) -> QCoro::Task<void> {
                                             co_await s.printPdf(u"Playbook.pdf"_s, kBytes);
                                         }(service)))
                                     .value_or(QString());
    EXPECT_TRUE(printFailure.contains(missing)) << printFailure.toStdString();
    // The plug-in is asked for before the printer dialog, so the user does not choose a printer
    // for a print that cannot start.
    EXPECT_EQ(asked->printerDialogs, 0);
    const QString previewFailure = runTask(failureOf([](DesktopPrintService& s) -> QCoro::Task<void> {
                                               co_await s.renderPages(kBytes, 1.0);
                                           }(service)))
                                       .value_or(QString());
    EXPECT_TRUE(previewFailure.contains(missing)) << previewFailure.toStdString();
}

TEST(PrintMediaLibrary, TheRealPlugInIsFoundBesideTheProgram)
{
    QString error;
    EXPECT_NE(PrintMediaLibrary::load(&error), nullptr) << error.toStdString();
}

TEST_F(DesktopPrintServiceTest, PreviewPagesAreRenderedByThePlugIn)
{
    PdfDocument document;
    document.newPage();
    document.newPage(PdfPageOrientation::landscape);
    const PdfResult pdf = document.finish();
    ASSERT_TRUE(pdf.ok());
    const QList<QImage> pages = runTask(m_service->renderPages(pdf.bytes(), 0.5)).value_or(QList<QImage>());
    ASSERT_EQ(pages.size(), 2);
    // The scale is pixels per point: a page of 612 by 792 points at 0.5 gives 306 by 396, and the
    // landscape page has the sides swapped.
    EXPECT_EQ(pages.at(0).size(), QSize(306, 396));
    EXPECT_EQ(pages.at(1).size(), QSize(396, 306));
    // qRgb carries full alpha, so an empty page has to be opaque white; a transparent pixel would
    // fail as well.
    EXPECT_EQ(pages.at(0).pixel(10, 10), qRgb(255, 255, 255));
    const QString unreadable = runTask(failureOf([](DesktopPrintService& s) -> QCoro::Task<void> {
                                           co_await s.renderPages(QByteArrayLiteral("not a pdf"), 1.0);
                                       }(*m_service)))
                                   .value_or(QString());
    EXPECT_FALSE(unreadable.isEmpty());
}

TEST_F(DesktopPrintServiceTest, APreviewRendersOnlyThePagesAskedForAndTheNextDocumentItsOwn)
{
    const auto pdfOf = [](int pages, PdfPageOrientation orientation) {
        PdfDocument document;
        for (int i = 0; i < pages; ++i) {
            document.newPage(orientation);
        }
        return document.finish().bytes();
    };
    std::shared_ptr<PreviewDocument> first = runTask(m_service->openPreview(pdfOf(3, PdfPageOrientation::portrait))).value_or(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pageCount(), 3);
    EXPECT_EQ(first->pagePointSize(2), QSizeF(612, 792));
    // Pages count from 0, so 3 is one past the last of three. Asking for it gives an empty size
    // and a null image, not a failure.
    EXPECT_TRUE(first->pagePointSize(3).isEmpty());
    EXPECT_TRUE(first->renderPage(3, QSize(10, 10)).isNull());
    // The earlier document stays readable while the next one is open, and the next one reads after
    // the earlier one is gone.
    std::shared_ptr<PreviewDocument> second = runTask(m_service->openPreview(pdfOf(1, PdfPageOrientation::landscape))).value_or(nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->renderPage(1, QSize(61, 79)).size(), QSize(61, 79));
    // Drops the test's handle on the first document, so the reads below rest on the second alone.
    first.reset();
    EXPECT_EQ(second->pageCount(), 1);
    const QImage page = second->renderPage(0, QSize(79, 61));
    EXPECT_EQ(page.size(), QSize(79, 61));
    EXPECT_EQ(page.pixel(5, 5), qRgb(255, 255, 255));
}

TEST_F(DesktopPrintServiceTest, CancellingADialogIsNoFailureAndWritesNothing)
{
    m_dialogs->printerChoice = [this](PrintJob& job) {
        // The output file is set before refusing, so a service that wrote without looking at the
        // answer would leave printed.pdf behind.
        job.setOutputFile(path(u"printed.pdf"_s));
        return false;
    };
    EXPECT_EQ(runTask(m_service->printPdf(u"Playbook.pdf"_s, kBytes)), PrintOutcome::cancelled);
    // savePath is still unset here, so the fake save dialog answers with a cancel.
    EXPECT_EQ(runTask(m_service->savePdf(u"playbook.pdf"_s, kBytes)), PrintOutcome::cancelled);
    EXPECT_EQ(m_dialogs->printerDialogs, 1);
    EXPECT_EQ(m_dialogs->suggestedPaths.size(), 1);
    EXPECT_TRUE(QDir(m_folder.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(DesktopPrintServiceTest, SavingStartsInDocumentsAndAppendsPdf)
{
    // The suffix is added to the suggested and to the chosen name when it is not already at the
    // end, whatever its case: Sheet.PDF stays, while d.pdf.txt becomes d.pdf.txt.pdf.
    const struct {
        QString suggested;
        QString chosen;
        QString suggestedPath;
        QString written;
    } cases[] = {
        {u"playbook.pdf"_s, u"a.pdf"_s, u"Documents/playbook.pdf"_s, u"a.pdf"_s},
        {u"playbook"_s, u"b"_s, u"Documents/playbook.pdf"_s, u"b.pdf"_s},
        {u"Sheet.PDF"_s, u"c.PDF"_s, u"Documents/Sheet.PDF"_s, u"c.PDF"_s},
        {u"week 3.pdf"_s, u"d.pdf.txt"_s, u"Documents/week 3.pdf"_s, u"d.pdf.txt.pdf"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suggested.toStdString());
        // The fake appends to this list on each call, so it is emptied for the comparison with a
        // single path.
        m_dialogs->suggestedPaths.clear();
        m_dialogs->savePath = path(c.chosen);
        EXPECT_EQ(runTask(m_service->savePdf(c.suggested, kBytes)), PrintOutcome::completed);
        EXPECT_EQ(m_dialogs->suggestedPaths, QStringList{path(c.suggestedPath)});
        EXPECT_EQ(contents(path(c.written)), kBytes);
    }
}

TEST_F(DesktopPrintServiceTest, SavingOverAFileReplacesItWhole)
{
    const QString target = path(u"playbook.pdf"_s);
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Far longer than kBytes, so a write that did not cut the old file off would leave x
    // characters after the new bytes.
    old.write(QByteArray(100000, 'x'));
    old.close();
    m_dialogs->savePath = target;
    EXPECT_EQ(runTask(m_service->savePdf(u"playbook.pdf"_s, kBytes)), PrintOutcome::completed);
    EXPECT_EQ(contents(target), kBytes);
}

TEST_F(DesktopPrintServiceTest, WritingIntoAFolderThatRefusesFailsWithTheFilesErrorAndLeavesNoFile)
{
    const QString target = unwritableFolder() + u"/playbook.pdf"_s;
    m_dialogs->savePath = target;
    m_dialogs->printerChoice = [&target](PrintJob& job) {
        job.setOutputFile(target);
        return true;
    };
    const QString saveFailure = runTask(failureOf([](DesktopPrintService& service) -> QCoro::Task<void> {
                                            co_await service.savePdf(u"playbook.pdf"_s, kBytes);
                                        }(*m_service)))
                                    .value_or(QString());
    const QString printFailure = runTask(failureOf([](DesktopPrintService& service) -> QCoro::Task<void> {
                                             co_await service.printPdf(u"Playbook.pdf"_s, kBytes);
                                         }(*m_service)))
                                     .value_or(QString());
    for (const QString& failure : {saveFailure, printFailure}) {
        SCOPED_TRACE(failure.toStdString());
        EXPECT_TRUE(failure.startsWith(target + u": "_s));
        // The two extra characters are the colon and the space; something has to follow them,
        // namely the reason.
        EXPECT_GT(failure.size(), target.size() + 2);
    }
    EXPECT_FALSE(QFile::exists(target));
    // Looks for leftovers too, such as a temporary file whose name contains the target's, which
    // the check of the exact path would miss.
    EXPECT_TRUE(QDir(QFileInfo(target).path()).entryList(QDir::Files).filter(u"playbook"_s).isEmpty());
}

} // namespace
