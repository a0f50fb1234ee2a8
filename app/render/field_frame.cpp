/*
 * Fills the bounds with the mode's background, strokes a border just inside them and lets the
 * field painter draw in what remains, whose rectangle is returned to the caller.
 */
#include "field_frame.h"

#include <QPainter>
#include <QPen>

QColor FieldFrame::backgroundColor(FieldMode mode)
{
    switch (mode) {
    case FieldMode::defaultMode: return QColor::fromRgba(0xFFE0E0E0);
    case FieldMode::grass: return QColor::fromRgba(0xFF2E7D32);
    case FieldMode::chalkboard: return QColor::fromRgba(0xFF1F2937);
    }
    // Reached only by a value outside the enumerators, which gets the default mode's grey.
    return QColor::fromRgba(0xFFE0E0E0);
}

QColor FieldFrame::borderColor(FieldMode mode)
{
    return QColor::fromRgba(mode == FieldMode::defaultMode ? 0xFF9E9E9E : 0xFF000000);
}

int FieldFrame::borderWidth(FieldMode mode)
{
    return mode == FieldMode::defaultMode ? 3 : 2;
}

QRectF FieldFrame::paint(QPainter& painter, const QRectF& bounds, const FootballFieldPainter& field)
{
    const double border = borderWidth(field.fieldMode);
    const QRectF inner = bounds.adjusted(border, border, -border, -border);
    painter.save();
    painter.fillRect(bounds, backgroundColor(field.fieldMode));
    painter.setPen(QPen(borderColor(field.fieldMode), border, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // The stroke straddles its path, so a border 3 wide needs a path 1.5 in to cover exactly the
    // outer 3.
    painter.drawRect(bounds.adjusted(border / 2.0, border / 2.0, -border / 2.0, -border / 2.0));
    // Bounds no larger than the two borders leave no room, so the field is skipped and the
    // rectangle returned has no area.
    if (inner.width() > 0 && inner.height() > 0) {
        // The field paints from the origin and knows only its size, hence the translation.
        // Intersecting keeps a clip the caller has already set.
        painter.setClipRect(inner, Qt::IntersectClip);
        painter.translate(inner.topLeft());
        field.paint(painter, inner.size());
    }
    painter.restore();
    return inner;
}
