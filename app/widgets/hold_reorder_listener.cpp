/*
 * Watches the mouse events of the items through event filters and turns them into a hold, a drag
 * and a new order of m_items. m_phase goes from idle to pressed on a press, to held when the timer
 * has run out and to dragging on a move; stopHold() brings it back to idle from any of them. The
 * geometry is derived in layoutItems() from the list and the lifted, dragged and drop positions,
 * so each step changes those first and then lays out.
 */
#include "hold_reorder_listener.h"

#include <app/utils/qt_timer_source.h>

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>

#include <algorithm>

HoldReorderListener::HoldReorderListener(QWidget* parent) : QWidget(parent), m_timer(std::make_unique<QtTimerSource>())
{
}

HoldReorderListener::~HoldReorderListener() = default;

void HoldReorderListener::setTimerSource(std::unique_ptr<TimerSource> timer)
{
    // A null source is ignored, so m_timer is always set. The old one is stopped first, lest its
    // pending hold still fire.
    if (timer) {
        m_timer->stop();
        m_timer = std::move(timer);
    }
}

void HoldReorderListener::setItems(const QList<QWidget*>& items)
{
    // Done while the press and lift indices still refer to the old list.
    cancel();
    // The old items may be running a slot of their own (a click that led here): delete them later.
    for (QWidget* old : std::as_const(m_items)) {
        if (!items.contains(old)) {
            old->hide();
            old->deleteLater();
        }
    }
    m_items = items;
    for (QWidget* item : m_items) {
        item->setParent(this);
        watch(item);
        item->show();
    }
    updateGeometry();
    layoutItems();
}

void HoldReorderListener::setSpacing(int spacing)
{
    m_spacing = spacing;
    updateGeometry();
    layoutItems();
}

void HoldReorderListener::watch(QWidget* widget)
{
    // Children are watched as well, since a press that a button inside the item accepts does not
    // reach the item. Only the children present now are covered. Installing the filter again on a
    // kept item does not double it.
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

int HoldReorderListener::indexOfItem(QObject* watched) const
{
    // Climbs from the widget that got the event to the item containing it; arriving at the list
    // itself gives -1.
    for (QObject* object = watched; object != nullptr && object != this; object = object->parent()) {
        const qsizetype index = m_items.indexOf(static_cast<QWidget*>(object));
        if (index >= 0) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

bool HoldReorderListener::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int index = indexOfItem(watched);
        if (index >= 0 && mouse->button() == Qt::LeftButton) {
            onPress(index, mouse->globalPosition().toPoint());
        }
        // The press goes on to the item, which may still turn it into a click.
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_phase != Phase::idle && (mouse->buttons() & Qt::LeftButton)) {
            return onMove(mouse->globalPosition().toPoint());
        }
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_phase != Phase::idle) {
            return onRelease();
        }
        return false;
    case QEvent::TouchCancel:
        cancel();
        return false;
    default:
        return false;
    }
}

void HoldReorderListener::onPress(int index, QPoint globalPosition)
{
    // Ends an earlier hold without holdCancelled(), and must come before the new phase is set, as
    // it resets the phase to idle.
    stopHold();
    m_phase = Phase::pressed;
    m_pressIndex = index;
    m_pressGlobal = globalPosition;
    emit pressStarted(index, globalPosition);
    // The two waits add up to m_delayMs: with 1000 the item lifts at 500 and the hold completes
    // 500 later. With a delay of 300 it lifts at 300 and the second wait is 0.
    const int liftDelay = std::min(kLiftDelayMs, m_delayMs);
    m_timer->start(liftDelay, [this, index, liftDelay] {
        lift(index);
        m_timer->start(m_delayMs - liftDelay, [this, index] {
            // The hold is complete: the item settles and may now be dragged.
            m_phase = Phase::held;
            settle();
            emit holdCompleted(index, m_pressGlobal);
        });
    });
}

bool HoldReorderListener::onMove(QPoint globalPosition)
{
    const QPoint delta = globalPosition - m_pressGlobal;
    // Compared as squares: a move of (8, 0) gives 64 and stays within the slop, (6, 6) gives 72
    // and is beyond it.
    const bool beyondSlop = delta.x() * delta.x() + delta.y() * delta.y() > kHoldSlopPx * kHoldSlopPx;
    switch (m_phase) {
    case Phase::pressed:
        if (!beyondSlop) {
            return false;
        }
        if (m_dragStart == DragStart::atOnce && m_enabled && m_pressIndex >= 0 && m_pressIndex < m_items.size()) {
            // The move ends the hold and becomes the drag.
            m_timer->stop();
            settle();
        } else {
            stopHold();
            emit holdCancelled();
            return false;
        }
        [[fallthrough]];
    case Phase::held:
        // Once held, moves are swallowed even when they start no drag, so the item does not react
        // to them.
        if (!beyondSlop || !m_enabled || m_pressIndex < 0 || m_pressIndex >= m_items.size()) {
            return true;
        }
        m_phase = Phase::dragging;
        m_dragging = true;
        // Taken from the press point, so that the spot that was grabbed stays under the pointer:
        // an item at 100 pressed at 110 has its top at 140 when the pointer is at 150. The item
        // must have settled before this, because a lifted one is drawn larger and its y lies
        // higher.
        m_grabOffsetY = mapFromGlobal(m_pressGlobal).y() - m_items.at(m_pressIndex)->y();
        m_items.at(m_pressIndex)->raise();
        lift(m_pressIndex);
        emit dragStarted(m_pressIndex);
        [[fallthrough]];
    case Phase::dragging: {
        const int pointerY = mapFromGlobal(globalPosition).y();
        // The dragged item's middle stays within the list.
        const int half = m_items.at(m_pressIndex)->sizeHint().height() / 2;
        // In a list 200 high, an item of 40 may have its top anywhere from -20 to 180.
        m_dragTop = std::clamp(pointerY - m_grabOffsetY, -half, std::max(-half, height() - half));
        // The drop place follows the middle of the dragged item, not the pointer.
        m_dropIndex = computeDropIndex(m_dragTop + half);
        layoutItems();
        return true;
    }
    case Phase::idle:
        return false;
    }
    return false;
}

bool HoldReorderListener::onRelease()
{
    // Copied first, because stopHold() resets the phase and the drop index.
    const Phase phase = m_phase;
    const int from = m_pressIndex;
    const int to = m_dropIndex;
    stopHold();
    if (phase == Phase::dragging && from >= 0 && to >= 0) {
        QWidget* item = m_items.takeAt(from);
        // Taking the item out moves those behind it up by one: from 0 to 3 inserts at 2, from 3 to
        // 1 inserts at 1. A drop just behind its old place (from 2 to 3) leaves the order as it
        // was and is still reported.
        m_items.insert(to > from ? to - 1 : to, item);
        layoutItems();
        emit reordered(from, to);
    }
    // A press that became a hold or a drag is not a click on the item.
    return phase == Phase::held || phase == Phase::dragging;
}

void HoldReorderListener::cancel()
{
    const bool wasActive = m_phase != Phase::idle;
    stopHold();
    if (wasActive) {
        emit holdCancelled();
    }
}

void HoldReorderListener::stopHold()
{
    m_timer->stop();
    m_phase = Phase::idle;
    // Cleared before settle(), whose layout would otherwise still place the item at the pointer.
    // settle() lays out only if an item was lifted; the last call covers the other cases.
    m_dragging = false;
    m_dropIndex = -1;
    settle();
    layoutItems();
}

void HoldReorderListener::lift(int index)
{
    // Lifting the lifted item again is a no-op, so it gets no second shadow and no second signal.
    if (index < 0 || index >= m_items.size() || m_liftedIndex == index) {
        return;
    }
    settle();
    m_liftedIndex = index;
    auto* shadow = new QGraphicsDropShadowEffect(m_items.at(index));
    shadow->setColor(QColor(0, 0, 0, 66)); // black at 26 %
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(8);
    // The item takes ownership of the effect; settle() deletes it by setting none.
    m_items.at(index)->setGraphicsEffect(shadow);
    layoutItems();
    emit liftedChanged(index);
}

void HoldReorderListener::settle()
{
    if (m_liftedIndex < 0) {
        return;
    }
    if (m_liftedIndex < m_items.size()) {
        m_items.at(m_liftedIndex)->setGraphicsEffect(nullptr);
    }
    // Cleared before the layout, so that the item returns to its normal size, and before the
    // signal, so that listeners read -1.
    m_liftedIndex = -1;
    layoutItems();
    emit liftedChanged(-1);
}

int HoldReorderListener::slotTop(int slot) const
{
    int top = 0;
    for (int i = 0; i < slot && i < m_items.size(); ++i) {
        // Each item counts with the spacing after it: two of 30 with a spacing of 4 make
        // slotTop(2) 68.
        top += m_items.at(i)->sizeHint().height() + m_spacing;
    }
    return top;
}

int HoldReorderListener::computeDropIndex(int pointerY) const
{
    // The first item (other than the dragged one) whose middle lies below the pointer.
    for (int i = 0; i < m_items.size(); ++i) {
        if (i == m_pressIndex) {
            continue;
        }
        // Measured on the resting places, with the dragged item's own slot counted in, so the
        // opening gap does not shift the limits. With three items of 40 and no spacing, dragging
        // the first: a middle at 70 is past 60 but not 100, which gives 2; from 100 on it gives 3.
        const int middle = slotTop(i) + m_items.at(i)->sizeHint().height() / 2;
        if (pointerY < middle) {
            return i;
        }
    }
    return static_cast<int>(m_items.size());
}

void HoldReorderListener::layoutItems()
{
    const int dragged = m_dragging ? m_pressIndex : -1;
    const int draggedHeight = dragged >= 0 ? m_items.at(dragged)->sizeHint().height() + m_spacing : 0;
    int y = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        QWidget* item = m_items.at(i);
        const int itemHeight = item->sizeHint().height();
        if (i == dragged) {
            continue;
        }
        // Leave a gap where the dragged item would land.
        if (dragged >= 0 && i == m_dropIndex) {
            // A drop index equal to the number of items matches none here: the space at the end is
            // free already.
            y += draggedHeight;
        }
        QRect rect(0, y, width(), itemHeight);
        if (i == m_liftedIndex) {
            // A fortieth on each side makes 1.05 times the size, 420 for a width of 400. y
            // advances by the plain height, so the neighbours do not move.
            rect = rect.marginsAdded(QMargins(width() / 40, itemHeight / 40, width() / 40, itemHeight / 40));
        }
        item->setGeometry(rect);
        y += itemHeight + m_spacing;
    }
    if (dragged >= 0) {
        QWidget* item = m_items.at(dragged);
        const int itemHeight = item->sizeHint().height();
        // Drawn at 1.05 times its size while it follows the pointer.
        item->setGeometry(QRect(0, m_dragTop, width(), itemHeight)
                              .marginsAdded(QMargins(width() / 40, itemHeight / 40, width() / 40, itemHeight / 40)));
    }
}

QSize HoldReorderListener::sizeHint() const
{
    int widest = 0;
    for (QWidget* item : m_items) {
        widest = std::max(widest, item->sizeHint().width());
    }
    return {widest, heightForWidth(widest)};
}

int HoldReorderListener::heightForWidth(int /*width*/) const
{
    // Takes off the spacing that slotTop() counts after the last item; an empty list would
    // otherwise get a negative height.
    return m_items.isEmpty() ? 0 : slotTop(static_cast<int>(m_items.size())) - m_spacing;
}

void HoldReorderListener::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutItems();
}
