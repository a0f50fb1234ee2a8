/*
 * Works out which film has been cut away, as a list of time spans. Deleted and live cuts are first
 * merged separately, then the live spans are subtracted from each deleted one. The subtraction
 * relies on both merged lists being sorted and disjoint.
 */
#include "film_spans.h"

#include <algorithm>

QList<TimeSpan> mergeSpans(const QList<TimeSpan>& spans)
{
    QList<TimeSpan> sorted;
    sorted.reserve(spans.size());
    for (const TimeSpan& span : spans) {
        if (!span.isEmpty()) {
            sorted.append(span);
        }
    }
    // The spans of a game's cuts mostly come in order already.
    const auto byStart = [](const TimeSpan& a, const TimeSpan& b) { return a.start < b.start; };
    if (!std::is_sorted(sorted.cbegin(), sorted.cend(), byStart)) {
        std::stable_sort(sorted.begin(), sorted.end(), byStart);
    }
    QList<TimeSpan> merged;
    merged.reserve(sorted.size());
    for (const TimeSpan& span : sorted) {
        if (!merged.isEmpty() && span.start <= merged.last().end) {
            // The larger end is kept because a span can lie inside the previous one: 0–10 followed
            // by 2–5 must stay 0–10.
            merged.last().end = std::max(merged.last().end, span.end);
        } else {
            merged.append(span);
        }
    }
    return merged;
}

QList<TimeSpan> deletedSpans(const QList<FilmCut>& cuts)
{
    QList<TimeSpan> dead;
    QList<TimeSpan> live;
    for (const FilmCut& cut : cuts) {
        (cut.deleted ? dead : live).append(TimeSpan{cut.startSec, cut.endSec});
    }
    dead = mergeSpans(dead);
    live = mergeSpans(live);
    QList<TimeSpan> result;
    for (const TimeSpan& d : dead) {
        // The cursor marks where film not yet covered by a live span begins. Deleted 10–30 with
        // live 5–12 and 20–25 moves it from 10 to 12, emits 12–20, moves it to 25 and leaves 25–30
        // as the tail.
        double cursor = d.start;
        for (const TimeSpan& l : live) {
            if (l.end <= cursor) {
                continue;
            }
            // Live spans are in time order, so none after this one can reach the deleted span.
            if (l.start >= d.end) {
                break;
            }
            if (cursor < l.start) {
                result.append(TimeSpan{cursor, l.start});
            }
            if (l.end > cursor) {
                cursor = l.end;
            }
        }
        if (cursor < d.end) {
            result.append(TimeSpan{cursor, d.end});
        }
    }
    return result;
}
