/*
 * Sizes a grid of play cards to the view's width and turns a click or key on a card into a request
 * carrying its row. A resize leads to updateCellSize, which gives the delegate and the list the
 * same cell size; changes of cells or rows end in refit, which reports a new least height to the
 * layout. The input handlers leave the toggling itself to the receiver of toggleRequested.
 */
#include "wristband_picker_view.h"

#include <app/controllers/playbook/print_picker_model.h>
#include <app/widgets/card_grid.h>
#include <app/widgets/play_thumbnail_renderer.h>
#include <app/widgets/playbook/wristband_card_delegate.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

using namespace Qt::StringLiterals;

WristbandPickerView::WristbandPickerView(QWidget* parent) : QListView(parent)
{
    setUpCardGrid(this);
    m_thumbnails = new PlayThumbnailRenderer(this);
    // Cards are painted on the viewport, so that is what has to be refreshed when a picture is
    // done.
    connect(m_thumbnails, &PlayThumbnailRenderer::pictureReady, viewport(), qOverload<>(&QWidget::update));
    m_delegate = new WristbandCardDelegate(m_thumbnails, this);
    setItemDelegate(m_delegate);
    // The delegate must exist by now, since updateCellSize passes the size on to it.
    updateCellSize();
}

void WristbandPickerView::setPickerModel(PrintPickerModel* model)
{
    m_model = model;
    // The delegate keeps content keys by row, so it must follow the same model as the view.
    m_delegate->setModel(model);
    setModel(model);
    if (model != nullptr) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &WristbandPickerView::refit);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &WristbandPickerView::refit);
        connect(model, &QAbstractItemModel::modelReset, this, &WristbandPickerView::refit);
    }
    refit();
}

QRect WristbandPickerView::cardRect(int row) const
{
    if (m_model == nullptr || row < 0 || row >= m_model->rowCount()) {
        return {};
    }
    return WristbandCardDelegate::cardRect(visualRect(m_model->index(row)));
}

QSize WristbandPickerView::minimumSizeHint() const
{
    const int count = m_model != nullptr ? m_model->rowCount() : 0;
    // Rounds up to whole rows: 3 plays need (3 + 4) / 5 = 1 row, 7 need 2, and 12 would need 3 but
    // are held to kRowsShown. Without plays the height is 0.
    const int rows = std::min(kRowsShown, (count + kColumns - 1) / kColumns);
    return {QListView::minimumSizeHint().width(), rows * m_cellSize.height()};
}

void WristbandPickerView::refit()
{
    const int least = minimumSizeHint().height();
    // m_least starts at -1, so the first call gets through; later ones do so only when the height
    // differs.
    if (least != m_least) {
        m_least = least;
        updateGeometry();
    }
}

void WristbandPickerView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    updateCellSize();
}

void WristbandPickerView::updateCellSize()
{
    // Five cells across the width; each holds a card twice as wide as high and the gap around it
    // (half on each side), so that cards stand 8 apart. The scroll bar's room is always kept, so
    // that its coming and going never changes the cells (which would change whether it is needed).
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    const int width = contentsRect().width() - scrollBar;
    // With 640 px of contents and a 16 px scroll bar the cell is 624 / 5 = 124 wide, its card 116,
    // and the cell 58 + 8 = 66 high. A very narrow view stops at a 40 px card.
    const int cellWidth = std::max(WristbandCardDelegate::kGap + 40, width / kColumns);
    const int cardWidth = cellWidth - WristbandCardDelegate::kGap;
    const QSize cell(cellWidth, cardWidth / 2 + WristbandCardDelegate::kGap);
    if (cell == m_cellSize) {
        return;
    }
    m_cellSize = cell;
    m_delegate->setCellSize(cell);
    setGridSize(cell);
    verticalScrollBar()->setSingleStep(cell.height() / 4);
    refit();
}

bool WristbandPickerView::isLocked(const QModelIndex& index) const
{
    return index.isValid() && index.data(PrintPickerModel::LockedRole).toBool();
}

void WristbandPickerView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = QPersistentModelIndex();
    if (event->button() == Qt::LeftButton) {
        // A persistent index follows its card if rows shift before the release.
        m_pressed = indexAt(event->position().toPoint());
    }
    QListView::mousePressEvent(event);
}

void WristbandPickerView::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex over = indexAt(event->position().toPoint());
    viewport()->setCursor(over.isValid() && !isLocked(over) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

void WristbandPickerView::mouseReleaseEvent(QMouseEvent* event)
{
    // Taken out before anything else, so that one press gives at most one toggle.
    const QModelIndex pressed = std::exchange(m_pressed, QPersistentModelIndex());
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !pressed.isValid()) {
        return;
    }
    const QModelIndex released = indexAt(event->position().toPoint());
    if (released == pressed && !isLocked(released)) {
        emit toggleRequested(released.row());
    }
}

void WristbandPickerView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && current.isValid()) {
        if (!isLocked(current)) {
            emit toggleRequested(current.row());
        }
        // Accepted for a locked card too, so that the key goes no further.
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void WristbandPickerView::scrollContentsBy(int dx, int dy)
{
    // The cards scrolled away need no pictures; the ones coming into view ask when painted.
    m_thumbnails->forgetPending();
    QListView::scrollContentsBy(dx, dy);
}
