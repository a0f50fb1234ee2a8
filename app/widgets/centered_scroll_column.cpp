#include "centered_scroll_column.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QWidget>

QVBoxLayout* addCenteredScrollColumn(QWidget* screen, QBoxLayout* layout, int maxWidth, QMargins margins)
{
    auto* scroll = new QScrollArea(screen);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);

    auto* page = new QWidget();
    page->setAutoFillBackground(false);
    scroll->setWidget(page);
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(margins);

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
