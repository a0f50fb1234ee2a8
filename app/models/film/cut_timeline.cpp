/*
 * Turns horizontal positions on the cut strip into raw film times and tap actions. Marker hits are
 * measured in collapsed time, where distance on the strip is proportional to seconds, while cuts
 * are looked up and seeks are answered in raw time. Both taps and drags get their raw time from
 * cutTimelineRawAt, so they agree on what lies under x.
 */
#include "cut_timeline.h"

#include "cut_list.h"

#include <algorithm>
#include <cmath>

std::optional<double> nearestMarker(const QList<double>& markers, double t, double visibleDuration, double widthPx)
{
    if (visibleDuration <= 0 || widthPx <= 0) {
        return std::nullopt;
    }
    std::optional<double> winner;
    double winnerDistance = 0.0;
    for (double m : markers) {
        // Seconds become pixels: on a strip 500 px wide showing 100 s, a marker 2 s away is 10 px
        // off and is hit, while one 3 s away is 15 px off and is not.
        const double distance = std::abs(m - t) / visibleDuration * widthPx;
        if (distance <= kMarkerHitPx && (!winner || distance < winnerDistance)) {
            winner = m;
            winnerDistance = distance;
        }
    }
    return winner;
}

double cutTimelineRawAt(const CollapsedTimeline& timeline, double x, double widthPx)
{
    const double fraction = widthPx > 0 ? std::clamp(x / widthPx, 0.0, 1.0) : 0.0;
    return timeline.toRaw(fraction * timeline.visibleDuration());
}

CutTimelineTap cutTimelineTapAt(const CollapsedTimeline& timeline, const QList<double>& markerTimes,
                                const QList<FilmCut>& cuts, double x, double widthPx)
{
    const double visible = timeline.visibleDuration();
    if (visible <= 0 || widthPx <= 0) {
        return {};
    }
    const double raw = cutTimelineRawAt(timeline, x, widthPx);
    QList<double> collapsedMarkers;
    collapsedMarkers.reserve(markerTimes.size());
    for (double time : markerTimes) {
        // Markers inside removed film collapse onto the seam, so they can still be tapped there.
        collapsedMarkers.append(timeline.toCollapsed(time));
    }
    if (const std::optional<double> m = nearestMarker(collapsedMarkers, timeline.toCollapsed(raw), visible, widthPx)) {
        for (qsizetype i = 0; i < markerTimes.size(); ++i) {
            // nearestMarker returns a position, not an index, so the marker is found again by its
            // collapsed time. Its own raw time is returned because toRaw would move a marker
            // inside a removed span to the span's end. Markers at the same spot resolve to the
            // first in the list.
            if (std::abs(collapsedMarkers.at(i) - *m) < 0.000001) {
                return {CutTimelineTap::Kind::marker, markerTimes.at(i), -1};
            }
        }
        return {CutTimelineTap::Kind::marker, timeline.toRaw(*m), -1};
    }
    const qsizetype index = cutIndexAt(cuts, raw);
    if (index >= 0) {
        return {CutTimelineTap::Kind::playCut, 0.0, index};
    }
    return {CutTimelineTap::Kind::seek, raw, -1};
}

std::optional<double> cutTimelineDragAt(const CollapsedTimeline& timeline, double x, double widthPx)
{
    if (timeline.visibleDuration() <= 0 || widthPx <= 0) {
        return std::nullopt;
    }
    return cutTimelineRawAt(timeline, x, widthPx);
}
