#pragma once

#include <app/widgets/print_media.h>

// The print plug-in on Qt Print Support and Qt PDF: QPrintDialog over a QPrinter per job, printers
// fed by PdfPagePrinter, previews of documents loaded into QPdfDocument.
class QtPrintMedia : public PrintMedia {
public:
    std::unique_ptr<PrintJob> newJob(const QString& jobName) const override;
    PrintMediaStatus openPreview(const QByteArray& pdf, std::unique_ptr<PreviewDocument>* document,
                                 QString* error) const override;
};
