/*
 * Shows one content widget at its own size hint and pans it sideways. Construction, a resize of
 * the area and a layout request seen on the content all end in fitContent, which sizes the content
 * and pins the row's height to it. Wheel input moves the hidden horizontal scroll bar, whose range
 * still tells whether there is anything to scroll.
 */
#include "horizontal_scroll_row.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

HorizontalScrollRow::HorizontalScrollRow(QWidget* content, Qt::Alignment alignment, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setAlignment(alignment | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The controls take focus, not the row.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    fitContent();
}

QSize HorizontalScrollRow::sizeHint() const
{
    return widget() != nullptr ? widget()->sizeHint() : QSize();
}

QSize HorizontalScrollRow::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void HorizontalScrollRow::fitContent()
{
    QWidget* content = widget();
    if (content == nullptr) {
        return;
    }
    const QSize hint = content->sizeHint();
    content->resize(hint);
    setFixedHeight(hint.height());
}

void HorizontalScrollRow::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitContent();
}

bool HorizontalScrollRow::eventFilter(QObject* watched, QEvent* event)
{
    // With widgetResizable off the area leaves the content's size alone, so a changed size hint
    // has to be applied here.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) {
        fitContent();
    }
    return QScrollArea::eventFilter(watched, event);
}

void HorizontalScrollRow::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    const int steps = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar* bar = horizontalScrollBar();
    // An ignored event can travel on to a parent, such as a page that scrolls vertically.
    if (steps == 0 || bar->maximum() == 0) {
        event->ignore();
        return;
    }
    // A common wheel notch of 120 units moves the row by 60 pixels; setValue clamps at both ends.
    bar->setValue(bar->value() - steps / 2);
    event->accept();
}
