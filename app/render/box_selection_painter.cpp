/*
 * Turns two normalised corners into a pixel rectangle and draws its outline over its fill, leaving
 * the painter's state as it was.
 */
#include "box_selection_painter.h"

#include <app/render/play_render_style.h>

#include <QPainter>
#include <QPen>

#include <algorithm>

QRectF BoxSelectionPainter::rect(QSizeF size) const
{
    // Sorting each axis lets the corners come in either order: (0.8, 0.2) and (0.3, 0.6) on 1000 x
    // 500 span (300, 100) to (800, 300).
    return QRectF(QPointF(std::min(start.x(), end.x()) * size.width(), std::min(start.y(), end.y()) * size.height()),
                  QPointF(std::max(start.x(), end.x()) * size.width(), std::max(start.y(), end.y()) * size.height()));
}

void BoxSelectionPainter::paint(QPainter& painter, QSizeF size) const
{
    const QRectF box = rect(size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(box, colorAtOpacity(kBlue, kFillOpacity));
    painter.setPen(QPen(QColor::fromRgba(kBlue), kOutlineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.restore();
}

bool BoxSelectionPainter::shouldRepaint(const BoxSelectionPainter& previous) const
{
    return start != previous.start || end != previous.end;
}
