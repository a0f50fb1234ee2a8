#pragma once

#include <app/widgets/film/film_gesture_arbiter.h>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class FilmBadge;
class TimerSource;

namespace platform {
class Clock;
}

// The gesture layer over a film player's surface. Its child (the player surface) fills it; the
// layer itself takes the pointer events that the child leaves, through one FilmGestureArbiter:
//
// - a press held holdDelayMs still in the right zone holds: onSpeed with the speed of the band
//   under the pointer (holdSpeedForPosition), again on entering another band, and one onRelease
//   when the hold ends; a pointer dragged out of the zone keeps the last speed;
// - a double click in the left zone calls onJumpBack(5) and shows "-5s", adding 5 for each double
//   click less than 900 ms after the last; the badge goes 900 ms after the last;
// - taps and horizontal swipes are the layer below's: they go to onTap and onSwipe, also inside the
//   zones unless the layer is opaque.
// Disabled, the layer has no zones and no badges and calls none of its own callbacks.
class HoldToSpeed : public QWidget {
    Q_OBJECT
public:
    static constexpr int kJumpBadgeMs = 900;
    static constexpr double kJumpBackSec = 5.0;

    struct Options {
        bool enabled = true;
        std::function<void(double speed)> onSpeed;
        std::function<void()> onRelease;
        std::function<void(double seconds)> onJumpBack;
        QList<double> speeds{2.0, 4.0, 8.0};
        // Width / height of the video the child shows; 0 or less: the video fills the width.
        double aspectRatio = 0.0;
        bool opaque = false;
        int holdDelayMs = 250;
        // The layer below: a tap (release position) and a horizontal swipe's release velocity.
        std::function<void(QPointF)> onTap;
        std::function<void(double velocityX)> onSwipe;
    };

    // Takes ownership of the child. The clock and the timer drive the hold and the badge; the
    // default ones are the machine's.
    HoldToSpeed(Options options, QWidget* child, QWidget* parent = nullptr);
    HoldToSpeed(Options options, QWidget* child, const platform::Clock& clock, std::unique_ptr<TimerSource> timer,
                QWidget* parent = nullptr);
    ~HoldToSpeed() override;

    void setAspectRatio(double aspectRatio);
    const Options& options() const { return m_options; }
    QWidget* child() const { return m_child; }

    // The current hold speed, 0 without a hold.
    double speed() const { return m_speed; }
    // The seconds on the jump-back badge, 0 while it is hidden.
    double jumpBackSec() const { return m_jumpBackSec; }
    double zoneWidth() const;
    QRect holdZoneRect() const;
    QRect jumpBackZoneRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    FilmGestureArbiter::Zone zoneAt(QPointF position) const;
    void apply(QPointF position);
    void end();
    void jumpBack();
    void onTimer();
    void schedule();
    void placeBadges();
    void forwardTap(QPointF position, FilmGestureArbiter::Zone zone);
    void forwardSwipe(double velocityX, FilmGestureArbiter::Zone zone);

    Options m_options;
    QPointer<QWidget> m_child;
    const platform::Clock& m_clock;
    std::unique_ptr<TimerSource> m_timer;
    FilmGestureArbiter m_arbiter;
    FilmBadge* m_speedBadge = nullptr;
    FilmBadge* m_jumpBadge = nullptr;
    double m_speed = 0.0;
    double m_jumpBackSec = 0.0;
    qint64 m_jumpBadgeUntilMs = 0;
};
