#pragma once

#include <app/models/play_route.h>

#include <QColor>

// How one segment of a saved route is drawn, by the per-segment rules of the play model: entry i of
// a per-segment list when the list is present and long enough, otherwise the route's own value; only
// the last segment takes the route's `lineTip`. The colour is already remapped for painting.
struct RouteSegmentLook {
    LineStyle style = LineStyle::solid;
    LineTip tip = LineTip::none;
    QColor color;

    // Segment `index` (0 <= index < points - 1) of `route`.
    static RouteSegmentLook of(const PlayRoute& route, qsizetype index);
};
