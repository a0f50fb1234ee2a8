#pragma once

#include <app/models/film/film_cut.h>
#include <app/models/film/time_span.h>

#include <QList>

// The film that playback skips: spans covered by deleted cuts and by no live cut.

// The non-empty spans, sorted by start, with overlapping and touching spans joined.
QList<TimeSpan> mergeSpans(const QList<TimeSpan>& spans);

// The film covered by deleted cuts and by no live cut, disjoint and in time order. A live cut
// overlapping a deleted one keeps its film visible; cuts that cover no film count for nothing.
QList<TimeSpan> deletedSpans(const QList<FilmCut>& cuts);
