/*
 * Orders, filters and searches lists of cuts. The filters share keepCuts and differ only in the
 * predicate they hand it, and cutPassesFilters applies the same predicates to a single cut, so a
 * change to one of them reaches both. sortCuts takes its order from cutComesBefore, which compares
 * times through compareSeconds so that NaN cannot break the sort.
 */
#include "cut_list.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// −1, 0 or 1 with every value that is not a number placed before all numbers and equal to the others.
int compareSeconds(double a, double b)
{
    if (a < b) {
        return -1;
    }
    if (b < a) {
        return 1;
    }
    // Both comparisons above are false when a NaN is involved, so this point is reached by equal
    // numbers or by at least one NaN.
    const bool aIsNan = std::isnan(a);
    const bool bIsNan = std::isnan(b);
    return aIsNan == bIsNan ? 0 : (aIsNan ? -1 : 1);
}

// The predicate runs again on cuts that the first pass already tested, so it must give the same
// answer each time and have no side effects.
template <typename Keep>
QList<FilmCut> keepCuts(const QList<FilmCut>& cuts, Keep keep)
{
    // A list that keeps every cut is the same list, shared rather than copied.
    if (std::all_of(cuts.cbegin(), cuts.cend(), keep)) {
        return cuts;
    }
    QList<FilmCut> kept;
    kept.reserve(cuts.size());
    for (const FilmCut& cut : cuts) {
        if (keep(cut)) {
            kept.append(cut);
        }
    }
    return kept;
}

bool carriesAnyTag(const FilmCut& cut, const QSet<QString>& tagIds)
{
    return std::any_of(cut.tags.cbegin(), cut.tags.cend(), [&tagIds](const QString& tag) { return tagIds.contains(tag); });
}

bool hasSideAmong(const FilmCut& cut, const QSet<QString>& sides)
{
    // The side is optional and is tested before it is dereferenced; a cut without one never
    // matches.
    return cut.side && sides.contains(*cut.side);
}

} // namespace

bool cutComesBefore(const FilmCut& a, const FilmCut& b)
{
    // Cuts 3–8 and 3–5 tie on the start, so 3–5 comes first. Cuts equal in all three fields give
    // false both ways, as the standard sort algorithms require.
    if (const int byStart = compareSeconds(a.startSec, b.startSec); byStart != 0) {
        return byStart < 0;
    }
    if (const int byEnd = compareSeconds(a.endSec, b.endSec); byEnd != 0) {
        return byEnd < 0;
    }
    return a.id < b.id;
}

QList<FilmCut> sortCuts(const QList<FilmCut>& cuts)
{
    // A live stream's cuts mostly come in order already: then they are shared, not copied.
    if (std::is_sorted(cuts.cbegin(), cuts.cend(), cutComesBefore)) {
        return cuts;
    }
    // Sorting pointers moves 8 bytes per step instead of a whole cut; the result is built once.
    std::vector<const FilmCut*> order;
    // The pointers refer to elements of the caller's list, which must stay untouched until the
    // sorted copy is built.
    order.reserve(std::size_t(cuts.size()));
    for (const FilmCut& cut : cuts) {
        order.push_back(&cut);
    }
    // Stable, so cuts with the same start, end and id keep their input order.
    std::stable_sort(order.begin(), order.end(), [](const FilmCut* a, const FilmCut* b) { return cutComesBefore(*a, *b); });
    QList<FilmCut> sorted;
    sorted.reserve(cuts.size());
    for (const FilmCut* cut : order) {
        sorted.append(*cut);
    }
    return sorted;
}

QList<FilmCut> liveCuts(const QList<FilmCut>& cuts)
{
    return keepCuts(cuts, [](const FilmCut& cut) { return !cut.deleted; });
}

QList<FilmCut> deletedCuts(const QList<FilmCut>& cuts)
{
    return keepCuts(cuts, [](const FilmCut& cut) { return cut.deleted; });
}

QList<FilmCut> filterCutsByTags(const QList<FilmCut>& cuts, const QSet<QString>& tagIds)
{
    if (tagIds.isEmpty()) {
        return cuts;
    }
    return keepCuts(cuts, [&tagIds](const FilmCut& cut) { return carriesAnyTag(cut, tagIds); });
}

QList<FilmCut> filterCutsBySide(const QList<FilmCut>& cuts, const QSet<QString>& sides)
{
    if (sides.isEmpty()) {
        return cuts;
    }
    return keepCuts(cuts, [&sides](const FilmCut& cut) { return hasSideAmong(cut, sides); });
}

bool cutPassesFilters(const FilmCut& cut, const QSet<QString>& tagIds, const QSet<QString>& sides)
{
    // An empty set means no restriction, matching the early returns of the two filter functions.
    return !cut.deleted && (tagIds.isEmpty() || carriesAnyTag(cut, tagIds)) && (sides.isEmpty() || hasSideAmong(cut, sides));
}

qsizetype cutIndexAt(const QList<FilmCut>& cuts, double t)
{
    // A plain scan that needs no sorted input. With cuts 0–5 and 5–9, t = 5 gives index 1; a cut
    // with a NaN bound matches no time.
    for (qsizetype i = 0; i < cuts.size(); ++i) {
        if (cuts.at(i).startSec <= t && t < cuts.at(i).endSec) {
            return i;
        }
    }
    return -1;
}

QStringList tagsUsedByCuts(const QList<FilmCut>& cuts)
{
    QStringList used;
    for (const FilmCut& cut : cuts) {
        used.append(cut.tags);
    }
    // Keeps the first occurrence of each tag, which preserves the order of first use.
    used.removeDuplicates();
    return used;
}
