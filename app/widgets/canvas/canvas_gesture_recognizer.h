#pragma once

#include <app/utils/timer_source.h>

#include <QPointF>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>

// Turns the mouse's presses, moves and releases over the canvas into the gestures the canvas
// knows, without a window (the canvas widget feeds it its mouse events):
//
// - left press, then release without moving farther than the slop: a tap (with the modifiers held
//   at the release); `down` is reported at the press;
// - left press, then a move farther than the slop (kDragSlopPx, 4 logical pixels: more than a
//   click's jitter, little enough that a stroke or a marker follows the pointer at once): a drag
//   that starts where the button went down, updates on every move and ends at the release;
// - left press held within the slop for the long-press time: a long press when the handler takes
//   it, after which the gesture ends with the release (no tap, no drag); a long press not taken
//   leaves the tap and the drag possible;
// - right press: a secondary tap, at once;
// - moves with no button held: hover.
//
// Only one gesture runs at a time. cancel() (the canvas lost the pointer: focus or window gone, or
// hidden) ends a drag as a release would and forgets a press that was not yet a drag. A move that
// arrives with the left button no longer held (its release went elsewhere) ends the gesture the same
// way.
class CanvasGestureRecognizer {
public:
    static constexpr double kDragSlopPx = 4.0;

    struct Handlers {
        std::function<void(QPointF)> down;
        std::function<void(QPointF, Qt::KeyboardModifiers)> tap;
        // Answers whether the long press was taken.
        std::function<bool(QPointF)> longPress;
        std::function<void(QPointF)> secondaryTap;
        // The press position; the first update follows at once with the pointer's position.
        std::function<void(QPointF)> dragStart;
        std::function<void(QPointF)> dragUpdate;
        std::function<void()> dragEnd;
        std::function<void(QPointF)> hover;
    };

    CanvasGestureRecognizer(std::unique_ptr<TimerSource> longPressTimer, int longPressMs, Handlers handlers);

    void press(QPointF position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void move(QPointF position, Qt::MouseButtons buttons);
    void release(QPointF position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void cancel();

    bool isPressed() const { return m_phase != Phase::idle; }
    bool isDragging() const { return m_phase == Phase::dragging; }
    int longPressMs() const { return m_longPressMs; }

private:
    enum class Phase { idle, pressed, dragging, longPressed };

    void onLongPressTimeout();
    void finish();

    std::unique_ptr<TimerSource> m_longPressTimer;
    int m_longPressMs;
    Handlers m_handlers;
    Phase m_phase = Phase::idle;
    QPointF m_pressPosition;
};
