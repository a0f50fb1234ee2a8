#pragma once

#include <app/widgets/print_media.h>

// The print plug-in on Qt Print Support and Qt PDF: QPrintDialog over a QPrinter per job, printers
// fed by PdfPagePrinter, preview pages rendered by QPdfDocument.
class QtPrintMedia : public PrintMedia {
public:
    std::unique_ptr<PrintJob> newJob(const QString& jobName) const override;
    PrintMediaStatus renderPages(const QByteArray& pdf, double pixelsPerPoint, QList<QImage>* pages,
                                 QString* error) const override;
};
