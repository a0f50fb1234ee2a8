#pragma once

#include <app/models/film/film_cut.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Ordering and filtering of a game's cuts. Every function returns a new list (or its input list
// itself where said) and never changes its arguments; filters keep the input order.

// By startSec, then endSec, then id in text order (the order in which a game's cuts are shown).
// Times that are not numbers sort first, so the order stays total whatever the cuts hold.
QList<FilmCut> sortCuts(const QList<FilmCut>& cuts);
// True when `a` comes before `b` in sortCuts order.
bool cutComesBefore(const FilmCut& a, const FilmCut& b);

QList<FilmCut> liveCuts(const QList<FilmCut>& cuts);
QList<FilmCut> deletedCuts(const QList<FilmCut>& cuts);

// The cuts carrying at least one of the tags; an empty set returns the input list itself.
QList<FilmCut> filterCutsByTags(const QList<FilmCut>& cuts, const QSet<QString>& tagIds);
// The cuts whose side is one of `sides` (cuts without a side are dropped); an empty set returns
// the input list itself.
QList<FilmCut> filterCutsBySide(const QList<FilmCut>& cuts, const QSet<QString>& sides);
// Whether filterCutsByTags, filterCutsBySide and liveCuts, in any order, keep `cut`.
bool cutPassesFilters(const FilmCut& cut, const QSet<QString>& tagIds, const QSet<QString>& sides);

// The index of the first cut in list order with startSec ≤ t < endSec, or −1. A time equal to a
// cut's end is not inside that cut.
qsizetype cutIndexAt(const QList<FilmCut>& cuts, double t);

// Every tag of every cut, cut by cut and in each cut's tag order, each once at its first use.
QStringList tagsUsedByCuts(const QList<FilmCut>& cuts);
