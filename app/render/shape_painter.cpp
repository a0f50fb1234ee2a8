/*
 * Draws one symbol centred in the given area, then its label over it, with the painter's state
 * saved and restored around both. The geometry comes from `area`, not from the `width` and
 * `height` fields.
 */
#include "shape_painter.h"

#include <app/render/play_render_style.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void ShapePainter::paint(QPainter& painter, const QRectF& area) const
{
    const QPointF c = area.center();
    // Taken from the width alone: 40 wide gives 18, whatever the height. The 2 px margin holds the
    // outer half (1.25) of a circle's outline, and the floor at 0 keeps areas narrower than 4 from
    // giving a negative radius.
    const double r = std::max(area.width() / 2.0 - 2.0, 0.0);
    const QPen outline(color, 2.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    const QColor fill = colorAtOpacity(color, 0.3);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (shapeType) {
    case ShapeType::circle:
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(c, r, r);
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, r, r);
        break;
    case ShapeType::triangle: {
        QPainterPath path;
        // The apex lies r above the centre and the base 0.8 r below it, so r = 10 gives a triangle
        // 20 wide and 18 high.
        path.moveTo(c.x(), c.y() - r);
        path.lineTo(c.x() + r, c.y() + 0.8 * r);
        path.lineTo(c.x() - r, c.y() + 0.8 * r);
        path.closeSubpath();
        painter.fillPath(path, fill);
        painter.strokePath(path, outline);
        break;
    }
    case ShapeType::square: {
        const double half = 0.9 * r;
        const QRectF square(c.x() - half, c.y() - half, 2.0 * half, 2.0 * half);
        painter.fillRect(square, fill);
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(square);
        break;
    }
    case ShapeType::x: {
        const double q = 0.7 * r;
        painter.setPen(QPen(color, 3.0, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(QPointF(c.x() - q, c.y() - q), QPointF(c.x() + q, c.y() + q));
        painter.drawLine(QPointF(c.x() + q, c.y() - q), QPointF(c.x() - q, c.y() + q));
        break;
    }
    case ShapeType::zone: {
        // Unlike the other shapes, a zone follows both dimensions: 100 x 60 gives an ellipse of 96
        // x 56.
        const QRectF ellipse(c.x() - std::max(area.width() - 4.0, 0.0) / 2.0, c.y() - std::max(area.height() - 4.0, 0.0) / 2.0,
                             std::max(area.width() - 4.0, 0.0), std::max(area.height() - 4.0, 0.0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorAtOpacity(color, 0.1));
        painter.drawEllipse(ellipse);
        painter.setPen(QPen(colorAtOpacity(color, 0.7), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ellipse);
        break;
    }
    }

    if (!label.isEmpty()) {
        painter.setFont(playFont(10.0, QFont::Bold, painter.device()));
        painter.setPen(color);
        // The large rectangle serves only to centre the text on c, so a label may run wider than
        // its symbol.
        painter.drawText(QRectF(c.x() - 500.0, c.y() - 250.0, 1000.0, 500.0), Qt::AlignCenter | Qt::TextDontClip, label);
    }
    painter.restore();
}
