/*
 * Turns timed presses, moves and releases into taps, double taps, holds and swipes. Each input
 * first settles what has fallen due by its time, so the outcome does not depend on the owner's
 * timer being punctual. The phase tracks the button that is down, while a waiting single click is
 * kept apart from it and can outlast a release or a cancel. Times passed in must come from one
 * clock and not run backwards.
 */
#include "film_gesture_arbiter.h"

#include <QLineF>

#include <cmath>

FilmGestureArbiter::FilmGestureArbiter(Settings settings, Handlers handlers)
    : m_settings(settings)
    , m_handlers(std::move(handlers))
{
}

void FilmGestureArbiter::press(QPointF position, Zone zone, qint64 nowMs)
{
    advanceTo(nowMs);
    if (m_phase != Phase::idle) {
        // A second button while one is down: the first gesture goes on.
        return;
    }
    m_secondClick = false;
    if (m_pendingTap) {
        // With the default 400 ms, a press 400 ms after the first can still make a double tap; at
        // 401 ms advanceTo() has already fired the first click as a tap.
        const bool asDouble = zone == Zone::jumpBack && nowMs - m_pendingPressMs <= m_settings.doubleClickMs &&
                              QLineF(*m_pendingTap, position).length() <= m_settings.doubleClickDistancePx;
        if (asDouble) {
            m_secondClick = true;
        } else {
            // A press elsewhere or too far away settles the first click now, so its tap is heard
            // before anything the new press leads to.
            firePendingTap();
        }
    }
    m_phase = Phase::pressed;
    m_zone = zone;
    m_pressPosition = position;
    m_lastPosition = position;
    m_pressMs = nowMs;
    m_horizontal = false;
    m_samples = {Sample{nowMs, position.x()}};
}

void FilmGestureArbiter::move(QPointF position, qint64 nowMs)
{
    // Runs before the last position is updated, so a hold that was already due starts where the
    // pointer rested, and this move then follows as a hold move.
    advanceTo(nowMs);
    m_lastPosition = position;
    switch (m_phase) {
    case Phase::idle:
        return;
    case Phase::holding:
        if (m_handlers.holdMove) {
            m_handlers.holdMove(position);
        }
        return;
    case Phase::pressed: {
        const QPointF delta = position - m_pressPosition;
        if (std::hypot(delta.x(), delta.y()) <= m_settings.dragDistancePx) {
            return;
        }
        if (m_secondClick) {
            // The second press became a drag: the first click stays a click.
            m_secondClick = false;
            firePendingTap();
        }
        m_pendingTap.reset();
        m_phase = Phase::dragging;
        // The direction is decided once, when the drag distance is passed, and an exact diagonal
        // counts as horizontal. A later turn does not change it.
        m_horizontal = std::abs(delta.x()) >= std::abs(delta.y());
        break;
    }
    case Phase::dragging:
        break;
    }
    m_samples.append(Sample{nowMs, position.x()});
    while (m_samples.size() > 2 && m_samples.at(1).timeMs < nowMs - m_settings.velocityWindowMs) {
        m_samples.removeFirst();
    }
}

void FilmGestureArbiter::release(QPointF position, qint64 nowMs)
{
    advanceTo(nowMs);
    const Phase phase = m_phase;
    // The phase goes back to idle before any handler runs, so a handler that queries the arbiter
    // sees the gesture as over.
    m_phase = Phase::idle;
    switch (phase) {
    case Phase::idle:
        return;
    case Phase::holding:
        if (m_handlers.holdEnd) {
            m_handlers.holdEnd();
        }
        return;
    case Phase::dragging:
        m_samples.append(Sample{nowMs, position.x()});
        if (m_horizontal && m_handlers.swipe) {
            m_handlers.swipe(releaseVelocity(), m_zone);
        }
        return;
    case Phase::pressed:
        break;
    }
    if (m_secondClick) {
        m_secondClick = false;
        m_pendingTap.reset();
        if (m_handlers.doubleTap) {
            m_handlers.doubleTap(position);
        }
        return;
    }
    if (m_zone == Zone::jumpBack) {
        m_pendingTap = position;
        m_pendingPressMs = m_pressMs;
        // The interval counts from the press, not the release. A click pressed at 1000 and
        // released at 1450 is already past 400 ms, so its tap fires here without waiting.
        advanceTo(nowMs);
        return;
    }
    if (m_handlers.tap) {
        m_handlers.tap(position, m_zone);
    }
}

void FilmGestureArbiter::cancel()
{
    const Phase phase = m_phase;
    m_phase = Phase::idle;
    m_secondClick = false;
    if (phase == Phase::holding && m_handlers.holdEnd) {
        m_handlers.holdEnd();
    }
}

void FilmGestureArbiter::advanceTo(qint64 nowMs)
{
    if (m_pendingTap && !m_secondClick && nowMs - m_pendingPressMs > m_settings.doubleClickMs) {
        firePendingTap();
    }
    if (m_phase == Phase::pressed && m_zone == Zone::hold && !m_secondClick && nowMs - m_pressMs >= m_settings.holdMs) {
        m_phase = Phase::holding;
        if (m_handlers.holdStart) {
            m_handlers.holdStart(m_lastPosition);
        }
    }
}

std::optional<qint64> FilmGestureArbiter::deadlineMs() const
{
    std::optional<qint64> deadline;
    if (m_pendingTap && !m_secondClick) {
        // One millisecond more because advanceTo() fires the tap strictly after the interval: a
        // press at 1000 falls due at 1401. The hold below starts at exactly its time and needs no
        // extra.
        deadline = m_pendingPressMs + m_settings.doubleClickMs + 1;
    }
    if (m_phase == Phase::pressed && m_zone == Zone::hold) {
        const qint64 holdAt = m_pressMs + m_settings.holdMs;
        deadline = deadline ? std::min(*deadline, holdAt) : holdAt;
    }
    return deadline;
}

void FilmGestureArbiter::firePendingTap()
{
    if (!m_pendingTap) {
        return;
    }
    const QPointF position = *m_pendingTap;
    // Cleared before the handler is called, so a call back into the arbiter cannot fire the same
    // tap twice.
    m_pendingTap.reset();
    if (m_handlers.tap) {
        m_handlers.tap(position, Zone::jumpBack);
    }
}

// Measures from the oldest sample inside the window to the release. Samples at 120 and 200 ms that
// lie 40 pixels apart give 40 × 1000 / 80 = 500. A pointer that rested longer than the window
// before the release leaves the last sample alone, and the result is 0.
double FilmGestureArbiter::releaseVelocity() const
{
    const Sample& last = m_samples.last();
    const Sample* first = &last;
    for (const Sample& sample : m_samples) {
        if (sample.timeMs >= last.timeMs - m_settings.velocityWindowMs) {
            first = &sample;
            break;
        }
    }
    const qint64 spanMs = last.timeMs - first->timeMs;
    return spanMs > 0 ? (last.x - first->x) * 1000.0 / static_cast<double>(spanMs) : 0.0;
}
