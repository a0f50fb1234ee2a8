/*
 * Paints a rounded bar over a faint track in the same colour. The base class supplies the colour,
 * the value and the phase, and paintEvent works out the whole frame from them, so nothing is kept
 * here between frames.
 */
#include "linear_progress_indicator.h"

#include <app/theme/app_theme.h>

#include <QPainter>

#include <cmath>

namespace {

constexpr int kTrackHeight = 4;

} // namespace

LinearProgressIndicator::LinearProgressIndicator(QWidget* parent) : ProgressIndicator(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCycleMs(1800);
}

QSize LinearProgressIndicator::sizeHint() const
{
    return {200, kTrackHeight};
}

QSize LinearProgressIndicator::minimumSizeHint() const
{
    return {16, kTrackHeight};
}

void LinearProgressIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - kTrackHeight) / 2.0, width(), kTrackHeight);
    const qreal radius = kTrackHeight / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::withOpacity(color(), 0.24));
    painter.drawRoundedRect(track, radius, radius);
    painter.setBrush(color());
    // The value is dereferenced only in this branch, once the indeterminate state is ruled out.
    if (!isIndeterminate()) {
        painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * *value(), track.height()), radius,
                                radius);
        return;
    }
    // A segment that grows while it runs from left to right, eased at both ends.
    const qreal t = phase();
    const qreal eased = (1.0 - std::cos(t * M_PI)) / 2.0;
    const qreal length = track.width() * (0.15 + 0.35 * std::sin(t * M_PI));
    // head is the segment's left edge. On a 200-pixel track it starts at -30 with length 30, just
    // out of sight; at t = 0.5 it is 50 with length 100, and at t = 1 it is 200, past the right
    // end.
    const qreal head = -length + (track.width() + length) * eased;
    QRectF bar(head, track.top(), length, track.height());
    // Cuts off what lies outside the track; at both ends of the cycle nothing is left to draw.
    bar = bar.intersected(track);
    if (!bar.isEmpty()) {
        painter.drawRoundedRect(bar, radius, radius);
    }
}
