#pragma once

#include <app/models/play_enums.h>

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// A defensive symbol drawn in the area it is given (width cw, height ch, centre c,
// r = cw / 2 - 2): an outline 2.5 wide in the colour over a fill of the colour at 0.3 for the
// circle, triangle and square; two crossing strokes 3 wide for the x; for a zone the ellipse
// inscribed in (cw - 4) x (ch - 4), filled at 0.1 and outlined at 0.7 with width 2. A non-empty
// label is centred on c in bold 10 px text in the colour.
struct ShapePainter {
    ShapeType shapeType = ShapeType::circle;
    // Already remapped.
    QColor color;
    QString label;
    double width = 0.0;
    double height = 0.0;

    void paint(QPainter& painter, const QRectF& area) const;
    bool shouldRepaint(const ShapePainter& previous) const
    {
        return shapeType != previous.shapeType || color != previous.color || label != previous.label || width != previous.width
               || height != previous.height;
    }
};
