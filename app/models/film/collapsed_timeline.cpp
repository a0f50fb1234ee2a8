/*
 * Converts between raw film time and a timeline from which the removed spans are squeezed out. The
 * constructor reduces its input to one merged span list and its total length, and the queries then
 * walk that list from the front. The conversions stop at the first span beyond the given time, so
 * they rely on mergeSpans returning the spans in time order and without overlap.
 */
#include "collapsed_timeline.h"

#include "film_spans.h"

#include <algorithm>

CollapsedTimeline::CollapsedTimeline(const QList<TimeSpan>& spans, double durationSec)
    : m_durationSec(durationSec)
{
    QList<TimeSpan> clamped;
    clamped.reserve(spans.size());
    // A negative duration counts as 0 here, since std::clamp needs a low bound that is not above
    // the high one.
    const double upper = std::max(0.0, durationSec);
    for (const TimeSpan& span : spans) {
        const TimeSpan inside{std::clamp(span.start, 0.0, upper), std::clamp(span.end, 0.0, upper)};
        if (!inside.isEmpty()) {
            clamped.append(inside);
        }
    }
    m_removedSpans = mergeSpans(clamped);
    for (const TimeSpan& span : m_removedSpans) {
        m_removedSec += span.end - span.start;
    }
}

double CollapsedTimeline::visibleDuration() const
{
    return std::max(0.0, m_durationSec - m_removedSec);
}

double CollapsedTimeline::toCollapsed(double rawSec) const
{
    double removed = 0.0;
    for (const TimeSpan& span : m_removedSpans) {
        if (rawSec >= span.end) {
            removed += span.end - span.start;
            continue;
        }
        // With 10–20 removed, raw 15 loses 5 and lands on the seam at 10, while raw 25 loses the
        // full 10 and gives 15.
        if (rawSec > span.start) {
            removed += rawSec - span.start;
        }
        break;
    }
    return std::clamp(rawSec - removed, 0.0, visibleDuration());
}

double CollapsedTimeline::toRaw(double collapsedSec) const
{
    double v = std::clamp(collapsedSec, 0.0, visibleDuration());
    for (const TimeSpan& span : m_removedSpans) {
        // v is raw time as far as the spans passed so far. With 10–20 removed, 9 stays 9, but 10
        // becomes 20 because a span starting exactly at v is still added.
        if (span.start > v) {
            break;
        }
        v += span.end - span.start;
    }
    return std::clamp(v, 0.0, std::max(0.0, m_durationSec));
}

std::optional<double> CollapsedTimeline::skipTarget(double rawSec) const
{
    for (const TimeSpan& span : m_removedSpans) {
        if (span.start <= rawSec && rawSec < span.end) {
            return span.end;
        }
    }
    return std::nullopt;
}
