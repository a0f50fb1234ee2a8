/*
 * Lists the cuts of a game and handles the mouse itself instead of leaving it to QListView, whose
 * selection, editing and dragging are switched off. A press records the row and whether it hit the
 * menu button; the release compares that with where it lands and sends rowActivated, menuRequested
 * or nothing. Hit tests, hover and the menu's anchor all take their rectangles from
 * CutRowDelegate::layout, in viewport coordinates. Changed data leads to a new layout only when
 * heights may have changed.
 */
#include "cut_list_view.h"

#include <app/controllers/film/game_cuts_model.h>

#include <QMouseEvent>
#include <QScrollBar>

namespace {

// Rows whose data changed at once beyond this are laid out again without looking at each.
constexpr int kMaxRowsCheckedForHeight = 64;
constexpr int kWheelStepPx = 20;

} // namespace

CutListView::CutListView(GameCutsModel* model, QWidget* parent)
    : QListView(parent), m_model(model), m_delegate(new CutRowDelegate(this))
{
    setObjectName(QStringLiteral("game-film-rows"));
    // The view does not take ownership of a delegate; this one is deleted because it was made as
    // the view's child.
    setItemDelegate(m_delegate);
    setModel(model);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    // Rows differ in height, and uniform sizes would let the view use one row's height for all of
    // them.
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(kWheelStepPx);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The pane's dark background shows through, as it did behind the rows.
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::PointingHandCursor);
}

QStringList CutListView::cutIds() const
{
    QStringList ids;
    ids.reserve(m_model->rowCount());
    for (const GameCutRow& row : m_model->items()) {
        ids.append(row.cut.id);
    }
    return ids;
}

// Empty for an unknown id. A row scrolled out of sight still has a rectangle, lying outside the
// viewport.
QRect CutListView::rowRect(const QString& cutId) const
{
    const int row = m_model->rowOf(cutId);
    return row < 0 ? QRect() : visualRect(m_model->index(row));
}

CutRowLayout CutListView::rowLayout(const QString& cutId) const
{
    const int row = m_model->rowOf(cutId);
    if (row < 0) {
        return {};
    }
    const QModelIndex index = m_model->index(row);
    return CutRowDelegate::layout(m_model->at(row), visualRect(index), rowOption(index).font);
}

// Gives a popup a real widget to hang under, although the menu button is only a rectangle in a
// row. One widget is made on first use and moved on later calls, so an earlier result follows the
// newest row. Null means there is no menu rectangle or it is scrolled out of view.
QWidget* CutListView::menuAnchor(const QString& cutId)
{
    const QRect menu = rowLayout(cutId).menu;
    if (menu.isEmpty() || !viewport()->rect().intersects(menu)) {
        return nullptr;
    }
    if (!m_menuAnchor) {
        m_menuAnchor = new QWidget(viewport());
        m_menuAnchor->setObjectName(QStringLiteral("row-menu"));
        // The anchor lies over the menu button, so it must let the mouse through for presses to
        // reach the viewport.
        m_menuAnchor->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_menuAnchor->setAttribute(Qt::WA_NoSystemBackground);
    }
    m_menuAnchor->setGeometry(menu);
    m_menuAnchor->show();
    return m_menuAnchor;
}

QStyleOptionViewItem CutListView::rowOption(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // initViewItemOption fills in what belongs to the view, such as the font, but knows no row, so
    // the rectangle is set after it.
    option.rect = visualRect(index);
    return option;
}

bool CutListView::onMenu(const QModelIndex& index, const QPoint& pos) const
{
    if (!index.isValid()) {
        return false;
    }
    const QStyleOptionViewItem option = rowOption(index);
    return CutRowDelegate::layout(m_model->at(index.row()), option.rect, option.font).menu.contains(pos);
}

void CutListView::hoverAt(const QPoint& pos)
{
    // A point outside the viewport counts as no row, which clears the hover.
    const QModelIndex index = viewport()->rect().contains(pos) ? indexAt(pos) : QModelIndex();
    const bool menu = onMenu(index, pos);
    // The menu flag is compared too, because moving on or off the button within one row also
    // changes what is drawn.
    if (index == m_hovered && menu == m_hoveredOnMenu) {
        return;
    }
    const QModelIndex before = m_hovered;
    m_hovered = index;
    m_hoveredOnMenu = menu;
    m_delegate->setHover(index, menu);
    if (before.isValid()) {
        viewport()->update(visualRect(before));
    }
    if (index.isValid()) {
        viewport()->update(visualRect(index));
    }
}

void CutListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    // Kept as a persistent index: it follows its row when others are inserted before the release
    // and turns invalid when the row is removed.
    m_pressed = indexAt(pos);
    m_pressedOnMenu = onMenu(m_pressed, pos);
    event->accept();
}

void CutListView::mouseMoveEvent(QMouseEvent* event)
{
    hoverAt(event->position().toPoint());
    event->accept();
}

void CutListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QModelIndex pressed = m_pressed;
    const bool pressedOnMenu = m_pressedOnMenu;
    // The press is cleared before any signal is sent, so a slot that opens a menu or changes the
    // model finds no old press left behind.
    m_pressed = QPersistentModelIndex();
    m_pressedOnMenu = false;
    event->accept();
    // A row's tap, as a button's: pressed and released on the same row (on its menu button for the
    // menu).
    if (!pressed.isValid() || indexAt(pos) != pressed || !viewport()->rect().contains(pos)) {
        return;
    }
    // Both ends must agree: from menu to menu opens the menu, from row to row activates the row,
    // and a slide from one to the other does nothing.
    if (pressedOnMenu) {
        if (onMenu(pressed, pos)) {
            emit menuRequested(m_model->at(pressed.row()).cut.id);
        }
        return;
    }
    if (!onMenu(pressed, pos)) {
        emit rowActivated(pressed.row());
    }
}

// Qt sends this in place of the second press. Without it the second release would find no pressed
// row, and a quick second tap would be lost.
void CutListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is a press like the first.
    mousePressEvent(event);
}

bool CutListView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        // A point outside the viewport, so the last hovered row is repainted without its hover.
        hoverAt(QPoint(-1, -1));
    }
    return QListView::viewportEvent(event);
}

void CutListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    if (!topLeft.isValid() || !bottomRight.isValid()) {
        return;
    }
    // A row that gained or lost its chips (or its menu) changes height: the rows are laid out again.
    if (bottomRight.row() - topLeft.row() >= kMaxRowsCheckedForHeight) {
        // A difference of 64 means 65 rows, so up to 64 are checked one by one. The delayed layout
        // runs once for several requests made before control returns to the event loop.
        scheduleDelayedItemsLayout();
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        // One changed height is enough to stop looking, since it moves every row below it.
        if (m_delegate->heightChanged(option, m_model->index(row))) {
            scheduleDelayedItemsLayout();
            return;
        }
    }
}
