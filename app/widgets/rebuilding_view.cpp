/*
 * Swaps one content widget for another and carries focus and scroll positions across by object
 * name. setContent records them from the old content, installs and lays out the new one, restores
 * the scroll positions and then the focus, and lets the old widgets go last. Each attempt to place
 * the focus goes through focusControl, whose false answer makes setContent try the next name.
 */
#include "rebuilding_view.h"

#include <app/widgets/kit_paint.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

struct ScrollPosition {
    int horizontal = 0;
    int vertical = 0;
};

// A control that takes focus by click alone does not pass, nor does one inside a hidden parent,
// since isVisible() depends on the parents too.
bool canTakeFocus(const QWidget* widget)
{
    return widget != nullptr && widget->isEnabled() && widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus) != 0;
}

// The named controls of a content that take focus by Tab, in tree order.
QStringList focusableNames(const QWidget* content)
{
    QStringList names;
    for (const QWidget* child : content->findChildren<QWidget*>()) {
        if (!child->objectName().isEmpty() && (child->focusPolicy() & Qt::TabFocus) != 0) {
            names.append(child->objectName());
        }
    }
    return names;
}

} // namespace

RebuildingView::RebuildingView(QWidget* parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

bool RebuildingView::focusControl(const QString& name, Qt::FocusReason reason)
{
    if (!m_content || name.isEmpty()) {
        return false;
    }
    QWidget* control = m_content->findChild<QWidget*>(name);
    if (!canTakeFocus(control)) {
        return false;
    }
    control->setFocus(reason);
    return true;
}

void RebuildingView::setContent(QWidget* content)
{
    // A QPointer, so content that was deleted elsewhere reads as null here and is treated as no
    // old content.
    QPointer<QWidget> old = m_content;

    // What the user would lose with the old widgets.
    QString focusName;
    QStringList oldOrder;
    bool keyboardFocus = false;
    QHash<QString, ScrollPosition> scrolls;
    if (old) {
        QWidget* focus = QApplication::focusWidget();
        // isAncestorOf() is false for the widget itself, so focus held by the content widget,
        // rather than by a control in it, is not carried over. A focused control without a name
        // leaves focusName empty, and no focus is restored.
        if (focus != nullptr && old->isAncestorOf(focus)) {
            focusName = focus->objectName();
            keyboardFocus = kit_paint::hasVisibleFocus(focus);
            oldOrder = focusableNames(old);
        }
        for (const QAbstractScrollArea* area : old->findChildren<QAbstractScrollArea*>()) {
            if (!area->objectName().isEmpty()) {
                scrolls.insert(area->objectName(), {area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()});
            }
        }
        // This only takes the widget out of the layout; it stays a child of the view until the end
        // of the method.
        m_layout->removeWidget(old);
    }

    m_content = content;
    if (content != nullptr) {
        content->setParent(this);
        m_layout->addWidget(content);
        content->show();
        // Lay the new content out now, so that its scroll areas have their ranges.
        m_layout->activate();
        for (QAbstractScrollArea* area : content->findChildren<QAbstractScrollArea*>()) {
            const auto it = scrolls.constFind(area->objectName());
            if (it != scrolls.constEnd()) {
                // setValue() clamps to the scroll bar's range, so the inner widget gets its full
                // size first. With a range still at 0 to 0, a saved position of 300 would end as
                // 0.
                if (QWidget* inner = area->viewport()->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                    inner->adjustSize();
                }
                area->horizontalScrollBar()->setValue(it->horizontal);
                area->verticalScrollBar()->setValue(it->vertical);
            }
        }
        if (!focusName.isEmpty()) {
            const Qt::FocusReason reason = keyboardFocus ? Qt::TabFocusReason : Qt::OtherFocusReason;
            if (!focusControl(focusName, reason)) {
                // The nearest control after the old one, else before it.
                const qsizetype at = oldOrder.indexOf(focusName);
                bool moved = false;
                // With old controls a, b, c, d and b gone, this tries c and d, then the second
                // loop tries a. If the old control was not in the list, `at` is -1: this loop
                // covers the whole list and the second does not run.
                for (qsizetype i = at + 1; i < oldOrder.size() && !moved; ++i) {
                    moved = focusControl(oldOrder.at(i), reason);
                }
                for (qsizetype i = at - 1; i >= 0 && !moved; --i) {
                    moved = focusControl(oldOrder.at(i), reason);
                }
            }
        }
    }

    // Done after the focus has moved, because Qt passes the focus on by itself when the focused
    // widget is hidden.
    if (old) {
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
}
