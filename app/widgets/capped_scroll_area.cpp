/*
 * Turns the content's wanted height and the page's height into the one height that a layout gives
 * this area. Nothing is cached: both size hints compute the cap when asked, and the event filter
 * only tells the layout to ask again.
 */
#include "capped_scroll_area.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

CappedScrollArea::CappedScrollArea(QWidget* content, QWidget* page, double share, QWidget* parent)
    : QScrollArea(parent), m_page(page), m_share(share)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed vertical policy makes the hinted height binding, so the layout neither stretches
    // nor squeezes the area.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setWidget(content);
    content->installEventFilter(this);
    if (m_page != nullptr) {
        m_page->installEventFilter(this);
    }
}

int CappedScrollArea::contentHeight() const
{
    const QWidget* content = widget();
    if (content == nullptr) {
        return 0;
    }
    // At least 1, so that a viewport without width still gives a valid width to measure for.
    const int width = std::max(1, viewport()->width());
    return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
}

int CappedScrollArea::cappedHeight() const
{
    const int wanted = contentHeight();
    if (m_page == nullptr) {
        return wanted;
    }
    // With a page 601 high and a share of 0.5 the cap is 300, the fraction cut off: content of 500
    // gets 300, content of 120 keeps 120.
    return std::min(wanted, static_cast<int>(m_page->height() * m_share));
}

QSize CappedScrollArea::sizeHint() const
{
    const int width = widget() != nullptr ? widget()->sizeHint().width() : 0;
    return {width, cappedHeight()};
}

QSize CappedScrollArea::minimumSizeHint() const
{
    return {0, cappedHeight()};
}

bool CappedScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    // The content asks for a new layout when a panel comes or goes; the page's height moves the cap.
    if ((watched == widget() && event->type() == QEvent::LayoutRequest)
        || (watched == m_page && event->type() == QEvent::Resize)) {
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}
