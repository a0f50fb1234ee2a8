#pragma once

#include <app/services/print_service.h>
#include <app/widgets/print_dialogs.h>

#include <memory>

// The print service of the desktop: the print dialog and a save dialog standing in for the share
// sheet (PrintDialogs), files written through QSaveFile so that a failed write leaves no file and
// an existing file whole, and printers fed by PdfPagePrinter.
class DesktopPrintService : public PrintService {
public:
    // `documentsFolder` is where the save dialog starts; by default the user's documents folder.
    explicit DesktopPrintService(std::unique_ptr<PrintDialogs> dialogs, QString documentsFolder = defaultDocumentsFolder());

    QCoro::Task<PrintOutcome> printPdf(QString jobName, QByteArray bytes) override;
    QCoro::Task<PrintOutcome> savePdf(QString suggestedName, QByteArray bytes) override;

    static QString defaultDocumentsFolder();
    // `name` with ".pdf" appended unless it ends in ".pdf" (in any case).
    static QString withPdfSuffix(const QString& name);
    // Writes `bytes` to `path` whole or not at all; fails with a PrintError naming the file and its
    // error.
    static void writeFile(const QString& path, const QByteArray& bytes);

private:
    std::unique_ptr<PrintDialogs> m_dialogs;
    QString m_documentsFolder;
};
