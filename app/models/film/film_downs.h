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

// The write that gives the live cut `cut` the derived tags of `down` (none: no down); nothing when
// its tags already hold them.
std::optional<CutTagsWrite> downTagsWrite(const FilmCut& cut, const std::optional<DownInfo>& down);

// The tags a cut is shown and filtered with: a live cut's stored tags with the derived tags that
// `down` (its down along its game's chain; none: no down) asks for, written yet or not; a deleted
// cut's stored tags. A game whose derived tags were never written (plays cut before downs were
// stored) shows the same downs as one whose tags are up to date.
QStringList shownTags(const FilmCut& cut, const std::optional<DownInfo>& down);

// The cuts of any number of games, input order kept, each live cut with its shownTags along the
// chain of its own game (its cuts with the same gameId). Every view that shows or filters downs
// reads the cuts through this (or through a DownChain, which derives the same), so that a play
// shows the same downs wherever it is shown.
QList<FilmCut> withDerivedDownTags(const QList<FilmCut>& cuts);

// The two passes of the chain one play at a time, for those that derive the downs of a part of a
// game again (DownChain): forward along the live plays in time order, then back.

// Where the chain stands after some plays: the down, flag and side of the last offense or
// defense play since the start or the last special-teams play (down 0 when there is none).
struct DownChainState {
    int down = 0;
    bool flagged = false;
    std::optional<QString> side;

    friend bool operator==(const DownChainState&, const DownChainState&) = default;
};

// The down of the live play `cut` after `state`, without the gained mark (which the plays after it
// decide); `state` moves past it. None for special-teams plays and for plays without side or pin.
std::optional<DownInfo> nextDown(DownChainState& state, const FilmCut& cut);

// The gained marks, taken from the last live play back to the first.
class GainedMarks {
public:
    // Marks taken from the end of the game.
    GainedMarks() = default;
    // Marks that go on from plays after the one taken next: whether the next play of each side
    // (before any special-teams play) is pinned to the 1st down, none when there is no such play.
    GainedMarks(std::optional<bool> nextOffenseIsFirst, std::optional<bool> nextDefenseIsFirst)
        : m_nextOffenseIsFirst(nextOffenseIsFirst), m_nextDefenseIsFirst(nextDefenseIsFirst)
    {
    }

    // The live play `cut` before the plays taken so far, with its down from nextDown and whether
    // it is flagged: sets the down's gained mark.
    void previous(const FilmCut& cut, std::optional<DownInfo>& down, bool flagged);

private:
    // Whether the next play of each side (before any special-teams play) is pinned to the 1st down.
    std::optional<bool> m_nextOffenseIsFirst;
    std::optional<bool> m_nextDefenseIsFirst;
};

// Whether the cut carries the flag tag (a flagged play repeats its down).
bool isFlagged(const FilmCut& cut);
