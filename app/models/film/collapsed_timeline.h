#pragma once

#include <app/models/film/time_span.h>

#include <QList>

#include <optional>

// Raw film time (seconds of a game's video) and collapsed time, in which the film covered only by
// deleted cuts has zero length. The cut strip lays itself out in collapsed time so that deleted
// plays leave no holes; the player asks skipTarget() on every tick to jump over removed film.
class CollapsedTimeline {
public:
    // Spans are clamped to [0, durationSec]; what is left empty is dropped, the rest merged.
    CollapsedTimeline(const QList<TimeSpan>& spans, double durationSec);

    const QList<TimeSpan>& removedSpans() const { return m_removedSpans; }
    double durationSec() const { return m_durationSec; }
    // The total length of the removed spans.
    double removedSec() const { return m_removedSec; }
    // max(0, durationSec − removedSec): the length of collapsed time.
    double visibleDuration() const;

    // A time inside a removed span maps to that span's start; the result lies in
    // [0, visibleDuration].
    double toCollapsed(double rawSec) const;
    // A collapsed time at the seam of a removed span maps to the span's end, so a seek never lands
    // inside removed film; the result lies in [0, durationSec].
    double toRaw(double collapsedSec) const;
    // The end of the removed span holding rawSec (start ≤ rawSec < end), or nothing.
    std::optional<double> skipTarget(double rawSec) const;

private:
    QList<TimeSpan> m_removedSpans;
    double m_durationSec = 0.0;
    double m_removedSec = 0.0;
};
