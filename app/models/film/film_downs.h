#pragma once

#include <app/models/film/down_info.h>
#include <app/models/film/film_cut.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Downs derived from the sequence of plays, and the tag writes that keep the derived tags of a
// game's cuts in step with them.
//
// Read O as offense, D as defense and ST as special teams: the count starts at 1 at the first play,
// after a special-teams play and after a change between offense and defense; a flagged play repeats
// its down; after the 4th down the count starts again at 1; a pinned down restarts the count from
// that down; a play whose next same-side play is pinned to the 1st down gained a first down. A
// 4th-down play and a flagged play never get the gained mark. A play without side gets only its
// pinned down, if any, and leaves the chain around it alone.

// "down_1" .. "down_4", for n clamped to 1..4.
QString downTagId(int n);

// The down that a tag "down_1" .. "down_4" names; nothing for any other tag.
std::optional<int> downOfTag(const QString& tagId);

// The smallest n in 1..4 whose down tag is among the tags; nothing when none is.
std::optional<int> downFromTags(const QStringList& tags);

// The downs of the live cuts (taken in sortCuts order), by cut id; cuts without an entry have no
// down (special-teams plays, and plays without side or pin).
QHash<QString, DownInfo> deriveDowns(const QList<FilmCut>& cuts);

// The tags without any derived tag ("down_1" .. "down_4", "first_down_gained"), in their order,
// followed by each tag of `derived` not yet in the list.
QStringList applyDerivedTags(const QStringList& tags, const QStringList& derived);

// Same length and equal element by element.
bool sameList(const QStringList& a, const QStringList& b);

// A cut whose tags must be rewritten.
struct CutTagsWrite {
    QString id;
    QStringList tags;

    friend bool operator==(const CutTagsWrite&, const CutTagsWrite&) = default;
};

// For each live cut in input order whose tags differ from the tags its derived down asks for, the
// new tags. Deleted cuts are never rewritten.
QList<CutTagsWrite> downChainWrites(const QList<FilmCut>& cuts);
