#pragma once

#include <QRectF>
#include <QSizeF>

class QPainter;

// The text logo in the bottom-right corner of the canvas: the image
// ":/assets/images/GridwrightTextIcon.svg" drawn 28 px high (width from its aspect ratio), 16 px
// from the right edge and 12 px from the bottom edge. It takes no input.
class GridwrightWatermark {
public:
    static constexpr double kHeight = 28.0;
    static constexpr double kRightMargin = 16.0;
    static constexpr double kBottomMargin = 12.0;

    // Where the logo lies on a canvas of `canvasSize`; empty when the image cannot be loaded.
    static QRectF placement(QSizeF canvasSize);
    void paint(QPainter& painter, QSizeF canvasSize) const;
};
