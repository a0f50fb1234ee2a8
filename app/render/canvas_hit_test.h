#pragma once

#include <app/models/play.h>

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

// What a tap on the canvas lands on, found by linear scans in the play's order; the first hit wins.
// Distances are measured from the tap in canvas pixels (an element's normalised position (x, y)
// lies at (x * W, y * H)); a route segment is measured to the segment, not to its infinite line.
//
// The element pick of the select tool tries, in this order: players closer than 25 px to their
// centre; route segments closer than 20 px; single route points closer than 15 px; text labels
// closer than 30 px to their top-left corner; defense shapes closer than 20 px to their centre. The
// eraser pick tries the same minus the route points. In a formation, routes and defense shapes are
// out of reach of both picks.
class CanvasHitTest {
public:
    static constexpr double kPlayerRadius = 25.0;
    static constexpr double kSegmentRadius = 20.0;
    static constexpr double kRoutePointRadius = 15.0;
    static constexpr double kTextRadius = 30.0;
    static constexpr double kDefenseRadius = 20.0;
    // A right click picks a segment closer than this, in normalised units.
    static constexpr double kSecondarySegmentDistance = 0.02;

    enum class Kind { player, segment, routePoint, text, defense };

    struct Hit {
        Kind kind = Kind::player;
        QString id;
        // The segment (segment i joins points i and i + 1) for a segment hit; -1 otherwise.
        int segmentIndex = -1;

        bool operator==(const Hit&) const = default;
    };

    // The select tool's pick at pixel `tap` on a canvas of `canvas` pixels.
    static std::optional<Hit> elementPick(const Play& play, QPointF tap, QSizeF canvas);
    // The eraser's pick: players, route segments, labels, shapes (no single route points).
    static std::optional<Hit> eraserPick(const Play& play, QPointF tap, QSizeF canvas);
    // The first segment of the routes, in order, closer than 20 px to pixel `tap`.
    static std::optional<Hit> segmentPick(const QList<PlayRoute>& routes, QPointF tap, QSizeF canvas);
    // The first segment, of the routes with at least two points, closer than 0.02 to the normalised
    // point `point`, measured in normalised units.
    static std::optional<Hit> secondarySegmentPick(const QList<PlayRoute>& routes, QPointF point);

    static bool isFormation(const Play& play) { return play.type == PlayType::formation; }
};
