/*
 * Sends finished PDF bytes to a printer, to a preview or to a file. Printing and previewing go
 * through media(), which asks the loader for the plug-in and keeps the pointer once it has one;
 * saving only needs the dialogs. Files from both the print and the save path are written by
 * writeFile. A cancelled dialog is an ordinary outcome, while failures are thrown as PrintError
 * out of the awaited task.
 */
#include "desktop_print_service.h"

#include <app/services/print_error.h>
#include <app/widgets/print_media.h>
#include <app/widgets/print_media_library.h>

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

// An empty `loadMedia`, the default argument, is replaced here, because calling an empty
// std::function in media() would throw std::bad_function_call.
DesktopPrintService::DesktopPrintService(std::unique_ptr<PrintDialogs> dialogs, QString documentsFolder,
                                         MediaLoader loadMedia)
    : m_dialogs(std::move(dialogs)), m_documentsFolder(std::move(documentsFolder)),
      m_loadMedia(loadMedia ? std::move(loadMedia) : MediaLoader(&PrintMediaLibrary::load))
{
}

const PrintMedia& DesktopPrintService::media()
{
    if (m_media == nullptr) {
        QString error;
        m_media = m_loadMedia(&error);
        if (m_media == nullptr) {
            throw PrintError(error);
        }
    }
    return *m_media;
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
    // Always throws, so the checks below need no return after it. The error text is read before
    // the writing is cancelled, while it still describes the step that failed.
    const auto fail = [&file, &path] {
        const QString error = file.errorString();
        file.cancelWriting();
        throw PrintError(u"%1: %2"_s.arg(QDir::toNativeSeparators(path), error));
    };
    if (!file.open(QIODevice::WriteOnly)) {
        fail();
    }
    // A short write counts as a failure too, as does the -1 that write() answers on an error.
    if (file.write(bytes) != bytes.size()) {
        fail();
    }
    // Only commit() puts the new content in place of `path`; up to here the bytes are in a
    // temporary file.
    if (!file.commit()) {
        fail();
    }
}

QCoro::Task<PrintOutcome> DesktopPrintService::printPdf(QString jobName, QByteArray bytes)
{
    // The job lives in the coroutine's frame, so the reference given to the dialog stays valid
    // across the wait. Its output file is read only after the dialog has been accepted.
    const std::unique_ptr<PrintJob> job = media().newJob(jobName);
    if (!co_await m_dialogs->choosePrinter(*job)) {
        co_return PrintOutcome::cancelled;
    }
    // "Print to File (PDF)": the document is already a PDF.
    if (const QString file = job->outputFile(); !file.isEmpty()) {
        writeFile(file, bytes);
        co_return PrintOutcome::completed;
    }
    QString failure;
    if (job->print(bytes, &failure) != PrintMediaStatus::ok) {
        throw PrintError(failure);
    }
    co_return PrintOutcome::completed;
}

QCoro::Task<std::shared_ptr<PreviewDocument>> DesktopPrintService::openPreview(QByteArray bytes)
{
    std::unique_ptr<PreviewDocument> document;
    QString failure;
    if (media().openPreview(bytes, &document, &failure) != PrintMediaStatus::ok) {
        throw PrintError(failure);
    }
    co_return std::shared_ptr<PreviewDocument>(std::move(document));
}

QCoro::Task<PrintOutcome> DesktopPrintService::savePdf(QString suggestedName, QByteArray bytes)
{
    // "Plays" in the folder "/home/u/Documents" is suggested as "/home/u/Documents/Plays.pdf".
    const QString suggested = QDir(m_documentsFolder).filePath(withPdfSuffix(suggestedName));
    const std::optional<QString> chosen = co_await m_dialogs->chooseSavePath(suggested);
    if (!chosen) {
        co_return PrintOutcome::cancelled;
    }
    // The user may have typed another name, so the suffix is checked again: "a.PDF" stays as it
    // is, "a.txt" becomes "a.txt.pdf".
    writeFile(withPdfSuffix(*chosen), bytes);
    co_return PrintOutcome::completed;
}
