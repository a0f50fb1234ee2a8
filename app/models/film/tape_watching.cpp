/*
 * Works out which tapes are new to a user and how much of a tape was seen, from its arguments
 * alone and with nothing kept between calls. The functions that return tapes filter first and then
 * share one sort, and the banner's filter builds on the unwatched rule for a single tape.
 */
#include "tape_watching.h"

#include <algorithm>

namespace {

// A tape without a time counts as 0 microseconds, so the descending sort puts it after tapes
// published since the epoch.
qint64 publishedMicros(const FilmTape& tape)
{
    return tape.publishedAt ? tape.publishedAt->microsSinceEpoch : 0;
}

void sortNewestPublishedFirst(QList<FilmTape>& tapes)
{
    // Stable, so tapes with equal times keep their incoming order.
    std::stable_sort(tapes.begin(), tapes.end(),
                     [](const FilmTape& a, const FilmTape& b) { return publishedMicros(a) > publishedMicros(b); });
}

} // namespace

bool tapeIsUnwatched(const FilmTape& tape, const std::optional<platform::Timestamp>& seenAt)
{
    if (!tape.published) {
        return false;
    }
    if (!seenAt) {
        return true;
    }
    // Strictly later: a tape published at the very moment it was seen is not new. Once seen, a
    // tape without a publishing time can't become new either.
    return tape.publishedAt && *tape.publishedAt > *seenAt;
}

QList<FilmTape> newTapesForBanner(const QList<FilmTape>& tapes, const std::optional<platform::Timestamp>& dismissedAt,
                                  const QHash<QString, platform::Timestamp>& seenAt)
{
    QList<FilmTape> fresh;
    for (const FilmTape& tape : tapes) {
        // A publishing time equal to the dismissal counts as dismissed. The presence test must
        // stay ahead of the dereference.
        if (!tape.published || !tape.publishedAt || (dismissedAt && !(*tape.publishedAt > *dismissedAt))) {
            continue;
        }
        const auto seen = seenAt.constFind(tape.id);
        if (tapeIsUnwatched(tape, seen != seenAt.cend() ? std::optional(*seen) : std::nullopt)) {
            fresh.append(tape);
        }
    }
    sortNewestPublishedFirst(fresh);
    return fresh;
}

QStringList tapeCutsSkipped(const FilmTape& tape, const QSet<QString>& seenCutIds)
{
    QStringList skipped;
    for (const QString& cutId : tape.cutIds) {
        if (!seenCutIds.contains(cutId)) {
            skipped.append(cutId);
        }
    }
    return skipped;
}

int tapeWatchedPercent(const FilmTape& tape, const QSet<QString>& seenCutIds)
{
    const qint64 total = tape.cutIds.size();
    // Also keeps the division below from dividing by zero.
    if (total == 0) {
        return 0;
    }
    // Counts positions, not distinct ids: plays a, a, b with only a seen are 2 of 3, which gives
    // (400 + 3) / 6 = 67.
    const qint64 seen = std::count_if(tape.cutIds.cbegin(), tape.cutIds.cend(),
                                      [&seenCutIds](const QString& cutId) { return seenCutIds.contains(cutId); });
    // 100 × seen ÷ total to the nearest integer, halves up, in integers so that 1 of 8 gives 13.
    return int((200 * seen + total) / (2 * total));
}

QList<FilmTape> tapesForGame(const QList<FilmTape>& tapes, const QSet<QString>& gameCutIds)
{
    QList<FilmTape> result;
    for (const FilmTape& tape : tapes) {
        // any_of is false on an empty range, so a tape without plays belongs to no game.
        if (tape.published && std::any_of(tape.cutIds.cbegin(), tape.cutIds.cend(),
                                          [&gameCutIds](const QString& cutId) { return gameCutIds.contains(cutId); })) {
            result.append(tape);
        }
    }
    sortNewestPublishedFirst(result);
    return result;
}
