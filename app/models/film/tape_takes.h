#pragma once

#include <app/models/film/film_tape.h>
#include <app/models/film/film_tape_take.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The newest take per play and per section intro of a recorded tape, and the rules that keep a
// recorded tape from being published before every play has a ready take.

// `a` is newer than `b`: created later (a missing time counts as the epoch), or at the same time
// with the greater id in text order.
bool isNewerTake(const FilmTapeTake& a, const FilmTapeTake& b);

// For each of `cutIds` that has takes, its newest take, whatever its status.
QHash<QString, FilmTapeTake> latestTakeByCut(const QList<FilmTapeTake>& takes, const QStringList& cutIds);

// For each of `sectionIds` that has intro takes (takes without cutId), its newest one.
QHash<QString, FilmTapeTake> latestIntroBySection(const QList<FilmTapeTake>& takes, const QStringList& sectionIds);

// "" when the tape may be published. "Add at least one play." for a tape without plays; for a
// recorded tape the counts of plays without a take and of plays whose newest take is not ready (a
// failed one included), e.g. "2 plays still need a take · 1 take is still uploading or processing.".
// Plays are counted as often as they occur; section intros never block publishing.
QString publishBlockedReason(const FilmTape& tape, const QList<FilmTapeTake>& takes);

// True exactly when publishBlockedReason gives "".
bool canPublishTape(const FilmTape& tape, const QList<FilmTapeTake>& takes);
