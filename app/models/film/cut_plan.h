#pragma once

#include <app/models/film/time_span.h>

#include <QList>
#include <QString>

#include <optional>

// The result of planning a split at the playhead. Applying it sets the split cut's end to the
// start of the first span and creates one cut per span; undoing it deletes those cuts and sets the
// split cut's end back to previousEnd.
struct CutPlan {
    // The live cut being split; none when the plan fills a gap between cuts.
    std::optional<QString> splitCutId;
    // The split cut's end before the split; none when filling a gap.
    std::optional<double> previousEnd;
    // The new cuts, in time order.
    QList<TimeSpan> spans;
    bool fillsGap = false;

    friend bool operator==(const CutPlan&, const CutPlan&) = default;
};
