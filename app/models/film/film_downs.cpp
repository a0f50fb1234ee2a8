/*
 * Derives the down of each play from the plays before it, and the gained mark from the plays after
 * it, then compares the outcome with the tags stored on the cuts. downsByPlace is the core: it
 * sorts the live cuts, runs nextDown forward with a DownChainState, then GainedMarks::previous
 * backward over the same plays. The backward pass needs the downs and flags of the forward one, so
 * the two can't be swapped. downTagsWrite turns one outcome into a tag list only where the stored
 * tags differ, and the writes and the shown tags both go through it, so they agree.
 */
#include "film_downs.h"

#include <app/models/film/cut_list.h>
#include <app/models/film/system_film_tags.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Whether applyDerivedTags(tags, derived) would give `tags` back, `derived` being the down's tag
// (none without a down) followed by the gained mark when `gained`: the tags hold no other
// derived tag and end with exactly these.
bool holdsDerivedTags(const QStringList& tags, std::optional<int> down, bool gained)
{
    // The gained mark counts only together with a down. With down 2 and gained, the tags {"x",
    // "down_2", "first_down_gained"} give 2 derived tags, and the check for stray ones covers
    // place 0 alone.
    const qsizetype derived = (down ? 1 : 0) + (down && gained ? 1 : 0);
    if (tags.size() < derived) {
        return false;
    }
    const qsizetype firstDerived = tags.size() - derived;
    for (qsizetype i = 0; i < firstDerived; ++i) {
        if (isDerivedTagId(tags.at(i))) {
            return false;
        }
    }
    // Clamped as in downTagId, so that both agree on the tag a down asks for.
    if (down && downOfTag(tags.at(firstDerived)) != std::clamp(*down, 1, 4)) {
        return false;
    }
    return derived < 2 || tags.at(firstDerived + 1) == kFirstDownGainedTagId;
}

// The down of each cut of `cuts`, by its place in the list (none for a deleted one or one
// without a down).
std::vector<std::optional<DownInfo>> downsByPlace(const QList<FilmCut>& cuts)
{
    std::vector<const FilmCut*> plays;
    plays.reserve(std::size_t(cuts.size()));
    for (const FilmCut& cut : cuts) {
        if (!cut.deleted) {
            plays.push_back(&cut);
        }
    }
    const auto before = [](const FilmCut* a, const FilmCut* b) { return cutComesBefore(*a, *b); };
    // A list already in order skips the sort. The stable sort keeps cuts that compare equal in
    // input order, so the same input gives the same downs.
    if (!std::is_sorted(plays.begin(), plays.end(), before)) {
        std::stable_sort(plays.begin(), plays.end(), before);
    }

    std::vector<std::optional<DownInfo>> downs(std::size_t(cuts.size()));
    std::vector<bool> flagged(std::size_t(cuts.size()));
    // Works only for pointers into the list's own storage, which is why the plays are kept as
    // pointers to the elements and not as copies.
    const auto placeOf = [&cuts](const FilmCut* cut) { return std::size_t(cut - cuts.constData()); };
    DownChainState state;
    for (const FilmCut* cut : plays) {
        downs[placeOf(cut)] = nextDown(state, *cut);
        // Taken right after nextDown, while the state still describes this play. A play without
        // side leaves an earlier play's flag here, which does no harm because
        // GainedMarks::previous returns before using it.
        flagged[placeOf(cut)] = state.flagged;
    }
    // Backwards, so that each play sees whether the next play of its side (before any barrier) is
    // pinned to the 1st down.
    GainedMarks marks;
    for (auto it = plays.rbegin(); it != plays.rend(); ++it) {
        marks.previous(**it, downs[placeOf(*it)], flagged[placeOf(*it)]);
    }
    return downs;
}

} // namespace

QString downTagId(int n)
{
    return u"down_"_s + QString::number(std::clamp(n, 1, 4));
}

std::optional<int> downOfTag(const QString& tagId)
{
    // The exact length makes the read at place 5 valid and rejects longer texts such as "down_12".
    if (tagId.size() != 6 || !tagId.startsWith("down_"_L1)) {
        return std::nullopt;
    }
    const char16_t digit = tagId.at(5).unicode();
    if (digit < u'1' || digit > u'4') {
        return std::nullopt;
    }
    return int(digit - u'0');
}

std::optional<int> downFromTags(const QStringList& tags)
{
    std::optional<int> smallest;
    for (const QString& tag : tags) {
        const std::optional<int> down = downOfTag(tag);
        if (down && (!smallest || *down < *smallest)) {
            smallest = down;
        }
    }
    return smallest;
}

QHash<QString, DownInfo> deriveDowns(const QList<FilmCut>& cuts)
{
    const std::vector<std::optional<DownInfo>> byPlace = downsByPlace(cuts);
    QHash<QString, DownInfo> downs;
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        if (const std::optional<DownInfo>& info = byPlace[std::size_t(i)]) {
            downs.insert(cuts.at(i).id, *info);
        }
    }
    return downs;
}

QStringList applyDerivedTags(const QStringList& tags, const QStringList& derived)
{
    QStringList result;
    result.reserve(tags.size() + derived.size());
    // Derived tags are dropped wherever they stand and the wanted ones go to the end. This is the
    // layout that holdsDerivedTags tests for.
    for (const QString& tag : tags) {
        if (!isDerivedTagId(tag)) {
            result.append(tag);
        }
    }
    for (const QString& tag : derived) {
        if (!result.contains(tag)) {
            result.append(tag);
        }
    }
    return result;
}

bool sameList(const QStringList& a, const QStringList& b)
{
    return a == b;
}

QList<CutTagsWrite> downChainWrites(const QList<FilmCut>& cuts)
{
    const std::vector<std::optional<DownInfo>> downs = downsByPlace(cuts);
    QList<CutTagsWrite> writes;
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        if (std::optional<CutTagsWrite> write = downTagsWrite(cuts.at(i), downs[std::size_t(i)])) {
            writes.append(std::move(*write));
        }
    }
    return writes;
}

std::optional<CutTagsWrite> downTagsWrite(const FilmCut& cut, const std::optional<DownInfo>& found)
{
    if (cut.deleted) {
        return std::nullopt;
    }
    // Whether the down is pinned is left out, as no tag depends on it.
    const std::optional<int> down = found ? std::optional<int>(found->down) : std::nullopt;
    const bool gained = found && found->gained;
    // Most plays already hold their tags: only the others build the list they need.
    if (holdsDerivedTags(cut.tags, down, gained)) {
        return std::nullopt;
    }
    QStringList wanted;
    if (down) {
        wanted.append(downTagId(*down));
        if (gained) {
            wanted.append(QString(kFirstDownGainedTagId));
        }
    }
    QStringList tags = applyDerivedTags(cut.tags, wanted);
    if (sameList(tags, cut.tags)) {
        return std::nullopt;
    }
    return CutTagsWrite{cut.id, std::move(tags)};
}

QStringList shownTags(const FilmCut& cut, const std::optional<DownInfo>& down)
{
    std::optional<CutTagsWrite> write = downTagsWrite(cut, down);
    // No write means that the stored tags are already right or that the cut is deleted; both show
    // the stored list.
    return write ? std::move(write->tags) : cut.tags;
}

QList<FilmCut> withDerivedDownTags(const QList<FilmCut>& cuts)
{
    // Each game's own chain: its cuts' places in the input, in input order.
    QHash<QString, QList<qsizetype>> placesByGame;
    for (qsizetype place = 0; place < cuts.size(); ++place) {
        placesByGame[cuts.at(place).gameId].append(place);
    }
    QList<FilmCut> shown = cuts;
    // The hash gives the games in no fixed order, which doesn't matter: each game changes only its
    // own places in the result.
    for (auto game = placesByGame.cbegin(); game != placesByGame.cend(); ++game) {
        QList<FilmCut> gameCuts;
        gameCuts.reserve(game->size());
        for (const qsizetype place : *game) {
            gameCuts.append(cuts.at(place));
        }
        const std::vector<std::optional<DownInfo>> downs = downsByPlace(gameCuts);
        for (qsizetype i = 0; i < gameCuts.size(); ++i) {
            // Only a play whose tags are not in step is copied: a game kept up to date shares its list.
            if (std::optional<CutTagsWrite> write = downTagsWrite(gameCuts.at(i), downs[std::size_t(i)])) {
                // Maps the place within the game back to the place in the input: with cuts of
                // games A, B, A, the second cut of A has i = 1 and lands at place 2.
                shown[game->at(i)].tags = std::move(write->tags);
            }
        }
    }
    return shown;
}

bool isFlagged(const FilmCut& cut)
{
    return cut.tags.contains(kFlagTagId);
}

std::optional<DownInfo> nextDown(DownChainState& state, const FilmCut& cut)
{
    // Returns before the state is touched: between two unflagged offense plays, a play without
    // side leaves them at 1st and 2nd down.
    if (!cut.side) {
        return cut.downPinned ? std::optional(DownInfo{*cut.downPinned, false, true}) : std::nullopt;
    }
    const QString& side = *cut.side;
    if (side == "ST"_L1) {
        // Down 0 makes the next offense or defense play start at 1, whichever side it has.
        state = DownChainState{0, false, side};
        return std::nullopt;
    }
    int down = 1;
    // The order of the cases matters: a pin wins over a change of side, and a change of side wins
    // over a flag. Six offense plays without pins, the second one flagged, get 1, 2, 2, 3, 4, 1.
    if (cut.downPinned) {
        down = *cut.downPinned;
    } else if (state.down == 0 || !state.side || *state.side != side) {
        down = 1;
    } else if (state.flagged) {
        down = state.down;
    } else {
        down = state.down >= 4 ? 1 : state.down + 1;
    }
    // The flag stored is this play's own, so it affects the down of the next play and not this
    // one.
    state = DownChainState{down, isFlagged(cut), side};
    return DownInfo{down, false, cut.downPinned.has_value()};
}

void GainedMarks::previous(const FilmCut& cut, std::optional<DownInfo>& down, bool flagged)
{
    if (!cut.side) {
        return;
    }
    if (*cut.side == "ST"_L1) {
        // Special teams end the series of both sides, so a pinned 1st down after them can't give a
        // gained mark to a play before them.
        m_nextOffenseIsFirst.reset();
        m_nextDefenseIsFirst.reset();
        return;
    }
    // Each side has its own slot, so defense plays between two offense plays don't hide the later
    // one: an unflagged 2nd down still gains when the next offense play is pinned to 1.
    std::optional<bool>& nextIsFirst = *cut.side == "O"_L1 ? m_nextOffenseIsFirst : m_nextDefenseIsFirst;
    // Relies on a down being present, which nextDown gives for every offense or defense play;
    // passing none here is not allowed.
    DownInfo& info = *down;
    // Must read the slot before the next line overwrites it with this play's own pin.
    info.gained = info.down >= 1 && info.down <= 3 && !flagged && nextIsFirst.value_or(false);
    // A play without a pin compares as false, so a 1st down that only comes from the chain never
    // marks the play before it.
    nextIsFirst = cut.downPinned == 1;
}
