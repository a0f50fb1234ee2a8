#pragma once

#include <app/render/football_field_painter.h>

#include <QColor>
#include <QRectF>

class QPainter;

// The frame of a field view: a box in the field mode's background with its border inside the
// bounds, and the painted field filling the area inside the border. Shared by the on-screen field
// and the exports that draw a play over a field.
class FieldFrame {
public:
    // Background and border of a field mode: defaultMode 0xFFE0E0E0 with a grey border 3 wide,
    // grass 0xFF2E7D32 and chalkboard 0xFF1F2937 with black borders 2 wide.
    static QColor backgroundColor(FieldMode mode);
    static QColor borderColor(FieldMode mode);
    static int borderWidth(FieldMode mode);

    // Paints background, border and field into `bounds` and answers the rectangle inside the
    // border.
    static QRectF paint(QPainter& painter, const QRectF& bounds, const FootballFieldPainter& field);
};
