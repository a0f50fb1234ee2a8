#pragma once

#include <app/models/film/cut_plan.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/time_span.h>

#include <QList>

#include <optional>

// Splitting the film at the playhead and trimming a cut's ends, keeping every piece at least
// kMinCutSec long inside the film. Neither function fails nor changes its arguments.

inline constexpr double kMinCutSec = 0.5;

// The plan for a split at `t` over the live cuts of a film of `durationSec` seconds. Inside a cut:
// that cut is cut at t when both pieces are at least 0.5 s long. Outside every cut: the gap around
// t (from the latest cut end at or before t, else 0, to the earliest cut start at or after t, else
// the film's end) becomes two new cuts meeting at t, when both are at least 0.5 s long. Nothing
// when t is within 0.5 s of either end of the film, the film has no length, or a time is not a
// finite number.
std::optional<CutPlan> planCutAt(const QList<FilmCut>& cuts, double t, double durationSec);

// The cut's range with its start moved by `startDelta` and its end by `endDelta`, kept inside
// [0, durationSec] and at least 0.5 s long: when the ends come too close, the end that was moved
// gives way (the end when endDelta is not 0, else the start) and, where it meets the film's edge,
// the other end gives way instead. When no such range exists (a film shorter than 0.5 s) or a value
// is not a finite number, the cut's own range comes back unchanged, so nothing is written from it.
TimeSpan trimRange(const FilmCut& cut, double durationSec, double startDelta = 0.0, double endDelta = 0.0);
