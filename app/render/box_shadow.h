#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>

class BoxShadowCache;
class QPainter;

// A soft shadow or glow under an element view: the element's outline grown by `spread`, moved by
// `offset` and blurred with a Gaussian of sigma = 0.57735 * blurRadius + 0.5 (no blur for a radius
// of 0), in `color`.
//
// The blurred shape is rendered into a small image; the view that repaints keeps these images in
// its BoxShadowCache, so that a canvas of 22 players paints its shadows as image blits. A shadow
// whose image would exceed 2048 x 2048 device pixels (only a damaged play has elements that large)
// is painted unblurred instead.
struct BoxShadow {
    enum class Shape { ellipse, roundedRect };

    QColor color;
    QPointF offset;
    double blurRadius = 0.0;
    double spread = 0.0;

    // Paints the shadow of a `shape` of `size` (corner radius `cornerRadius` for a rounded
    // rectangle) centred on `centre` and turned by `rotationDegrees` about it. Its image comes from
    // `cache` when it holds it, and is kept there; without a cache (a one-off picture) it is made
    // for this paint alone.
    void paint(QPainter& painter, BoxShadowCache* cache, QPointF centre, Shape shape, QSizeF size,
               double cornerRadius = 0.0, double rotationDegrees = 0.0) const;

    // How far the shadow reaches beyond the shape's outline on any side.
    double reach() const;

    static double sigmaFor(double blurRadius);
};
