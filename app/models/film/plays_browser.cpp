/*
 * Builds the rows of the plays browser and narrows them. orderPlaysByGames groups the live cuts by
 * game and numbers them; filterPlays then keeps the rows that pass the filter, and browserTagChips
 * collects the tags of whichever rows it is given. Nothing is shared between the calls, so each
 * works on the list passed in.
 */
#include "plays_browser.h"

#include <app/models/film/cut_list.h>
#include <app/models/film/film_downs.h>

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool passes(const FilmCut& cut, const PlaysFilter& filter)
{
    if (filter.gameId && cut.gameId != *filter.gameId) {
        return false;
    }
    // Once sides are chosen, a cut without a side fails.
    if (!filter.sides.isEmpty() && !(cut.side && filter.sides.contains(*cut.side))) {
        return false;
    }
    if (!filter.downs.isEmpty()) {
        const std::optional<int> down = downFromTags(cut.tags);
        if (!down || !filter.downs.contains(*down)) {
            return false;
        }
    }
    if (!filter.tags.isEmpty()) {
        const auto carried = [&cut](const QString& tag) { return cut.tags.contains(tag); };
        // For a cut tagged a and b, a filter of a and c passes under any but not under all.
        const bool matches = filter.tagMatch == TagMatch::all
            ? std::all_of(filter.tags.cbegin(), filter.tags.cend(), carried)
            : std::any_of(filter.tags.cbegin(), filter.tags.cend(), carried);
        if (!matches) {
            return false;
        }
    }
    return true;
}

} // namespace

QList<PlayRow> orderPlaysByGames(const QList<FilmCut>& cuts, const QList<Game>& games)
{
    QHash<QString, QList<FilmCut>> byGame;
    for (const FilmCut& cut : cuts) {
        // Deleted cuts are dropped before numbering, so they leave no gap in the numbers.
        if (!cut.deleted) {
            byGame[cut.gameId].append(cut);
        }
    }
    QList<PlayRow> rows;
    // Walking the games rather than the hash gives the rows the caller's game order.
    for (const Game& game : games) {
        const auto found = byGame.constFind(game.id);
        if (found == byGame.cend()) {
            continue;
        }
        int number = 0;
        for (const FilmCut& cut : sortCuts(*found)) {
            rows.append(PlayRow{cut, game, ++number});
        }
    }
    return rows;
}

QList<PlayRow> filterPlays(const QList<PlayRow>& rows, const PlaysFilter& filter)
{
    QList<PlayRow> kept;
    for (const PlayRow& row : rows) {
        if (passes(row.cut, filter)) {
            // The row keeps its number: if only the fifth play of a game passes, it still shows as
            // 5.
            kept.append(row);
        }
    }
    return kept;
}

QStringList browserTagChips(const QList<PlayRow>& rows)
{
    QStringList chips;
    for (const PlayRow& row : rows) {
        for (const QString& tag : row.cut.tags) {
            if (!downOfTag(tag)) {
                chips.append(tag);
            }
        }
    }
    // Keeps the first occurrence of each tag, which gives the first-use order.
    chips.removeDuplicates();
    return chips;
}
