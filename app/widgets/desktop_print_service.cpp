#include "desktop_print_service.h"

#include <app/services/print_error.h>
#include <app/widgets/pdf_page_printer.h>

#include <QDir>
#include <QPrinter>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

DesktopPrintService::DesktopPrintService(std::unique_ptr<PrintDialogs> dialogs, QString documentsFolder)
    : m_dialogs(std::move(dialogs)), m_documentsFolder(std::move(documentsFolder))
{
}

QString DesktopPrintService::defaultDocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString DesktopPrintService::withPdfSuffix(const QString& name)
{
    return name.endsWith(u".pdf"_s, Qt::CaseInsensitive) ? name : name + u".pdf"_s;
}

void DesktopPrintService::writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    const auto fail = [&file, &path] {
        const QString error = file.errorString();
        file.cancelWriting();
        throw PrintError(u"%1: %2"_s.arg(QDir::toNativeSeparators(path), error));
    };
    if (!file.open(QIODevice::WriteOnly)) {
        fail();
    }
    if (file.write(bytes) != bytes.size()) {
        fail();
    }
    if (!file.commit()) {
        fail();
    }
}

QCoro::Task<PrintOutcome> DesktopPrintService::printPdf(QString jobName, QByteArray bytes)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    if (!co_await m_dialogs->choosePrinter(&printer)) {
        co_return PrintOutcome::cancelled;
    }
    // "Print to File (PDF)": the document is already a PDF.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        writeFile(printer.outputFileName(), bytes);
        co_return PrintOutcome::completed;
    }
    if (const std::optional<QString> failure = PdfPagePrinter::print(bytes, printer)) {
        throw PrintError(*failure);
    }
    co_return PrintOutcome::completed;
}

QCoro::Task<PrintOutcome> DesktopPrintService::savePdf(QString suggestedName, QByteArray bytes)
{
    const QString suggested = QDir(m_documentsFolder).filePath(withPdfSuffix(suggestedName));
    const std::optional<QString> chosen = co_await m_dialogs->chooseSavePath(suggested);
    if (!chosen) {
        co_return PrintOutcome::cancelled;
    }
    writeFile(withPdfSuffix(*chosen), bytes);
    co_return PrintOutcome::completed;
}
