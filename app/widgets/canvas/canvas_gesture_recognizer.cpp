/*
 * Runs a small state machine over one left-button gesture: press() leaves idle, move() or the
 * long-press timer decides what the press becomes, and release() or cancel() returns to idle
 * through finish(). The phase and the press position are all that is kept between events. Handlers
 * may be left unset, so each is tested before it is called.
 */
#include "canvas_gesture_recognizer.h"

#include <QLineF>

CanvasGestureRecognizer::CanvasGestureRecognizer(std::unique_ptr<TimerSource> longPressTimer, int longPressMs, Handlers handlers)
    : m_longPressTimer(std::move(longPressTimer)), m_longPressMs(longPressMs), m_handlers(std::move(handlers))
{
}

void CanvasGestureRecognizer::press(QPointF position, Qt::MouseButton button, Qt::KeyboardModifiers)
{
    if (button == Qt::RightButton) {
        if (m_phase == Phase::idle && m_handlers.secondaryTap) {
            m_handlers.secondaryTap(position);
        }
        return;
    }
    if (button != Qt::LeftButton || m_phase != Phase::idle) {
        return;
    }
    m_phase = Phase::pressed;
    m_pressPosition = position;
    // Armed before `down` is reported, so a handler that calls cancel() from there stops the timer
    // too.
    m_longPressTimer->start(m_longPressMs, [this] { onLongPressTimeout(); });
    if (m_handlers.down) {
        m_handlers.down(position);
    }
}

void CanvasGestureRecognizer::move(QPointF position, Qt::MouseButtons buttons)
{
    if (m_phase == Phase::idle) {
        if (buttons == Qt::NoButton && m_handlers.hover) {
            m_handlers.hover(position);
        }
        return;
    }
    if (!(buttons & Qt::LeftButton)) {
        // The release went elsewhere: end as if it had come here.
        cancel();
        return;
    }
    switch (m_phase) {
    case Phase::pressed:
        // Strictly farther: from (0, 0) a move to (2, 3), about 3.6 away, can still be a tap,
        // while (3, 3), about 4.2 away, starts the drag.
        if (QLineF(m_pressPosition, position).length() > kDragSlopPx) {
            m_longPressTimer->stop();
            m_phase = Phase::dragging;
            if (m_handlers.dragStart) {
                m_handlers.dragStart(m_pressPosition);
            }
            // dragStart may have called cancel(), which has already reported dragEnd; without this
            // check an update would follow the end.
            if (m_phase == Phase::dragging && m_handlers.dragUpdate) {
                m_handlers.dragUpdate(position);
            }
        }
        return;
    case Phase::dragging:
        if (m_handlers.dragUpdate) {
            m_handlers.dragUpdate(position);
        }
        return;
    case Phase::idle:
    case Phase::longPressed:
        return;
    }
}

void CanvasGestureRecognizer::release(QPointF, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    if (button != Qt::LeftButton) {
        return;
    }
    // Copied because finish() resets the phase, and reset before the handlers run so that they
    // find the recognizer idle. A longPressed release matches neither branch and ends silently.
    const Phase phase = m_phase;
    finish();
    if (phase == Phase::pressed && m_handlers.tap) {
        m_handlers.tap(m_pressPosition, modifiers);
    } else if (phase == Phase::dragging && m_handlers.dragEnd) {
        m_handlers.dragEnd();
    }
}

void CanvasGestureRecognizer::cancel()
{
    const Phase phase = m_phase;
    finish();
    if (phase == Phase::dragging && m_handlers.dragEnd) {
        m_handlers.dragEnd();
    }
}

void CanvasGestureRecognizer::onLongPressTimeout()
{
    if (m_phase != Phase::pressed) {
        return;
    }
    if (m_handlers.longPress && m_handlers.longPress(m_pressPosition)) {
        m_phase = Phase::longPressed;
    }
}

void CanvasGestureRecognizer::finish()
{
    m_longPressTimer->stop();
    m_phase = Phase::idle;
}
