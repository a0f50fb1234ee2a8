#pragma once

#include <app/models/film/down_info.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/film_downs.h>
#include <app/models/film/list_update.h>

#include <QList>

#include <optional>
#include <utility>

// The sides a DownChain's gained marks keep apart (special teams are barriers, not a side of their
// own).
enum class DownChainSide : quint8 { none, specialTeams, offense, defense };

// What a DownChain derived for the cut at one place.
struct DownChainPlace {
    std::optional<DownInfo> down;
    // Where the chain stands after this place (its own flag for an offense or defense play).
    DownChainState after;
    // The cut's tags hold what its down asks for (always so for a deleted cut).
    bool inStep = true;
    // Read once, so that looking along the places for the next play of a side compares no text.
    DownChainSide side = DownChainSide::none;
};
// An optional down, a chain state (numbers and an optional text) and two flags: moved as memory
// when a run changes the number of places.
Q_DECLARE_TYPEINFO(DownChainPlace, Q_RELOCATABLE_TYPE);

// The derived downs of a game's cuts, kept up to date value by value, with the tag writes that
// put the cuts in step with them: for the cuts of the last value, downAt() and writes() answer
// what deriveDowns and downChainWrites answer.
//
// A value whose changed run is known (the cuts stream's ListUpdate) and whose cuts are in sortCuts
// order is derived again only as far as the run reaches: forward from the run's start until the
// chain stands after a play as it stood after that play before, and back to the last play of each
// side before the run, whose gained mark depends on the next play of its side. Any other value is
// derived whole.
class DownChain {
public:
    void update(const ListUpdate<FilmCut>& update);

    // What downChainWrites answers for the cuts of the last value.
    QList<CutTagsWrite> writes() const;
    // The down of the cut at `place` in the last value: none for a deleted cut, a special-teams
    // play, and a play without side or pin.
    std::optional<DownInfo> downAt(qsizetype place) const;
    // How many places the last value derived again (all of them when it was derived whole).
    qsizetype derivedCount() const { return m_derivedPlaces.second - m_derivedPlaces.first; }
    // The places of the last value derived again, [first, end): every place whose down may differ
    // from the value before's lies among them (the changed run does, always).
    std::pair<qsizetype, qsizetype> derivedPlaces() const { return m_derivedPlaces; }
    // The cut at `place` in the last value as it is shown: with shownTags of its down.
    FilmCut shownCut(qsizetype place) const;

private:
    using ChainSide = DownChainSide;
    using Place = DownChainPlace;

    static ChainSide chainSideOf(const FilmCut& cut);

    void deriveAll();
    // Derives the places that the run from `head` to `tail` before the end (of the value before,
    // of `sizeBefore` cuts) reaches; false, changing nothing, when the cuts around the run are
    // not in order.
    bool deriveRun(qsizetype head, qsizetype tail, qsizetype sizeBefore);

    QList<FilmCut> m_cuts;
    // Place for place with m_cuts.
    QList<Place> m_places;
    // Whether m_cuts is in sortCuts order, so that the places are the chain's own order.
    bool m_inOrder = false;
    std::pair<qsizetype, qsizetype> m_derivedPlaces{0, 0};
};
