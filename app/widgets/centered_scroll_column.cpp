#include "centered_scroll_column.h"

#include <QBoxLayout>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

namespace {

// Keeps the column where it is when the vertical scroll bar comes and goes: the page gives up
// the bar's width on its right margin while the bar shows, so the column neither narrows nor
// moves (a narrow window would otherwise rewrap every line when the content outgrows it).
class ScrollBarRoom : public QObject {
public:
    ScrollBarRoom(QScrollBar* bar, QBoxLayout* pageLayout, QMargins margins)
        : QObject(bar), m_bar(bar), m_pageLayout(pageLayout), m_margins(margins)
    {
        bar->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_bar && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
            apply();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        QMargins margins = m_margins;
        if (m_bar->isVisibleTo(m_bar->parentWidget())) {
            margins.setRight(qMax(0, margins.right() - m_bar->sizeHint().width()));
        }
        m_pageLayout->setContentsMargins(margins);
    }

    QScrollBar* m_bar;
    QBoxLayout* m_pageLayout;
    QMargins m_margins;
};

} // namespace

QVBoxLayout* addCenteredScrollColumn(QWidget* screen, QBoxLayout* layout, int maxWidth, QMargins margins)
{
    auto* scroll = new QScrollArea(screen);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    auto* page = new QWidget();
    scroll->setWidget(page);
    // After setWidget, which turns the widget's background filling on.
    page->setAutoFillBackground(false);
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(margins);
    new ScrollBarRoom(scroll->verticalScrollBar(), pageLayout, margins);

    auto* column = new QWidget(page);
    if (maxWidth > 0) {
        column->setMaximumWidth(maxWidth);
    }
    pageLayout->addWidget(column);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    return columnLayout;
}
