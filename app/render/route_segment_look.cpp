/*
 * Resolves style, tip and colour independently, so a route can override one list and leave out the
 * others.
 */
#include "route_segment_look.h"

#include <app/render/play_render_style.h>

RouteSegmentLook RouteSegmentLook::of(const PlayRoute& route, qsizetype index)
{
    RouteSegmentLook look;
    look.style = route.segmentStyles && index < route.segmentStyles->size() ? route.segmentStyles->at(index) : route.lineStyle;

    if (route.segmentTips && index < route.segmentTips->size()) {
        // An empty entry means no tip, even on the last segment.
        look.tip = route.segmentTips->at(index).value_or(LineTip::none);
    } else {
        // Three points make two segments, so index 1 is the last.
        look.tip = index == route.points.size() - 2 ? route.lineTip : LineTip::none;
    }

    QColor color = route.color;
    if (route.segmentColors && index < route.segmentColors->size() && route.segmentColors->at(index)) {
        color = *route.segmentColors->at(index);
    }
    look.color = remapPlayColor(color);
    return look;
}
