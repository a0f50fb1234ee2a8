/*
 * Computes split plans and trimmed ranges as plain values; applying them is left to the caller.
 * planCutAt first looks for a cut under the time through cutIndexAt and searches for a surrounding
 * gap only when there is none.
 */
#include "cut_planning.h"

#include <app/models/film/cut_list.h>

#include <algorithm>
#include <cmath>

std::optional<CutPlan> planCutAt(const QList<FilmCut>& cuts, double t, double durationSec)
{
    // The finite checks are needed because a NaN would slip through the range comparisons, which
    // are all false for it.
    if (!std::isfinite(t) || !std::isfinite(durationSec) || durationSec <= 0.0 || t < kMinCutSec
        || t > durationSec - kMinCutSec) {
        return std::nullopt;
    }
    if (const qsizetype index = cutIndexAt(cuts, t); index >= 0) {
        const FilmCut& cut = cuts.at(index);
        if (t - cut.startSec >= kMinCutSec && cut.endSec - t >= kMinCutSec) {
            // Splitting a cut 10–20 at 14 gives the new span 14–20 and keeps 20 as the previous
            // end for undo.
            return CutPlan{cut.id, cut.endSec, {TimeSpan{t, cut.endSec}}, false};
        }
        return std::nullopt;
    }
    // The gap starts as the whole film and is narrowed by each cut, in any list order. With one
    // cut ending at 10, another starting at 30 and t = 18, the new spans are 10–18 and 18–30.
    double gapStart = 0.0;
    double gapEnd = durationSec;
    for (const FilmCut& cut : cuts) {
        if (cut.endSec <= t && cut.endSec > gapStart) {
            gapStart = cut.endSec;
        }
        if (cut.startSec >= t && cut.startSec < gapEnd) {
            gapEnd = cut.startSec;
        }
    }
    if (t - gapStart >= kMinCutSec && gapEnd - t >= kMinCutSec) {
        return CutPlan{std::nullopt, std::nullopt, {TimeSpan{gapStart, t}, TimeSpan{t, gapEnd}}, true};
    }
    return std::nullopt;
}

TimeSpan trimRange(const FilmCut& cut, double durationSec, double startDelta, double endDelta)
{
    const TimeSpan unchanged{cut.startSec, cut.endSec};
    for (const double value : {durationSec, startDelta, endDelta, cut.startSec, cut.endSec}) {
        if (!std::isfinite(value)) {
            return unchanged;
        }
    }
    if (durationSec < kMinCutSec) {
        return unchanged;
    }
    double s = std::clamp(cut.startSec + startDelta, 0.0, durationSec);
    double e = std::clamp(cut.endSec + endDelta, 0.0, durationSec);
    if (e - s >= kMinCutSec) {
        return TimeSpan{s, e};
    }
    // In a 60 s film, a start of 59.8 pushes the end to 60 and then the start back to 59.5. The
    // duration check above ensures that this fits.
    if (endDelta != 0.0) {
        e = std::clamp(s + kMinCutSec, 0.0, durationSec);
        if (e - s < kMinCutSec) {
            s = e - kMinCutSec;
        }
    } else {
        s = std::clamp(e - kMinCutSec, 0.0, durationSec);
        if (e - s < kMinCutSec) {
            e = s + kMinCutSec;
        }
    }
    return TimeSpan{s, e};
}
