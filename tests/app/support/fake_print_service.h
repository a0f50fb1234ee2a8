#pragma once

#include <app/services/preview_document.h>
#include <app/services/print_error.h>
#include <app/services/print_service.h>

#include <QColor>
#include <QImage>
#include <QStringList>

#include <memory>
#include <optional>

// A preview document of letter pages in one colour that counts the pages it renders.
class FakePreviewDocument : public PreviewDocument {
public:
    FakePreviewDocument(int pages, QColor colour) : m_pages(pages), m_colour(colour) {}

    QList<int> renderedPages;

    int pageCount() const override { return m_pages; }
    QSizeF pagePointSize(int page) const override
    {
        return page >= 0 && page < m_pages ? QSizeF(612, 792) : QSizeF();
    }
    QImage renderPage(int page, QSize pixels) override
    {
        renderedPages.append(page);
        QImage picture(pixels, QImage::Format_RGB32);
        picture.fill(m_colour);
        return picture;
    }

private:
    int m_pages;
    QColor m_colour;
};

// A print service that records what it is handed and answers as a test tells it: prints and saves
// complete (or are cancelled, or fail with `failure`), previews are documents of `previewPages`
// pages in `previewColour`, the last one kept in `lastPreview`.
class FakePrintService : public PrintService {
public:
    QStringList printJobs;
    QStringList savedNames;
    QByteArray lastBytes;
    int previews = 0;
    PrintOutcome outcome = PrintOutcome::completed;
    std::optional<QString> failure;
    std::optional<QString> previewFailure;
    int previewPages = 1;
    QColor previewColour = Qt::white;
    std::shared_ptr<FakePreviewDocument> lastPreview;

    QCoro::Task<PrintOutcome> printPdf(QString jobName, QByteArray bytes) override
    {
        printJobs.append(jobName);
        lastBytes = bytes;
        if (failure) {
            throw PrintError(*failure);
        }
        co_return outcome;
    }

    QCoro::Task<PrintOutcome> savePdf(QString suggestedName, QByteArray bytes) override
    {
        savedNames.append(suggestedName);
        lastBytes = bytes;
        if (failure) {
            throw PrintError(*failure);
        }
        co_return outcome;
    }

    QCoro::Task<std::shared_ptr<PreviewDocument>> openPreview(QByteArray bytes) override
    {
        ++previews;
        lastBytes = bytes;
        if (previewFailure) {
            throw PrintError(*previewFailure);
        }
        lastPreview = std::make_shared<FakePreviewDocument>(previewPages, previewColour);
        std::shared_ptr<PreviewDocument> opened = lastPreview;
        co_return opened;
    }
};
