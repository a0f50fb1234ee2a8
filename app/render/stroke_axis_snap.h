#pragma once

#include <QPointF>

// The rules of a straight-mode stroke on the canvas, in normalised units of the play surface.
//
// The pointer is snapped to the axes through the stroke's last point: with a = |q.y − l.y|,
// b = |q.x − l.x| and the angle atan2(a, b) in degrees (0 to 90), an angle of at most 7° keeps the
// last point's y (a horizontal run), one of at least 83° keeps its x (a vertical run), and anything
// between is left as it is. Angles within 1e-9° of a bound count as on the bound, so a run drawn at
// exactly 7° or 83° is snapped although its coordinates carry rounding.
//
// While the pointer moves, a snapped point becomes a corner once it lies at least 0.04 from the last
// corner; when the stroke ends, the last snapped pointer position becomes the final corner when it
// lies at least 0.01 from the last one.
class StrokeAxisSnap {
public:
    static constexpr double kHorizontalDegrees = 7.0;
    static constexpr double kVerticalDegrees = 83.0;
    static constexpr double kCornerStep = 0.04;
    static constexpr double kFinalCornerStep = 0.01;

    // The snap of `point` against the stroke's last point `last`.
    static QPointF snap(QPointF point, QPointF last);

    // A pixel position on a canvas of W x H as a normalised point, each axis clamped to 0..1.
    static QPointF clampedNormalised(QPointF pixel, double width, double height);

    static double distance(QPointF a, QPointF b);
};
