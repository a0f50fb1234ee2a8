/*
 * Paints four coloured wedges around a centre, a white disc that hollows them into a ring, and a
 * blue bar. geometry derives the measures from the size and paint draws them in that order, which
 * matters because the bar has to lie over the disc.
 */
#include "google_logo_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <numbers>

GoogleLogoPainter::Geometry GoogleLogoPainter::geometry(QSizeF size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    Geometry g;
    g.center = QPointF(w / 2.0, h / 2.0);
    // Only the width sets the radius, so in a taller box the circle stays round and is centred
    // vertically.
    g.radius = w / 2.0;
    // Start and sweep are in radians, clockwise on screen from the right. Each wedge starts where
    // the last one ends: -0.4 + 1.8 = 1.4, then 2.2, then 3.0.
    g.wedges = {
        {-0.4, 1.8, QColor::fromRgba(kBlue)},
        {1.4, 0.8, QColor::fromRgba(kGreen)},
        {2.2, 0.8, QColor::fromRgba(kYellow)},
        {3.0, 0.9, QColor::fromRgba(kRed)},
    };
    g.innerRadius = 0.55 * g.radius;
    // In a 100 x 100 box the bar runs from (50, 38) to (95, 62).
    g.bar = QRectF(QPointF(w / 2.0, 0.38 * h), QPointF(w / 2.0 + 0.45 * w, 0.62 * h));
    return g;
}

void GoogleLogoPainter::paint(QPainter& painter, QSizeF size)
{
    const Geometry g = geometry(size);
    const QRectF square(g.center.x() - g.radius, g.center.y() - g.radius, 2 * g.radius, 2 * g.radius);
    constexpr qreal kDegrees = 180.0 / std::numbers::pi;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const Wedge& wedge : g.wedges) {
        // Qt counts angles counter-clockwise on screen, hence the signs.
        QPainterPath path(g.center);
        // The path begins at the centre, so arcTo first draws the line out to the arc and closing
        // it draws the way back.
        path.arcTo(square, -wedge.startAngle * kDegrees, -wedge.sweepAngle * kDegrees);
        path.closeSubpath();
        painter.setBrush(wedge.color);
        painter.drawPath(path);
    }
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(g.center, g.innerRadius, g.innerRadius);
    painter.setBrush(QColor::fromRgba(kBlue));
    painter.drawRect(g.bar);
    painter.restore();
}
