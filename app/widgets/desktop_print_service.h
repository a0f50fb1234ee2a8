#pragma once

#include <app/services/print_service.h>
#include <app/widgets/print_dialogs.h>

#include <functional>
#include <memory>

class PrintMedia;

// The print service of the desktop: the print dialog and a save dialog standing in for the share
// sheet (PrintDialogs), files written through QSaveFile so that a failed write leaves no file and
// an existing file whole. Printers and preview pages are the print plug-in's (PrintMedia), loaded
// at the first print or preview; saving needs no plug-in.
class DesktopPrintService : public PrintService {
public:
    // Answers the print plug-in, or null with the reason in words.
    using MediaLoader = std::function<const PrintMedia*(QString* error)>;

    // `documentsFolder` is where the save dialog starts; by default the user's documents folder.
    // `loadMedia` finds the print plug-in; by default PrintMediaLibrary::load.
    explicit DesktopPrintService(std::unique_ptr<PrintDialogs> dialogs, QString documentsFolder = defaultDocumentsFolder(),
                                 MediaLoader loadMedia = {});

    QCoro::Task<PrintOutcome> printPdf(QString jobName, QByteArray bytes) override;
    QCoro::Task<PrintOutcome> savePdf(QString suggestedName, QByteArray bytes) override;
    QCoro::Task<std::shared_ptr<PreviewDocument>> openPreview(QByteArray bytes) override;

    static QString defaultDocumentsFolder();
    // `name` with ".pdf" appended unless it ends in ".pdf" (in any case).
    static QString withPdfSuffix(const QString& name);
    // Writes `bytes` to `path` whole or not at all; fails with a PrintError naming the file and its
    // error.
    static void writeFile(const QString& path, const QByteArray& bytes);

private:
    // The plug-in, loaded on the first call; fails with a PrintError naming the file when it
    // cannot be loaded (and tries again at the next call).
    const PrintMedia& media();

    std::unique_ptr<PrintDialogs> m_dialogs;
    QString m_documentsFolder;
    MediaLoader m_loadMedia;
    const PrintMedia* m_media = nullptr;
};
