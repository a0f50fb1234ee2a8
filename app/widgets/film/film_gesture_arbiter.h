#pragma once

#include <QList>
#include <QPointF>

#include <functional>
#include <optional>

// The one arbiter of the pointer gestures over a film player, a state machine without a window or
// a clock of its own: the owner feeds it presses, moves and releases with the time of each, calls
// advanceTo() when deadlineMs() falls due, and hears the gestures through its handlers.
//
// - A press released without moving farther than the drag distance is a tap. In the jump-back
//   zone a second press within the double-click interval of the first (and near it) makes a
//   double tap on its release; a single click there becomes a tap only once that interval has
//   passed since its press.
// - A press held still for the hold time in the hold zone is a hold: it starts then, follows the
//   pointer and ends (once) at the release or a cancel. A hold never also ends as a tap or a swipe.
//   Moving farther than the drag distance before the hold time makes a drag instead.
// - A drag that started more horizontal than vertical ends, at its release, as a swipe with the
//   horizontal velocity over its last 100 ms (logical pixels per second, positive to the right).
class FilmGestureArbiter {
public:
    enum class Zone { none, jumpBack, hold };

    struct Settings {
        int doubleClickMs = 400;
        double doubleClickDistancePx = 5.0;
        double dragDistancePx = 10.0;
        int holdMs = 250;
        int velocityWindowMs = 100;
    };

    struct Handlers {
        // The zone is the one the gesture's press was in.
        std::function<void(QPointF, Zone)> tap;
        std::function<void(QPointF)> doubleTap;
        std::function<void(QPointF)> holdStart;
        std::function<void(QPointF)> holdMove;
        std::function<void()> holdEnd;
        std::function<void(double velocityX, Zone)> swipe;
    };

    FilmGestureArbiter(Settings settings, Handlers handlers);

    void press(QPointF position, Zone zone, qint64 nowMs);
    void move(QPointF position, qint64 nowMs);
    void release(QPointF position, qint64 nowMs);
    // The pointer is lost (window gone, grab taken): a hold ends, a press or drag is forgotten. A
    // finished single click still becomes its tap when its interval passes.
    void cancel();
    // Fires what has fallen due by nowMs: the start of a hold, the tap of a single click.
    void advanceTo(qint64 nowMs);

    // When advanceTo() must next be called; nothing while no timed decision is open.
    std::optional<qint64> deadlineMs() const;

    bool isHolding() const { return m_phase == Phase::holding; }
    bool isDragging() const { return m_phase == Phase::dragging; }
    bool isPressed() const { return m_phase != Phase::idle; }
    const Settings& settings() const { return m_settings; }

private:
    enum class Phase { idle, pressed, holding, dragging };
    struct Sample {
        qint64 timeMs;
        double x;
    };

    void firePendingTap();
    double releaseVelocity() const;

    Settings m_settings;
    Handlers m_handlers;
    Phase m_phase = Phase::idle;
    Zone m_zone = Zone::none;
    QPointF m_pressPosition;
    QPointF m_lastPosition;
    qint64 m_pressMs = 0;
    bool m_secondClick = false;
    bool m_horizontal = false;
    QList<Sample> m_samples;
    // A single click in the jump-back zone waiting for its interval to pass.
    std::optional<QPointF> m_pendingTap;
    qint64 m_pendingPressMs = 0;
};
