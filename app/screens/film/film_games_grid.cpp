/*
 * Lays out game cards in equal cells sized from the view's width, and turns mouse, key and menu
 * input into calls to open or delete a game. A left press starts a timer: a release on the same
 * card before it fires opens the game, while the timer firing asks for deletion and makes the
 * release that follows do nothing. The pressed index, the long press flag and the timer carry this
 * from press through move to release. The controller is held weakly, so the input handlers test it
 * before they call it.
 */
#include "film_games_grid.h"

#include <app/controllers/film/film_games_model.h>
#include <app/controllers/film/film_room_controller.h>
#include <app/screens/film/game_card_delegate.h>
#include <app/services/cloud_timeout.h>
#include <app/widgets/card_grid.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/view_task.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The arguments are held by value because the coroutine is suspended while the menu is open, and
// the controller may be gone when it resumes. The game is named by its id, as rows can shift
// meanwhile. An answer other than "delete", such as an invalid QVariant, whose text is empty, does
// nothing.
QCoro::Task<void> chooseGameMenuItem(QPointer<PopupMenu> menu, QPointer<QWidget> context,
                                     QPointer<FilmRoomController> controller, QString gameId)
{
    const QVariant chosen = co_await menu->open(context);
    if (controller && chosen.toString() == u"delete"_s) {
        controller->deleteGame(gameId);
    }
}

} // namespace

FilmGamesGrid::FilmGamesGrid(FilmRoomController* controller, QWidget* parent)
    : QListView(parent), m_controller(controller), m_timer(qtTimerFactory()())
{
    setObjectName(u"film-room-games"_s);
    setUpCardGrid(this);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // These 6 pixels and the 6 inside each outer cell add up to the 12 around the grid.
    setViewportMargins(kGap / 2, kGap / 2, kGap / 2, kGap / 2);
    m_delegate = new GameCardDelegate(controller, this);
    setItemDelegate(m_delegate);
    if (controller != nullptr) {
        setModel(controller->gamesModel());
        // Repaints just the card whose cover changed; a game that isn't in the model has a
        // negative row and is skipped.
        connect(controller, &FilmRoomController::coverChanged, this, [this](const QString& gameId) {
            const int row = m_controller ? m_controller->gamesModel()->rowOf(gameId) : -1;
            if (row >= 0) {
                update(model()->index(row, 0));
            }
        });
    }
    // Has to come after the delegate is made, since the new size is handed to it.
    updateCellSize();
}

// Defined here because the header only declares TimerSource, and the unique_ptr needs the full
// type to delete it.
FilmGamesGrid::~FilmGamesGrid() = default;

void FilmGamesGrid::setTimerSource(std::unique_ptr<TimerSource> timer)
{
    m_timer = std::move(timer);
}

QRect FilmGamesGrid::cardRect(const QString& gameId) const
{
    const int row = m_controller ? m_controller->gamesModel()->rowOf(gameId) : -1;
    return row >= 0 ? visualRect(model()->index(row, 0)) : QRect();
}

QString FilmGamesGrid::gameIdAt(const QModelIndex& index) const
{
    return index.isValid() ? index.data(FilmGamesModel::IdRole).toString() : QString();
}

void FilmGamesGrid::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    updateCellSize();
}

int FilmGamesGrid::layoutWidth() const
{
    // A left-to-right list view wraps its cells in the viewport's widest size less room for the
    // vertical scroll bar, whether or not the bar shows, so that the bar coming and going never
    // rewraps the cards. The cells are sized for that same width: sized for the viewport as it
    // is, one column too many would not fit, and the bar's coming and going would resize them
    // again and again.
    int width = maximumViewportSize().width();
    const QScrollBar* bar = verticalScrollBar();
    // Only a bar that comes and goes and takes a strip of its own needs room set aside. A bar with
    // a nonzero overlap is drawn over the cards, and for one that is always on or always off
    // maximumViewportSize already gives the right width.
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded
        && style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, bar) == 0) {
        int frame = 0;
        // In such styles the frame surrounds the contents alone and the bar stands outside it, so
        // the frame's two sides take width as well.
        if (style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, this) != 0) {
            QStyleOption option;
            option.initFrom(this);
            frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) * 2;
        }
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar) + frame;
    }
    return width;
}

void FilmGamesGrid::updateCellSize()
{
    // Each cell holds a card and the gap around it (half on each side), so that cards are kGap
    // apart and kGap from the grid's edge with the viewport's margins. A row of n cells fits
    // when n cells take at most the layout's width less one pixel.
    const int available = qMax(1, layoutWidth() - 1);
    // Rounding the column count up keeps cards within 320 pixels. With 996 available, 996 / 332
    // gives 3 columns and cards of exactly 320; with 1000 it gives 4 columns, cells 250 wide,
    // cards 238 wide and cells 178 + 12 = 190 high. The lower limits of 1 keep the division and
    // the card width valid in a view with almost no width.
    const int columns = qMax(1, int(std::ceil(double(available) / double(kMaxColumnWidth + kGap))));
    const int cellWidth = available / columns;
    const int cardWidth = qMax(1, cellWidth - kGap);
    const QSize cell(cellWidth, cardWidth * 3 / 4 + kGap);
    // Setting the grid size lays out all cards again, so an unchanged size stops here. The first
    // call always goes on, because a default QSize is invalid.
    if (cell == m_cellSize) {
        return;
    }
    m_cellSize = cell;
    m_delegate->setCellSize(cell);
    setGridSize(cell);
    verticalScrollBar()->setSingleStep(cell.height() / 4);
}

void FilmGamesGrid::mousePressEvent(QMouseEvent* event)
{
    // Clears what an earlier press may have left if its release never arrived, whichever button is
    // pressed now.
    m_longPressed = false;
    m_pressed = QPersistentModelIndex();
    m_timer->stop();
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            // The persistent index follows its card when rows move during the wait and turns
            // invalid if the card is removed, which the timer's handler tests.
            m_pressed = index;
            m_pressPos = event->position().toPoint();
            m_timer->start(kLongPressMs, [this] {
                if (!m_pressed.isValid() || !m_controller) {
                    return;
                }
                // Set before the call, so a release handled while deleteGame is running already
                // counts as the end of a long press.
                m_longPressed = true;
                m_controller->deleteGame(gameIdAt(m_pressed));
            });
        }
    }
    QListView::mousePressEvent(event);
}

void FilmGamesGrid::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both axes: 4 right and 4 down makes 8 and keeps the timer, 5 and
    // 4 makes 9 and stops it. Only the long press is given up; a release on the same card still
    // opens the game.
    if (m_timer->isActive() && (event->position().toPoint() - m_pressPos).manhattanLength() > kLongPressSlopPx) {
        m_timer->stop();
    }
    QListView::mouseMoveEvent(event);
}

void FilmGamesGrid::mouseReleaseEvent(QMouseEvent* event)
{
    m_timer->stop();
    // Both values are taken and cleared before the base class handles the release, so the next
    // press starts clean whichever way this method returns.
    const bool longPressed = std::exchange(m_longPressed, false);
    const QModelIndex pressed = std::exchange(m_pressed, QPersistentModelIndex());
    QListView::mouseReleaseEvent(event);
    if (longPressed || event->button() != Qt::LeftButton || !pressed.isValid()) {
        return;
    }
    const QModelIndex released = indexAt(event->position().toPoint());
    // A release on another card, or between cards, opens nothing.
    if (released == pressed && m_controller) {
        m_controller->openGame(gameIdAt(released));
    }
}

void FilmGamesGrid::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && current.isValid()) {
        if (m_controller) {
            m_controller->deleteGame(gameIdAt(current));
        }
        // Accepted even without a controller, so the key doesn't go on to the list view or its
        // parents.
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && current.isValid()) {
        if (m_controller) {
            m_controller->openGame(gameIdAt(current));
        }
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void FilmGamesGrid::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !m_controller || !m_controller->canEdit()) {
        // Ignoring the event lets Qt offer it to the parent widget.
        event->ignore();
        return;
    }
    // Makes the card under the menu the current one, so it's clear which game the menu is for.
    setCurrentIndex(index);
    openMenu(index, event->globalPos());
    event->accept();
}

void FilmGamesGrid::openMenu(const QModelIndex& index, const QPoint& globalPos)
{
    auto* menu = new PopupMenu();
    menu->setObjectName(u"film-room-card-menu"_s);
    PopupMenu::Item remove;
    remove.id = u"delete"_s;
    remove.text = u"Delete"_s;
    remove.iconName = u"delete"_s;
    remove.destructive = true;
    menu->addItem(remove);
    if (QWidget* top = window()) {
        // The menu is placed in the window's coordinates, so the global position is converted
        // first.
        menu->setPosition(top->mapFromGlobal(globalPos));
    }
    detachViewTask(this, chooseGameMenuItem(menu, this, m_controller, gameIdAt(index)), u"Couldn't open the menu: "_s);
}
