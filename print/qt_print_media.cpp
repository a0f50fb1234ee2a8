#include "qt_print_media.h"

#include "pdf_page_printer.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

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

// A document loaded from its bytes, which it keeps for QtPdf to read.
class QtPreviewDocument : public PreviewDocument {
public:
    explicit QtPreviewDocument(const QByteArray& pdf)
    {
        m_buffer.setData(pdf);
        m_buffer.open(QIODevice::ReadOnly);
        m_document.load(&m_buffer);
    }

    bool isReady() const { return m_document.status() == QPdfDocument::Status::Ready && m_document.pageCount() > 0; }

    int pageCount() const override { return m_document.pageCount(); }

    QSizeF pagePointSize(int page) const override
    {
        return page >= 0 && page < m_document.pageCount() ? m_document.pagePointSize(page) : QSizeF();
    }

    QImage renderPage(int page, QSize pixels) override
    {
        if (page < 0 || page >= m_document.pageCount() || pixels.isEmpty()) {
            return QImage();
        }
        return PdfPagePrinter::pageOnWhite(m_document, page, pixels);
    }

private:
    QBuffer m_buffer;
    QPdfDocument m_document;
};

} // namespace

std::unique_ptr<PrintJob> QtPrintMedia::newJob(const QString& jobName) const
{
    return std::make_unique<QtPrintJob>(jobName);
}

PrintMediaStatus QtPrintMedia::openPreview(const QByteArray& pdf, std::unique_ptr<PreviewDocument>* document,
                                           QString* error) const
{
    // QtPdf sets its renderer up with the first document and tears it down, returning all its
    // memory, with the last one. A preview loads a new document at every change: one document that
    // lives as long as the plug-in keeps the renderer, its fonts and its memory from one to the next.
    static QPdfDocument* const keepsRendererUp = new QPdfDocument();
    Q_UNUSED(keepsRendererUp);
    auto loaded = std::make_unique<QtPreviewDocument>(pdf);
    if (!loaded->isReady()) {
        *error = u"The document could not be read"_s;
        return PrintMediaStatus::failed;
    }
    *document = std::move(loaded);
    return PrintMediaStatus::ok;
}

extern "C" __attribute__((visibility("default"))) const PrintMedia* gridwright_print_media()
{
    static const QtPrintMedia media;
    return &media;
}
