/*
 * Turns left-button mouse events into film gestures. Presses, moves and releases go to one arbiter
 * with the clock's time, a press also with its zone; the arbiter calls back through the handlers
 * bound in the constructor, which drive the option callbacks and the two badges. One timer serves
 * both the arbiter's next deadline and the expiry of the jump-back badge, so whatever feeds the
 * arbiter must call schedule() afterwards. A speed of 0 stands for no hold, and a jump total of 0
 * for a hidden badge.
 */
#include "hold_to_speed.h"

#include "film_badge.h"

#include <app/models/film/hold_speed.h>
#include <app/utils/qt_timer_source.h>

#include <platform/clock.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>

namespace {

constexpr int kHoldBadgeInset = 12;

// The click and drag thresholds come from the platform's style hints, so gestures feel like the
// rest of the desktop; only the hold delay is the caller's.
FilmGestureArbiter::Settings arbiterSettings(int holdDelayMs)
{
    FilmGestureArbiter::Settings settings;
    const QStyleHints* hints = QGuiApplication::styleHints();
    settings.doubleClickMs = hints->mouseDoubleClickInterval();
    settings.doubleClickDistancePx = hints->mouseDoubleClickDistance();
    settings.dragDistancePx = hints->startDragDistance();
    settings.holdMs = holdDelayMs;
    return settings;
}

} // namespace

HoldToSpeed::HoldToSpeed(Options options, QWidget* child, QWidget* parent)
    : HoldToSpeed(std::move(options), child, platform::Clock::system(), std::make_unique<QtTimerSource>(), parent)
{
}

// m_options is declared before m_arbiter, so the hold delay is read from the member; the options
// parameter has already been moved from by then. Two handlers share apply(), which drops repeats
// of the same speed.
HoldToSpeed::HoldToSpeed(Options options, QWidget* child, const platform::Clock& clock,
                         std::unique_ptr<TimerSource> timer, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_child(child)
    , m_clock(clock)
    , m_timer(std::move(timer))
    , m_arbiter(arbiterSettings(m_options.holdDelayMs),
                FilmGestureArbiter::Handlers{
                    [this](QPointF position, FilmGestureArbiter::Zone zone) { forwardTap(position, zone); },
                    [this](QPointF) { jumpBack(); },
                    [this](QPointF position) { apply(position); },
                    [this](QPointF position) { apply(position); },
                    [this] { end(); },
                    [this](double velocityX, FilmGestureArbiter::Zone zone) { forwardSwipe(velocityX, zone); },
                })
{
    if (m_child != nullptr) {
        m_child->setParent(this);
        m_child->setGeometry(rect());
    }
    // The badges are created after the child is reparented, which stacks them above it.
    m_speedBadge = new FilmBadge(this);
    m_speedBadge->setObjectName(QStringLiteral("hold-speed-badge"));
    m_speedBadge->hide();
    m_jumpBadge = new FilmBadge(this);
    m_jumpBadge->setObjectName(QStringLiteral("jump-back-badge"));
    m_jumpBadge->hide();
}

HoldToSpeed::~HoldToSpeed()
{
    // The pending callback captures this, and m_arbiter is destroyed before m_timer, so the timer
    // is stopped before any member goes.
    m_timer->stop();
}

// Nothing is refreshed here because the zones are computed from the options on each use.
void HoldToSpeed::setAspectRatio(double aspectRatio)
{
    m_options.aspectRatio = aspectRatio;
}

double HoldToSpeed::zoneWidth() const
{
    if (!m_options.enabled) {
        return 0.0;
    }
    return holdZoneWidth(width(), holdVideoWidth(width(), height(), m_options.aspectRatio));
}

QRect HoldToSpeed::holdZoneRect() const
{
    // Truncated to whole pixels, while zoneAt() compares the fraction: with a width of 400 and a
    // zone of 100.7 the rectangle starts at 300, but a press counts from 299.3.
    const int zone = static_cast<int>(zoneWidth());
    return {width() - zone, 0, zone, height()};
}

QRect HoldToSpeed::jumpBackZoneRect() const
{
    return {0, 0, static_cast<int>(zoneWidth()), height()};
}

FilmGestureArbiter::Zone HoldToSpeed::zoneAt(QPointF position) const
{
    const double zone = zoneWidth();
    if (zone <= 0) {
        return FilmGestureArbiter::Zone::none;
    }
    // The hold zone is tested first, so it wins wherever the two zones would overlap in a narrow
    // widget.
    if (position.x() >= width() - zone) {
        return FilmGestureArbiter::Zone::hold;
    }
    if (position.x() < zone) {
        return FilmGestureArbiter::Zone::jumpBack;
    }
    return FilmGestureArbiter::Zone::none;
}

void HoldToSpeed::apply(QPointF position)
{
    if (!m_options.enabled) {
        return;
    }
    const double s = holdSpeedForPosition(m_options.speeds, position.x(), width(),
                                          holdVideoWidth(width(), height(), m_options.aspectRatio));
    // A result of 0 leaves the running speed as it is, and an unchanged speed is dropped, so
    // onSpeed is called on changes and not on each pointer move.
    if (s == 0.0 || s == m_speed) {
        return;
    }
    m_speed = s;
    m_speedBadge->setText(speedLabel(s));
    m_speedBadge->show();
    m_speedBadge->raise();
    // The right-hand badge is positioned from its own width, so this comes after the new text is
    // set.
    placeBadges();
    if (m_options.onSpeed) {
        m_options.onSpeed(s);
    }
}

void HoldToSpeed::end()
{
    if (m_speed == 0.0) {
        return;
    }
    // Cleared before the callback, so speed() already reads 0 inside onRelease and a second end()
    // does nothing.
    m_speed = 0.0;
    m_speedBadge->hide();
    if (m_options.onRelease) {
        m_options.onRelease();
    }
}

void HoldToSpeed::jumpBack()
{
    if (!m_options.enabled) {
        return;
    }
    if (m_options.onJumpBack) {
        m_options.onJumpBack(kJumpBackSec);
    }
    // The callback gets 5 seconds for each double click, while the badge shows the running total:
    // double clicks at 1000 ms and 1600 ms jump 5 twice, show 10 and move the badge's expiry from
    // 1900 to 2500. The timer is not started here; the event handler that fed the arbiter does
    // that.
    m_jumpBackSec += kJumpBackSec;
    m_jumpBadgeUntilMs = m_clock.monotonicMs() + kJumpBadgeMs;
    m_jumpBadge->setText(jumpBackLabel(m_jumpBackSec));
    m_jumpBadge->show();
    m_jumpBadge->raise();
    placeBadges();
}

void HoldToSpeed::forwardTap(QPointF position, FilmGestureArbiter::Zone zone)
{
    if (m_options.opaque && zone != FilmGestureArbiter::Zone::none) {
        return;
    }
    if (m_options.onTap) {
        m_options.onTap(position);
    }
}

void HoldToSpeed::forwardSwipe(double velocityX, FilmGestureArbiter::Zone zone)
{
    if (m_options.opaque && zone != FilmGestureArbiter::Zone::none) {
        return;
    }
    if (m_options.onSwipe) {
        m_options.onSwipe(velocityX);
    }
}

void HoldToSpeed::onTimer()
{
    const qint64 now = m_clock.monotonicMs();
    m_arbiter.advanceTo(now);
    // Either deadline may have woken the timer, so both are checked, and schedule() starts it
    // again for whatever is still to come.
    if (m_jumpBackSec > 0 && now >= m_jumpBadgeUntilMs) {
        m_jumpBackSec = 0.0;
        m_jumpBadge->hide();
    }
    schedule();
}

void HoldToSpeed::schedule()
{
    std::optional<qint64> due = m_arbiter.deadlineMs();
    if (m_jumpBackSec > 0) {
        // The earlier deadline wins: with the arbiter due at 1200 and the badge at 1900, the timer
        // is set for 1200 and onTimer() then sets it for 1900.
        due = due ? std::min(*due, m_jumpBadgeUntilMs) : m_jumpBadgeUntilMs;
    }
    if (!due) {
        m_timer->stop();
        return;
    }
    // A deadline already past gives 0 and not a negative delay: due at 1200 with the clock at 1250
    // fires as soon as possible.
    const qint64 delay = std::max<qint64>(0, *due - m_clock.monotonicMs());
    m_timer->start(static_cast<int>(delay), [this] { onTimer(); });
}

void HoldToSpeed::placeBadges()
{
    m_speedBadge->move(width() - m_speedBadge->width() - kHoldBadgeInset, kHoldBadgeInset);
    m_jumpBadge->move(kHoldBadgeInset, kHoldBadgeInset);
}

void HoldToSpeed::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_child != nullptr) {
        m_child->setGeometry(rect());
    }
    placeBadges();
}

void HoldToSpeed::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Ignored events go on to the parent widget, so other buttons keep their meaning there.
        event->ignore();
        return;
    }
    // The zone is fixed by where the press lands; later moves pass only the position.
    m_arbiter.press(event->position(), zoneAt(event->position()), m_clock.monotonicMs());
    schedule();
    event->accept();
}

void HoldToSpeed::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_arbiter.isPressed()) {
        event->ignore();
        return;
    }
    if (!event->buttons().testFlag(Qt::LeftButton)) {
        // The release went elsewhere.
        m_arbiter.cancel();
    } else {
        m_arbiter.move(event->position(), m_clock.monotonicMs());
    }
    schedule();
    event->accept();
}

void HoldToSpeed::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_arbiter.release(event->position(), m_clock.monotonicMs());
    schedule();
    event->accept();
}

void HoldToSpeed::hideEvent(QHideEvent* event)
{
    // A widget hidden in mid-press may not see the release, so the gesture is dropped here.
    // schedule() still keeps the timer for a badge that has yet to expire.
    m_arbiter.cancel();
    schedule();
    QWidget::hideEvent(event);
}
