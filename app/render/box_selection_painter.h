#pragma once

#include <QPointF>
#include <QRectF>
#include <QRgb>
#include <QSizeF>

class QPainter;

// The selection rectangle of the canvas between two normalised corners: the rectangle from
// (min x * W, min y * H) to (max x * W, max y * H), filled with blue 0xFF2196F3 at 20 % opacity,
// then outlined in the same blue, 2 px wide.
struct BoxSelectionPainter {
    static constexpr QRgb kBlue = 0xFF2196F3;
    static constexpr double kFillOpacity = 0.2;
    static constexpr double kOutlineWidth = 2.0;

    QPointF start;
    QPointF end;

    // The rectangle in pixels of a canvas of `size`.
    QRectF rect(QSizeF size) const;
    void paint(QPainter& painter, QSizeF size) const;
    // True when either corner differs from the previous painter's.
    bool shouldRepaint(const BoxSelectionPainter& previous) const;
};
