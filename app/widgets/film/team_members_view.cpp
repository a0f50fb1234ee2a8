/*
 * Shows the roster without scroll bars and turns a click on a row's menu button, or a key on the
 * current row, into menuRequested(). Both ways go through menuButtonRect(), where an empty
 * rectangle means there is no menu to open. The height does not follow the model by itself:
 * fitToRows() has to be called after the model is set and whenever its row count changes.
 */
#include "team_members_view.h"

#include <app/controllers/film/team_members_model.h>
#include <app/widgets/film/team_member_delegate.h>

#include <QKeyEvent>
#include <QMouseEvent>

TeamMembersView::TeamMembersView(QWidget* parent) : QListView(parent)
{
    setItemDelegate(new TeamMemberDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Lets the view measure one row for all; this holds because the delegate gives every row
    // kRowHeight.
    setUniformItemSizes(true);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TeamMembersView::fitToRows()
{
    const int rows = model() != nullptr ? model()->rowCount() : 0;
    // Five rows make 5 * 64 = 320 pixels; no model or no rows make 0.
    setFixedHeight(rows * TeamMemberDelegate::kRowHeight);
}

QRect TeamMembersView::menuButtonRect(int row) const
{
    if (model() == nullptr || row < 0 || row >= model()->rowCount()) {
        return {};
    }
    const QModelIndex index = model()->index(row, 0);
    if (!index.data(TeamMembersModel::HasMenuRole).toBool()) {
        return {};
    }
    return TeamMemberDelegate::menuButtonRect(visualRect(index));
}

void TeamMembersView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    // A click beside the rows gives an invalid index, whose row is -1, and so an empty rectangle
    // that contains no point.
    const QRect button = menuButtonRect(index.row());
    if (index.isValid() && button.contains(event->position().toPoint())) {
        emit menuRequested(index.data(TeamMembersModel::UidRole).toString(),
                           viewport()->mapToGlobal(button.bottomLeft()));
    }
}

void TeamMembersView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex index = currentIndex();
    if (index.isValid() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Menu)) {
        const QRect button = menuButtonRect(index.row());
        // On a row without a menu the key falls through to the list's own handling.
        if (!button.isEmpty()) {
            emit menuRequested(index.data(TeamMembersModel::UidRole).toString(),
                               viewport()->mapToGlobal(button.bottomLeft()));
            return;
        }
    }
    QListView::keyPressEvent(event);
}
