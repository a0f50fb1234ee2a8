/*
 * Shows one page of a preview document at a size fixed in the constructor: the page size in points
 * and the scale give the picture's pixels, and the frame is added around them.
 */
#include "preview_page_view.h"

#include <app/services/preview_document.h>

#include <QPainter>

namespace {

// The frame line around the page.
constexpr int kFrame = 1;

} // namespace

// m_document is declared before m_pixels, so it is already set when the page size is read through
// it. The document must not be null.
PreviewPageView::PreviewPageView(std::shared_ptr<PreviewDocument> document, int page, double pixelsPerPoint, QWidget* parent)
    : QWidget(parent), m_document(std::move(document)), m_page(page),
      m_pixels(PreviewDocument::pixelsOf(m_document->pagePointSize(page), pixelsPerPoint))
{
    setFixedSize(sizeHint());
}

QSize PreviewPageView::sizeHint() const
{
    return m_pixels + QSize(2 * kFrame, 2 * kFrame);
}

void PreviewPageView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // If renderPage gives a null image, the page is painted white and the next paint asks for it
    // again.
    if (m_picture.isNull()) {
        m_picture = m_document->renderPage(m_page, m_pixels);
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, hence the -1 on
    // both.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_picture.isNull()) {
        painter.fillRect(rect().adjusted(kFrame, kFrame, -kFrame, -kFrame), Qt::white);
    } else {
        painter.drawImage(kFrame, kFrame, m_picture);
    }
}
