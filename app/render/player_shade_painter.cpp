/*
 * Darkens one half of a marker by intersecting its outline with a half rectangle and filling the
 * result.
 */
#include "player_shade_painter.h"

#include <app/render/play_render_style.h>

#include <QPainter>
#include <QPainterPath>

void PlayerShadePainter::paint(QPainter& painter, const QRectF& markerRect) const
{
    if (shade == PlayerShade::none || shape == PlayerShape::diamond) {
        return;
    }
    QPainterPath clip;
    if (shape == PlayerShape::square) {
        clip.addRoundedRect(markerRect, 4.0, 4.0);
    } else {
        clip.addEllipse(markerRect);
    }
    // On a marker 52.9 wide the halves meet 26.45 from the left edge; a shade other than none or
    // left takes the right one.
    const double half = markerRect.width() / 2.0;
    const QRectF halfRect = shade == PlayerShade::left ? QRectF(markerRect.left(), markerRect.top(), half, markerRect.height())
                                                       : QRectF(markerRect.left() + half, markerRect.top(), half, markerRect.height());
    QPainterPath shaded;
    shaded.addRect(halfRect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Filling the intersection leaves the painter's own clip alone.
    painter.fillPath(clip.intersected(shaded), QColor::fromRgba(kShadeGrey));
    painter.restore();
}
