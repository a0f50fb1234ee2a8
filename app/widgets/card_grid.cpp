/*
 * Applies a fixed set of view options to a list view the caller owns, leaving its model and
 * delegate alone.
 */
#include "card_grid.h"

#include <QListView>

using namespace Qt::StringLiterals;

void setUpCardGrid(QListView* view)
{
    view->setViewMode(QListView::IconMode);
    view->setMovement(QListView::Static);
    view->setFlow(QListView::LeftToRight);
    view->setWrapping(true);
    view->setResizeMode(QListView::Adjust);
    // The view may take one item's size for the whole grid, so the delegate must give equal size
    // hints.
    view->setUniformItemSizes(true);
    view->setSpacing(0);
    view->setDragEnabled(false);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->setMouseTracking(true);
    view->viewport()->setAutoFillBackground(false);
    view->setStyleSheet(u"QListView { background: transparent; }"_s);
}
