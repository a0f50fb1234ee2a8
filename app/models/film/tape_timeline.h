#pragma once

#include <app/models/film/film_cut.h>
#include <app/models/film/film_tape.h>
#include <app/models/film/film_tape_take.h>
#include <app/models/film/tape_timeline_item.h>

#include <QList>

// The playback timeline of a tape. `cuts` are the tape's cuts as loaded, in any order (a later cut
// with the same id replaces an earlier one; a play whose cut is missing is skipped); `takes` are
// the tape's takes, used only when the tape is recorded. Section by section: a section with no
// playable cut and no ready intro gives no rows; otherwise a title row when its title is not
// blank, an intro row when its newest intro take is ready, then per play a take row when the
// play's newest take is ready, else a raw row.
QList<TapeTimelineItem> tapeTimeline(const FilmTape& tape, const QList<FilmCut>& cuts, const QList<FilmTapeTake>& takes);
