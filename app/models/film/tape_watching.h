#pragma once

#include <app/models/film/film_tape.h>

#include <platform/documents/timestamp.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The small computations of the tapes list: which published tapes are new to the user, and how
// much of a tape a viewer has watched.

// False for an unpublished tape; true when the user never saw it; else true only when it was
// published after the user saw it.
bool tapeIsUnwatched(const FilmTape& tape, const std::optional<platform::Timestamp>& seenAt);

// The published tapes with a publishing time after the banner was dismissed (any time when it
// never was) that are unwatched by their seen times, newest publishing time first.
QList<FilmTape> newTapesForBanner(const QList<FilmTape>& tapes, const std::optional<platform::Timestamp>& dismissedAt,
                                  const QHash<QString, platform::Timestamp>& seenAt);

// The tape's plays not among the seen cuts, in order.
QStringList tapeCutsSkipped(const FilmTape& tape, const QSet<QString>& seenCutIds);

// The share of the tape's plays (counted as often as they occur) among the seen cuts, in whole
// percent rounded half up; 0 for a tape without plays.
int tapeWatchedPercent(const FilmTape& tape, const QSet<QString>& seenCutIds);

// The published tapes holding at least one of the game's cuts, newest publishing time first (a
// missing time counts as the epoch).
QList<FilmTape> tapesForGame(const QList<FilmTape>& tapes, const QSet<QString>& gameCutIds);
