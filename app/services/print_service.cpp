/*
 * Supplies a default preview that refuses its callers, and page rendering built on whichever
 * openPreview() the service has.
 */
#include "print_service.h"

#include <app/services/preview_document.h>
#include <app/services/print_error.h>

using namespace Qt::StringLiterals;

QCoro::Task<std::shared_ptr<PreviewDocument>> PrintService::openPreview(QByteArray bytes)
{
    Q_UNUSED(bytes);
    throw PrintError(u"This print service shows no preview"_s);
    // Not reached, but a co_return makes this function a coroutine, so the exception surfaces when
    // the task is awaited.
    co_return std::shared_ptr<PreviewDocument>();
}

QCoro::Task<QList<QImage>> PrintService::renderPages(QByteArray bytes, double pixelsPerPoint)
{
    const std::shared_ptr<PreviewDocument> document = co_await openPreview(std::move(bytes));
    QList<QImage> pages;
    pages.reserve(document->pageCount());
    for (int page = 0; page < document->pageCount(); ++page) {
        pages.append(document->renderPage(page, PreviewDocument::pixelsOf(document->pagePointSize(page), pixelsPerPoint)));
    }
    co_return pages;
}
