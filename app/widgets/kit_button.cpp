/*
 * Adds keyboard, cursor and repaint behaviour to QAbstractButton and leaves the painting to
 * subclasses. The handlers do their own step and then pass the event to the base class, except for
 * a plain Enter, which keyPressEvent settles itself.
 */
#include "kit_button.h"

#include <app/widgets/kit_paint.h>

#include <QFocusEvent>
#include <QKeyEvent>

KitButton::KitButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void KitButton::keyPressEvent(QKeyEvent* event)
{
    const bool isEnter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier, so that bit is masked out; Enter with Ctrl,
    // Shift or Alt goes to the base class.
    if (isEnter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (isCheckable()) {
            // Enter on a tick box or switch submits the surrounding form; only Space toggles.
            event->ignore();
            return;
        }
        if (isEnabled()) {
            // clicked is emitted when the animated press is released, not inside this key event.
            animateClick();
        }
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KitButton::focusInEvent(QFocusEvent* event)
{
    kit_paint::noteFocusIn(this, event->reason());
    QAbstractButton::focusInEvent(event);
}

void KitButton::enterEvent(QEnterEvent* event)
{
    update();
    QAbstractButton::enterEvent(event);
}

void KitButton::leaveEvent(QEvent* event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

void KitButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    if (event->type() == QEvent::FontChange) {
        // Size hints may depend on the font, so the layout has to ask for them again.
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}
