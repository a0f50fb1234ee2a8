#include "qt_print_media.h"

#include "pdf_page_printer.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

class QtPrintJob : public PrintJob {
public:
    explicit QtPrintJob(const QString& jobName) : m_printer(QPrinter::HighResolution) { m_printer.setDocName(jobName); }

    QString jobName() const override { return m_printer.docName(); }

    QDialog* makeDialog(QWidget* parent) override
    {
        auto* dialog = new QPrintDialog(&m_printer, parent);
        // Every page is printed: the document comes whole.
        dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize
                           | QAbstractPrintDialog::PrintCollateCopies);
        return dialog;
    }

    void setOutputFile(const QString& path) override
    {
        m_printer.setOutputFormat(QPrinter::PdfFormat);
        m_printer.setOutputFileName(path);
    }

    QString outputFile() const override
    {
        return m_printer.outputFormat() == QPrinter::PdfFormat ? m_printer.outputFileName() : QString();
    }

    PrintMediaStatus print(const QByteArray& pdf, QString* error) override
    {
        if (const std::optional<QString> failure = PdfPagePrinter::print(pdf, m_printer)) {
            *error = *failure;
            return PrintMediaStatus::failed;
        }
        return PrintMediaStatus::ok;
    }

private:
    QPrinter m_printer;
};

} // namespace

std::unique_ptr<PrintJob> QtPrintMedia::newJob(const QString& jobName) const
{
    return std::make_unique<QtPrintJob>(jobName);
}

PrintMediaStatus QtPrintMedia::renderPages(const QByteArray& pdf, double pixelsPerPoint, QList<QImage>* pages,
                                           QString* error) const
{
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
        *error = u"The document could not be read"_s;
        return PrintMediaStatus::failed;
    }
    const double scale = std::isfinite(pixelsPerPoint) && pixelsPerPoint > 0.0 ? std::min(pixelsPerPoint, 8.0) : 1.0;
    pages->clear();
    for (int page = 0; page < document.pageCount(); ++page) {
        const QSizeF points = document.pagePointSize(page);
        const QSize pixels(std::max(1, static_cast<int>(std::lround(points.width() * scale))),
                           std::max(1, static_cast<int>(std::lround(points.height() * scale))));
        pages->append(PdfPagePrinter::pageOnWhite(document, page, pixels));
    }
    return PrintMediaStatus::ok;
}

extern "C" __attribute__((visibility("default"))) const PrintMedia* gridwright_print_media()
{
    static const QtPrintMedia media;
    return &media;
}
