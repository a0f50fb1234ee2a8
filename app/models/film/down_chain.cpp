#include "down_chain.h"

#include <app/models/film/cut_list.h>

#include <algorithm>
#include <numeric>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Equal but for the gained mark.
bool sameDown(const std::optional<DownInfo>& a, const std::optional<DownInfo>& b)
{
    return a.has_value() == b.has_value() && (!a || (a->down == b->down && a->pinned == b->pinned));
}

} // namespace

DownChain::ChainSide DownChain::chainSideOf(const FilmCut& cut)
{
    if (cut.deleted || !cut.side) {
        return ChainSide::none;
    }
    if (*cut.side == "ST"_L1) {
        return ChainSide::specialTeams;
    }
    return *cut.side == "O"_L1 ? ChainSide::offense : ChainSide::defense;
}

void DownChain::update(const ListUpdate<FilmCut>& update)
{
    const qsizetype sizeBefore = m_places.size();
    if (!m_inOrder || !update.knownFrom(sizeBefore)) {
        m_cuts = update.items;
        // A copy of its own, so that the next value changes it in place.
        m_cuts.detach();
        deriveAll();
        return;
    }
    // The cuts kept are brought up to the value in place: only the run's are copied.
    update.applyTo(m_cuts);
    if (!deriveRun(update.head, update.tail, sizeBefore)) {
        deriveAll();
    }
}

void DownChain::deriveAll()
{
    const qsizetype size = m_cuts.size();
    m_places = QList<Place>(size, Place{});
    m_inOrder = std::is_sorted(m_cuts.cbegin(), m_cuts.cend(), cutComesBefore);
    // In order, every place is walked (a deleted one carries the chain on); otherwise the live
    // cuts in time order.
    std::vector<qsizetype> order(static_cast<std::size_t>(size));
    std::iota(order.begin(), order.end(), qsizetype(0));
    if (!m_inOrder) {
        std::erase_if(order, [this](qsizetype place) { return m_cuts.at(place).deleted; });
        std::stable_sort(order.begin(), order.end(),
                         [this](qsizetype a, qsizetype b) { return cutComesBefore(m_cuts.at(a), m_cuts.at(b)); });
    }
    DownChainState state;
    for (const qsizetype place : order) {
        const FilmCut& cut = m_cuts.at(place);
        Place& at = m_places[qsizetype(place)];
        if (!cut.deleted) {
            at.down = nextDown(state, cut);
        }
        at.after = state;
        at.side = chainSideOf(cut);
    }
    GainedMarks marks;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const FilmCut& cut = m_cuts.at(*it);
        if (!cut.deleted) {
            Place& at = m_places[qsizetype(*it)];
            marks.previous(cut, at.down, at.after.flagged);
        }
    }
    for (qsizetype place = 0; place < size; ++place) {
        Place& at = m_places[qsizetype(place)];
        at.inStep = !downTagsWrite(m_cuts.at(place), at.down);
    }
    m_derivedPlaces = {0, size};
}

bool DownChain::deriveRun(qsizetype head, qsizetype tail, qsizetype sizeBefore)
{
    const qsizetype size = m_cuts.size();
    const qsizetype runEnd = size - tail;
    // The head and the tail were in order before; the run must be, and fit between them.
    const qsizetype checkFrom = std::max<qsizetype>(head - 1, 0);
    const qsizetype checkTo = std::min(runEnd + 1, size);
    if (!std::is_sorted(m_cuts.cbegin() + checkFrom, m_cuts.cbegin() + checkTo, cutComesBefore)) {
        return false;
    }
    // The run's places start afresh; the places after it move once, by the change in size.
    const qsizetype removed = sizeBefore - tail - head;
    const qsizetype added = runEnd - head;
    const qsizetype reused = std::min(removed, added);
    std::fill_n(m_places.begin() + head, reused, Place{});
    if (removed > added) {
        removeItems(m_places, head + reused, removed - added);
    } else if (added > removed) {
        insertItems(m_places, head + reused, added - removed);
    }

    // Forward from the run, until a play of the tail leaves the chain as it left it before: the
    // places after it are as they were.
    DownChainState state = head > 0 ? m_places[qsizetype(head - 1)].after : DownChainState{};
    qsizetype forwardEnd = head;
    for (; forwardEnd < size; ++forwardEnd) {
        const FilmCut& cut = m_cuts.at(forwardEnd);
        Place& at = m_places[qsizetype(forwardEnd)];
        const std::optional<DownInfo> down = cut.deleted ? std::nullopt : nextDown(state, cut);
        if (forwardEnd >= runEnd && sameDown(down, at.down) && state == at.after) {
            break;
        }
        at.down = down;
        at.after = state;
        at.side = chainSideOf(cut);
    }

    // Back: the gained marks of the places derived again, and of the last play of each side before
    // the run (the next play of its side may have changed). The marks start from the next play of
    // each side after them, up to the next special-teams play.
    qsizetype gainedFrom = head;
    bool offenseSeen = false;
    bool defenseSeen = false;
    for (qsizetype place = head - 1; place >= 0 && !(offenseSeen && defenseSeen); --place) {
        const ChainSide side = m_places[qsizetype(place)].side;
        if (side == ChainSide::specialTeams) {
            break;
        }
        if ((side == ChainSide::offense && !offenseSeen) || (side == ChainSide::defense && !defenseSeen)) {
            (side == ChainSide::offense ? offenseSeen : defenseSeen) = true;
            gainedFrom = place;
        }
    }
    std::optional<bool> nextOffenseIsFirst;
    std::optional<bool> nextDefenseIsFirst;
    for (qsizetype place = forwardEnd; place < size && !(nextOffenseIsFirst && nextDefenseIsFirst); ++place) {
        const ChainSide side = m_places[qsizetype(place)].side;
        if (side == ChainSide::specialTeams) {
            break;
        }
        const FilmCut& cut = m_cuts.at(place);
        std::optional<bool>& nextIsFirst = side == ChainSide::offense ? nextOffenseIsFirst : nextDefenseIsFirst;
        if (side != ChainSide::none && !nextIsFirst) {
            nextIsFirst = cut.downPinned == 1;
        }
    }
    GainedMarks marks(nextOffenseIsFirst, nextDefenseIsFirst);
    for (qsizetype place = forwardEnd - 1; place >= gainedFrom; --place) {
        const FilmCut& cut = m_cuts.at(place);
        if (!cut.deleted) {
            Place& at = m_places[qsizetype(place)];
            marks.previous(cut, at.down, at.after.flagged);
        }
    }
    for (qsizetype place = gainedFrom; place < forwardEnd; ++place) {
        Place& at = m_places[qsizetype(place)];
        at.inStep = !downTagsWrite(m_cuts.at(place), at.down);
    }
    m_derivedPlaces = {gainedFrom, forwardEnd};
    return true;
}

QList<CutTagsWrite> DownChain::writes() const
{
    QList<CutTagsWrite> writes;
    for (qsizetype place = 0; place < m_cuts.size(); ++place) {
        const Place& at = m_places[qsizetype(place)];
        if (at.inStep) {
            continue;
        }
        if (std::optional<CutTagsWrite> write = downTagsWrite(m_cuts.at(place), at.down)) {
            writes.append(std::move(*write));
        }
    }
    return writes;
}

FilmCut DownChain::shownCut(qsizetype place) const
{
    const Place& at = m_places[qsizetype(place)];
    if (at.inStep) {
        return m_cuts.at(place);
    }
    FilmCut shown = m_cuts.at(place);
    shown.tags = shownTags(shown, at.down);
    return shown;
}

std::optional<DownInfo> DownChain::downAt(qsizetype place) const
{
    return place >= 0 && place < m_places.size() ? m_places[qsizetype(place)].down : std::nullopt;
}
