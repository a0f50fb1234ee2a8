/*
 * Thins a stroke to its significant points and can round the corners that remain. simplify()
 * passes the whole list to simplifyRange(), which marks the points to keep, measuring with
 * perpendicularDistance(), and then collects them in order. smoothWithChaikin() stands alone and
 * builds a new list in each round.
 */
#include "stroke_simplifier.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

double StrokeSimplifier::perpendicularDistance(QPointF point, QPointF segmentStart, QPointF segmentEnd)
{
    const double dx = segmentEnd.x() - segmentStart.x();
    const double dy = segmentEnd.y() - segmentStart.y();
    const double lengthSquared = dx * dx + dy * dy;
    double nearestX = segmentStart.x();
    double nearestY = segmentStart.y();
    if (lengthSquared != 0.0) {
        // The position of the point's projection along the segment, 0 at the start and 1 at the
        // end. For (13, 4) against (0, 0)–(10, 0) it is 1.3, clamped to 1, so the distance is 5,
        // measured to (10, 0).
        double t = ((point.x() - segmentStart.x()) * dx + (point.y() - segmentStart.y()) * dy) / lengthSquared;
        t = std::clamp(t, 0.0, 1.0);
        nearestX = segmentStart.x() + t * dx;
        nearestY = segmentStart.y() + t * dy;
    }
    const double offX = point.x() - nearestX;
    const double offY = point.y() - nearestY;
    return std::sqrt(offX * offX + offY * offY);
}

QList<QPointF> StrokeSimplifier::simplify(const QList<QPointF>& points, double tolerance)
{
    if (points.size() <= 2) {
        return points;
    }
    return simplifyRange(points, 0, points.size() - 1, tolerance);
}

QList<QPointF> StrokeSimplifier::simplifyRange(const QList<QPointF>& points, qsizetype first, qsizetype last,
                                               double tolerance)
{
    if (first < 0 || last >= points.size() || first > last) {
        return {};
    }
    if (last - first < 2) {
        return {points.at(first), points.at(last)};
    }
    // A point is kept when it ends a stretch or splits one. The stretches still to examine are
    // disjoint, so the work list never holds more entries than there are points; the order in which
    // they are examined does not change which points are kept.
    std::vector<bool> kept(static_cast<size_t>(last - first + 1), false);
    // Flags are counted from first, not from the start of the list.
    kept.front() = true;
    kept.back() = true;
    std::vector<std::pair<qsizetype, qsizetype>> stretches{{first, last}};
    while (!stretches.empty()) {
        const auto [a, b] = stretches.back();
        stretches.pop_back();
        // Neighbouring points have nothing between them to examine.
        if (b - a < 2) {
            continue;
        }
        const QPointF start = points.at(a);
        const QPointF end = points.at(b);
        double largest = 0.0;
        qsizetype farthest = a;
        for (qsizetype i = a + 1; i < b; ++i) {
            const double distance = perpendicularDistance(points.at(i), start, end);
            // Strictly greater, so the first of equally distant points wins.
            if (distance > largest) {
                largest = distance;
                farthest = i;
            }
        }
        // With a tolerance of 0 or more, a split happens only at a point inside the stretch, so
        // both parts are shorter and the loop ends. For (0, 0), (1, 1), (2, 0) and a tolerance of
        // 0.5, the middle point lies 1 away and is kept.
        if (largest > tolerance) {
            kept[static_cast<size_t>(farthest - first)] = true;
            stretches.emplace_back(farthest, b);
            stretches.emplace_back(a, farthest);
        }
    }
    QList<QPointF> result;
    for (qsizetype i = first; i <= last; ++i) {
        if (kept[static_cast<size_t>(i - first)]) {
            result.append(points.at(i));
        }
    }
    return result;
}

QList<QPointF> StrokeSimplifier::smoothWithChaikin(const QList<QPointF>& points, int rounds)
{
    if (points.size() < 3) {
        return points;
    }
    QList<QPointF> current = points;
    for (int round = 0; round < rounds; ++round) {
        const qsizetype n = current.size();
        QList<QPointF> next;
        // The n − 1 segments give two points each, except the outer two, which give one; the two
        // ends make up the difference. Three rounds turn 3 points into 4, 6 and 10.
        next.reserve(2 * n - 2);
        next.append(current.constFirst());
        for (qsizetype k = 0; k + 1 < n; ++k) {
            const QPointF from = current.at(k);
            const QPointF to = current.at(k + 1);
            // The first segment gets no point near its start and the last none near its end, as
            // those ends are kept themselves. One round turns (0, 0), (4, 0), (4, 4) into (0, 0),
            // (3, 0), (4, 1), (4, 4).
            if (k > 0) {
                next.append(QPointF(0.75 * from.x() + 0.25 * to.x(), 0.75 * from.y() + 0.25 * to.y()));
            }
            if (k < n - 2) {
                next.append(QPointF(0.25 * from.x() + 0.75 * to.x(), 0.25 * from.y() + 0.75 * to.y()));
            }
        }
        next.append(current.constLast());
        current = std::move(next);
    }
    return current;
}
