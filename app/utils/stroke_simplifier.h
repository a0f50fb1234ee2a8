#pragma once

#include <QList>
#include <QPointF>

// Turns the points of a pointer stroke into the corners of a route: Ramer–Douglas–Peucker
// simplification (which keeps a point only when it lies farther than a tolerance from the chord of
// its stretch) and Chaikin corner cutting. Pure functions of their inputs; the measure is taken in
// whatever units the points are given in.
class StrokeSimplifier {
public:
    // Tolerances in normalised units of the play surface.
    static constexpr double kStraightTolerance = 0.015;
    static constexpr double kFreehandTolerance = 0.004;
    static constexpr int kChaikinRounds = 3;

    // Distance from `point` to the segment start–end (not to the infinite line: a point beyond an
    // end is measured to that end). A segment of zero length is measured to its start.
    static double perpendicularDistance(QPointF point, QPointF segmentStart, QPointF segmentEnd);

    // The simplified stroke: lists of up to 2 points come back unchanged; longer ones keep their
    // first and last point and every point the simplification keeps, in stroke order.
    static QList<QPointF> simplify(const QList<QPointF>& points, double tolerance);

    // The simplification of the stretch first..last alone (indices into `points`, first < last):
    // the same output as splitting at the farthest point (the first of equal maxima) while it lies
    // strictly farther than the tolerance, with the shared point listed once. Runs with an explicit
    // work list, so long strokes never deepen the call stack. Indices out of range give nothing.
    static QList<QPointF> simplifyRange(const QList<QPointF>& points, qsizetype first, qsizetype last, double tolerance);

    // `rounds` rounds of corner cutting that keep both end points where they are; each round turns
    // n points into 2n − 2. Lists of fewer than 3 points come back unchanged.
    static QList<QPointF> smoothWithChaikin(const QList<QPointF>& points, int rounds = kChaikinRounds);
};
