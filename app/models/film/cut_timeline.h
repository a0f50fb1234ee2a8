#pragma once

#include <app/models/film/collapsed_timeline.h>
#include <app/models/film/film_cut.h>

#include <QList>

#include <optional>

// The decisions of the cut strip under the game film: which annotation marker a tap hits and what
// a tap or a drag at a place of the strip does. The strip shows collapsed time (CollapsedTimeline)
// over its whole width.

// A marker within this many pixels of a tap is hit.
inline constexpr double kMarkerHitPx = 12.0;

// The collapsed time of the marker nearest to t, when one lies within kMarkerHitPx at the strip's
// width; on equal distances the earlier in the list wins. Nothing when visibleDuration or widthPx
// is not positive.
std::optional<double> nearestMarker(const QList<double>& markers, double t, double visibleDuration, double widthPx);

// What a tap on the strip asks for.
struct CutTimelineTap {
    enum class Kind { none, marker, playCut, seek };
    Kind kind = Kind::none;
    // marker: the annotation's raw time; seek: the raw time under the tap.
    double rawSec = 0.0;
    // playCut: the index into the strip's cuts.
    qsizetype cutIndex = -1;

    friend bool operator==(const CutTimelineTap&, const CutTimelineTap&) = default;
};

// The raw time under x on a strip widthPx wide: x is clamped into the strip.
double cutTimelineRawAt(const CollapsedTimeline& timeline, double x, double widthPx);

// A tap at x: the annotation near it, else the first cut under it in list order, else a seek.
// Nothing happens while the strip shows no film (visibleDuration 0) or has no width.
CutTimelineTap cutTimelineTapAt(const CollapsedTimeline& timeline, const QList<double>& markerTimes,
                                const QList<FilmCut>& cuts, double x, double widthPx);

// The raw time a drag at x seeks to; nothing while the strip shows no film or has no width.
std::optional<double> cutTimelineDragAt(const CollapsedTimeline& timeline, double x, double widthPx);
