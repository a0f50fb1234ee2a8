#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

// The Google letter G of the Google sign-in button, painted from four coloured wedges, a white
// inner disc and a blue bar. Angles are in radians from the positive x axis towards the positive
// y axis (clockwise on screen); the angles from 3.9 to 2π − 0.4 stay empty and form the letter's
// opening.
class GoogleLogoPainter {
public:
    struct Wedge {
        qreal startAngle = 0.0;
        qreal sweepAngle = 0.0;
        QColor color;
    };
    struct Geometry {
        QPointF center;
        qreal radius = 0.0;
        QList<Wedge> wedges; // in painting order
        qreal innerRadius = 0.0;
        QRectF bar;
    };

    static constexpr QRgb kBlue = 0xFF4285F4;
    static constexpr QRgb kGreen = 0xFF34A853;
    static constexpr QRgb kYellow = 0xFFFBBC05;
    static constexpr QRgb kRed = 0xFFEA4335;

    // What is drawn where on a canvas of the size.
    static Geometry geometry(QSizeF size);
    // Paints the letter filling a canvas of the size at the painter's origin.
    static void paint(QPainter& painter, QSizeF size);
};
