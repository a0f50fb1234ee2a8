/*
 * Finds which element of a play lies under a tap, by trying the kinds of element in a fixed order
 * and stopping at the first hit. Element and eraser picks share that order and differ only in
 * whether single route points count. Stored positions are scaled to canvas pixels before they are
 * measured, except in the secondary segment pick, which compares its input as given.
 */
#include "canvas_hit_test.h"

#include <app/utils/stroke_simplifier.h>

#include <QLineF>

namespace {

// Each axis has its own scale, so distances must be measured after this step: on a 1000 x 500
// canvas, 0.02 is 20 px across but 10 px down.
QPointF toPixels(QPointF point, QSizeF canvas)
{
    return QPointF(point.x() * canvas.width(), point.y() * canvas.height());
}

double distance(QPointF a, QPointF b)
{
    return QLineF(a, b).length();
}

// The first item in list order inside the radius wins, not the nearest: with a radius of 20, items
// 15 and 5 px away in that order give the one at 15. A distance equal to the radius misses.
template <typename T>
std::optional<CanvasHitTest::Hit> nearAnchor(const QList<T>& items, QPointF tap, QSizeF canvas, double radius,
                                             CanvasHitTest::Kind kind)
{
    for (const T& item : items) {
        if (distance(tap, toPixels(item.position, canvas)) < radius) {
            return CanvasHitTest::Hit{kind, item.id};
        }
    }
    return std::nullopt;
}

std::optional<CanvasHitTest::Hit> routePointPick(const QList<PlayRoute>& routes, QPointF tap, QSizeF canvas)
{
    for (const PlayRoute& route : routes) {
        for (const QPointF& point : route.points) {
            if (distance(tap, toPixels(point, canvas)) < CanvasHitTest::kRoutePointRadius) {
                return CanvasHitTest::Hit{CanvasHitTest::Kind::routePoint, route.id};
            }
        }
    }
    return std::nullopt;
}

// The shared order of both picks; the eraser leaves out single route points.
std::optional<CanvasHitTest::Hit> pick(const Play& play, QPointF tap, QSizeF canvas, bool withRoutePoints)
{
    using Kind = CanvasHitTest::Kind;
    const bool formation = CanvasHitTest::isFormation(play);
    if (auto hit = nearAnchor(play.players, tap, canvas, CanvasHitTest::kPlayerRadius, Kind::player)) {
        return hit;
    }
    // For a formation, routes and defense shapes are never hit, only players and text labels.
    if (!formation) {
        if (auto hit = CanvasHitTest::segmentPick(play.routes, tap, canvas)) {
            return hit;
        }
        // Reached only when no segment was hit, so a tap close to both a line and one of its
        // points answers the segment.
        if (withRoutePoints) {
            if (auto hit = routePointPick(play.routes, tap, canvas)) {
                return hit;
            }
        }
    }
    if (auto hit = nearAnchor(play.textLabels, tap, canvas, CanvasHitTest::kTextRadius, Kind::text)) {
        return hit;
    }
    if (!formation) {
        return nearAnchor(play.defenseShapes, tap, canvas, CanvasHitTest::kDefenseRadius, Kind::defense);
    }
    return std::nullopt;
}

} // namespace

std::optional<CanvasHitTest::Hit> CanvasHitTest::elementPick(const Play& play, QPointF tap, QSizeF canvas)
{
    return pick(play, tap, canvas, true);
}

std::optional<CanvasHitTest::Hit> CanvasHitTest::eraserPick(const Play& play, QPointF tap, QSizeF canvas)
{
    return pick(play, tap, canvas, false);
}

std::optional<CanvasHitTest::Hit> CanvasHitTest::segmentPick(const QList<PlayRoute>& routes, QPointF tap, QSizeF canvas)
{
    QList<QPointF> pixels;
    for (const PlayRoute& route : routes) {
        // Each route's points are mapped to pixels once per pick.
        pixels.clear();
        pixels.reserve(route.points.size());
        for (const QPointF& point : route.points) {
            pixels.append(toPixels(point, canvas));
        }
        // A hit carries k, the index of the segment's first point: three points give segments 0
        // and 1, while a route with fewer than two points has none.
        for (qsizetype k = 0; k + 1 < pixels.size(); ++k) {
            if (StrokeSimplifier::perpendicularDistance(tap, pixels.at(k), pixels.at(k + 1)) < kSegmentRadius) {
                return Hit{Kind::segment, route.id, static_cast<int>(k)};
            }
        }
    }
    return std::nullopt;
}

// No canvas size is taken, so the point must be in the same coordinates as the route points, and
// the limit is in those units too.
std::optional<CanvasHitTest::Hit> CanvasHitTest::secondarySegmentPick(const QList<PlayRoute>& routes, QPointF point)
{
    for (const PlayRoute& route : routes) {
        for (qsizetype k = 0; k + 1 < route.points.size(); ++k) {
            if (StrokeSimplifier::perpendicularDistance(point, route.points.at(k), route.points.at(k + 1)) < kSecondarySegmentDistance) {
                return Hit{Kind::segment, route.id, static_cast<int>(k)};
            }
        }
    }
    return std::nullopt;
}
