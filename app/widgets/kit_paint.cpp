/*
 * Paints the shared focus ring and progress arcs, and picks the state layer opacity and highlight
 * colour. Focus works in two steps: noteFocusIn stores on the widget how focus arrived, and
 * paintFocusRing reads that back through hasVisibleFocus at paint time. The drawing functions wrap
 * their pen, brush and hint changes in save and restore, so the caller's painter keeps its state.
 */
#include "kit_paint.h"

#include <app/theme/app_theme.h>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace kit_paint {

qreal stateLayerOpacity(bool hovered, bool pressed, bool keyboardFocused)
{
    if (pressed) {
        return 0.10;
    }
    if (keyboardFocused) {
        return 0.10;
    }
    if (hovered) {
        return 0.08;
    }
    return 0.0;
}

void noteFocusIn(QWidget* widget, Qt::FocusReason reason)
{
    const bool byKeyboard =
        reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    // A dynamic property lets any widget carry the flag without a common base class. It is not
    // cleared when focus leaves, which is why hasVisibleFocus also checks hasFocus.
    widget->setProperty("gridwrightKeyboardFocus", byKeyboard);
    widget->update();
}

QColor highlightContent(const AppTheme& theme)
{
    return theme.brightness == Brightness::dark ? theme.colors.onPrimaryContainer : theme.colors.primary;
}

bool hasVisibleFocus(const QWidget* widget)
{
    if (widget == nullptr || !widget->hasFocus()) {
        return false;
    }
    // Focus given by a click shows no ring; focus reached by the keyboard does.
    return widget->property("gridwrightKeyboardFocus").toBool();
}

void drawFocusRing(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A 2-pixel pen straddles its path, so moving the path in by 1 keeps the whole stroke inside
    // rect.
    const QRectF ring = rect.adjusted(1.0, 1.0, -1.0, -1.0);
    // The radius shrinks with the inset and is capped at half the shorter side: a 40 by 20 rect
    // gives a 38 by 18 ring and a radius of at most 9.
    const qreal r = qMax<qreal>(0.0, qMin(radius - 1.0, qMin(ring.width(), ring.height()) / 2.0));
    painter.drawRoundedRect(ring, r, r);
    painter.restore();
}

void paintFocusRing(QPainter& painter, const QWidget* widget, const QRectF& rect, qreal radius)
{
    if (!hasVisibleFocus(widget)) {
        return;
    }
    const AppTheme& theme = AppTheme::of(widget);
    drawFocusRing(painter, rect, radius, theme.roles.focusRing);
    // A line of the surface colour just inside keeps the ring apart from a fill of its own colour
    // (a filled button in the primary colour).
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.colors.surface, 1.0));
    painter.setBrush(Qt::NoBrush);
    // The ring covers the outer 2 pixels, so a 1-pixel line centred at 2.5 fills the band from 2
    // to 3 and touches it without overlapping.
    const QRectF inner = rect.adjusted(2.5, 2.5, -2.5, -2.5);
    const qreal innerRadius = qMax<qreal>(0.0, qMin(radius - 2.5, qMin(inner.width(), inner.height()) / 2.0));
    if (inner.width() > 0 && inner.height() > 0) {
        painter.drawRoundedRect(inner, innerRadius, innerRadius);
    }
    painter.restore();
}

void drawSpinnerArc(QPainter& painter, const QRectF& rect, qreal phase, qreal strokeWidth, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal inset = strokeWidth / 2.0;
    const QRectF arcRect = rect.adjusted(inset, inset, -inset, -inset);
    // The arc grows from 30 to 270 degrees and shrinks again while the whole turns.
    const qreal wave = (1.0 - std::cos(phase * 2.0 * M_PI)) / 2.0;
    const qreal sweep = 30.0 + 240.0 * wave;
    const qreal rotation = phase * 720.0;
    // In the second half the start moves clockwise by what the sweep has lost, so the leading end
    // keeps to the rotation while the tail catches up. At phase 0.75 the sweep is 150 and the
    // rotation 540, which gives a start of 90 - 540 - 120 = -570.
    const qreal start = 90.0 - rotation - (phase > 0.5 ? (270.0 - sweep) : 0.0);
    // drawArc takes sixteenths of a degree, counter-clockwise from three o'clock: 90 is the top
    // and a negative sweep runs clockwise.
    painter.drawArc(arcRect, static_cast<int>(start * 16.0), static_cast<int>(-sweep * 16.0));
    painter.restore();
}

void drawProgressArc(QPainter& painter, const QRectF& rect, qreal value, qreal strokeWidth, const QColor& color,
                     const QColor& track)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = strokeWidth / 2.0;
    const QRectF arcRect = rect.adjusted(inset, inset, -inset, -inset);
    painter.setBrush(Qt::NoBrush);
    if (track.alpha() > 0) {
        painter.setPen(QPen(track, strokeWidth));
        painter.drawEllipse(arcRect);
    }
    QPen pen(color, strokeWidth);
    // Flat caps end the arc exactly at the value; round ones would overshoot it by half a stroke
    // at each end.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    // Values outside 0..1 are clamped; 0.25 gives a sweep of 90 degrees, passed on as -1440.
    const qreal sweep = 360.0 * qBound(0.0, value, 1.0);
    painter.drawArc(arcRect, 90 * 16, static_cast<int>(-sweep * 16.0));
    painter.restore();
}

} // namespace kit_paint
