#include <app/services/print_error.h>
#include <app/widgets/desktop_print_service.h>

#include <tests/support/test_support.h>

#include <QDir>
#include <QFile>
#include <QPrinter>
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
    std::function<bool(QPrinter*)> printerChoice;
    std::optional<QString> savePath;
    int printerDialogs = 0;
    QString printerJobName;
    QStringList suggestedPaths;

    QCoro::Task<bool> choosePrinter(QPrinter* printer) override
    {
        ++printerDialogs;
        printerJobName = printer->docName();
        co_return printerChoice && printerChoice(printer);
    }

    QCoro::Task<std::optional<QString>> chooseSavePath(QString suggestedPath) override
    {
        suggestedPaths.append(suggestedPath);
        co_return savePath;
    }
};

const QByteArray kBytes = QByteArrayLiteral("%PDF-1.4\nnot parsed on the way to a file\n%%EOF\n");

class DesktopPrintServiceTest : public testing::Test {
protected:
    DesktopPrintServiceTest()
    {
        auto dialogs = std::make_unique<FakePrintDialogs>();
        m_dialogs = dialogs.get();
        m_service = std::make_unique<DesktopPrintService>(std::move(dialogs), m_folder.filePath(u"Documents"_s));
    }

    QString path(const QString& name) const { return m_folder.filePath(name); }

    static QByteArray contents(const QString& path)
    {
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
        QFile probe(folder + u"/probe"_s);
        if (!probe.open(QIODevice::WriteOnly)) {
            return folder;
        }
        probe.remove();
        return u"/proc"_s;
    }

    QTemporaryDir m_folder;
    FakePrintDialogs* m_dialogs = nullptr;
    std::unique_ptr<DesktopPrintService> m_service;
};

TEST_F(DesktopPrintServiceTest, PrintingToAPdfFileWritesTheBytesUnchanged)
{
    const QString target = path(u"printed.pdf"_s);
    m_dialogs->printerChoice = [&target](QPrinter* printer) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(target);
        return true;
    };
    EXPECT_EQ(runTask(m_service->printPdf(u"Playbook.pdf"_s, kBytes)), PrintOutcome::completed);
    EXPECT_EQ(m_dialogs->printerJobName, u"Playbook.pdf"_s);
    EXPECT_EQ(contents(target), kBytes);
}

TEST_F(DesktopPrintServiceTest, CancellingADialogIsNoFailureAndWritesNothing)
{
    m_dialogs->printerChoice = [this](QPrinter* printer) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path(u"printed.pdf"_s));
        return false;
    };
    EXPECT_EQ(runTask(m_service->printPdf(u"Playbook.pdf"_s, kBytes)), PrintOutcome::cancelled);
    EXPECT_EQ(runTask(m_service->savePdf(u"playbook.pdf"_s, kBytes)), PrintOutcome::cancelled);
    EXPECT_EQ(m_dialogs->printerDialogs, 1);
    EXPECT_EQ(m_dialogs->suggestedPaths.size(), 1);
    EXPECT_TRUE(QDir(m_folder.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(DesktopPrintServiceTest, SavingStartsInDocumentsAndAppendsPdf)
{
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
    m_dialogs->printerChoice = [&target](QPrinter* printer) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(target);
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
        EXPECT_GT(failure.size(), target.size() + 2);
    }
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(QDir(QFileInfo(target).path()).entryList(QDir::Files).filter(u"playbook"_s).isEmpty());
}

} // namespace
